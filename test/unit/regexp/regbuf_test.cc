// The engine over real buffers in a session file: matching through scans
// across block boundaries, "\@", replacements put in place, "~", copying
// patterns out of command lines and the line search of addresses.
#include "unit/buffer/fixture.hh"

#include <string>

#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

using bt::at;

// Each test calls this first because the options are globals and tests leave them changed:
// Regtilde ends with saveregexp off, Regbuild with magic off and Regsearchline with wrapscan off.
void setopts() {
    bt::session();
    digclear();
    optglob[og::magic].value = 1;
    optglob[og::ignorecase].value = 0;
    optglob[og::saveregexp].value = 1;
    optglob[og::wrapscan].value = 1;
}

// Every pattern must give the same result over a buffer as over the same text
// in a string; the text is long enough that lines cross block boundaries.
TEST(RegexecBuffer, AgreesWithStringMatching) {
    setopts();
    std::string text;
    // The run of a's grows by 7 per line and wraps at 300 (i = 42 gives 294, i = 43 gives 1), so
    // words and line ends fall at many different offsets.
    for (int i = 0; i < 120; ++i)
        text += std::string(static_cast<std::size_t>(i * 7 % 300), 'a') + "b_word " +
                std::to_string(i) + " Word\n";
    text += std::string(5000, 'a') + "c\n"; // one line over several blocks
    Buffer *buf = bt::userbuf(text);
    const char *patterns[] = {"a*b", "\\<word\\>", "a\\+c$", "[0-9]\\{2\\} \\(W\\)ord",
                              "\\(a*\\)\\(a\\)c", "d$", "^a\\{5,\\}b", "x*", "\\=W"};
    for (const char *p : patterns) {
        auto re = regcomp(p, nullptr);
        ASSERT_TRUE(re) << p;
        // A match writes its results into the Regexp itself, so the string side needs its own
        // compiled copy for the two to be compared field by field.
        auto same = regcomp(p, nullptr);
        long offset = 0;
        while (offset < static_cast<long>(text.size())) {
            const int inbuf = regexec(*re, at(buf, offset), true);
            const int instr = regexectext(*same, text, offset, true);
            ASSERT_EQ(inbuf, instr) << p << " at " << offset;
            // nextline has to agree after a failed match too, because the loop takes its next
            // offset from it. The group offsets are compared only when there was a match.
            ASSERT_EQ(re->nextline, same->nextline) << p;
            if (inbuf) {
                ASSERT_EQ(re->substart, same->substart) << p << " at " << offset;
                ASSERT_EQ(re->subend, same->subend) << p << " at " << offset;
                ASSERT_EQ(re->leave, same->leave) << p;
                EXPECT_EQ(re->buffer, buf);
            }
            offset = re->nextline;
        }
    }
}

TEST(RegexecBuffer, WordAtCursor) {
    setopts();
    Buffer *buf = bt::userbuf("foo bar_baz qux\nbar_baz\n");
    // Offset 5 is the first "a" of "bar_baz", which spans 4 to 11. Compiling "\@" takes in the
    // whole word, not just the part after the cursor, and moves the cursor to 11, just past it.
    Mark cursor = at(buf, 5);
    auto re = regcomp("\\<\\@\\>", &cursor);
    ASSERT_TRUE(re);
    EXPECT_EQ(cursor.offset, 11);
    EXPECT_EQ(re->firstch, 'b');
    EXPECT_EQ(regexec(*re, at(buf, 12), false), 0); // the rest of the line is " qux"
    ASSERT_EQ(regexec(*re, at(buf, 16), true), 1);
    EXPECT_EQ(re->substart[0], 16);
    EXPECT_EQ(re->subend[0], 23);

    bt::Messages m;
    // Offset 3 is the space between the two words, so there is no word to take and the compile
    // fails.
    Mark blank = at(buf, 3);
    EXPECT_FALSE(regcomp("\\@", &blank));
    EXPECT_TRUE(m.has("cursor not on word"));
}

TEST(Regsub, CaseGroupsAndReplacing) {
    setopts();
    Buffer *buf = bt::userbuf("a word here\n");
    auto re = regcomp("\\(w\\)\\(or\\)d", nullptr);
    ASSERT_TRUE(re);
    ASSERT_EQ(regexec(*re, at(buf, 0), true), 1);
    struct Case {
        // Rows use the match "word" at 2 to 6, with group 1 "w" and group 2 "or". In "\L\UaB\lCD"
        // the later "\U" replaces "\L", and "\l" lowers just the one character after it, giving
        // "ABcD".
        const char *repl;
        const char *out;
    } cases[] = {
        {"\\u&", "Word"},        {"\\U&\\E!", "WORD!"},     {"\\2\\1", "orw"},
        {"[\\&]", "[&]"},        {"x\\ty", "x\ty"},         {"a\\nb", "a\nb"},
        {"a\rb", "a\nb"},        {"\\L\\UaB\\lCD", "ABcD"}, {"\\U\\n", "\n"},
        {"\\q\\\\", "q\\"},      {"\\u\\2", "Or"},
    };
    for (const auto &c : cases) {
        // With false the text is only built and the buffer stays as it is, so one match can serve
        // every row.
        const auto out = regsub(*re, c.repl, false);
        ASSERT_TRUE(out) << c.repl;
        EXPECT_EQ(*out, c.out) << c.repl;
    }
    {
        bt::Messages m;
        // The pattern has two groups, so "\3" fails. Even with true, the buffer must be left
        // untouched.
        EXPECT_FALSE(regsub(*re, "\\3", true));
        EXPECT_TRUE(m.has("too few")) << m.text();
        EXPECT_EQ(bt::text(buf), "a word here\n");
    }
    // Without magic the roles swap: "\&" inserts the match and a bare "&" is ordinary.
    optglob[og::magic].value = 0;
    EXPECT_EQ(*regsub(*re, "<\\&>&", false), "<word>&");
    optglob[og::magic].value = 1;

    const auto put = regsub(*re, "\\U&", true);
    ASSERT_TRUE(put);
    EXPECT_EQ(bt::text(buf), "a WORD here\n");
    // After a replacement subend[0] is the end of the new text: start 2 plus the 4 characters of
    // "WORD".
    EXPECT_EQ(re->subend[0], 6);

    // A pattern that can match the empty string steps past the replacement.
    auto empty = regcomp("x*", nullptr);
    ASSERT_TRUE(empty);
    ASSERT_EQ(regexec(*empty, at(buf, 0), true), 1);
    ASSERT_TRUE(regsub(*empty, "-", true));
    EXPECT_EQ(bt::text(buf), "-a WORD here\n");
    // The "-" ends at offset 1, and the extra step gives 2. A search resumed from there cannot
    // match the same empty place again.
    EXPECT_EQ(empty->subend[0], 2);
}

TEST(Regtilde, PreviousReplacement) {
    setopts();
    // Each result becomes the text for the next "~", so the order of these calls matters: "ab"
    // gives "abx", which the following call then inserts.
    ASSERT_TRUE(regtilde("ab"));
    EXPECT_EQ(*regtilde("~x"), "abx");
    EXPECT_EQ(*regtilde("\\~~"), "\\~abx"); // a backslash pair is copied as it is
    optglob[og::magic].value = 0;
    EXPECT_EQ(*regtilde("~\\~"), "~\\~abx");
    optglob[og::magic].value = 1;
    optglob[og::saveregexp].value = 0;
    // From here results are no longer stored, so both calls expand "~" to the last one kept,
    // "~\~abx".
    EXPECT_EQ(*regtilde("<~>"), "<~\\~abx>");
    EXPECT_EQ(*regtilde("~"), "~\\~abx"); // not remembered without saveregexp
}

struct BuildCase {
    char delim;
    const char *line;
    const char *pattern; // what regbuild copies
    const char *rest;    // where it leaves the pointer ("" at the end)
};

TEST(Regbuild, CopiesUpToTheDelimiter) {
    setopts();
    // An escaped delimiter loses its backslash while other pairs keep theirs, and a delimiter
    // inside brackets is ordinary. A newline ends the pattern and stays in the rest, but a
    // backslash just before it, or at the end of the text, is dropped.
    const BuildCase cases[] = {
        {'/', "abc/def", "abc", "def"},
        {'/', "a\\/b/x", "a/b", "x"},
        {'/', "a\\.b/", "a\\.b", ""},
        {'/', "abc", "abc", ""},
        {'/', "ab\ncd", "ab", "\ncd"},
        {'/', "ab\\", "ab", ""},
        {'/', "ab\\\nx", "ab", "\nx"},
        {'/', "[/]x/y", "[/]x", "y"},
        {'/', "[]/]/y", "[]/]", "y"},
        {'/', "[^]/]/y", "[^]/]", "y"},
        {'/', "[[:alpha:]/]/y", "[[:alpha:]/]", "y"},
        {'/', "[a-]/]/y", "[a-]/]", "y"},
        {'/', "[\\]/y", "[\\]", "y"},
        {'?', "a/b?c", "a/b", "c"},
        {'/', "/x", "", "x"},
    };
    for (const auto &c : cases) {
        const char *cp = nullptr;
        scanstring(&cp, c.line);
        const std::string got = regbuild(c.delim, &cp);
        EXPECT_EQ(got, c.pattern) << c.line;
        // A null cp counts as an empty rest.
        EXPECT_EQ(std::string(cp ? cp : ""), c.rest) << c.line;
        scanfree(&cp);

        // The string form stops at the same place.
        const std::string_view line(c.line);
        std::size_t pos = 0;
        bool closed = false;
        // This call sets pos and closed, which the next two checks read. For "abc/def" pos is 4,
        // one past the slash, so closed is true; "abc" stops at 3 with closed false.
        EXPECT_EQ(regbuildtext(c.delim, line, pos, &closed), c.pattern) << c.line;
        EXPECT_EQ(line.substr(pos), c.rest) << c.line;
        EXPECT_EQ(closed, pos > 0 && line[pos - 1] == c.delim && c.rest != std::string_view(c.line))
            << c.line;
    }
    optglob[og::magic].value = 0;
    const char *cp = nullptr;
    scanstring(&cp, "[/]x");
    // Without magic "[" opens no bracket expression, so the slash after it ends the pattern.
    EXPECT_EQ(regbuild('/', &cp), "[");
    scanfree(&cp);
}

TEST(Regsearchline, WrapsAndReports) {
    setopts();
    Buffer *buf = bt::userbuf("one\ntwo\nthree\ntwo\n");
    auto re = regcomp("two", nullptr);
    ASSERT_TRUE(re);
    EXPECT_EQ(regsearchline(*re, buf, 1, true), 2);
    EXPECT_EQ(regsearchline(*re, buf, 2, true), 4);
    EXPECT_EQ(regsearchline(*re, buf, 4, true), 2);  // wrapped
    EXPECT_EQ(regsearchline(*re, buf, 3, false), 2);
    EXPECT_EQ(regsearchline(*re, buf, 2, false), 4); // wrapped
    auto three = regcomp("three", nullptr);
    ASSERT_TRUE(three);
    bt::Messages m;
    // Even when wrapping, the search stops short of the base line. Lines count from 1, which
    // leaves 0 to mean failure.
    EXPECT_EQ(regsearchline(*three, buf, 3, true), 0); // only on the base line
    EXPECT_TRUE(m.has("no match"));
    optglob[og::wrapscan].value = 0;
    EXPECT_EQ(regsearchline(*re, buf, 4, true), 0);
    EXPECT_TRUE(m.has("no match below"));
    EXPECT_EQ(regsearchline(*re, buf, 2, false), 0);
    EXPECT_TRUE(m.has("no match above"));
}

} // namespace
