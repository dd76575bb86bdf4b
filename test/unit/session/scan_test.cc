// Scanning buffer text and strings.
#include "fixture.hh"

#include "session/session_int.hh"

using namespace sestest;

namespace {

// Walks buffer text and plain strings through the scan functions, at two block sizes, and checks
// the characters, marks and block locks along the way. SetUp opens the session with the parameter
// as block size and gives the buffer an empty text; a test then fills it with settext and makes
// its marks with at. Open scans form a stack whose top is scan__top, and TearDown asserts that it
// is empty, so each scanalloc, scanstring or scandup needs a scanfree, even when the pointer has
// run to null.
class Scanning : public ::testing::TestWithParam<long>, protected SessionFixture {
protected:
    void SetUp() override {
        open(GetParam());
        scanbufferops(&fakeops);
        fb.head = lowalloc("scanned");
    }
    void TearDown() override {
        ASSERT_EQ(scan__top, nullptr);
        cleanup();
    }
    void settext(const std::string &t) {
        lowdelete(fb.head, 0, lowlength(fb.head));
        lowinsert(fb.head, 0, t.data(), static_cast<long>(t.size()));
    }
    Mark at(long offset) { return {nullptr, asbuffer(fb), offset}; }
    FakeBuffer fb{};
};

TEST_P(Scanning, EveryCharacterForwardAndBack) {
    std::string text;
    // Four blocks' worth of bytes and three more, 2051 characters for blocks of 512, so the walk
    // must cross block boundaries both ways.
    for (long i = 0; i < GetParam() * 4 + 3; ++i)
        text += static_cast<char>(i % 7 == 6 ? '\n' : 'a' + i % 26);
    settext(text);
    const char *cp;
    Mark m = at(0);
    std::string forward;
    for (scanalloc(&cp, &m); cp; scannext(&cp))
        forward += *cp;
    scanfree(&cp);
    EXPECT_EQ(forward, text);

    m = at(static_cast<long>(text.size()) - 1);
    std::string back;
    for (scanalloc(&cp, &m); cp; scanprev(&cp)) {
        back += *cp;
        // The character just read is already counted in back: after the first of 2051, the offset
        // is 2051 - 1 = 2050.
        EXPECT_EQ(scanmark(&cp)->offset, static_cast<long>(text.size() - back.size()));
    }
    scanfree(&cp);
    EXPECT_EQ(std::string(back.rbegin(), back.rend()), text);
}

TEST_P(Scanning, Ends) {
    settext("hello\nworld\n");
    const char *cp;
    Mark last = at(11);
    scanalloc(&cp, &last);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(*cp, '\n');
    // The count includes the character under the pointer, so it is 1 at the last one.
    EXPECT_EQ(scanright(&cp), 1);
    EXPECT_EQ(scannext(&cp), nullptr);
    scanfree(&cp);
    scanalloc(&cp, &last);
    EXPECT_EQ(*scanprev(&cp), 'd');
    scanfree(&cp);

    Mark first = at(0);
    scanalloc(&cp, &first);
    EXPECT_EQ(scanprev(&cp), nullptr);
    EXPECT_EQ(scan__top->block, 0); // the lock went with the text
    scanfree(&cp);

    for (const long off : {-1L, 12L, 100L}) {
        Mark outside = at(off);
        scanalloc(&cp, &outside);
        EXPECT_EQ(cp, nullptr) << off;
        scanfree(&cp);
        EXPECT_EQ(scanchar(&outside), 0) << off;
    }
    Mark w = at(6);
    EXPECT_EQ(scanchar(&w), 'w');
    const std::string high = "\xe9";
    // As a signed char this byte is negative; scanchar must give 233, not -23, and first, still at
    // offset 0, now reads it.
    lowinsert(fb.head, 0, high.data(), 1);
    EXPECT_EQ(scanchar(&first), 0xe9);
}

TEST_P(Scanning, StringScan) {
    const char *cp;
    scanstring(&cp, "abc");
    EXPECT_EQ(*cp, 'a');
    EXPECT_EQ(*scannext(&cp), 'b');
    EXPECT_EQ(*scannext(&cp), 'c');
    EXPECT_EQ(scannext(&cp), nullptr);
    Mark one{nullptr, nullptr, 1};
    // Seeking works from a pointer that has already run to null.
    EXPECT_EQ(*scanseek(&cp, &one), 'b');
    EXPECT_EQ(scanmark(&cp)->offset, 1);
    EXPECT_EQ(scanmark(&cp)->buffer, nullptr);
    scanfree(&cp);
}

// An inner scan of the same buffer uses the outer scan's block; each holds
// its own lock, so the outer pointer stays valid when the inner one ends,
// however much else passes through the cache.
TEST_P(Scanning, NestedScansShareTheBlock) {
    o_num(og::blkcache) = 5;
    std::string text(static_cast<std::size_t>(GetParam() * 3), 'n');
    text[5] = 'X';
    settext(text);
    Mark five = at(5), six = at(6);
    Scan outer(&five);
    const BlockNo block = scan__top->block;
    {
        Scan inner(&six);
        EXPECT_EQ(scan__top->block, block);
        EXPECT_EQ(scan__top->start, scan__top->below->start);
#ifndef NDEBUG
        EXPECT_EQ(scanlive(asbuffer(fb)), 2);
#endif
        const char *dup;
        scandup(&dup, inner.ptr());
        EXPECT_EQ(*dup, 'n');
        scanfree(&dup);
    }
    const BlockNo other = lowalloc("churn");
    const std::string churn(static_cast<std::size_t>(GetParam() * 12), 'c');
    // Twelve blocks' worth of text through a cache of five forces evictions, which the outer
    // scan's lock must withstand.
    lowinsert(other, 0, churn.data(), static_cast<long>(churn.size()));
    EXPECT_EQ(readtext(other), churn);
    EXPECT_EQ(*outer.get(), 'X');
#ifndef NDEBUG
    EXPECT_EQ(scanlive(asbuffer(fb)), 1);
#endif
}

TEST_P(Scanning, ContextsAreRecycled) {
    settext("recycled");
    Mark m = at(2);
    const ScanContext *first;
    {
        Scan s(&m);
        first = scan__top;
    }
    Scan again(&m);
    // Only the address is compared; the context was given up when s ended.
    EXPECT_EQ(scan__top, first);
    EXPECT_EQ(*again.get(), 'c');
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, Scanning, ::testing::Values(512, 8192),
                         [](const ::testing::TestParamInfo<long> &p) { return std::to_string(p.param); });

} // namespace
