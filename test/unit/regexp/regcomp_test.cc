// Compiling and matching patterns over text held in a string: syntax in both
// magic modes, classes, anchors, word boundaries, closures, groups, "\=",
// ignorecase, the hints and every compile error.
#include <gtest/gtest.h>

#include <string>

#include "buffer/buffer.hh"
#include "gui/gui.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

// What the message layer shows while f runs.
template <class F>
std::string shown(F f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

std::string shownerror(const char *terse) {
    return shown([&] { msg(LEVEL_ERROR, terse); });
}

void setopts(bool magic, bool ic) {
    digclear();
    optglob[og::magic].value = magic;
    optglob[og::ignorecase].value = ic;
    optglob[og::saveregexp].value = 1;
    optglob[og::nonascii].value = 'm';
}

struct MatchCase {
    const char *pattern;
    const char *text; // matched from offset 0 as the start of a line
    bool magic;
    bool ic;
    long start;       // expected substart[0], or -1 for no match
    long end;         // expected subend[0]
};

// clang-format off
const MatchCase matchcases[] = {
    // ordinary characters and the anchors
    {"abc", "xxabcx\n", true, false, 2, 5},
    {"abc", "ab\nc\n", true, false, -1, 0},
    {"^ab", "ab\n", true, false, 0, 2},
    {"^ab", "xab\n", true, false, -1, 0},
    {"ab$", "abab\n", true, false, 2, 4},
    {"ab$", "abx\n", true, false, -1, 0},
    {"^$", "\n", true, false, 0, 0},
    {"x$y", "ax$y\n", true, false, 1, 4},
    {"a^", "ba^\n", true, false, 1, 3},
    {"^^", "^a\n", true, false, 0, 1},
    {"^^", "a^\n", true, false, -1, 0},
    {"\\$", "a$\n", true, false, 1, 2},
    {"c$", "abc", true, false, 2, 3},          // the end of the text ends the line
    // any character, magic and nomagic
    {"a.c", "abc\n", true, false, 0, 3},
    {"a.c", "a\nc\n", true, false, -1, 0},      // never across a newline
    {"a.b", "xa\nb\n", true, false, -1, 0},
    {"a.c", "abc a.c\n", false, false, 4, 7},
    {"a\\.c", "abc\n", false, false, 0, 3},
    {"a\\.c", "abc a.c\n", true, false, 4, 7},
    {"[x]", "x [x]\n", false, false, 2, 5},
    {"a*", "aaa\n", false, false, -1, 0},       // nomagic "*" is ordinary
    {"a*", "xa*\n", false, false, 1, 3},
    {"a\\*", "aaa\n", false, false, 0, 3},
    // closures
    {"a*", "baa\n", true, false, 0, 0},
    {"ba*", "baa\n", true, false, 0, 3},
    {"a\\+", "baa\n", true, false, 1, 3},
    {"ab\\?", "a\n", true, false, 0, 1},
    {"ab\\?c", "abbc ac\n", true, false, 5, 7},
    {"a\\{2\\}", "a aaa\n", true, false, 2, 4},
    {"a\\{2}", "aaa\n", true, false, 0, 2},
    {"a\\{2,\\}", "a aaaa\n", true, false, 2, 6},
    {"xa\\{,3\\}", "xaaaa\n", true, false, 0, 4},
    {"xa\\{,3\\}", "x\n", true, false, 0, 1},
    {"xa\\{0,0\\}y", "xaaaaay\n", true, false, 0, 7},
    {"a*b", "aaaaaaaaaaaaaaaaaaaaaaac\n", true, false, -1, 0},
    {"a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac\n", true, false, -1, 0},
    {".*x", "abxcdxe\n", true, false, 0, 6},    // greedy
    {"[0-9]*", "x12\n", true, false, 0, 0},     // leftmost beats longest
    // no alternation
    {"a\\|b", "b a|b\n", true, false, 2, 5},
    // bracket expressions
    {"[]a]", "x]\n", true, false, 1, 2},
    {"[]a]", "xa\n", true, false, 1, 2},
    {"[^]a]", "]ab\n", true, false, 2, 3},
    {"[-a]", "x-\n", true, false, 1, 2},
    {"[a-c]*", "abcd\n", true, false, 0, 3},
    {"[^a]", "ab\n", true, false, 1, 2},
    {"[^a]", "aa\n", true, false, -1, 0},      // the newline is never a member
    {"[^a]", "aa", true, false, -1, 0},
    {"[[:digit:]]\\+", "ab123c\n", true, false, 2, 5},
    {"[[:alpha:][:digit:]]*", "a1-\n", true, false, 0, 2},
    {"[[:blank:]]", "a\tb\n", true, false, 1, 2},
    {"[[:space:]]", "a\fb\n", true, false, 1, 2},
    {"[[:upper:]]", "abC\n", true, false, 2, 3},
    {"[[:punct:]]", "ab,\n", true, false, 2, 3},
    {"[[:xdigit:]]*", "fF9g\n", true, false, 0, 3},
    {"[\\]", "a\\\n", true, false, 1, 2},      // no escapes inside brackets
    {"\\d\\+", "ab42\n", true, false, 2, 4},
    {"\\D", "42a\n", true, false, 2, 3},
    {"\\w*", "ab_1-\n", true, false, 0, 4},
    {"\\W", "ab_1-\n", true, false, 4, 5},
    {"\\s", "ab c\n", true, false, 2, 3},
    {"\\S", "  c\n", true, false, 2, 3},
    {"\\d", "a1\n", false, false, 1, 2},       // shortcuts work without magic too
    // word boundaries
    {"\\<b", "ab b\n", true, false, 3, 4},
    {"\\<", " x\n", true, false, 0, 0},
    {"b\\>", "bb b\n", true, false, 1, 2},
    {"\\<ab\\>", "abc ab\n", true, false, 4, 6},
    {"x\\<", "x \n", true, false, -1, 0},
    // escapes
    {"\\t", "a\tb\n", true, false, 1, 2},
    {"\\e", "a\033\n", true, false, 1, 2},
    {"a\\/b", "a/b\n", true, false, 0, 3},
    {"\\0", "a", true, false, 1, 2}, // the text is "a", NUL, "b" (see below)
    // groups and "\="
    {"\\(a\\)\\(b\\)", "xab\n", true, false, 1, 3},
    {"a\\=b", "ab\n", true, false, 0, 2},
    // ignorecase
    {"abc", "xABC\n", true, true, 1, 4},
    {"[a-c]", "B\n", true, true, -1, 0},
    {"a\\+", "AaA\n", true, true, 0, 3},
    {"Q", "q\n", true, true, 0, 1},            // firstch compares without case
};
// clang-format on

TEST(Regexec, Table) {
    for (const auto &c : matchcases) {
        setopts(c.magic, c.ic);
        const std::string text = c.pattern == std::string("\\0") ? std::string("a\0b\n", 4) : c.text;
        auto re = regcomp(c.pattern, nullptr);
        ASSERT_TRUE(re) << c.pattern;
        const int r = regexectext(*re, text, 0, true);
        EXPECT_EQ(r, c.start >= 0 ? 1 : 0) << "pattern " << c.pattern << " text " << text;
        if (r && c.start >= 0) {
            EXPECT_EQ(re->substart[0], c.start) << c.pattern;
            EXPECT_EQ(re->subend[0], c.end) << c.pattern;
        }
    }
}

TEST(Regexec, GroupsLeaveAndNextline) {
    setopts(true, false);
    auto re = regcomp("\\(a*\\)\\(b\\)\\=c", nullptr);
    ASSERT_TRUE(re);
    ASSERT_EQ(regexectext(*re, "xaabc\nnext\n", 0, true), 1);
    EXPECT_EQ(re->substart[1], 1);
    EXPECT_EQ(re->subend[1], 3);
    EXPECT_EQ(re->substart[2], 3);
    EXPECT_EQ(re->subend[2], 4);
    EXPECT_EQ(re->leave, 4);
    EXPECT_EQ(re->nextline, 6);
    EXPECT_EQ(re->substart[3], -1);

    // Without "\=" the cursor goes to the start; nextline is the end without a newline.
    auto plain = regcomp("t", nullptr);
    ASSERT_TRUE(plain);
    ASSERT_EQ(regexectext(*plain, "xaabc\nnext", 6, true), 1);
    EXPECT_EQ(plain->leave, 9);
    EXPECT_EQ(plain->nextline, 10);
}

TEST(Regexec, AnchorNeedsLineStart) {
    setopts(true, false);
    auto re = regcomp("^b", nullptr);
    ASSERT_TRUE(re);
    EXPECT_EQ(regexectext(*re, "abc\n", 1, false), 0);
    EXPECT_EQ(regexectext(*re, "abc\n", 1, true), 1);
    // "\<" at offset 0 of the text succeeds; later only the previous character counts.
    auto w = regcomp("\\<", nullptr);
    ASSERT_TRUE(w);
    ASSERT_EQ(regexectext(*w, "  x\n", 1, false), 1);
    EXPECT_EQ(w->substart[0], 1);
}

// Limited closures remember where they failed once a line gets costly; the
// first match after many failures must still be the leftmost one.
TEST(Regexec, LimitedClosuresOnALongLine) {
    setopts(true, false);
    const std::string text = std::string(3000, 'a') + "b" + std::string(3000, 'a') + "c\n";
    const struct {
        const char *pattern;
        long start, end; // -1: no match
    } cases[] = {
        {".\\{2,100\\}.\\{2,100\\}b", 2800, 3001},
        {"a\\{1,50\\}c", 5951, 6002},
        {"a\\{1,200\\}d", -1, 0},
        {"b.\\{1,10\\}a\\{3\\}c", -1, 0},
    };
    for (const auto &c : cases) {
        auto re = regcomp(c.pattern, nullptr);
        ASSERT_TRUE(re) << c.pattern;
        const int r = regexectext(*re, text, 0, true);
        ASSERT_EQ(r, c.start >= 0 ? 1 : 0) << c.pattern;
        if (r) {
            EXPECT_EQ(re->substart[0], c.start) << c.pattern;
            EXPECT_EQ(re->subend[0], c.end) << c.pattern;
        }
    }
}

struct HintCase {
    const char *pattern;
    long minlen;
    unsigned char firstch;
    int anchored;
};

TEST(Regcomp, Hints) {
    setopts(true, false);
    const HintCase cases[] = {
        {"abc", 3, 'a', 0},      {"^abc", 3, 'a', 1},    {"a*bc", 2, 0, 0},
        {"a\\+b", 2, 'a', 0},    {"a\\?b", 1, 0, 0},     {"a\\{3,5\\}", 3, 0, 0},
        {".x", 2, 0, 0},         {"[ab]x", 2, 0, 0},     {"\\<\\(x\\)\\>$", 1, 'x', 0},
        {"\\=\\0", 1, 0, 0},     {"", 0, 0, 0},
    };
    for (const auto &c : cases) {
        if (!*c.pattern)
            continue;
        auto re = regcomp(c.pattern, nullptr);
        ASSERT_TRUE(re) << c.pattern;
        EXPECT_EQ(re->minlen, c.minlen) << c.pattern;
        EXPECT_EQ(re->firstch, c.firstch) << c.pattern;
        EXPECT_EQ(re->anchored, c.anchored) << c.pattern;
    }
    auto re = regcomp("a\\{2,\\}", nullptr);
    ASSERT_TRUE(re);
    // The program: group 0, the counted closure with its bounds, the item, the end.
    EXPECT_EQ(re->program, std::string("\0\x16\0\x0a\x02\xff" "a\0\x20", 9));
}

struct ErrorCase {
    const char *pattern;
    bool magic;
    const char *message;
};

TEST(Regcomp, Errors) {
    const std::string ten(10, 'x');
    const ErrorCase cases[] = {
        {"\\(a\\)*", true, "closure operators can only follow a normal character or . or []"},
        {"a\\<*", true, "closure operators can only follow a normal character or . or []"},
        {"x$*", false, nullptr}, // without magic "*" is an ordinary character
        {"*a", true, "closure operator follows nothing"},
        {"\\(*a\\)", true, "closure operator follows nothing"},
        {"^*", true, "closure operator follows nothing"},
        {"a*\\+", true, "* or \\+ or \\? doubled up"},
        {"a\\{0\\}", true, "invalid range for \\{ \\}"},
        {"a\\{3,2\\}", true, "invalid range for \\{ \\}"},
        {"a\\{255\\}", true, "invalid range for \\{ \\}"},
        {"a\\{2x", true, "bad characters after \\{"},
        {"a\\{2,3", true, "bad characters after \\{"},
        {"\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(", true, "too many \\(s"},
        {"a\\)", true, "mismatched \\)"},
        {"\\(a", true, "not enough \\)s"},
        {"a\\nb", true, "\\n doesn't work in regexp"},
        {"[a-]", true, "backwards span in []"},
        {"[z-a]", true, "backwards span in []"},
        {"[ab", true, "] missing"},
        {"[", true, "] missing"},
        {"[[:nope:]]", true, "unknown named character class"},
        {"[[:digit]]", true, "unknown named character class"},
        {"[a][a][a][a][a][a][a][a][a][a][a]", true, "too many []s"},
        {"[a][a][a][a][a][a][a][a][a]\\d\\s", true, "too many []s"},
        {"\\@", true, "cursor not on word"},
    };
    for (const auto &c : cases) {
        setopts(c.magic, false);
        std::unique_ptr<Regexp> re;
        const std::string out = shown([&] { re = regcomp(c.pattern, nullptr); });
        if (!c.message) {
            EXPECT_TRUE(re) << c.pattern;
            continue;
        }
        EXPECT_FALSE(re) << c.pattern;
        EXPECT_EQ(out, std::string(c.message) + "\n") << c.pattern; // the text as the user sees it
        EXPECT_FALSE(out.empty());
    }
}

TEST(Regcomp, LimitsThatStillCompile) {
    setopts(true, false);
    EXPECT_TRUE(regcomp("\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)", nullptr));
    EXPECT_TRUE(regcomp("[a][a][a][a][a][a][a][a][a][a]", nullptr));
    EXPECT_TRUE(regcomp("a\\{254\\}", nullptr));
    auto big = regcomp("a\\{2,999\\}", nullptr); // above 255: no limit
    ASSERT_TRUE(big);
    EXPECT_EQ(regexectext(*big, std::string(300, 'a') + "\n", 0, true), 1);
    EXPECT_EQ(big->subend[0], 300);
    EXPECT_TRUE(regcomp("a\\", nullptr));        // a final backslash ends the pattern
}

TEST(Regcomp, PreviousPattern) {
    setopts(true, false);
    ASSERT_TRUE(regcomp("prev", nullptr));
    auto re = regcomp("", nullptr);
    ASSERT_TRUE(re);
    EXPECT_EQ(regexectext(*re, "a prev\n", 0, true), 1);
    // Without saveregexp the remembered text stays.
    optglob[og::saveregexp].value = 0;
    ASSERT_TRUE(regcomp("other", nullptr));
    ASSERT_NE(regprevious(), nullptr);
    EXPECT_EQ(*regprevious(), "prev");
}

TEST(Regcomp, NonasciiNarrowsPrint) {
    setopts(true, false);
    const std::string hi = "\x85\xe9\n";
    optglob[og::nonascii].value = 'a';
    auto all = regcomp("[[:print:]]*", nullptr);
    ASSERT_TRUE(all);
    ASSERT_EQ(regexectext(*all, hi, 0, true), 1);
    EXPECT_EQ(all->subend[0], 2);
    optglob[og::nonascii].value = 'm';
    auto most = regcomp("[[:print:]]*", nullptr);
    ASSERT_TRUE(most);
    ASSERT_EQ(regexectext(*most, hi, 1, true), 1);
    EXPECT_EQ(most->subend[0], 2);
    ASSERT_EQ(regexectext(*most, hi, 0, true), 1);
    EXPECT_EQ(most->subend[0], 0);
    optglob[og::nonascii].value = 'n';
    auto none = regcomp("[[:graph:]]", nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(regexectext(*none, hi, 0, true), 0);
    auto ascii = regcomp("[^[:ascii:]]", nullptr);
    ASSERT_TRUE(ascii);
    EXPECT_EQ(regexectext(*ascii, "a\xe9\n", 0, true), 1);
}

} // namespace

namespace {

// An interface whose user asks to abort from the first poll on.
bool abortpoll(bool) { return true; }
const GuiDriver aborting{.name = "aborting", .poll = abortpoll};

// A pattern that backtracks for a very long time over a long line stops
// at the interface's first answer, reporting "aborted".
TEST(Regexec, RunawayPatternIsInterrupted) {
    setopts(true, false);
    const std::string text = std::string(200000, 'a') + "\n";
    auto re = regcomp(".\\{1,250\\}.\\{1,250\\}.\\{1,250\\}b", nullptr);
    ASSERT_TRUE(re);
    const GuiDriver *saved = gui;
    gui = &aborting;
    optglob[og::pollfrequency].value = 1;
    int r = 1;
    const std::string out = shown([&] { r = regexectext(*re, text, 0, true); });
    gui = saved;
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(reginterrupted);
    EXPECT_EQ(out, shownerror("aborted"));
}

} // namespace
