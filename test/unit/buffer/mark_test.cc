// Marks moved by edits, the word finder, the string builder and quoting.
#include "fixture.hh"

#include <cstring>
#include <new>

namespace {

using bt::at;

struct AdjustCase {
    long from, to, delta;
    long before, after;
};

TEST(Mark, AdjustMovesMarksInProportion) {
    bt::session();
    Buffer *buf = bt::userbuf(std::string(40, 'x'));
    const AdjustCase cases[] = {
        {10, 20, -10, 25, 15}, // after the range: by delta
        {10, 20, -10, 15, 10}, // inside: in proportion
        {10, 20, -10, 10, 10}, // at the start: stays
        {10, 20, -5, 15, 13},  // 5 * -5 / 10 truncated toward zero
        {10, 20, -5, 20, 15},  // the range's end: the replacement's end
        {10, 10, 3, 10, 10},   // insertion point: stays in front
        {10, 10, 3, 11, 14},
        {10, 20, 0, 15, 15},   // no change in length: nothing moves
    };
    for (const AdjustCase &c : cases) {
        MarkHandle m(buf, c.before);
        markadjust(at(buf, c.from), at(buf, c.to), c.delta);
        EXPECT_EQ(m->offset, c.after) << c.from << ".." << c.to << " by " << c.delta;
    }
}

TEST(Mark, EditsMoveListedMarksOnly) {
    Buffer *buf = bt::userbuf("one\ntwo\nthree\n");
    MarkHandle listed(buf, 8);
    Mark plain = at(buf, 8);
    bufreplace(at(buf, 0), at(buf, 4), nullptr, 0);
    EXPECT_EQ(listed->offset, 4);
    EXPECT_EQ(plain.offset, 8);
    EXPECT_EQ(bt::text(buf), "two\nthree\n");
}

TEST(Mark, HandleFreesAndNamedEntryClears) {
    Buffer *buf = bt::userbuf("abc\n");
    {
        MarkHandle h(buf, 1);
        namedmark[0] = h.get();
        EXPECT_EQ(buf->marks, h.get());
    }
    EXPECT_EQ(buf->marks, nullptr);
    EXPECT_EQ(namedmark[0], nullptr);
}

TEST(Mark, LinesAndBuffers) {
    Buffer *buf = bt::userbuf("a\nbb\nccc\n");
    Buffer *other = bt::userbuf("x\n");
    MarkHandle m(buf, 0);
    EXPECT_EQ(marksetline(m.get(), 3), m.get());
    EXPECT_EQ(m->offset, 5);
    EXPECT_EQ(markline(*m), 3);
    EXPECT_EQ(marksetline(m.get(), 4), nullptr);
    EXPECT_EQ(marksetline(m.get(), 0), nullptr);
    EXPECT_EQ(m->offset, 5);
    marksetbuffer(m.get(), other);
    EXPECT_EQ(buf->marks, nullptr);
    EXPECT_EQ(other->marks, m.get());
    EXPECT_EQ(m->offset, 5);
}

TEST(Mark, WordAtCursor) {
    Buffer *buf = bt::userbuf("foo bar_baz\n");
    Mark cursor = at(buf, 5);
    const Mark *start = wordatcursor(cursor);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->offset, 4);
    EXPECT_EQ(cursor.offset, 11);
    Mark blank = at(buf, 3);
    EXPECT_EQ(wordatcursor(blank), nullptr);
    Mark first = at(buf, 0);
    ASSERT_NE(wordatcursor(first), nullptr);
    EXPECT_EQ(first.offset, 3);
    // a word over many text blocks
    Buffer *big = bt::userbuf("a " + std::string(20000, 'w') + " z\n");
    Mark inside = at(big, 15000);
    start = wordatcursor(inside);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->offset, 2);
    EXPECT_EQ(inside.offset, 20002);
    buffree(big);
}

TEST(Text, BuilderGrowsBy32) {
    char *text = nullptr;
    std::size_t len = 0;
    std::string model;
    for (int i = 0; i < 100; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        len = buildCHAR(&text, c);
        model += c;
    }
    EXPECT_EQ(len, 100u);
    EXPECT_STREQ(text, model.c_str());
    EXPECT_EQ(buildstr(&text, "xyz"), 103u);
    safefree(text);
    text = nullptr;
    EXPECT_EQ(buildstr(&text, ""), 0u);
    EXPECT_STREQ(text, "");
    safefree(text);
}

TEST(Text, Quoting) {
    struct Case {
        const char *chars, *plain, *quoted;
    };
    const Case cases[] = {
        {"|", "a|b\\c", "a\\|b\\c"},   // a backslash before a letter stays single
        {"|", "a\\|b", "a\\\\\\|b"},   // before a quoted character it is doubled
        {" ", "x y\\", "x\\ y\\"},     // a backslash at the end stays single
        {"", "\\9\\.", "\\9\\\\."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(addquotes(c.chars, c.plain), c.quoted) << c.plain;
        EXPECT_EQ(removequotes(c.chars, c.quoted), c.plain) << c.quoted;
    }
}

TEST(Text, SafeMemory) {
    auto *p = static_cast<unsigned char *>(safealloc(16, 4));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
    safefree(p);
    char *d = safedup("copy");
    EXPECT_STREQ(d, "copy");
    safefree(d);
}

TEST(TextDeathTest, OutOfMemoryIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sanitizer's allocator reports huge requests itself unless told to fail them.
    setenv("ASAN_OPTIONS", "detect_leaks=0:allocator_may_return_null=1", 1);
    EXPECT_EXIT((void)safealloc(static_cast<std::size_t>(1) << 62, 16),
                ::testing::ExitedWithCode(1), "no memory");
    // operator new calls the installed handler when it fails (the sanitizer's
    // own operator new does not, so the handler is called directly).
    ASSERT_NE(std::get_new_handler(), nullptr);
    EXPECT_EXIT(std::get_new_handler()(), ::testing::ExitedWithCode(1), "no memory");
}

} // namespace
