// Private to session/: the block cache, the allocation of blocks, the
// commit, and the lock guard shared by the block storage and the scanner.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "session/session.hh"

// What the cache knows a block to be when it brings it in.
enum BlockType : uint8_t {
    BLK_TEXT = 1,  // characters of a buffer
    BLK_TREE = 2,  // a node of a buffer's tree of text blocks (leaf or interior)
    BLK_PAGE = 3,  // a page of buffer headers
    BLK_DIR = 4,   // a block of the directory of pages
};

// The largest block number the file can use.
constexpr uint32_t MAXBLOCK = 0xFFFFFFFEu;

// ---- cache and allocation (ses.cc) ----

struct CacheBlock;

// Brings block n in (read from the file and checked when it is not cached)
// and locks it; a locked block stays in memory.
[[nodiscard]] CacheBlock *seslock(BlockNo n, BlockType type);
// A newly allocated block, locked and changed, that only the caller uses
// and that the committed state does not: it may be written in place until
// the next commit. Its bytes are zero unless `zero` is off (the caller
// fills them all).
[[nodiscard]] CacheBlock *sesnew(BlockType type, bool zero = true);
// Releases one lock; changed marks the block to be written.
void sesunlock(CacheBlock *rec, bool changed);
uint8_t *sesdata(CacheBlock *rec);
BlockNo sesno(const CacheBlock *rec);

// References: a block is free when nothing refers to it. Every reference
// from a tree node, a header or a page counts once. The counts, by block
// number: 255 stands for a count kept elsewhere (ses.cc). Copying a node
// adds a reference to each of its children, and freeing one drops them:
// the common cases are inline.
extern std::vector<uint8_t> sesrefcount;
void sesaddrefslow(BlockNo n);
bool sesunrefslow(BlockNo n);
unsigned sesrefsslow(BlockNo n);
inline void sesaddref(BlockNo n) {
    uint8_t &c = sesrefcount[n];
    if (c != 0 && c < 254)
        ++c;
    else
        sesaddrefslow(n);
}
// Drops one reference; true when that was the last, and the block is then
// free (or, when the committed state uses it, free after the next commit).
inline bool sesunref(BlockNo n) {
    uint8_t &c = sesrefcount[n];
    if (c > 1 && c < 255) {
        --c;
        return false;
    }
    return sesunrefslow(n);
}
inline unsigned sesrefs(BlockNo n) {
    if (n >= sesrefcount.size())
        return 0;
    const uint8_t c = sesrefcount[n];
    return c != 255 ? c : sesrefsslow(n);
}
// True when the block may be changed in place: only one reference and
// allocated since the last commit.
bool seswritable(BlockNo n);
// The block size of the open session.
unsigned sesblksize();
// The first block number after the commit records.
BlockNo sesfirst();

// The open walk records each reference it finds; true for the first one.
bool seswalkref(BlockNo n);
// The number of blocks the committed state may use: each below it.
BlockNo seswalklimit();
// Reads blocks for the open walk, past the cache, and checks each one's
// sum; false for a block whose sum does not match.
bool sesrawread(uint8_t *buf, BlockNo first, uint32_t count, bool *good);

// The check sum of a block's bytes 0 .. blksize-4, which the last four hold.
uint32_t sessum(const uint8_t *block, BlockNo n);
uint32_t sescrc(uint32_t crc, const uint8_t *p, std::size_t n);

// ---- storage (low.cc) ----

// Forgets every header and index when the session closes.
void lowreset();
// The buffer table as a commit record names it: the first pages itself,
// the others through a chain of directory blocks.
constexpr std::size_t ROOTPAGES = 116;
struct LowTable {
    std::vector<BlockNo> pages; // at most ROOTPAGES
    BlockNo dir = 0;            // the first directory block, 0: none
};
// Whether an existing file's buffer table is sound, filling the headers
// and counting every reference.
enum class LowVerdict { ok, damaged };
[[nodiscard]] LowVerdict lowwalk(const LowTable &table);
// Writes the headers changed since the last commit into new pages and, when
// the pages past those the commit record lists changed, a new directory.
LowTable lowstore();
// Whether any header changed since the last commit.
bool lowchanged();
// Copies every block of the state at or past limit to a new block, and
// every node and page above one: once the next commit has freed the old
// ones, the state lies in the blocks the allocator handed out instead.
void lowrelocate(BlockNo limit);

// A lock on one cached block, released when the guard goes.
class BlockLock {
public:
    BlockLock() = default;
    BlockLock(BlockNo n, BlockType type) : rec_(seslock(n, type)) {}
    explicit BlockLock(CacheBlock *rec) : rec_(rec) {}
    BlockLock(BlockLock &&o) noexcept
        : rec_(std::exchange(o.rec_, nullptr)), changed_(std::exchange(o.changed_, false)) {}
    BlockLock &operator=(BlockLock &&o) noexcept {
        if (this != &o) {
            release();
            rec_ = std::exchange(o.rec_, nullptr);
            changed_ = std::exchange(o.changed_, false);
        }
        return *this;
    }
    BlockLock(const BlockLock &) = delete;
    BlockLock &operator=(const BlockLock &) = delete;
    ~BlockLock() { release(); }

    explicit operator bool() const { return rec_ != nullptr; }
    BlockNo no() const { return sesno(rec_); }
    uint8_t *data() const { return sesdata(rec_); }
    // Marks the block changed; it reaches the file when written out.
    void dirty() { changed_ = true; }
    void release() {
        if (rec_)
            sesunlock(rec_, changed_);
        rec_ = nullptr;
        changed_ = false;
    }

private:
    CacheBlock *rec_ = nullptr;
    bool changed_ = false;
};

// Little-endian fields of on-disk records.
inline unsigned get16(const uint8_t *p) { return p[0] | p[1] << 8; }
inline void put16(uint8_t *p, unsigned v) { p[0] = v & 0xff; p[1] = v >> 8 & 0xff; }
inline uint32_t get32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put32(uint8_t *p, uint32_t v) {
    p[0] = v & 0xff; p[1] = v >> 8 & 0xff; p[2] = v >> 16 & 0xff; p[3] = v >> 24;
}
inline uint64_t get64(const uint8_t *p) { return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32; }
inline void put64(uint8_t *p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}
