// ses: the block cache over the session file, the allocation counts, lock
// counts and copy-on-write of shared blocks.
//
// A cached block is in one of these states, and these functions move it:
//   absent            -> clean, unlocked    seslock (read), sesalloc (zeroed)
//   unlocked          -> locked             seslock (locks + 1)
//   locked            -> unlocked           sesunlock (locks - 1; changed: dirty)
//   dirty             -> clean              sesflush, sessync, eviction (written)
//   clean or dirty, unlocked -> absent      eviction of the least recently used
//                                           when blkcache records are exceeded
// A locked block is never evicted, so the cache may hold more than blkcache
// records while more than that many are locked.
#include <bit>
#include <cassert>
#include <memory>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "session/session_int.hh"

namespace {

struct CacheBlock {
    CacheBlock *next = nullptr;  // next record in the same hash chain
    CacheBlock *older = nullptr; // neighbour toward the least recently used end
    CacheBlock *newer = nullptr; // neighbour toward the most recently used end
    uint16_t locks = 0;          // outstanding locks; never evicted while above 0
    bool dirty = false;          // the copy in memory differs from the file
    BlockNo blkno = 0;           // the block's number
    BlockType type = BLK_TEXT;   // what it was locked as when it came in
    std::unique_ptr<uint8_t[]> buf; // blksize bytes of content
};

enum class State { closed, open, closing, broken };

State state = State::closed;
unsigned bsize = 0;                 // block size of the open session
std::vector<CacheBlock *> hashed;   // hash chain heads, blkno modulo their number
long oldblkhash = 0;                // the blkhash value hashed was built for
CacheBlock *oldest = nullptr;       // least recently used end of the list
CacheBlock *newest = nullptr;       // most recently used end
long ncached = 0;                   // records on the list
std::vector<uint16_t> alloccnt;     // references to each block; its size is nblocks
unsigned nfree = 0;                 // blocks 1 .. nblocks-1 whose count is 0
unsigned freehint = 1;              // no block below this number is free
std::vector<uint64_t> freemask;     // bit n set: block n is in the table and free

void markfree(std::size_t n, bool isfree) {
    if (freemask.size() <= n / 64)
        freemask.resize(n / 64 + 1, 0);
    if (isfree)
        freemask[n / 64] |= uint64_t{1} << (n % 64);
    else
        freemask[n / 64] &= ~(uint64_t{1} << (n % 64));
}

// The lowest free block at or above from, or the table's size when none is:
// a word of the mask at a time, so that finding the one free block far up a
// large session file costs little.
std::size_t findfree(std::size_t from, std::size_t size) {
    for (std::size_t w = from / 64; w < freemask.size(); ++w) {
        uint64_t bits = freemask[w];
        if (w == from / 64)
            bits &= ~uint64_t{0} << (from % 64);
        if (bits) {
            const std::size_t n = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            return n < size ? n : size;
        }
    }
    return size;
}

void unlink(CacheBlock *rec) {
    (rec->older ? rec->older->newer : oldest) = rec->newer;
    (rec->newer ? rec->newer->older : newest) = rec->older;
    rec->older = rec->newer = nullptr;
    CacheBlock **p = &hashed[rec->blkno % hashed.size()];
    while (*p != rec)
        p = &(*p)->next;
    *p = rec->next;
    rec->next = nullptr;
    --ncached;
}

void writeout(CacheBlock *rec) {
    blkwrite({rec->buf.get(), bsize}, rec->blkno);
    ++o_num(og::blkwrite);
    rec->dirty = false;
}

// The cached record of block n, without counting or reordering anything.
CacheBlock *peek(unsigned n) {
    for (CacheBlock *rec = hashed[n % hashed.size()]; rec; rec = rec->next)
        if (rec->blkno == n)
            return rec;
    return nullptr;
}

// Writes an evicted dirty block together with the dirty, unlocked blocks
// that follow it in the file, which then stay cached as clean copies: text
// stored in one go lies in consecutive blocks, and one request for a run is
// much cheaper than one per block.
void writerun(CacheBlock *victim) {
    constexpr unsigned MAXRUN = 32;
    const uint8_t *bufs[MAXRUN];
    CacheBlock *recs[MAXRUN];
    unsigned count = 0;
    for (CacheBlock *rec = victim; rec && count < MAXRUN;
         rec = victim->blkno + count <= MAXBLOCK ? peek(victim->blkno + count) : nullptr) {
        if (rec != victim && (!rec->dirty || rec->locks > 0))
            break;
        bufs[count] = rec->buf.get();
        recs[count++] = rec;
    }
    blkwriterun({bufs, count}, victim->blkno);
    for (unsigned i = 0; i < count; ++i)
        recs[i]->dirty = false;
    o_num(og::blkwrite) += count;
}

void addcache(CacheBlock *rec) {
    while (ncached >= o_num(og::blkcache)) {
        CacheBlock *victim = oldest;
        while (victim && victim->locks > 0)
            victim = victim->newer;
        if (!victim)
            break;
        if (victim->dirty)
            writerun(victim);
        unlink(victim);
        delete victim;
    }
    rec->older = newest;
    (newest ? newest->newer : oldest) = rec;
    newest = rec;
    CacheBlock *&head = hashed[rec->blkno % hashed.size()];
    rec->next = head;
    head = rec;
    ++ncached;
}

CacheBlock *findblock(BlockNo n) {
    if (newest && newest->blkno == n) {
        ++o_num(og::blkhit);
        return newest;
    }
    const long want = std::max(1L, o_num(og::blkhash));
    if (hashed.empty() || oldblkhash != want) {
        hashed.assign(static_cast<std::size_t>(want), nullptr);
        for (CacheBlock *rec = oldest; rec; rec = rec->newer) {
            CacheBlock *&head = hashed[rec->blkno % hashed.size()];
            rec->next = head;
            head = rec;
        }
        oldblkhash = want;
    }
    if (CacheBlock *rec = peek(n)) {
        unlink(rec);
        addcache(rec);
        ++o_num(og::blkhit);
        return rec;
    }
    ++o_num(og::blkmiss);
    return nullptr;
}

CacheBlock *newrecord(BlockNo n, BlockType type) {
    auto *rec = new CacheBlock;
    rec->blkno = n;
    rec->type = type;
    rec->buf = std::make_unique<uint8_t[]>(bsize);
    return rec;
}

// The record of block n, zero-filled, without reading it.
CacheBlock *zeroed(BlockNo n, BlockType type, bool dirty) {
    CacheBlock *rec = findblock(n);
    if (!rec) {
        rec = newrecord(n, type);
        addcache(rec);
    } else {
        std::memset(rec->buf.get(), 0, bsize);
    }
    rec->type = type;
    rec->dirty = rec->dirty || dirty;
    return rec;
}

void forget() {
    for (CacheBlock *rec = oldest; rec;) {
        CacheBlock *next = rec->newer;
        delete rec;
        rec = next;
    }
    oldest = newest = nullptr;
    ncached = 0;
    hashed.clear();
    alloccnt.clear();
    freemask.clear();
    nfree = 0;
    freehint = 1;
    lowreset();
}

// Grows the count table to the next multiple of blkgrow above n.
void grow(unsigned n) {
    const unsigned step = static_cast<unsigned>(std::max(1L, o_num(og::blkgrow)));
    const std::size_t old = alloccnt.size();
    const std::size_t size = std::min<std::size_t>(MAXBLOCK + 1, n + step - n % step);
    alloccnt.resize(size, 0);
    nfree += static_cast<unsigned>(size - old);
    for (std::size_t i = std::max<std::size_t>(old, 1); i < size; ++i)
        markfree(i, true);
}

} // namespace

void sesopen(bool force) {
    if (state != State::closed)
        return;
    bsize = static_cast<unsigned>(o_num(og::blksize));
    std::vector<uint8_t> image(bsize);
    put32(image.data(), 0x0200DEAD);
    put16(image.data() + 8, bsize);
    if (!blkopen(force, image, lowcheck))
        msgfatal("already in use");
    bsize = get16(image.data() + 8);
    o_num(og::blksize) = bsize;
    o_num(og::blkfill) = bsize * 9 / 10;
    alloccnt.assign(1, 1);
    freemask.clear();
    nfree = 0;
    freehint = 1;
    state = State::open;
}

void sesclose() {
    switch (state) {
    case State::closed:
        return;
    case State::closing:
    case State::broken:
        // Called again from a fatal error raised while closing, or after the
        // cache stopped matching anything consistent: the file keeps what it
        // has.
        blkabandon();
        break;
    case State::open:
        if (blkbroken()) {
            blkabandon();
            break;
        }
        state = State::closing;
        sessync();
        {
            std::vector<uint8_t> scratch(bsize);
            blkclose(scratch);
        }
        break;
    }
    forget();
    state = State::closed;
}

void sessync() {
    for (CacheBlock *rec = oldest; rec; rec = rec->newer)
        if (rec->dirty)
            writeout(rec);
    if (o_bool(og::sync))
        blksync();
}

BlockNo seslock(BlockNo n, bool forwrite, BlockType type) {
    CacheBlock *rec = findblock(n);
    if (!rec) {
        rec = newrecord(n, type);
        blkread({rec->buf.get(), bsize}, n);
        addcache(rec);
    }
    if (forwrite && n < alloccnt.size() && alloccnt[n] > 1) {
        // Shared: this lock's user gets a private copy.
        --alloccnt[n];
        ++rec->locks; // keeps the original in memory while the copy is made
        const BlockNo m = sesalloc(0, type);
        --rec->locks;
        CacheBlock *copy = zeroed(m, type, true);
        std::memcpy(copy->buf.get(), rec->buf.get(), bsize);
        rec = copy;
    }
    assert(rec->locks < UINT16_MAX);
    ++rec->locks;
    return rec->blkno;
}

void sesunlock(BlockNo n, bool changed) {
    CacheBlock *rec = findblock(n);
    assert(rec && rec->locks > 0);
    if (changed)
        rec->dirty = true;
    --rec->locks;
}

uint8_t *sesblk(BlockNo n) {
    CacheBlock *rec = findblock(n);
    assert(rec && rec->locks > 0);
    return rec->buf.get();
}

void sesflush(BlockNo n) {
    CacheBlock *rec = findblock(n);
    if (!rec || ((rec->type == BLK_CHAIN || rec->type == BLK_TEXT) && !rec->dirty))
        return;
    writeout(rec);
}

BlockNo sesalloc(BlockNo n, BlockType type) {
    if (n != 0) {
        if (n >= alloccnt.size())
            grow(n);
        if (alloccnt[n] == 0) {
            --nfree;
            markfree(n, false);
        }
        ++alloccnt[n];
        return n;
    }
    const std::size_t m = nfree > 0 ? findfree(freehint, alloccnt.size()) : alloccnt.size();
    if (m < alloccnt.size()) {
        alloccnt[m] = 1;
        markfree(m, false);
        --nfree;
        freehint = static_cast<unsigned>(m + 1);
        zeroed(static_cast<BlockNo>(m), type, true);
        return static_cast<BlockNo>(m);
    }
    if (m > MAXBLOCK) {
        // Changes reserve what they need first, so this is a change that
        // reserved too little: the cache holds half of it.
        state = State::broken;
        msgfatal("session file full");
    }
    const std::size_t old = alloccnt.size();
    grow(static_cast<unsigned>(m));
    blkzero(static_cast<unsigned>(old), static_cast<unsigned>(alloccnt.size() - old));
    o_num(og::blkwrite) += static_cast<long>(alloccnt.size() - old);
    alloccnt[m] = 1;
    markfree(m, false);
    --nfree;
    freehint = static_cast<unsigned>(m + 1);
    zeroed(static_cast<BlockNo>(m), type, false);
    return static_cast<BlockNo>(m);
}

void sesfree(BlockNo n) {
    assert(n != 0 && n < alloccnt.size() && alloccnt[n] > 0);
    if (--alloccnt[n] == 0) {
        ++nfree;
        markfree(n, true);
        if (n < freehint)
            freehint = n;
    }
}

void sesreserve(unsigned long count) {
    const unsigned long room = nfree + (MAXBLOCK + 1 - alloccnt.size());
    if (count > room)
        msgfatal("session file full");
}

unsigned sesblksize() { return bsize; }

unsigned sesrefs(BlockNo n) { return n < alloccnt.size() ? alloccnt[n] : 0; }
