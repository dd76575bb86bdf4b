// The substitute command over real buffers: a line's replacements are made
// together, and must leave the text and every mark exactly where making
// them one by one (regsub in place after each match) leaves them.
#include "unit/buffer/fixture.hh"

#include <string>
#include <vector>

#include "ex/ex.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

using bt::at;

void setopts() {
    bt::session();
    digclear();
    optglob[og::magic].value = 1;
    optglob[og::ignorecase].value = 0;
    optglob[og::saveregexp].value = 1;
    optglob[og::gdefault].value = 0;
    optglob[og::edcompatible].value = 0;
    optglob[og::report].value = 0;
}

// One mark on every `step`-th offset of the buffer, and one at its end.
std::vector<MarkHandle> markall(Buffer *buf, long step = 1) {
    std::vector<MarkHandle> marks;
    for (long o = 0; o < b_num(buf, ob::bufchars); o += step)
        marks.emplace_back(buf, o);
    marks.emplace_back(buf, b_num(buf, ob::bufchars));
    return marks;
}

// ":%s/pattern/replacement/g" the slow way: each match replaced in place
// before the next search, the cursor stepping past empty matches.
void onebyone(Buffer *buf, const char *pattern, const char *replacement) {
    auto re = regcomp(pattern, nullptr);
    ASSERT_TRUE(re);
    const auto rep = regtilde(replacement);
    ASSERT_TRUE(rep);
    const std::string text(*rep);
    MarkHandle cursor(buf, 0), end(buf, b_num(buf, ob::bufchars));
    bool linestart = true;
    while (cursor->offset < end->offset) {
        if (!regexec(*re, *cursor, linestart)) {
            cursor->offset = re->nextline;
            linestart = true;
            continue;
        }
        linestart = false;
        cursor->offset = re->subend[0];
        if (re->minlen == 0) {
            const Mark here = at(buf, cursor->offset);
            linestart = scanchar(&here) == '\n';
            ++cursor->offset;
        }
        ASSERT_TRUE(regsub(*re, text, true));
    }
}

struct Case {
    const char *pattern;
    const char *replacement;
};

TEST(Substitute, LineAtOnceAgreesWithOneByOne) {
    setopts();
    const std::string text = "a ab abb a\nxaax\n\nbab bb\n" + std::string(700, 'a') + "b\nlast a";
    const Case cases[] = {
        {"a", "XY"},       {"ab*", ""},      {"x*", "-"},     {"b", "\\r"},
        {"[ab]", "&&&"},   {"a\\+", "<&>"},  {"b$", "B"},     {"^a", "Q"},
        {"\\(a\\)\\(b\\)", "\\2\\1"}, {"a", "a"}, {"b*", ""},
    };
    for (const auto &c : cases) {
        Buffer *want = bt::userbuf(text);
        auto wantmarks = markall(want);
        onebyone(want, c.pattern, c.replacement);

        Buffer *got = bt::userbuf(text);
        auto gotmarks = markall(got);
        bufoptions(got);
        const std::string cmd = std::string("%s/") + c.pattern + "/" + c.replacement + "/g\n";
        ASSERT_EQ(exstring(nullptr, cmd), CMD_DONE) << cmd;

        EXPECT_EQ(bt::text(got), bt::text(want)) << cmd;
        for (std::size_t i = 0; i < gotmarks.size(); ++i)
            ASSERT_EQ(gotmarks[i]->offset, wantmarks[i]->offset) << cmd << " mark made at " << i;
        wantmarks.clear();
        gotmarks.clear();
        buffree(want);
        buffree(got);
    }
}

// A line with more matches than are held back at once is changed in
// pieces, with the same text and marks as one by one.
TEST(Substitute, LongLineInPieces) {
    setopts();
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "ab" + std::string(static_cast<std::size_t>(i % 3), 'c');
    text += "\nab\n";
    for (const Case c : {Case{"x*", "-"}, Case{"[abc]", "\\n"}, Case{"b", ""}}) {
        Buffer *want = bt::userbuf(text);
        auto wantmarks = markall(want, 13);
        onebyone(want, c.pattern, c.replacement);

        Buffer *got = bt::userbuf(text);
        auto gotmarks = markall(got, 13);
        bufoptions(got);
        const std::string cmd = std::string("%s/") + c.pattern + "/" + c.replacement + "/g\n";
        ASSERT_EQ(exstring(nullptr, cmd), CMD_DONE) << cmd;
        EXPECT_EQ(bt::text(got), bt::text(want)) << cmd;
        for (std::size_t i = 0; i < gotmarks.size(); ++i)
            ASSERT_EQ(gotmarks[i]->offset, wantmarks[i]->offset) << cmd << " mark " << i;
        wantmarks.clear();
        gotmarks.clear();
        buffree(want);
        buffree(got);
    }
}

// A line of several blocks with thousands of matches: the line's end is
// found once, and every match is still found.
TEST(Substitute, LongLineEveryCharacter) {
    setopts();
    const std::string line(20000, 'q');
    Buffer *buf = bt::userbuf(line + "\n" + line + "\n");
    bufoptions(buf);
    ASSERT_EQ(exstring(nullptr, "%s/./xy/g\n"), CMD_DONE);
    std::string want;
    for (int i = 0; i < 20000; ++i)
        want += "xy";
    EXPECT_EQ(bt::text(buf), want + "\n" + want + "\n");
    buffree(buf);
}

} // namespace

namespace {

struct ReportCase {
    const char *text;
    const char *commands;
    long report;
    const char *shown; // what the message layer delivers
};

TEST(Substitute, Reports) {
    setopts();
    const ReportCase cases[] = {
        {"a a\nb\na\na\n", "%s/a/x/g\n", 2, "4 substitutions on 3 lines\n"},
        {"a a\nb\na\na\n", "%s/a/x/g\n", 4, ""},               // fewer lines than report
        {"a\n", "s/q/z/\n", 2, "substitution failed\n"},
        {"a\n", "s/q/z/\n", 0, ""},                            // report 0: silent
        {"a a\n", "s/a/x/g\n", 0, ""},
        {"abc\n\nxx\n", "%s/x*/-/g\n", 1, "6 substitutions on 3 lines\n"}, // lines ended by an empty match count
        {"ab\nab\nab\n", "%s/b/c/.1\n", 3, "3 substitutions on 3 lines\n"},
    };
    for (const auto &c : cases) {
        Buffer *buf = bt::userbuf(c.text);
        bufoptions(buf);
        optglob[og::report].value = c.report;
        bt::Messages log;
        ASSERT_EQ(exstring(nullptr, c.commands), CMD_DONE) << c.commands;
        EXPECT_EQ(log.text(), c.shown) << c.text << c.commands;
        buffree(buf);
    }
    optglob[og::report].value = 0;
}

} // namespace
