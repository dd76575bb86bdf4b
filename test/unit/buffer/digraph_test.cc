// Digraphs and the character tables they adjust.
#include <gtest/gtest.h>

#include "buffer/buffer.hh"
#include "window/window.hh"

namespace {

class Digraphs : public ::testing::Test {
protected:
    Window win{}; // any window: definitions made with one are the user's
    void SetUp() override { digclear(); }
    void TearDown() override { digclear(); }
    static bool define(Window *w, bool bang, std::string_view text) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const bool ok = digdefine(w, bang, text);
        error = ::testing::internal::GetCapturedStdout();
        error += ::testing::internal::GetCapturedStderr();
        return ok;
    }
    static inline std::string error;
};

TEST_F(Digraphs, PlainAsciiTables) {
    struct Row {
        int c;
        unsigned cls, upper, lower;
    };
    const Row rows[] = {
        {'A', CT_UPPER | CT_XDIGIT, 'A', 'a'},
        {'F', CT_UPPER | CT_XDIGIT, 'F', 'f'},
        {'G', CT_UPPER, 'G', 'g'},
        {'f', CT_LOWER | CT_XDIGIT, 'F', 'f'},
        {'z', CT_LOWER, 'Z', 'z'},
        {'0', CT_DIGIT | CT_XDIGIT, '0', '0'},
        {'9', CT_DIGIT | CT_XDIGIT, '9', '9'},
        {' ', CT_SPACE, ' ', ' '},
        {'\t', CT_SPACE | CT_CNTRL, '\t', '\t'},
        {'\n', CT_SPACE | CT_CNTRL, '\n', '\n'},
        {'\f', CT_SPACE | CT_CNTRL, '\f', '\f'},
        {'\r', CT_SPACE | CT_CNTRL, '\r', '\r'},
        {'\v', CT_CNTRL, '\v', '\v'},
        {0, CT_CNTRL, 0, 0},
        {127, CT_CNTRL, 127, 127},
        {'~', CT_PUNCT, '~', '~'},
        {'@', CT_PUNCT, '@', '@'},
        {'[', CT_PUNCT, '[', '['},
        {128, CT_PUNCT, 128, 128},
        {233, CT_PUNCT, 233, 233},
        {255, CT_PUNCT, 255, 255},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.c);
        EXPECT_EQ(kvrct_class[r.c], r.cls);
        EXPECT_EQ(kvrct_upper[r.c], r.upper);
        EXPECT_EQ(kvrct_lower[r.c], r.lower);
    }
}

TEST_F(Digraphs, DefineLookUpRemove) {
    // Without "!" the result gets its eighth bit: 'e' (101) becomes 229.
    ASSERT_TRUE(define(&win, false, "a' e"));
    EXPECT_EQ(digraph('a', '\''), 229);
    EXPECT_EQ(digraph('\'', 'a'), 229);
    // No digraph: the second character.
    EXPECT_EQ(digraph('x', 'y'), 'y');
    EXPECT_EQ(digraph('y', 'x'), 'x');
    // With "!" the result is stored as typed; blanks and tabs before it skipped.
    ASSERT_TRUE(define(&win, true, "o/ \t\xf8"));
    EXPECT_EQ(digraph('/', 'o'), 0xf8);
    ASSERT_TRUE(define(&win, true, "ss!"));
    EXPECT_EQ(digraph('s', 's'), '!');
    // Redefinition keeps the place in the list.
    ASSERT_TRUE(define(&win, true, "'a \xe1"));
    EXPECT_EQ(digraph('a', '\''), 0xe1);
    EXPECT_EQ(digsavetext(), "digraph! 'a \xe1\ndigraph! /o \xf8\ndigraph! ss !\n");
    // The pair with nothing after it removes the digraph.
    ASSERT_TRUE(define(&win, false, "a'  "));
    EXPECT_EQ(digraph('a', '\''), '\'');
    ASSERT_TRUE(define(&win, false, "qq")); // removing a missing pair is no error
    // One character is refused.
    EXPECT_FALSE(define(&win, false, "a"));
    EXPECT_EQ(error, "digraphs must be composed of two characters\n");
    EXPECT_FALSE(define(&win, false, ""));
}

TEST_F(Digraphs, ClassesFollowDefinitions) {
    const unsigned char A = 'A' | 128, a = 'a' | 128; // 193, 225
    // Upper case first: no partner yet.
    ASSERT_TRUE(define(nullptr, false, "A` A"));
    EXPECT_EQ(kvrct_class[A], CT_UPPER);
    EXPECT_EQ(kvrct_lower[A], A);
    // Then lower case: each is the other's case.
    ASSERT_TRUE(define(nullptr, false, "a` a"));
    EXPECT_EQ(kvrct_class[a], CT_LOWER);
    EXPECT_EQ(kvrtoupper(a), A);
    EXPECT_EQ(kvrtolower(A), a);
    EXPECT_TRUE(kvrisalpha(A) && kvrisalnum(a));
    EXPECT_FALSE(kvrispunct(A));
    // A pair without letters makes no letter.
    ASSERT_TRUE(define(nullptr, true, ":- \xf7"));
    EXPECT_EQ(kvrct_class[0xf7], CT_PUNCT);
    // A pair of two upper-case letters, and of an upper and a lower one.
    ASSERT_TRUE(define(nullptr, true, "AE \xc6"));
    EXPECT_EQ(kvrct_class[0xc6], CT_UPPER);
    ASSERT_TRUE(define(nullptr, true, "ae \xe6"));
    EXPECT_EQ(kvrct_class[0xe6], CT_LOWER);
    EXPECT_EQ(kvrtolower(0xc6), 0xe6);
    ASSERT_TRUE(define(nullptr, true, "sz \xdf")); // both lower: lower
    EXPECT_EQ(kvrct_class[0xdf], CT_LOWER);
    // An upper-case letter with a lower-case one matches neither rule.
    ASSERT_TRUE(define(nullptr, true, "Ss \xa7"));
    EXPECT_EQ(kvrct_class[0xa7], CT_PUNCT);
    ASSERT_TRUE(define(nullptr, true, "S: \xa8")); // upper, not lower: upper
    EXPECT_EQ(kvrct_class[0xa8], CT_UPPER);

    // Removing a digraph makes its result punctuation again and unpairs it.
    ASSERT_TRUE(define(nullptr, false, "A`"));
    EXPECT_EQ(kvrct_class[A], CT_PUNCT);
    EXPECT_EQ(kvrct_lower[A], A);
    EXPECT_EQ(kvrct_upper[a], a);
    EXPECT_EQ(kvrct_class[a], CT_LOWER);
    // Redefining a pair frees its old result too.
    ASSERT_TRUE(define(nullptr, true, "ae \xe5"));
    EXPECT_EQ(kvrct_class[0xe6], CT_PUNCT);
    EXPECT_EQ(kvrct_upper[0xe6], 0xe6);
    EXPECT_EQ(kvrct_class[0xe5], CT_LOWER);
    EXPECT_EQ(kvrtoupper(0xe5), 0xc6);
    // Nothing below 128 ever changes.
    ASSERT_TRUE(define(nullptr, true, "Xx ~"));
    EXPECT_EQ(kvrct_class['~'], CT_PUNCT);
    ASSERT_TRUE(define(nullptr, true, "Yy y"));
    EXPECT_EQ(kvrct_upper['y'], 'Y');
    ASSERT_TRUE(define(nullptr, false, "Yy"));
    EXPECT_EQ(kvrct_class['y'], CT_LOWER);
    EXPECT_EQ(kvrct_upper['y'], 'Y');
}

TEST_F(Digraphs, ListingAndSaving) {
    // Definitions without a window (the start-up script) are not the user's.
    ASSERT_TRUE(define(nullptr, false, "a` a"));
    for (const char *pair : {"e' e", "o: o", "u: u", "n~ n", "c, c", "y: y", "i^ i"})
        ASSERT_TRUE(define(&win, false, pair));
    EXPECT_EQ(digsavetext().find("`"), std::string::npos);
    EXPECT_EQ(digsavetext().substr(0, 14), "digraph! 'e \xe5\n");
    // Cells of seven; a new row before a cell that would reach the width.
    EXPECT_EQ(diglist(false, 22), "   'e \xe5   :o \xef   :u \xf5\n"
                                  "   n~ \xee   ,c \xe3   :y \xf9\n"
                                  "   ^i \xe9\n");
    EXPECT_EQ(diglist(false, 80).size(), 7u * 7 + 1);
    EXPECT_EQ(diglist(true, 80).substr(0, 7), "   `a \xe1");
    // A start-up definition redefined by the user becomes the user's.
    ASSERT_TRUE(define(&win, false, "a` b"));
    EXPECT_NE(digsavetext().find("digraph! `a \xe2\n"), std::string::npos);
    // The saved lines read back give the same digraphs.
    const std::string saved = digsavetext();
    digclear();
    EXPECT_EQ(diglist(true, 80), "\n");
    for (std::size_t at = 0; at < saved.size();) {
        const std::size_t nl = saved.find('\n', at);
        const std::string_view line = std::string_view(saved).substr(at, nl - at);
        ASSERT_TRUE(line.starts_with("digraph! "));
        ASSERT_TRUE(define(&win, true, line.substr(9)));
        at = nl + 1;
    }
    EXPECT_EQ(digsavetext(), saved);
    EXPECT_EQ(digraph('`', 'a'), 0xe2);
    EXPECT_EQ(digraph('i', '^'), 0xe9);
}

} // namespace
