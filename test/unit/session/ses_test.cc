// The block cache and the commit: eviction, locks, allocation, the two
// commit records, and blocks that wait for a commit before they are reused.
#include "fixture.hh"

#include <deque>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "session/session_int.hh"

using namespace sestest;

namespace {

class Cache : public ::testing::Test, protected SessionFixture {
protected:
    void SetUp() override { open(2048); }
    void TearDown() override { cleanup(); }
    long blocksinfile() {
        struct stat st;
        return stat(file().c_str(), &st) == 0 ? st.st_size / 2048 : -1;
    }
    std::string blockinfile(BlockNo n) {
        std::ifstream in(file(), std::ios::binary);
        std::string b(2048, '\0');
        in.seekg(static_cast<std::streamoff>(n) * 2048);
        in.read(b.data(), 2048);
        return b;
    }
    // A new block of text filled with c.
    static BlockNo made(char c) {
        BlockLock b(sesnew(BLK_TEXT));
        std::memset(b.data(), c, 2044);
        b.dirty();
        return b.no();
    }
};

TEST_F(Cache, LockedBlocksStayBeyondTheLimit) {
    o_num(og::blkcache) = 5;
    std::vector<BlockLock> locks;
    for (int i = 0; i < 6; ++i)
        locks.emplace_back(sesnew(BLK_TEXT));
    std::vector<BlockNo> blocks;
    for (const BlockLock &l : locks)
        blocks.push_back(l.no());
    // All six are resident: locking them again misses nothing.
    const long misses = o_num(og::blkmiss);
    for (const BlockNo n : blocks)
        BlockLock again(n, BLK_TEXT);
    EXPECT_EQ(o_num(og::blkmiss), misses);
    for (BlockLock &l : locks)
        l.dirty();
    locks.clear();
    // With the locks gone, new blocks push the least recently used out,
    // written first: it comes back from the file, its sum checked.
    for (int i = 0; i < 5; ++i)
        (void)made('o');
    const long before = o_num(og::blkmiss);
    BlockLock first(blocks[0], BLK_TEXT);
    EXPECT_EQ(o_num(og::blkmiss), before + 1);
    EXPECT_EQ(first.data()[0], 0);
}

TEST_F(Cache, DirtyBlocksAreWrittenInRunsWhenEvictedOrCommitted) {
    o_num(og::blkcache) = 16;
    const BlockNo a = made('a');
    EXPECT_EQ(blockinfile(a), std::string(2048, '\0'));
    const long writes = o_num(og::blkwrite);
    for (int i = 0; i < 16; ++i)
        (void)made('x');
    // Evicting a dirty block wrote every dirty block at once.
    EXPECT_EQ(blockinfile(a).substr(0, 2044), std::string(2044, 'a'));
    EXPECT_GE(o_num(og::blkwrite) - writes, 16);
    const std::string onfile = blockinfile(a);
    EXPECT_EQ(sessum(reinterpret_cast<const uint8_t *>(onfile.data()), a),
              get32(reinterpret_cast<const uint8_t *>(onfile.data()) + 2044));

    const BlockNo b = made('b');
    EXPECT_EQ(blockinfile(b), std::string(2048, '\0'));
    sessync();
    EXPECT_EQ(blockinfile(b).substr(0, 2044), std::string(2044, 'b'));
}

// The two commit records take turns; the newer valid one holds the state,
// and a commit with nothing new writes nothing.
TEST_F(Cache, CommitsAlternateBetweenTheTwoRecords) {
    const BlockNo h = lowalloc("turns");
    sessync();
    sesdecode::Session s = sesdecode::decode(file());
    const uint64_t seq = s.root.seq;
    EXPECT_EQ(s.slot[seq & 1].seq, seq);
    EXPECT_EQ(s.slot[(seq + 1) & 1].seq, seq - 1);
    const std::string before = sesdecode::slurp(file());
    const long writes = o_num(og::blkwrite);
    sessync();
    EXPECT_EQ(sesdecode::slurp(file()), before);
    EXPECT_EQ(o_num(og::blkwrite), writes);

    lowinsert(h, 0, "one\n", 4);
    sessync();
    s = sesdecode::decode(file());
    EXPECT_EQ(s.root.seq, seq + 1);
    EXPECT_EQ(s.slot[(seq + 1) & 1].seq, seq + 1);
    EXPECT_EQ(s.slot[seq & 1].seq, seq);
    EXPECT_EQ(s.find("turns")->text, "one\n");
    // With the newer record spoilt, the older one holds: the state before.
    std::string bytes = sesdecode::slurp(file());
    bytes[((seq + 1) & 1) * 512 + 40] ^= 1;
    s = sesdecode::decodebytes(bytes);
    EXPECT_EQ(s.root.seq, seq);
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    EXPECT_EQ(s.find("turns")->text, "");
}

// A block the committed state uses is not reused until a later commit has
// a state without it; one allocated since the last commit is reused at once.
TEST_F(Cache, FreedBlocksWaitForTheCommit) {
    const BlockNo gone = made('g');
    sessync(); // now the committed state's: changed only through a copy
    EXPECT_FALSE(seswritable(gone));
    EXPECT_TRUE(sesunref(gone));
    const BlockNo next = made('n');
    EXPECT_NE(next, gone);
    sessync();
    EXPECT_EQ(made('r'), gone);
    sessync();
    // One allocated and freed between commits is free at once, and never
    // written.
    const BlockNo brief = made('b');
    EXPECT_TRUE(seswritable(brief));
    EXPECT_TRUE(sesunref(brief));
    const long writes = o_num(og::blkwrite);
    sessync();
    EXPECT_EQ(o_num(og::blkwrite), writes);
    EXPECT_EQ(blockinfile(brief), std::string(2048, '\0'));
}

// A long command hands out the blocks it frees again and again, far more
// often than the table has blocks: the commit still makes every block it
// kept part of the committed state (changed only through a copy from then
// on), and one kept after it is writable again.
TEST_F(Cache, ACommandThatReusesItsBlocksManyTimesCommitsThemAll) {
    std::vector<BlockNo> kept;
    for (int i = 0; i < 5000; ++i) {
        const BlockNo n = made('t');
        if (i % 1000 == 0)
            kept.push_back(n);
        else
            EXPECT_TRUE(sesunref(n));
    }
    for (const BlockNo n : kept)
        EXPECT_TRUE(seswritable(n));
    sessync();
    for (const BlockNo n : kept) {
        EXPECT_FALSE(seswritable(n));
        EXPECT_EQ(blockinfile(n).substr(0, 2044), std::string(2044, 't'));
    }
    const BlockNo after = made('a');
    EXPECT_TRUE(seswritable(after));
}

// New blocks come one after another, so that a commit writes them in one
// request. A command starts a new run unless the last one's end has room
// for as many blocks as that command took and two more: the lowest run
// that long (at most sixteen), or the end of the table; single free
// blocks and short runs between used ones are taken, the lowest first,
// when there is no run and a quarter of the table is free. The file ends
// with the last block used.
TEST_F(Cache, BlocksComeInRunsAndTheFileEndsWithTheLastBlockUsed) {
    const BlockNo first = made('1');
    EXPECT_EQ(first, sesfirst());
    for (BlockNo n = first + 1; n < first + 120; ++n)
        EXPECT_EQ(made('x'), n);
    sessync();
    EXPECT_EQ(sesdecode::decode(file()).root.nblocks, first + 120);
    // Two single blocks, a run of four and one of sixteen are freed: only
    // the long run is taken, then the table grows.
    for (const BlockNo n : {first + 3, first + 9, first + 20, first + 21, first + 22, first + 23})
        EXPECT_TRUE(sesunref(n));
    for (BlockNo n = first + 40; n < first + 56; ++n)
        EXPECT_TRUE(sesunref(n));
    sessync();
    for (BlockNo n = first + 40; n < first + 56; ++n)
        EXPECT_EQ(made('r'), n);
    EXPECT_EQ(made('e'), first + 120);
    EXPECT_EQ(made('e'), first + 121);
    sessync();
    // After a command of four blocks, a run of six holds the next one.
    for (BlockNo n = first + 122; n < first + 126; ++n)
        EXPECT_EQ(made('f'), n);
    sessync();
    for (BlockNo n = first + 30; n < first + 36; ++n)
        EXPECT_TRUE(sesunref(n));
    sessync();
    for (BlockNo n = first + 30; n < first + 36; ++n)
        EXPECT_EQ(made('s'), n);
    sessync();
    // With a quarter of the table free and no run, the lowest free block
    // comes first, and the ones after it while they are free.
    for (BlockNo n = first + 25; n < first + 120; n += 2)
        EXPECT_TRUE(sesunref(n));
    sessync();
    EXPECT_EQ(made('l'), first + 3);
    EXPECT_EQ(made('l'), first + 9);
    EXPECT_EQ(made('l'), first + 20);
    EXPECT_EQ(made('l'), first + 21);
    // Freed at the end of the table, blocks leave it: the last commit names
    // no more blocks than its state uses, and the closed file ends there.
    for (BlockNo n = first + 120; n < first + 126; ++n)
        EXPECT_TRUE(sesunref(n));
    sessync();
    sesclose();
    EXPECT_EQ(sesdecode::decode(file()).root.nblocks, first + 119);
    EXPECT_EQ(blocksinfile(), first + 119);
}

// Commands like a run of appends to a loaded text: each writes five new
// blocks (six now and then, fifteen once in a while) and drops those of
// the command two before it (the state and one undo version stay),
// keeping one of them for good now and then. A command no larger than the
// one before it, or larger by one, lies in one run, so that its commit is
// one request; and the blocks dropped are used again, so the table stays
// near what is kept.
TEST_F(Cache, EachCommandsNewBlocksFormOneRun) {
    std::size_t kept = 300;
    for (std::size_t i = 0; i < kept; ++i)
        (void)made('t');
    sessync();
    std::deque<std::vector<BlockNo>> live;
    std::size_t before = 0;
    for (int c = 0; c < 3000; ++c) {
        std::vector<BlockNo> mine;
        const std::size_t count = c % 97 == 0 ? 15 : c % 13 == 0 ? 6 : 5;
        for (std::size_t i = 0; i < count; ++i)
            mine.push_back(made('c'));
        if (count <= before + 1) {
            for (std::size_t i = 1; i < mine.size(); ++i)
                ASSERT_EQ(mine[i], mine[0] + i) << "command " << c << " block " << i;
        }
        before = count;
        live.push_back(std::move(mine));
        if (live.size() > 2) {
            for (std::size_t i = 0; i < live.front().size(); ++i) {
                if (i == 0 && c % 30 == 0)
                    ++kept;
                else
                    EXPECT_TRUE(sesunref(live.front()[i]));
            }
            live.pop_front();
        }
        sessync();
    }
    const BlockNo nblocks = sesdecode::decode(file()).root.nblocks;
    EXPECT_LT(nblocks, sesfirst() + kept + kept / 2 + 100) << kept << " kept";
}

// Text read in order comes from the file in runs of blocks, not one block
// a request. A damaged block read along with others costs nothing until it
// is wanted, and is named then.
TEST_F(Cache, TextReadInOrderComesInRuns) {
    const BlockNo h = lowalloc("runs");
    std::string text;
    for (int i = 0; text.size() < 100 * 2048; ++i)
        text += std::string(static_cast<std::size_t>(20 + i % 50), static_cast<char>('a' + i % 26)) + "\n";
    lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
    restart();
    ASSERT_EQ(reported.size(), 1u);
    const BlockNo back = reported[0].head;
    long misses = o_num(og::blkmiss);
    ASSERT_EQ(readtext(back), text);
    const long blocks = static_cast<long>(text.size()) / 1843;
    EXPECT_LT(o_num(og::blkmiss) - misses, blocks / 4);

    // The tenth text block spoilt in the file, after the open walk.
    restart();
    const BlockNo head = reported[0].head;
    uint16_t inoff = 0;
    const long tenth = 9 * 1843 + 5;
    const BlockNo bad = lowoffset(head, tenth, &inoff, nullptr, nullptr);
    const long badstart = tenth - inoff;
    std::string block = blockinfile(bad);
    block[0] ^= 1;
    {
        std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(bad) * 2048);
        f.write(block.data(), 2048);
    }
    FakeBuffer fb{head};
    misses = o_num(og::blkmiss);
    std::string before;
    {
        const Mark start{nullptr, asbuffer(fb), 0};
        Scan sc(&start);
        for (long at = 0; at < badstart;) {
            const long n = sc.right();
            before.append(sc.get(), static_cast<std::size_t>(n));
            at += n;
            const Mark next{nullptr, asbuffer(fb), at};
            if (at < badstart)
                sc.seek(&next);
        }
    }
    EXPECT_EQ(before, text.substr(0, static_cast<std::size_t>(badstart)));
    EXPECT_LE(o_num(og::blkmiss) - misses, 3); // a run reached past the spoilt block
    const std::string named = "block " + std::to_string(bad) + " is damaged";
    const Mark spoilt{nullptr, asbuffer(fb), badstart};
    EXPECT_EXIT(Scan sc(&spoilt), ::testing::ExitedWithCode(1), named);
}

// At a normal end the blocks still in use, written after a large buffer
// that is then freed, move down into the space it left, and the file is cut
// to what they need. Versions that share a tree of several levels keep
// sharing it, each with its own text, and the references stay exact.
TEST_F(Cache, AtANormalEndTheStateMovesDownAndTheFileIsCut) {
    const BlockNo big = lowalloc("big");
    const std::string filler(4 << 20, 'x');
    lowinsert(big, 0, filler.data(), static_cast<long>(filler.size()));
    sessync();
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text += "line " + std::to_string(i) + "\n";
    const BlockNo a = lowalloc("a");
    lowinsert(a, 0, text.data(), static_cast<long>(text.size()));
    const BlockNo older = lowdup(a);
    lowsetversion(older, LowRole::undo, 1, 0, 0);
    const BlockNo oldest = lowdup(older);
    lowsetversion(oldest, LowRole::undo, 0, 0, 0);
    lowinsert(a, 10, "changed ", 8);
    std::string changed = text;
    changed.insert(10, "changed ");
    sessync();
    const long before = blocksinfile();
    lowfree(big);
    sesclose();
    const sesdecode::Session s = sesdecode::decode(file());
    EXPECT_TRUE(s.problems.empty()) << s.problems.front();
    EXPECT_LT(s.root.nblocks * 4, before);
    EXPECT_EQ(blocksinfile(), s.root.nblocks);
    ASSERT_EQ(s.versions("a", 1).size(), 2u);
    EXPECT_EQ(s.find("a")->text, changed);
    const sesdecode::Header *v1 = s.versions("a", 1)[0], *v2 = s.versions("a", 1)[1];
    EXPECT_GT(v1->height, 0u);
    EXPECT_EQ(v1->root, v2->root);
    EXPECT_EQ(v1->text, text);
    // The current text shares all but its first path with the versions.
    std::set<uint32_t> shared;
    for (const sesdecode::Entry &e : s.find("a")->entries)
        shared.insert(e.blk);
    std::size_t common = 0;
    for (const sesdecode::Entry &e : v1->entries)
        common += shared.count(e.blk);
    EXPECT_GE(common + 2, v1->entries.size());
    open(2048);
    ASSERT_EQ(reported.size(), 3u);
    for (const Reported &r : reported)
        EXPECT_EQ(readtext(r.head), r.role == LowRole::text ? changed : text);
    EXPECT_EQ(sesrefs(v1->root), 2u);
}

TEST(Sums, AreCrc32c) {
    const auto *digits = reinterpret_cast<const uint8_t *>("123456789");
    EXPECT_EQ(sescrc(0, digits, 9), 0xE3069283u);
    EXPECT_EQ(sescrc(sescrc(0, digits, 4), digits + 4, 5), 0xE3069283u);
}

TEST_F(Cache, HashChainsFollowBlkhash) {
    std::vector<BlockNo> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(made(static_cast<char>('a' + i)));
    for (const long hash : {1L, 7L, 500L}) {
        o_num(og::blkhash) = hash;
        const long misses = o_num(og::blkmiss);
        for (int i = 0; i < 10; ++i) {
            BlockLock b(blocks[static_cast<std::size_t>(i)], BLK_TEXT);
            EXPECT_EQ(b.data()[0], 'a' + i);
        }
        EXPECT_EQ(o_num(og::blkmiss), misses);
    }
}

// Reference counts past what a byte holds (a tree shared by hundreds of
// versions) are kept exactly, and rebuilt so by a restart.
TEST_F(Cache, ManyReferencesToOneTree) {
    const BlockNo h = lowalloc("shared");
    lowinsert(h, 0, "text\n", 5);
    std::vector<BlockNo> versions;
    for (int i = 0; i < 600; ++i)
        versions.push_back(lowdup(h));
    const sesdecode::Session s = decode();
    const uint32_t root = s.find("shared")->root;
    EXPECT_EQ(sesrefs(root), 601u);
    EXPECT_EQ(s.refs.at(root), 601u);
    for (int i = 0; i < 300; ++i) {
        lowfree(versions.back());
        versions.pop_back();
    }
    EXPECT_EQ(sesrefs(root), 301u);
    restart();
    EXPECT_EQ(reported.size(), 301u);
    EXPECT_EQ(sesrefs(root), 301u);
}

} // namespace
