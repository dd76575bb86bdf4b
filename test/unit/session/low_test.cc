// Block storage: layouts checked through the independent decoder, over
// small, default and large blocks so that every boundary path runs.
#include "fixture.hh"

#include <numeric>

#include "session/session_int.hh"

using namespace sestest;

namespace {

class Storage : public ::testing::TestWithParam<long>, protected SessionFixture {
protected:
    void SetUp() override { open(GetParam()); }
    void TearDown() override { cleanup(); }
    long bs() const { return GetParam(); }
    long fill() const { return bs() * 9 / 10; }
    std::size_t perchain() const { return static_cast<std::size_t>((bs() - 2) / 6); }

    // Text with a newline every `every` characters, different at each position.
    static std::string pattern(std::size_t n, std::size_t every = 37, char base = 'a') {
        std::string s(n, ' ');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = (i + 1) % every == 0 ? '\n' : static_cast<char>(base + i % 23);
        return s;
    }
    static long newlines(const std::string &s) { return std::count(s.begin(), s.end(), '\n'); }

    // The stored text agrees with the model both through the layer and in
    // the file, and the file is well formed.
    void expectstored(BlockNo head, const std::string &model) {
        EXPECT_EQ(readtext(head), model);
        EXPECT_EQ(lowlength(head), static_cast<long>(model.size()));
        const sesdecode::Session s = decode();
        EXPECT_EQ(s.problems, std::vector<std::string>{});
        for (const sesdecode::Header &h : s.heads) {
            if (h.block == head) {
                EXPECT_EQ(h.text, model);
            }
        }
    }
    const sesdecode::Header *header(const sesdecode::Session &s, BlockNo head) {
        for (const sesdecode::Header &h : s.heads)
            if (h.block == head)
                return &h;
        return nullptr;
    }
};

TEST_P(Storage, NewSessionHasTheDocumentedSuperblock) {
    const BlockNo a = lowalloc("first");
    const BlockNo b = lowalloc(std::string(static_cast<std::size_t>(bs()), 'n'));
    const sesdecode::Session s = decode();
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    EXPECT_EQ(s.magic, 0x0200DEADu);
    EXPECT_EQ(s.pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(s.blksize, static_cast<unsigned>(bs()));
    EXPECT_EQ(s.nextsuper, 0u);
    ASSERT_EQ(s.slots.size(), static_cast<std::size_t>((bs() - 12) / 2));
    EXPECT_EQ(s.slots[0], a);
    EXPECT_EQ(s.slots[1], b);
    ASSERT_EQ(s.heads.size(), 2u);
    EXPECT_EQ(s.heads[0].name, "first");
    EXPECT_EQ(s.heads[0].firstchain, 0u);
    EXPECT_EQ(s.heads[0].changes, 0u);
    // A name that fills the whole name area has no NUL.
    EXPECT_EQ(s.heads[1].name, std::string(static_cast<std::size_t>(bs() - 16), 'n'));
    EXPECT_EQ(o_num(og::blkfill), fill());
}

TEST_P(Storage, LifeOfOneBuffer) {
    const BlockNo h = lowalloc("story");
    std::string model;
    EXPECT_EQ(lowline(h, 1), 0);
    EXPECT_EQ(lowline(h, 7), 0);
    EXPECT_EQ(lowoffset(h, 0, nullptr, nullptr, nullptr, nullptr), 0);

    const std::string text = pattern(static_cast<std::size_t>(bs() * 5 + 17));
    EXPECT_EQ(lowinsert(h, 0, text.data(), static_cast<long>(text.size())), newlines(text));
    model = text;
    expectstored(h, model);

    // Every line by number, and the line of every offset, agree with the model.
    long line = 1, start = 0;
    for (std::size_t i = 0; i <= model.size(); ++i) {
        if (i == model.size() || (i > 0 && model[i - 1] == '\n')) {
            if (i > 0 && model[i - 1] == '\n') {
                ++line;
                start = static_cast<long>(i);
            }
            ASSERT_EQ(lowline(h, line), start) << line;
        }
        if (i % 13 == 0 || i == model.size()) {
            long l = 0;
            lowoffset(h, static_cast<long>(i), nullptr, nullptr, nullptr, &l);
            ASSERT_EQ(l, line) << i;
        }
    }
    EXPECT_EQ(lowline(h, line + 5), static_cast<long>(model.size()));

    // Typing in the middle goes in place; the header is not touched.
    const uint32_t before = header(decode(), h)->changes;
    EXPECT_EQ(lowinsert(h, 10, "xy\n", 3), 1);
    model.insert(10, "xy\n");
    expectstored(h, model);
    EXPECT_EQ(header(decode(), h)->changes, before);

    EXPECT_EQ(lowdelete(h, 5, static_cast<long>(model.size()) - 5),
              -newlines(model.substr(5, model.size() - 10)));
    model.erase(5, model.size() - 10);
    expectstored(h, model);
    EXPECT_EQ(header(decode(), h)->changepos, 5u);

    EXPECT_EQ(lowreplace(h, 2, 4, "R\nR\n", 4), 2 - newlines(model.substr(2, 2)));
    model.replace(2, 2, "R\nR\n");
    expectstored(h, model);

    lowtitle(h, "renamed");
    EXPECT_EQ(header(decode(), h)->name, "renamed");
    lowdelete(h, 0, static_cast<long>(model.size()));
    expectstored(h, "");
    EXPECT_EQ(header(decode(), h)->firstchain, 0u);
    lowfree(h);
    const sesdecode::Session s = decode();
    EXPECT_TRUE(s.heads.empty());
    EXPECT_EQ(sesrefs(h), 0u);
}

TEST_P(Storage, LargeInsertFillsBlocksToBlkfill) {
    const BlockNo h = lowalloc("big");
    const std::string text = pattern(5000);
    lowinsert(h, 0, text.data(), 5000);
    const sesdecode::Session s = decode();
    const sesdecode::Header *hd = header(s, h);
    std::vector<unsigned> sizes;
    for (const sesdecode::Entry &e : hd->entries)
        sizes.push_back(e.nchars);
    std::vector<unsigned> want;
    for (long left = 5000; left > 0; left -= fill())
        want.push_back(static_cast<unsigned>(std::min(left, fill())));
    EXPECT_EQ(sizes, want);
    if (bs() == 2048) {
        EXPECT_EQ(sizes, (std::vector<unsigned>{1843, 1843, 1314}));
    }
    expectstored(h, text);
}

// A block of blksize - 1 characters, and one character inserted below and
// above the blkfill mark.
TEST_P(Storage, SplitOfAFullBlock) {
    for (const long at : {fill() / 2, fill() + (bs() - 1 - fill()) / 2}) {
        const BlockNo h = lowalloc("split");
        std::string model = pattern(static_cast<std::size_t>(fill()));
        lowinsert(h, 0, model.data(), fill());
        const std::string more = pattern(static_cast<std::size_t>(bs() - 1 - fill()), 11, 'A');
        lowinsert(h, fill(), more.data(), static_cast<long>(more.size()));
        model += more;
        ASSERT_EQ(header(decode(), h)->entries.size(), 1u);

        lowinsert(h, at, "#", 1);
        model.insert(static_cast<std::size_t>(at), "#");
        expectstored(h, model);
        std::vector<unsigned> sizes;
        const sesdecode::Session s = decode();
        for (const sesdecode::Entry &e : header(s, h)->entries)
            sizes.push_back(e.nchars);
        const unsigned head = static_cast<unsigned>(at), tail = static_cast<unsigned>(bs() - 1 - at);
        if (at < fill()) {
            EXPECT_EQ(sizes, (std::vector<unsigned>{head + 1, tail}));
        } else {
            EXPECT_EQ(sizes, (std::vector<unsigned>{head, 1, tail}));
        }
        lowfree(h);
    }
}

TEST_P(Storage, DeletingOneWholeBlockLeavesItsNeighbours) {
    const BlockNo h = lowalloc("three");
    const std::string text = pattern(static_cast<std::size_t>(fill() * 3));
    lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
    const sesdecode::Header before = *header(decode(), h);
    ASSERT_EQ(before.entries.size(), 3u);
    lowdelete(h, fill(), 2 * fill());
    const sesdecode::Session s = decode();
    const sesdecode::Header *after = header(s, h);
    ASSERT_EQ(after->entries.size(), 2u);
    EXPECT_EQ(after->entries[0].blk, before.entries[0].blk);
    EXPECT_EQ(after->entries[1].blk, before.entries[2].blk);
    EXPECT_EQ(sesrefs(static_cast<BlockNo>(before.entries[1].blk)), 0u);
    expectstored(h, text.substr(0, fill()) + text.substr(2 * fill()));
}

// More text blocks than one chain block lists; deletions cross the chain
// boundary, and later allocations must never reuse a block still listed.
TEST_P(Storage, DeleteAcrossChainBlocks) {
    const std::size_t E = perchain();
    const BlockNo h = lowalloc("long");
    std::string model = pattern(static_cast<std::size_t>(fill()) * (E + 40), 101);
    lowinsert(h, 0, model.data(), static_cast<long>(model.size()));
    {
        const sesdecode::Session s = decode();
        ASSERT_EQ(s.problems, std::vector<std::string>{});
        ASSERT_EQ(header(s, h)->chains.size(), 2u);
        ASSERT_EQ(header(s, h)->entries.size(), E + 40);
    }
    // From inside block E-3 to inside block E+2: whole blocks go, the ends are trimmed.
    const long from = fill() * static_cast<long>(E - 3) + 7, to = fill() * static_cast<long>(E + 2) + 9;
    lowdelete(h, from, to);
    model.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    expectstored(h, model);
    // A whole-block deletion on the boundary itself.
    const long b = fill() * static_cast<long>(E - 4);
    lowdelete(h, b, b + fill());
    model.erase(static_cast<std::size_t>(b), static_cast<std::size_t>(fill()));
    expectstored(h, model);

    const BlockNo other = lowalloc("other");
    const std::string more = pattern(static_cast<std::size_t>(fill()) * 12, 13, 'K');
    lowinsert(other, 0, more.data(), static_cast<long>(more.size()));
    lowinsert(h, 3, more.data(), static_cast<long>(more.size()));
    model.insert(3, more);
    expectstored(h, model);
    expectstored(other, more);
    for (const auto &[blk, refs] : decode().textrefs)
        EXPECT_EQ(sesrefs(static_cast<BlockNo>(blk)), refs) << blk;

    restart();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(readtext(h), model);
    EXPECT_EQ(readtext(other), more);
}

TEST_P(Storage, DuplicateSharesTextUntilChanged) {
    const BlockNo h = lowalloc("doc");
    const std::string text = pattern(static_cast<std::size_t>(fill() * 2 + 5));
    lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
    const BlockNo old = lowdup(h);
    {
        const sesdecode::Session s = decode();
        const sesdecode::Header *a = header(s, h), *b = header(s, old);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->name, "doc");
        EXPECT_EQ(b->changes, a->changes);
        ASSERT_EQ(a->entries.size(), b->entries.size());
        for (std::size_t i = 0; i < a->entries.size(); ++i) {
            EXPECT_EQ(a->entries[i].blk, b->entries[i].blk);
            EXPECT_EQ(s.textrefs.at(a->entries[i].blk), 2u);
        }
        EXPECT_NE(a->chains, b->chains);
    }
    // Changing the current version copies the shared block first.
    lowinsert(h, 1, "!", 1);
    lowdelete(h, static_cast<long>(text.size()) - 2, static_cast<long>(text.size()) + 1);
    std::string model = text;
    model.insert(1, "!");
    model.erase(model.size() - 3);
    expectstored(h, model);
    expectstored(old, text);
    {
        const sesdecode::Session s = decode();
        const sesdecode::Header *a = header(s, h), *b = header(s, old);
        EXPECT_NE(a->entries[0].blk, b->entries[0].blk);
        EXPECT_EQ(a->entries[1].blk, b->entries[1].blk);
        EXPECT_EQ(s.textrefs.at(b->entries[0].blk), 1u);
    }
    lowfree(old);
    expectstored(h, model);
    for (const auto &[blk, refs] : decode().textrefs)
        EXPECT_EQ(sesrefs(static_cast<BlockNo>(blk)), refs);
}

TEST_P(Storage, PasteWithinAndBetweenBuffers) {
    const BlockNo a = lowalloc("a"), b = lowalloc("b");
    std::string ma = pattern(static_cast<std::size_t>(fill() * 2 + 100), 19);
    std::string mb = "0123456789";
    lowinsert(a, 0, ma.data(), static_cast<long>(ma.size()));
    lowinsert(b, 0, mb.data(), 10);

    EXPECT_EQ(lowpaste(b, 5, a, 3, fill() + 50), newlines(ma.substr(3, fill() + 47)));
    mb.insert(5, ma.substr(3, fill() + 47));
    expectstored(b, mb);

    // Before the source: the source moves right as the copy grows.
    const std::string piece = ma.substr(10, fill() + 20);
    lowpaste(a, 4, a, 10, fill() + 30);
    ma.insert(4, piece);
    expectstored(a, ma);
    // After it.
    const std::string tail = ma.substr(0, 30);
    lowpaste(a, static_cast<long>(ma.size()), a, 0, 30);
    ma += tail;
    expectstored(a, ma);
}

// More headers than the superblock's table holds: the rest go into
// continuation blocks, and a restart finds every one of them.
TEST_P(Storage, RestartFindsBuffersInContinuationBlocks) {
    const std::size_t count = static_cast<std::size_t>((bs() - 12) / 2 + (bs() - 2) / 2 + 3);
    std::vector<BlockNo> heads;
    for (std::size_t i = 0; i < count; ++i) {
        heads.push_back(lowalloc("buffer " + std::to_string(i)));
        if (i % 97 == 0) {
            const std::string t = "text of " + std::to_string(i) + "\n";
            lowinsert(heads.back(), 0, t.data(), static_cast<long>(t.size()));
        }
    }
    const BlockNo version = lowdup(heads[97]);
    lowinsert(heads[97], 0, "new ", 4);
    {
        const sesdecode::Session s = decode();
        EXPECT_EQ(s.problems, std::vector<std::string>{});
        EXPECT_EQ(s.super2.size(), 2u);
        EXPECT_EQ(s.heads.size(), count + 1);
    }
    restart();
    ASSERT_EQ(reported.size(), count + 1);
    std::map<BlockNo, Reported> got;
    for (const Reported &r : reported)
        got[r.head] = r;
    for (std::size_t i = 0; i < count; ++i) {
        const Reported &r = got.at(heads[i]);
        EXPECT_EQ(r.name, "buffer " + std::to_string(i));
        if (i % 97 == 0 && i != 97) {
            EXPECT_EQ(r.lines, 1);
            EXPECT_EQ(readtext(heads[i]), "text of " + std::to_string(i) + "\n");
        }
    }
    EXPECT_EQ(got.at(version).name, "buffer 97");
    EXPECT_EQ(readtext(heads[97]), "new text of 97\n");
    EXPECT_EQ(readtext(version), "text of 97\n");
    // Freeing a buffer listed in a continuation block clears its slot on disk at once.
    lowfree(heads.back());
    const sesdecode::Session s = sesdecode::decode(file());
    EXPECT_EQ(std::count(s.slots.begin(), s.slots.end(), heads.back()), 0);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, Storage, ::testing::Values(512, 2048, 8192),
                         [](const ::testing::TestParamInfo<long> &p) { return std::to_string(p.param); });

} // namespace
