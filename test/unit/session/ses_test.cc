// The block cache: eviction, locks, allocation growth, copy-on-write.
#include "fixture.hh"

#include <fstream>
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
    static void put(BlockNo n, char c) {
        BlockLock b(n, true, BLK_TEXT);
        std::memset(b.data(), c, 2048);
        b.dirty();
    }
};

TEST_F(Cache, LockedBlocksStayBeyondTheLimit) {
    o_num(og::blkcache) = 5;
    std::vector<BlockNo> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(sesalloc(0, BLK_TEXT));
    std::vector<BlockLock> locks;
    for (const BlockNo n : blocks)
        locks.emplace_back(n, false, BLK_TEXT);
    // All six are resident: locking them again misses nothing.
    const long misses = o_num(og::blkmiss);
    for (const BlockNo n : blocks)
        BlockLock again(n, false, BLK_TEXT);
    EXPECT_EQ(o_num(og::blkmiss), misses);
    locks.clear();
    // With the locks gone, new blocks push the least recently used out.
    for (int i = 0; i < 5; ++i)
        BlockLock other(sesalloc(0, BLK_TEXT), false, BLK_TEXT);
    const long before = o_num(og::blkmiss);
    BlockLock first(blocks[0], false, BLK_TEXT);
    EXPECT_EQ(o_num(og::blkmiss), before + 1);
}

TEST_F(Cache, DirtyBlocksReachTheFileWhenEvictedFlushedOrSynced) {
    o_num(og::blkcache) = 5;
    const BlockNo a = sesalloc(0, BLK_TEXT);
    put(a, 'a');
    EXPECT_EQ(blockinfile(a), std::string(2048, '\0'));
    const long writes = o_num(og::blkwrite);
    for (int i = 0; i < 5; ++i)
        put(sesalloc(0, BLK_TEXT), 'x');
    EXPECT_EQ(blockinfile(a), std::string(2048, 'a'));
    EXPECT_GT(o_num(og::blkwrite), writes);

    const BlockNo b = sesalloc(0, BLK_TEXT);
    put(b, 'b');
    sesflush(b);
    EXPECT_EQ(blockinfile(b), std::string(2048, 'b'));
    put(b, 'c');
    sessync();
    EXPECT_EQ(blockinfile(b), std::string(2048, 'c'));
}

TEST_F(Cache, AllocationGrowsTheTableByBlkgrow) {
    EXPECT_EQ(blocksinfile(), 1);
    const long writes = o_num(og::blkwrite);
    EXPECT_EQ(sesalloc(0, BLK_TEXT), 1);
    EXPECT_EQ(o_num(og::blkwrite), writes + 7); // blocks 1 to 7 zeroed
    for (BlockNo n = 2; n <= 8; ++n)
        EXPECT_EQ(sesalloc(0, BLK_TEXT), n);
    EXPECT_EQ(o_num(og::blkwrite), writes + 15); // 8 to 15
    EXPECT_GE(blocksinfile(), 16);
    // A given number (a restart's references) grows the table, writes nothing.
    EXPECT_EQ(sesalloc(20, BLK_TEXT), 20);
    EXPECT_EQ(sesrefs(20), 1u);
    // Freed blocks are reused lowest first.
    sesfree(3);
    sesfree(5);
    EXPECT_EQ(sesalloc(0, BLK_TEXT), 3);
    EXPECT_EQ(sesalloc(0, BLK_TEXT), 5);
    EXPECT_EQ(sesalloc(0, BLK_TEXT), 9);
    // The closed file ends with the last zeroed block.
    sesclose();
    EXPECT_EQ(blocksinfile(), 16);
    const std::string fifteen = blockinfile(15);
    EXPECT_EQ(fifteen, std::string(2048, '\0'));
}

TEST_F(Cache, WritingASharedBlockCopiesIt) {
    const BlockNo n = sesalloc(0, BLK_TEXT);
    put(n, 'X');
    sesalloc(n, BLK_TEXT);
    ASSERT_EQ(sesrefs(n), 2u);
    BlockLock w(n, true, BLK_TEXT);
    EXPECT_NE(w.no(), n);
    EXPECT_EQ(w.data()[0], 'X');
    EXPECT_EQ(w.data()[2047], 'X');
    EXPECT_EQ(sesrefs(n), 1u);
    EXPECT_EQ(sesrefs(w.no()), 1u);
    // An unshared block is changed where it is.
    BlockLock again(n, true, BLK_TEXT);
    EXPECT_EQ(again.no(), n);
}

TEST_F(Cache, HashChainsFollowBlkhash) {
    std::vector<BlockNo> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(sesalloc(0, BLK_TEXT));
        put(blocks.back(), static_cast<char>('a' + i));
    }
    for (const long hash : {1L, 7L, 500L}) {
        o_num(og::blkhash) = hash;
        const long misses = o_num(og::blkmiss);
        for (int i = 0; i < 10; ++i) {
            BlockLock b(blocks[static_cast<std::size_t>(i)], false, BLK_TEXT);
            EXPECT_EQ(b.data()[0], 'a' + i);
        }
        EXPECT_EQ(o_num(og::blkmiss), misses);
    }
}

} // namespace
