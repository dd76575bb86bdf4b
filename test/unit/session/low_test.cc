// Block storage: layouts checked through the independent decoder, over
// small, default and large blocks so that every boundary path runs.
#include "fixture.hh"

#include <numeric>
#include <random>

#include "session/session_int.hh"

using namespace sestest;

namespace {

class Storage : public ::testing::TestWithParam<long>, protected SessionFixture {
protected:
    void SetUp() override { open(GetParam()); }
    void TearDown() override { cleanup(); }
    long bs() const { return GetParam(); }
    long fill() const { return bs() * 9 / 10; }
    long textmax() const { return bs() - 4; }
    std::size_t leafmax() const { return static_cast<std::size_t>((bs() - 8) / 8); }

    // Text with a newline every `every` characters, different at each position.
    static std::string pattern(std::size_t n, std::size_t every = 37, char base = 'a') {
        std::string s(n, ' ');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = (i + 1) % every == 0 ? '\n' : static_cast<char>(base + i % 23);
        return s;
    }
    static long newlines(const std::string &s) { return std::count(s.begin(), s.end(), '\n'); }

    // The stored text agrees with the model both through the layer and in
    // the file (after a commit), and the file is well formed.
    void expectstored(BlockNo head, const std::string &model, const std::string &name) {
        EXPECT_EQ(readtext(head), model);
        EXPECT_EQ(lowlength(head), static_cast<long>(model.size()));
        const sesdecode::Session s = decode();
        EXPECT_EQ(s.problems, std::vector<std::string>{});
        ASSERT_NE(s.find(name), nullptr) << name;
        EXPECT_EQ(s.find(name)->text, model);
    }
    // Every reference the file holds is one the session counts.
    void expectrefs() {
        const sesdecode::Session s = decode();
        for (const auto &[blk, refs] : s.refs)
            EXPECT_EQ(sesrefs(blk), refs) << blk;
    }
};

TEST_P(Storage, NewSessionHasTheDocumentedRecords) {
    (void)lowalloc("first");
    (void)lowalloc(std::string(static_cast<std::size_t>(bs()), 'n'));
    const sesdecode::Session s = decode();
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    EXPECT_TRUE(s.root.valid);
    EXPECT_EQ(s.root.version, 2u);
    EXPECT_EQ(s.root.pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(s.root.blksize, static_cast<unsigned>(bs()));
    // The first commit was the new file's; this is the next, in the other slot.
    EXPECT_EQ(s.root.seq, 2u);
    EXPECT_TRUE(s.slot[0].valid && s.slot[1].valid);
    EXPECT_EQ(s.slot[0].seq, 2u);
    EXPECT_EQ(s.slot[1].seq, 1u);
    ASSERT_EQ(s.heads.size(), 2u);
    EXPECT_EQ(s.heads[0].name, "first");
    EXPECT_EQ(s.heads[0].root, 0u);
    EXPECT_EQ(s.heads[0].role, 0u);
    // A name is cut to what a page can hold.
    EXPECT_EQ(s.heads[1].name, std::string(static_cast<std::size_t>(bs() - 64), 'n'));
    EXPECT_EQ(o_num(og::blkfill), fill());
}

TEST_P(Storage, LifeOfOneBuffer) {
    const BlockNo h = lowalloc("story");
    std::string model;
    EXPECT_EQ(lowline(h, 1), 0);
    EXPECT_EQ(lowline(h, 7), 0);
    EXPECT_EQ(lowoffset(h, 0, nullptr, nullptr, nullptr), 0u);

    const std::string text = pattern(static_cast<std::size_t>(bs() * 5 + 17));
    EXPECT_EQ(lowinsert(h, 0, text.data(), static_cast<long>(text.size())), newlines(text));
    model = text;
    expectstored(h, model, "story");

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
            lowoffset(h, static_cast<long>(i), nullptr, nullptr, &l);
            ASSERT_EQ(l, line) << i;
        }
    }
    EXPECT_EQ(lowline(h, line + 5), static_cast<long>(model.size()));

    // Typing in the middle goes in place: the same text block changes.
    const sesdecode::Session before = decode();
    EXPECT_EQ(lowinsert(h, 10, "xy\n", 3), 1);
    model.insert(10, "xy\n");
    expectstored(h, model, "story");
    const sesdecode::Session after = decode();
    EXPECT_EQ(after.find("story")->entries.size(), before.find("story")->entries.size());

    EXPECT_EQ(lowdelete(h, 5, static_cast<long>(model.size()) - 5), -newlines(model.substr(5, model.size() - 10)));
    model.erase(5, model.size() - 10);
    expectstored(h, model, "story");

    EXPECT_EQ(lowreplace(h, 2, 4, "R\nR\n", 4), 2 - newlines(model.substr(2, 2)));
    model.replace(2, 2, "R\nR\n");
    expectstored(h, model, "story");

    lowsetchanges(h, 41, 3);
    lowtitle(h, "renamed");
    {
        const sesdecode::Session s = decode();
        ASSERT_NE(s.find("renamed"), nullptr);
        EXPECT_EQ(s.find("renamed")->changes, 41u);
        EXPECT_EQ(s.find("renamed")->changepos, 3u);
    }
    lowdelete(h, 0, static_cast<long>(model.size()));
    expectstored(h, "", "renamed");
    EXPECT_EQ(decode().find("renamed")->root, 0u);
    lowfree(h);
    const sesdecode::Session s = decode();
    EXPECT_TRUE(s.heads.empty());
    EXPECT_TRUE(s.textblocks.empty());
}

TEST_P(Storage, LargeInsertFillsBlocksToBlkfill) {
    const BlockNo h = lowalloc("big");
    const std::string text = pattern(5000);
    lowinsert(h, 0, text.data(), 5000);
    const sesdecode::Session s = decode();
    std::vector<unsigned> sizes;
    for (const sesdecode::Entry &e : s.find("big")->entries)
        sizes.push_back(e.nchars);
    std::vector<unsigned> want;
    for (long left = 5000; left > 0; left -= fill())
        want.push_back(static_cast<unsigned>(std::min(left, fill())));
    EXPECT_EQ(sizes, want);
    if (bs() == 2048) {
        EXPECT_EQ(sizes, (std::vector<unsigned>{1843, 1843, 1314}));
    }
    expectstored(h, text, "big");
}

// A block of blksize - 4 characters (all a text block holds), and one
// character inserted below and above the blkfill mark.
TEST_P(Storage, SplitOfAFullBlock) {
    for (const long at : {fill() / 2, fill() + (textmax() - fill()) / 2}) {
        const BlockNo h = lowalloc("split");
        std::string model = pattern(static_cast<std::size_t>(fill()));
        lowinsert(h, 0, model.data(), fill());
        const std::string more = pattern(static_cast<std::size_t>(textmax() - fill()), 11, 'A');
        lowinsert(h, fill(), more.data(), static_cast<long>(more.size()));
        model += more;
        ASSERT_EQ(decode().find("split")->entries.size(), 1u);

        lowinsert(h, at, "#", 1);
        model.insert(static_cast<std::size_t>(at), "#");
        expectstored(h, model, "split");
        std::vector<unsigned> sizes;
        const sesdecode::Session s = decode();
        for (const sesdecode::Entry &e : s.find("split")->entries)
            sizes.push_back(e.nchars);
        const unsigned head = static_cast<unsigned>(at), tail = static_cast<unsigned>(textmax() - at);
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
    const std::vector<sesdecode::Entry> before = decode().find("three")->entries;
    ASSERT_EQ(before.size(), 3u);
    lowdelete(h, fill(), 2 * fill());
    const std::vector<sesdecode::Entry> after = decode().find("three")->entries;
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].blk, before[0].blk);
    EXPECT_EQ(after[1].blk, before[2].blk);
    EXPECT_EQ(sesrefs(before[1].blk), 0u);
    expectstored(h, text.substr(0, fill()) + text.substr(2 * fill()), "three");
}

// More text blocks than one leaf lists: a tree of two levels or more.
// Deletions cross leaves, whole leaves go, and a restart finds it all.
TEST_P(Storage, DeleteAcrossLeaves) {
    const std::size_t E = leafmax();
    const BlockNo h = lowalloc("long");
    std::string model = pattern(static_cast<std::size_t>(fill()) * (E * 3 + 40), 101);
    lowinsert(h, 0, model.data(), static_cast<long>(model.size()));
    {
        const sesdecode::Session s = decode();
        ASSERT_EQ(s.problems, std::vector<std::string>{});
        ASSERT_GE(s.find("long")->height, 1u);
        ASSERT_EQ(s.find("long")->entries.size(), E * 3 + 40);
        // Text read in fills its leaves.
        EXPECT_EQ(s.find("long")->nodes.size(), 1 + 4u);
    }
    // From inside block E-3 to inside block E+2: whole blocks go, the ends are trimmed.
    const long from = fill() * static_cast<long>(E - 3) + 7, to = fill() * static_cast<long>(E + 2) + 9;
    lowdelete(h, from, to);
    model.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    expectstored(h, model, "long");
    // A whole leaf's worth and more on a boundary.
    const long b = fill() * static_cast<long>(E - 4);
    lowdelete(h, b, b + fill() * static_cast<long>(E + 3));
    model.erase(static_cast<std::size_t>(b), static_cast<std::size_t>(fill() * static_cast<long>(E + 3)));
    expectstored(h, model, "long");

    const BlockNo other = lowalloc("other");
    const std::string more = pattern(static_cast<std::size_t>(fill()) * 12, 13, 'K');
    lowinsert(other, 0, more.data(), static_cast<long>(more.size()));
    lowinsert(h, 3, more.data(), static_cast<long>(more.size()));
    model.insert(3, more);
    expectstored(h, model, "long");
    expectstored(other, more, "other");
    expectrefs();

    restart();
    ASSERT_EQ(reported.size(), 2u);
    const BlockNo h2 = reported[0].name == "long" ? reported[0].head : reported[1].head;
    const BlockNo o2 = reported[0].name == "long" ? reported[1].head : reported[0].head;
    EXPECT_EQ(readtext(h2), model);
    EXPECT_EQ(readtext(o2), more);
    expectrefs();
    // Everything goes: the tree shrinks back to an empty buffer.
    lowdelete(h2, 0, lowlength(h2));
    expectstored(h2, "", "long");
    expectrefs();
}

// Lookups remember where the last one ended; asked in any order (the end
// of the text right after a place in another leaf, the starts of blocks and
// leaves, again and again) they give what the text says.
TEST_P(Storage, LookupsInAnyOrder) {
    const BlockNo h = lowalloc("looked");
    const std::string text = pattern(static_cast<std::size_t>(fill()) * (leafmax() * 3 + 7), 29);
    lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
    const long len = static_cast<long>(text.size());
    std::vector<long> linesbefore(text.size() + 1, 0), linestart{0, 0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        linesbefore[i + 1] = linesbefore[i] + (text[i] == '\n');
        if (text[i] == '\n')
            linestart.push_back(static_cast<long>(i + 1));
    }
    std::vector<long> offsets{0, len, 1, len, len - 1, fill(), fill() * static_cast<long>(leafmax()), len, 0, len};
    std::mt19937 rng(static_cast<unsigned>(bs()));
    for (int i = 0; i < 300; ++i)
        offsets.push_back(static_cast<long>(rng() % static_cast<unsigned>(len + 1)));
    for (int i = 0; i < 40; ++i)
        offsets.push_back(fill() * static_cast<long>(rng() % (leafmax() * 3 + 7)));
    offsets.push_back(len);
    for (const long off : offsets) {
        long line = 0;
        uint16_t inoff = 0, left = 0;
        const BlockNo b = lowoffset(h, off, &inoff, &left, &line);
        ASSERT_NE(b, 0u);
        ASSERT_EQ(line, 1 + linesbefore[static_cast<std::size_t>(off)]) << off;
        if (off < len) {
            ASSERT_LT(inoff, fill()) << off;
            ASSERT_EQ(inoff + left, fill()) << off;
            ASSERT_EQ(off % fill(), inoff) << off;
        } else {
            ASSERT_EQ(left, 0) << off;
        }
        const long ln = 1 + static_cast<long>(rng() % static_cast<unsigned>(linestart.size()));
        ASSERT_EQ(lowline(h, ln), ln < static_cast<long>(linestart.size()) ? linestart[static_cast<std::size_t>(ln)] : len) << ln;
    }
}

// Lookups made just before a change, at its ends, inside it and beyond it,
// do not answer for the old text afterwards: every offset and every line
// of the new text is asked, with the remembered ones among them.
TEST_P(Storage, LookupsRememberedBeforeAChangeFollowIt) {
    const std::string text = pattern(static_cast<std::size_t>(fill()) * 3, 11);
    const long mid = fill() + fill() / 2;
    struct Case {
        const char *what;
        long from, to;       // replaced
        std::string with;    // by this (pasted from another buffer when paste)
        bool paste;
    } cases[] = {
        {"a line inside one block deleted", mid - 22, mid - 11, "", false},
        {"a line and a half deleted", mid - 5, mid + 12, "", false},
        {"from a line's start to the next's", 33, 44, "", false},
        {"from mid-line to a line's start", 30, 44, "", false},
        {"across a block boundary", fill() - 7, fill() + 9, "", false},
        {"lines inserted at a line's start", 44, 44, "new\nlines\n", false},
        {"text without a newline inserted mid-line", mid, mid, "xyz", false},
        {"a newline inserted", mid + 3, mid + 3, "\n", false},
        {"lines pasted at a line's start", 55, 55, "pa\nste\n", true},
        {"text replaced", mid - 10, mid + 30, "re\nplaced", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string model = text;
        model.replace(static_cast<std::size_t>(c.from), static_cast<std::size_t>(c.to - c.from), c.with);
        std::vector<long> linesbefore(model.size() + 1, 0), starts{0, 0};
        for (std::size_t i = 0; i < model.size(); ++i) {
            linesbefore[i + 1] = linesbefore[i] + (model[i] == '\n');
            if (model[i] == '\n')
                starts.push_back(static_cast<long>(i + 1));
        }
        // The buffer after the change, its lookups remembered just before it.
        const auto changed = [&] {
            const BlockNo h = lowalloc(c.what);
            lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
            for (const long off : {c.from - 1, c.from + 1, c.to, c.to + 12}) {
                long line = 0;
                lowoffset(h, off, nullptr, nullptr, &line);
                (void)lowline(h, line);
                (void)lowline(h, line + 1);
            }
            if (c.paste) {
                const BlockNo src = lowalloc("source");
                lowinsert(src, 0, c.with.data(), static_cast<long>(c.with.size()));
                lowpaste(h, c.from, src, 0, static_cast<long>(c.with.size()));
                lowfree(src);
            } else {
                lowreplace(h, c.from, c.to, c.with.data(), static_cast<long>(c.with.size()));
            }
            return h;
        };
        // Each place near the change asked first, before any other lookup
        // can push what was remembered out.
        const long delta = static_cast<long>(c.with.size()) - (c.to - c.from);
        const long low = std::max(0L, std::min(c.from, c.from + delta) - 3);
        for (long off = low; off <= c.to + delta + 16; ++off) {
            const BlockNo h = changed();
            long got = 0;
            lowoffset(h, off, nullptr, nullptr, &got);
            ASSERT_EQ(got, 1 + linesbefore[static_cast<std::size_t>(off)]) << "offset " << off;
            lowfree(h);
        }
        for (long l = std::max(1L, linesbefore[static_cast<std::size_t>(low)]);
             l <= linesbefore[static_cast<std::size_t>(c.to + delta)] + 3; ++l) {
            const BlockNo h = changed();
            ASSERT_EQ(lowline(h, l), starts[static_cast<std::size_t>(l)]) << "line " << l;
            lowfree(h);
        }
    }
}

// A version shares the whole tree; a change then copies only the way to
// the block it changes, so that it writes a handful of blocks whatever the
// buffer's size.
TEST_P(Storage, DuplicateSharesTheTreeUntilChanged) {
    const BlockNo h = lowalloc("doc");
    const std::string text = pattern(static_cast<std::size_t>(fill()) * (leafmax() * 2 + 5));
    lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
    const BlockNo old = lowdup(h);
    {
        const sesdecode::Session s = decode();
        ASSERT_EQ(s.heads.size(), 2u);
        EXPECT_EQ(s.heads[0].root, s.heads[1].root);
        EXPECT_EQ(s.refs.at(s.heads[0].root), 2u);
    }
    const long writes = o_num(og::blkwrite);
    lowinsert(h, 1, "!", 1);
    lowdelete(h, static_cast<long>(text.size()) - 2, static_cast<long>(text.size()) + 1);
    std::string model = text;
    model.insert(1, "!");
    model.erase(model.size() - 3);
    sessync();
    // Two ways from the root copied (root, two nodes below, two leaves, two
    // text blocks), the page and the directory.
    EXPECT_LE(o_num(og::blkwrite) - writes, 10);
    const sesdecode::Session s = decode();
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    std::vector<const sesdecode::Header *> both;
    for (const sesdecode::Header &x : s.heads)
        both.push_back(&x);
    const sesdecode::Header *a = both[0]->text == model ? both[0] : both[1];
    const sesdecode::Header *b = a == both[0] ? both[1] : both[0];
    EXPECT_EQ(a->text, model);
    EXPECT_EQ(b->text, text);
    EXPECT_NE(a->root, b->root);
    EXPECT_NE(a->entries[0].blk, b->entries[0].blk);
    // The first leaf was copied: both copies list its other text blocks.
    EXPECT_EQ(a->entries[1].blk, b->entries[1].blk);
    EXPECT_EQ(s.refs.at(a->entries[1].blk), 2u);
    // The middle leaf is shared whole, by both roots; its blocks once.
    const std::size_t mid = leafmax() + 1;
    EXPECT_EQ(a->entries[mid].blk, b->entries[mid].blk);
    EXPECT_EQ(s.refs.at(a->entries[mid].blk), 1u);
    expectrefs();
    lowfree(old);
    expectstored(h, model, "doc");
    expectrefs();
}

TEST_P(Storage, PasteSharesWholeBlocks) {
    const BlockNo a = lowalloc("a"), b = lowalloc("b");
    std::string ma = pattern(static_cast<std::size_t>(fill() * 4 + 100), 19);
    std::string mb = "0123456789";
    lowinsert(a, 0, ma.data(), static_cast<long>(ma.size()));
    lowinsert(b, 0, mb.data(), 10);

    // Part of the first block, the second and third whole, part of the fourth.
    EXPECT_EQ(lowpaste(b, 5, a, 3, fill() * 3 + 50), newlines(ma.substr(3, fill() * 3 + 47)));
    mb.insert(5, ma.substr(3, fill() * 3 + 47));
    expectstored(b, mb, "b");
    {
        const sesdecode::Session s = decode();
        const std::vector<sesdecode::Entry> &ea = s.find("a")->entries;
        EXPECT_EQ(s.refs.at(ea[1].blk), 2u);
        EXPECT_EQ(s.refs.at(ea[2].blk), 2u);
        EXPECT_EQ(s.refs.at(ea[0].blk), 1u);
    }
    // A shared block changes in one buffer only.
    lowinsert(b, 5 + fill(), "@", 1);
    mb.insert(static_cast<std::size_t>(5 + fill()), "@");
    expectstored(b, mb, "b");
    expectstored(a, ma, "a");

    // Before the source: the source moves right as the copy grows.
    const std::string piece = ma.substr(10, fill() * 2 + 20);
    lowpaste(a, 4, a, 10, fill() * 2 + 30);
    ma.insert(4, piece);
    expectstored(a, ma, "a");
    // After it.
    const std::string tail = ma.substr(0, fill() * 3);
    lowpaste(a, static_cast<long>(ma.size()), a, 0, fill() * 3);
    ma += tail;
    expectstored(a, ma, "a");
    // The whole of a buffer into an empty one shares the tree.
    const BlockNo c = lowalloc("c");
    lowpaste(c, 0, a, 0, lowlength(a));
    expectstored(c, ma, "c");
    EXPECT_EQ(decode().find("c")->root, decode().find("a")->root);
    expectrefs();
}

// More headers than one page, and more pages than one directory block
// lists: a restart finds every one of them with what it holds.
TEST_P(Storage, ManyHeadersFillPagesAndDirectory) {
    const std::size_t count = static_cast<std::size_t>(bs() == 512 ? 1100 : 300);
    std::vector<BlockNo> heads;
    for (std::size_t i = 0; i < count; ++i) {
        heads.push_back(lowalloc("buffer " + std::to_string(i)));
        if (i % 97 == 0) {
            const std::string t = "text of " + std::to_string(i) + "\n";
            lowinsert(heads.back(), 0, t.data(), static_cast<long>(t.size()));
        }
    }
    const BlockNo version = lowdup(heads[97]);
    lowsetversion(version, LowRole::undo, 5, 2, 0);
    lowinsert(heads[97], 0, "new ", 4);
    {
        const sesdecode::Session s = decode();
        EXPECT_EQ(s.problems, std::vector<std::string>{});
        EXPECT_GT(s.pages.size(), 1u);
        // The commit record names the first pages, a directory the rest.
        if (bs() == 512) {
            EXPECT_GT(s.pages.size(), 116u);
            EXPECT_EQ(s.directory.size(), 1u);
        }
        EXPECT_EQ(s.heads.size(), count + 1);
    }
    restart();
    ASSERT_EQ(reported.size(), count + 1);
    std::map<std::string, std::vector<Reported>> got;
    for (const Reported &r : reported)
        got[r.name].push_back(r);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<Reported> &r = got.at("buffer " + std::to_string(i));
        ASSERT_EQ(r.size(), i == 97 ? 2u : 1u);
        if (i % 97 == 0 && i != 97) {
            EXPECT_EQ(r[0].lines, 1);
            EXPECT_EQ(readtext(r[0].head), "text of " + std::to_string(i) + "\n");
        }
    }
    const std::vector<Reported> &v = got.at("buffer 97");
    const Reported &cur = v[0].role == LowRole::text ? v[0] : v[1];
    const Reported &ver = v[0].role == LowRole::text ? v[1] : v[0];
    EXPECT_EQ(readtext(cur.head), "new text of 97\n");
    EXPECT_EQ(readtext(ver.head), "text of 97\n");
    EXPECT_EQ(ver.role, LowRole::undo);
    EXPECT_EQ(ver.changes, 5);
    EXPECT_EQ(ver.changepos, 2);
    // A header that goes leaves its page at the next commit.
    lowfree(cur.head);
    const sesdecode::Session s = decode();
    EXPECT_EQ(s.heads.size(), count);
    expectrefs();
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, Storage, ::testing::Values(512, 2048, 8192),
                         [](const ::testing::TestParamInfo<long> &p) { return std::to_string(p.param); });

} // namespace
