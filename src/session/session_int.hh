// Private to session/: the block cache and its lock guard, shared by the
// block storage and the scanner.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "session/session.hh"

// What the cache knows a block to be; never stored in the file.
enum BlockType : uint8_t {
    BLK_SUPER = 1,   // block 0
    BLK_SUPER2 = 2,  // a continuation of the superblock's table of headers
    BLK_BUFHEAD = 3, // the header of a buffer or of one of its undo versions
    BLK_CHAIN = 4,   // one link of a buffer's list of text blocks
    BLK_TEXT = 5,    // characters
};

// The largest block number; the file holds at most this many blocks besides
// the superblock.
constexpr unsigned MAXBLOCK = 65535;

// ---- cache (ses.cc) ----

// Brings a block in and locks it. For writing, a block whose count is above 1
// is copied first and the copy's number returned: store it where the old one
// was kept.
[[nodiscard]] BlockNo seslock(BlockNo blkno, bool forwrite, BlockType type);
void sesunlock(BlockNo blkno, bool changed);
// The cached content of a locked block.
uint8_t *sesblk(BlockNo blkno);
void sesflush(BlockNo blkno);
// blkno 0: a free block of that type, zero-filled. Otherwise one more
// reference to an existing block.
BlockNo sesalloc(BlockNo blkno, BlockType type);
void sesfree(BlockNo blkno);
// Stops the program with a clear message, leaving the file as the last
// complete change left it, unless `count` more blocks can be allocated.
// Changes reserve before touching anything, so that a session never needs a
// block number beyond MAXBLOCK halfway through a change.
void sesreserve(unsigned long count);
// The block size of the open session (the blksize option's value once open).
unsigned sesblksize();
// The reference count of a block (0 for a free or unknown one).
unsigned sesrefs(BlockNo blkno);

// ---- storage (low.cc) ----

// Forgets the in-memory index and line cache when the session closes.
void lowreset();
// Judges an existing file's layout before it is written into.
bool lowcheck(std::span<const uint8_t> block0);

// A lock on one cached block, released when the guard goes. For writing, the
// number may change (copy-on-write): no() is the number to store.
class BlockLock {
public:
    BlockLock() = default;
    BlockLock(BlockNo blkno, bool forwrite, BlockType type)
        : no_(seslock(blkno, forwrite, type)), held_(true) {}
    BlockLock(BlockLock &&o) noexcept
        : no_(o.no_), held_(std::exchange(o.held_, false)), changed_(o.changed_) {}
    BlockLock &operator=(BlockLock &&o) noexcept {
        if (this != &o) {
            release();
            no_ = o.no_;
            held_ = std::exchange(o.held_, false);
            changed_ = o.changed_;
        }
        return *this;
    }
    BlockLock(const BlockLock &) = delete;
    BlockLock &operator=(const BlockLock &) = delete;
    ~BlockLock() { release(); }

    BlockNo no() const { return no_; }
    uint8_t *data() const { return sesblk(no_); }
    // Marks the block changed; it reaches the file when written out.
    void dirty() { changed_ = true; }
    void release() {
        if (held_)
            sesunlock(no_, changed_);
        held_ = false;
        changed_ = false;
    }

private:
    BlockNo no_ = 0;
    bool held_ = false;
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
