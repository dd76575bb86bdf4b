// Patterns over UTF-8 text: items match whole characters, classes hold code
// points and the letters of other scripts, case follows the wide tables;
// the same pattern still matches bytes in Latin-1 text, and a program made
// for one encoding is made again when it meets the other.
#include "unit/buffer/fixture.hh"

#include <string>

#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

using bt::at;

void setopts(bool ic = false) {
    bt::session();
    digclear();
    optglob[og::magic].value = 1;
    optglob[og::ignorecase].value = ic;
    optglob[og::saveregexp].value = 1;
    optglob[og::nonascii].value = 'm';
}

struct Case {
    const char *pattern;
    const char *text; // from offset 0 as the start of a line
    bool ic;
    long start;       // substart[0], or -1 for no match
    long end;         // subend[0]
};

// Offsets are bytes: é, ж, α take 2, 中 3, 😀 4.
// clang-format off
const Case cases[] = {
    {".", "\xc3\xa9x\n", false, 0, 2},                     // one whole character
    {"..", "\xe4\xb8\xad\xf0\x9f\x98\x80\n", false, 0, 7},
    {"x.y", "x\xd0\xb6y\n", false, 0, 4},
    {"x.y", "x\xd0\xb6\xd0\xb6y\n", false, -1, 0},
    {"\xc3\xa9*x", "\xc3\xa9\xc3\xa9\xc3\xa9x\n", false, 0, 7}, // a closure over a two-byte character
    {"\xc3\xa9\\+\xc3\xa9", "a\xc3\xa9\xc3\xa9\xc3\xa9\n", false, 1, 7}, // and its backtracking
    {".*\xc3\xa9", "\xc3\xa9\xc3\xa9x\xc3\xa9y\n", false, 0, 7},
    {".\\{2\\}$", "ab\xe4\xb8\xad\xe6\x96\x87\n", false, 2, 8},
    {"\\(.\\)\xd0\xb6", "x\xd0\xb6\xd0\xb6\n", false, 0, 3},
    {"[\xc3\xa9-\xc3\xab]", "e\xc3\xaa\n", false, 1, 3},    // a range of code points
    {"[\xc3\xa9-\xc3\xab]", "e\xc3\xac\n", false, -1, 0},
    {"[^a]", "a\xc3\xa9\n", false, 1, 3},
    {"[\xd0\xb0-\xd1\x8f]\\+", "x\xd0\xb6\xd1\x83\xd0\xba!\n", false, 1, 7},
    {"[[:alpha:]]\\+", "1\xce\xb1\xce\xb2\xe4\xb8\xad!\n", false, 1, 8},
    {"[[:upper:]]", "\xd0\xb6\xd0\x96\n", false, 2, 4},
    {"[[:lower:]]", "\xd0\x96\xd0\xb6\n", false, 2, 4},
    {"[[:punct:]]", "a\xf0\x9f\x98\x80\n", false, 1, 5},   // the emoji
    {"[[:space:]]", "a\xe3\x80\x80" "b\n", false, 1, 4},   // the ideographic space
    {"[[:ascii:]]", "\xc3\xa9z\n", false, 2, 3},
    {"\\w\\+", "-\xd0\xb6\xd1\x83\xd0\xba_1-\n", false, 1, 9},
    {"\\W", "\xd0\xb6\xd1\x83 x\n", false, 4, 5},
    {"\\<\xd0\xb6\xd1\x83\xd0\xba\\>", "\xd0\xb6\xd1\x83\xd0\xba\xd0\xb8 \xd0\xb6\xd1\x83\xd0\xba\n", false, 9, 15},
    {"\\<\xd0\xb6", "\xd0\xb6\xd0\xb6\n", false, 0, 2},
    {"x\\<", "\xd0\xb6x\n", false, -1, 0},                  // "x\<" needs no word character before
    {"e\\>", "e\xcc\x81 e \n", false, 4, 5},                // a combining mark is part of the word
    {"\xd0\xb6", "\xd0\x96\n", true, 0, 2},                 // ignorecase
    {"\xd0\x96\xd0\xa3\xd0\x9a", "x\xd0\xb6\xd1\x83\xd0\xba\n", true, 1, 7},
    {"\xc3\xa9\\+", "\xc3\x89\xc3\xa9\xc3\x89\n", true, 0, 6},
    {"k", "\xe2\x84\xaa\n", true, 0, 3},                    // the Kelvin sign is a K
    {"[\xd0\xb6]", "\xd0\x96\n", true, -1, 0},              // brackets ignore ignorecase
    {"\xe9", "\xc3\xa9\xe9\n", false, 2, 3},                // an invalid byte matches itself only
    {"[\xe9]", "\xc3\xa9\xe9\n", false, 2, 3},
    {".", "\xe9\n", false, 0, 1},
    {"\xe9*x", "\xe9\xe9x\n", false, 0, 3},
    {"\x80", "\xc3\x80\x80\n", false, 2, 3},                // never inside a character
    {"x*", "\xc3\xa9\n", false, 0, 0},
};
// clang-format on

TEST(RegUtf8, Table) {
    for (const Case &c : cases) {
        setopts(c.ic);
        auto re = regcomp(c.pattern, nullptr, Enc::utf8);
        ASSERT_TRUE(re) << c.pattern;
        EXPECT_TRUE(re->utf8);
        const int r = regexectext(*re, c.text, 0, true, Enc::utf8);
        EXPECT_EQ(r, c.start >= 0 ? 1 : 0) << "pattern " << c.pattern << " text " << c.text;
        if (r && c.start >= 0) {
            EXPECT_EQ(re->substart[0], c.start) << c.pattern;
            EXPECT_EQ(re->subend[0], c.end) << c.pattern;
        }
    }
}

TEST(RegUtf8, LatinOneStillMatchesBytes) {
    setopts();
    // The same pattern in Latin-1 text: "." is one byte, "é" two characters.
    auto re = regcomp(".", nullptr, Enc::latin1);
    ASSERT_TRUE(re);
    ASSERT_EQ(regexectext(*re, "\xc3\xa9\n", 0, true), 1);
    EXPECT_EQ(re->subend[0], 1);
    // Met in UTF-8 text, it is made again for that, and back.
    ASSERT_EQ(regexectext(*re, "\xc3\xa9\n", 0, true, Enc::utf8), 1);
    EXPECT_TRUE(re->utf8);
    EXPECT_EQ(re->subend[0], 2);
    ASSERT_EQ(regexectext(*re, "\xc3\xa9\n", 0, true, Enc::latin1), 1);
    EXPECT_EQ(re->subend[0], 1);
    auto star = regcomp("\xc3\xa9*", nullptr, Enc::latin1); // "Ã" then "©*"
    ASSERT_EQ(regexectext(*star, "\xc3\xa9\xa9\xa9\n", 0, true), 1);
    EXPECT_EQ(star->subend[0], 4);
    ASSERT_EQ(regexectext(*star, "\xc3\xa9\xc3\xa9\n", 0, true, Enc::utf8), 1);
    EXPECT_EQ(star->subend[0], 4);
}

TEST(RegUtf8, ErrorsOfOneEncodingOnly) {
    setopts();
    bt::Messages m;
    // "[ë-é]" runs backwards as code points, not as bytes.
    EXPECT_FALSE(regcomp("[\xc3\xab-\xc3\xa9]", nullptr, Enc::utf8));
    EXPECT_TRUE(m.has("backwards span in []"));
    auto re = regcomp("[\xc3\xab-\xc3\xa9]", nullptr, Enc::latin1);
    ASSERT_TRUE(re);
    // Meeting UTF-8 text, its compile fails once, with the message, and
    // the pattern then matches nothing there; nextline is still set.
    bt::Messages m2;
    EXPECT_EQ(regexectext(*re, "x\xc3\xab\ny\n", 0, true, Enc::utf8), 0);
    EXPECT_EQ(re->nextline, 4);
    EXPECT_TRUE(m2.has("backwards span in []"));
    bt::Messages m3;
    EXPECT_EQ(regexectext(*re, "x\xc3\xab\ny\n", 4, true, Enc::utf8), 0);
    EXPECT_EQ(m3.text(), "");
    // Its Latin-1 program is still there for Latin-1 text.
    EXPECT_EQ(regexectext(*re, "x\xc3\n", 0, true, Enc::latin1), 1);
}

std::string held; // the text regsubbuild takes matched parts from

std::string heldpart(const Regexp &, long from, long to) {
    return held.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

TEST(RegUtf8, ReplacementsChangeTheCaseOfCharacters) {
    setopts();
    const std::string text = "caf\xc3\xa9 stra\xc3\x9f" "e \xd0\xb6\xd1\x83\xd0\xba \xce\xb1\xcf\x82 \xe4\xb8\xad\n";
    struct Row {
        const char *pattern, *replacement, *want;
    };
    const Row rows[] = {
        {".*", "\\U&", "CAF\xc3\x89 STRA\xc3\x9f" "E \xd0\x96\xd0\xa3\xd0\x9a \xce\x91\xce\xa3 \xe4\xb8\xad"},
        {".*", "\\L\\U&\\E", "CAF\xc3\x89 STRA\xc3\x9f" "E \xd0\x96\xd0\xa3\xd0\x9a \xce\x91\xce\xa3 \xe4\xb8\xad"},
        {"\xd0\xb6\\w*", "\\u&", "\xd0\x96\xd1\x83\xd0\xba"},
        {"\xd0\xb6\\w*", "\\U\xd0\xb6\\e\xd0\xb6", "\xd0\x96\xd0\xb6"},
        {"\xd0\xb6\\w*", "<\\\xd0\xb6>", "<\xd0\xb6>"}, // an escaped character as it is
    };
    for (const Row &r : rows) {
        auto re = regcomp(r.pattern, nullptr, Enc::utf8);
        ASSERT_TRUE(re);
        ASSERT_EQ(regexectext(*re, text, 0, true, Enc::utf8), 1);
        held = text;
        const auto out = regsubbuild(*re, r.replacement, heldpart);
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, r.want) << r.pattern << " / " << r.replacement;
    }
}

// Over a buffer, through scans, the results are those over the same text in
// a string, with characters cut by block ends on every line.
TEST(RegUtf8, BufferAgreesWithString) {
    setopts();
    std::string text;
    const char *words[] = {"\xc3\xa9t\xc3\xa9", "\xd0\xb6\xd1\x83\xd0\xba", "\xe4\xb8\xad\xe6\x96\x87",
                           "\xf0\x9f\x98\x80", "e\xcc\x81", "word", "\xe9", " "};
    for (int i = 0; i < 400; ++i) {
        for (int k = 0; k < i % 17 + 3; ++k)
            text += words[(i * 7 + k * 3) % std::size(words)];
        text += "\n";
    }
    Buffer *buf = bt::userbuf(text);
    b_num(buf, ob::encoding) = 'u';
    const char *patterns[] = {".", "\\<\xd0\xb6\xd1\x83\xd0\xba\\>", ".*\xe6\x96\x87", "[^ ]\\+$",
                              "\\w\\+", "\\W", "[\xe4\xb8\x80-\xe9\xbf\xbf]\\{2\\}", "\xe9.",
                              "\\(.\\)\xd0\xb6", "x*", "\\>", "e\\>"};
    for (const char *p : patterns) {
        auto re = regcomp(p, nullptr, Enc::utf8);
        ASSERT_TRUE(re) << p;
        auto same = regcomp(p, nullptr, Enc::utf8);
        long offset = 0;
        while (offset < static_cast<long>(text.size())) {
            const int inbuf = regexec(*re, at(buf, offset), true);
            const int instr = regexectext(*same, text, offset, true, Enc::utf8);
            ASSERT_EQ(inbuf, instr) << p << " at " << offset;
            ASSERT_EQ(re->nextline, same->nextline) << p;
            if (inbuf) {
                ASSERT_EQ(re->substart, same->substart) << p << " at " << offset;
                ASSERT_EQ(re->subend, same->subend) << p << " at " << offset;
            }
            offset = re->nextline;
        }
    }
}

// A pattern that backtracks badly still costs time in proportion to a long
// line of multi-byte characters, not its square.
TEST(RegUtf8, LongLinesStayLinear) {
    setopts();
    std::string line;
    for (int i = 0; i < 50000; ++i)
        line += "\xd0\xb6";
    line += "\n";
    for (const char *p : {".*.*x", "\xd0\xb6*\xd0\xb6*x", ".*\\(.*\\)x"}) {
        auto re = regcomp(p, nullptr, Enc::utf8);
        ASSERT_TRUE(re) << p;
        EXPECT_EQ(regexectext(*re, line, 0, true, Enc::utf8), 0) << p;
    }
}

} // namespace
