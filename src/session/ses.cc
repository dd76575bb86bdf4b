// ses: the block cache over the session file, the allocation of blocks,
// and the commit that makes the current state of every buffer the one the
// file holds.
//
// Commit records. The file begins with two 512-byte commit records, at
// byte offsets 0 and 512 (blocks 0 and 1 with 512-byte blocks, both inside
// block 0 with larger ones; data blocks start after them):
//
//     0  magic      "KVRSES"
//     6  version    2 (the format of these records and of every block)
//     8  blksize    bytes per block: 512, 1024, 2048, 4096 or 8192
//    12  pid        the program that has the file open; 0 after a normal end
//    16  sequence   number of the commit; the valid record with the larger
//                   one holds the session
//    24  time       when it was made, nanoseconds since 1970 (-r takes the
//                   newest session)
//    32  nblocks    no block of this state lies at or past this number
//    36  directory  the first directory block of the buffer table, listing
//                   the pages after those named here; 0: none
//    40  npages     the pages of the buffer table named here, at most 116
//    44  pages      their block numbers
//   508  sum        CRC-32C of bytes 0..507
//
// Every other block ends with a four-byte sum: the CRC-32C of its number
// (four bytes, little-endian) followed by its bytes 0 .. blksize-5. It is
// set when the block is written and checked when it is read.
//
// A commit (sessync):
//   1. the headers changed since the last commit go into new pages, and
//      the table of pages is made again (lowstore);
//   2. every block written to since the last commit reaches the file;
//      none of them is a block the last committed state uses;
//   3. with sync set, fdatasync;
//   4. the record with the next sequence number goes into the slot that
//      does not hold the current one: stored through a mapping of the
//      file's first page, or with sync set written, and fdatasync again;
//   5. only now do the blocks the new state no longer uses become free.
// So at any moment the slot with the larger valid sequence names a state
// whose blocks are all on disk and unchanged since that commit. A record
// torn by a kill while it is stored fails its sum, and the other holds.
//
// A cached block is in one of these states, and these functions move it:
//   absent            -> clean, locked      seslock (read and checked), sesnew (zeroed)
//   locked            -> unlocked           sesunlock (locks - 1; changed: dirty)
//   dirty             -> clean              eviction of a dirty block writes every
//                                           dirty unlocked block, in runs; sessync
//   clean or dirty, unlocked -> absent      eviction of the least recently used when
//                                           blkcache records are exceeded
//   dirty, freed      -> clean              sesunref of a block the committed state
//                                           does not use: it need not be written
// Only blocks allocated since the last commit are ever dirty. A locked block
// is never evicted, so the cache may hold more than blkcache records while
// more than that many are locked.
#include <algorithm>
#include <bit>
#include <cassert>
#include <memory>
#include <unordered_map>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "session/session_int.hh"

std::vector<uint8_t> sesrefcount;

struct CacheBlock {
    CacheBlock *next = nullptr;  // next record in the same hash chain
    CacheBlock *older = nullptr; // neighbour toward the least recently used end
    CacheBlock *newer = nullptr; // neighbour toward the most recently used end
    uint16_t locks = 0;          // outstanding locks; never evicted while above 0
    bool dirty = false;          // the copy in memory differs from the file
    bool listed = false;         // on the list of dirty records
    BlockNo blkno = 0;           // the block's number
    BlockType type = BLK_TEXT;   // what it was brought in as
    std::unique_ptr<uint8_t[]> buf; // blksize bytes of content
};

namespace {

// ---- check sums -------------------------------------------------------------

// CRC-32C (Castagnoli), reflected, in the slicing-by-8 form; the SSE 4.2
// instruction computes the same where the processor has it.
struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t{} {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
    }
};
constexpr CrcTables crctables;

uint32_t crcsoft(uint32_t crc, const uint8_t *p, std::size_t n) {
    const auto &t = crctables.t;
    while (n >= 8) {
        const uint32_t lo = get32(p) ^ crc, hi = get32(p + 4);
        crc = t[7][lo & 0xff] ^ t[6][lo >> 8 & 0xff] ^ t[5][lo >> 16 & 0xff] ^ t[4][lo >> 24] ^
              t[3][hi & 0xff] ^ t[2][hi >> 8 & 0xff] ^ t[1][hi >> 16 & 0xff] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xff];
    return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t crchard(uint32_t crc, const uint8_t *p, std::size_t n) {
    uint64_t c = crc;
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        c = __builtin_ia32_crc32di(c, v);
        p += 8;
        n -= 8;
    }
    crc = static_cast<uint32_t>(c);
    while (n--)
        crc = __builtin_ia32_crc32qi(crc, *p++);
    return crc;
}

bool hardcrc() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.2"));
    return has;
}

// A block's sum in three interleaved streams, since one instruction's
// result waits for the one before: the block's thirds are summed side by
// side and joined. Joining needs the crc of a value followed by n zero
// bytes, which is linear in the value: four tables of 256 per length.
struct Shift {
    uint32_t t[4][256];
    void make(std::size_t n) {
        const std::vector<uint8_t> zeros(n, 0);
        uint32_t basis[32];
        for (int i = 0; i < 32; ++i)
            basis[i] = crchard(uint32_t{1} << i, zeros.data(), n);
        for (int k = 0; k < 4; ++k)
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t v = 0;
                for (int i = 0; i < 8; ++i)
                    if (b >> i & 1)
                        v ^= basis[8 * k + i];
                t[k][b] = v;
            }
    }
    uint32_t operator()(uint32_t c) const {
        return t[0][c & 0xff] ^ t[1][c >> 8 & 0xff] ^ t[2][c >> 16 & 0xff] ^ t[3][c >> 24];
    }
};

struct Thirds {
    std::size_t size = 0, third = 0; // the bytes summed, and each of the first two parts
    Shift pastsecond, pastthird;
};

__attribute__((target("sse4.2"))) uint32_t crcthirds(const Thirds &th, uint32_t crc, const uint8_t *p) {
    const std::size_t l = th.third;
    const uint8_t *q = p + l, *r = p + 2 * l;
    uint64_t c0 = crc, c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < l; i += 8) {
        uint64_t a, b, c;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, q + i, 8);
        std::memcpy(&c, r + i, 8);
        c0 = __builtin_ia32_crc32di(c0, a);
        c1 = __builtin_ia32_crc32di(c1, b);
        c2 = __builtin_ia32_crc32di(c2, c);
    }
    const uint32_t last = crchard(static_cast<uint32_t>(c2), r + l, th.size - 3 * l);
    const uint32_t joined = th.pastsecond(static_cast<uint32_t>(c0)) ^ static_cast<uint32_t>(c1);
    return th.pastthird(joined) ^ last;
}

// The thirds of a block of the session's size (made once per size; the
// list lives until the very end, since a session may close at exit).
std::vector<std::unique_ptr<Thirds>> made;
const Thirds &thirds(std::size_t size) {
    for (const auto &t : made)
        if (t->size == size)
            return *t;
    auto t = std::make_unique<Thirds>();
    t->size = size;
    t->third = size / 3 / 8 * 8;
    t->pastsecond.make(t->third);
    t->pastthird.make(size - 2 * t->third);
    made.push_back(std::move(t));
    return *made.back();
}
#endif

// ---- commit records -------------------------------------------------------------

constexpr uint8_t MAGIC[6] = {'K', 'V', 'R', 'S', 'E', 'S'};
constexpr unsigned VERSION = 2;
constexpr uint32_t OLDMAGIC = 0x0200DEAD; // the first word of the earlier format
constexpr unsigned R_VERSION = 6, R_BLKSIZE = 8, R_PID = 12, R_SEQ = 16, R_TIME = 24, R_NBLOCKS = 32,
                   R_DIR = 36, R_NPAGES = 40, R_PAGES = 44, R_SUM = BLKROOTBYTES - 4;
static_assert(R_PAGES + 4 * ROOTPAGES == R_SUM);

struct Root {
    uint32_t blksize = 0, pid = 0, nblocks = 0;
    uint64_t seq = 0, time = 0;
    LowTable table;
};

// What the commit records of an existing file say about it.
enum class Judged { ok, empty, notsession, otherformat, damaged };

bool goodblksize(unsigned n) { return n == 512 || n == 1024 || n == 2048 || n == 4096 || n == 8192; }
BlockNo firstblock(unsigned blksize) { return blksize < 1024 ? 2 : 1; }

Judged readroots(Root &root) {
    const uint64_t bytes = blkbytes();
    if (bytes == 0)
        return Judged::empty;
    bool ours = false, other = false, found = false;
    for (unsigned slot = 0; slot < 2; ++slot) {
        uint8_t rec[BLKROOTBYTES];
        if (bytes < (slot + 1) * BLKROOTBYTES || !blkreadroot(slot, rec))
            continue;
        if (get32(rec) == OLDMAGIC) {
            other = true;
            continue;
        }
        if (std::memcmp(rec, MAGIC, sizeof MAGIC) != 0)
            continue;
        ours = true;
        if (get16(rec + R_VERSION) != VERSION) {
            other = true;
            continue;
        }
        if (get32(rec + R_SUM) != sescrc(0, rec, R_SUM) || !goodblksize(get32(rec + R_BLKSIZE)))
            continue;
        Root r{get32(rec + R_BLKSIZE), get32(rec + R_PID), get32(rec + R_NBLOCKS), get64(rec + R_SEQ),
               get64(rec + R_TIME), {}};
        r.table.dir = get32(rec + R_DIR);
        const uint32_t npages = get32(rec + R_NPAGES);
        for (uint32_t i = 0; i < npages && i < ROOTPAGES; ++i)
            r.table.pages.push_back(get32(rec + R_PAGES + 4 * i));
        if (npages > ROOTPAGES)
            r.table.dir = UINT32_MAX; // judged below as out of range
        if (!found || r.seq > root.seq)
            root = r;
        found = true;
    }
    if (!found)
        return other ? Judged::otherformat : ours ? Judged::damaged : Judged::notsession;
    const BlockNo lo = firstblock(root.blksize);
    const auto outside = [&](BlockNo n) { return n < lo || n >= root.nblocks; };
    if (root.nblocks < lo || root.nblocks > MAXBLOCK || bytes < static_cast<uint64_t>(root.nblocks) * root.blksize ||
        (root.table.dir != 0 && outside(root.table.dir)) ||
        std::any_of(root.table.pages.begin(), root.table.pages.end(), outside))
        return Judged::damaged;
    return Judged::ok;
}

// ---- state ------------------------------------------------------------------------

enum class State { closed, open, broken };

State state = State::closed;
unsigned bsize = 0;       // block size of the open session
BlockNo first = 1;        // the first data block
uint64_t sequence = 0;    // of the last commit
BlockNo committedsize = 0; // the nblocks of the last commit: the file holds at least these

// The cache.
std::vector<CacheBlock *> hashed;   // hash chain heads, blkno modulo their number
long oldblkhash = 0;                // the blkhash value hashed was built for
CacheBlock *oldest = nullptr;       // least recently used end of the list
CacheBlock *newest = nullptr;       // most recently used end
long ncached = 0;                   // records on the list
std::vector<CacheBlock *> spare;    // records to reuse, with their buffers
std::vector<CacheBlock *> dirtylist; // records that were dirty when listed

// Allocation. refs[n] counts the references to block n; 255 means the
// count is in bigrefs. Below `first` the commit records: never free.
std::vector<uint8_t> &refs = sesrefcount; // its size is the table's size, nblocks
std::unordered_map<BlockNo, uint32_t> bigrefs;
std::vector<uint64_t> freemask;     // bit n: block n is free now
std::vector<uint64_t> freshmask;    // bit n: allocated since the last commit
std::vector<BlockNo> freshlist;     // the blocks of freshmask (and some no longer)
bool freshmany = false;             // freshlist outgrew the mask: the commit clears all of it
std::vector<BlockNo> pending;       // used by the last commit, free after the next
std::size_t nfree = 0;              // set bits of freemask
BlockNo freehint = 0;               // no block below this number is free
BlockNo runnext = 0;                // the block after the last one handed out
std::vector<BlockNo> reuse;         // freed since the last commit, never committed: taken first
BlockNo handed = 0;                 // blocks handed out since the last commit

// Blocks handed out one after another are written in one request, so a
// command's blocks come from one run of free blocks: its first block is
// the one after the last handed out when enough free blocks follow (as
// many as the last command was handed, and two more), else the start of
// the lowest run that long; a run ending the table serves at any length,
// since the table grows after it. Single free blocks and short runs left
// between used ones are taken, rather than the table growing, once a
// quarter of the file is free; and first of all while blocks move down at
// a normal end, which go as low as they can.
//
// The search for a run skips what cannot hold one: longest[c] bounds the
// runs that start in chunk c of CHUNK blocks. A search that finds none
// there lowers it, and a block freed where a run of RUN holding it could
// start raises it back to RUN. So a search looks again only at the chunks
// something was freed in since, at any size of file.
constexpr BlockNo RUN = 16; // the longest run searched for
constexpr BlockNo CHUNK = 4096;
constexpr std::size_t CHUNKWORDS = CHUNK / 64;
std::vector<uint8_t> longest;
BlockNo lastneed = 0;               // blocks the last command with any was handed
bool lowestfirst = false;           // blocks are moving down: the lowest free one first
BlockNo walklimit = 0;              // the open walk's block limit

bool bit(const std::vector<uint64_t> &mask, BlockNo n) {
    return n / 64 < mask.size() && (mask[n / 64] >> (n % 64) & 1);
}
void setbit(std::vector<uint64_t> &mask, BlockNo n, bool on) {
    if (mask.size() <= n / 64)
        mask.resize(n / 64 + 1, 0);
    if (on)
        mask[n / 64] |= uint64_t{1} << (n % 64);
    else
        mask[n / 64] &= ~(uint64_t{1} << (n % 64));
}

// A block made free: a run holding it starts at most RUN-1 blocks before
// it. One never committed also goes to `reuse`, to be taken first.
void markfree(BlockNo n, bool fresh = false) {
    setbit(freemask, n, true);
    ++nfree;
    freehint = std::min(freehint, n);
    if (longest.size() <= n / CHUNK)
        longest.resize(n / CHUNK + 1, 0);
    longest[n / CHUNK] = RUN;
    if (n % CHUNK < RUN - 1 && n >= CHUNK)
        longest[n / CHUNK - 1] = RUN;
    if (fresh)
        reuse.push_back(n);
}

// The lowest free block at or above from, or the table's size when none is.
BlockNo findfree(BlockNo from) {
    const std::size_t size = refs.size();
    for (std::size_t w = from / 64; w < freemask.size() && w * 64 < size; ++w) {
        uint64_t bits = freemask[w];
        if (w == from / 64)
            bits &= ~uint64_t{0} << (from % 64);
        if (bits) {
            const std::size_t n = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            return static_cast<BlockNo>(std::min(n, size));
        }
    }
    return static_cast<BlockNo>(size);
}

// The free blocks from n on, counted up to `most`.
BlockNo freeahead(BlockNo n, BlockNo most) {
    BlockNo k = 0;
    while (k < most && bit(freemask, n + k))
        ++k;
    return k;
}

// The first block of a run of `len` free blocks starting in chunk c, or
// the table's size when none does. A run begun in the chunk may end in the
// next.
BlockNo runinchunk(std::size_t c, BlockNo len) {
    const std::size_t words = std::min(freemask.size(), (refs.size() + 63) / 64);
    const std::size_t end = (c + 1) * CHUNKWORDS;
    BlockNo run = 0; // free blocks just before word w, none before the chunk
    for (std::size_t w = c * CHUNKWORDS; w < words && (w < end || run > 0); ++w) {
        const uint64_t x = freemask[w];
        const BlockNo at = static_cast<BlockNo>(w * 64);
        if (run + static_cast<BlockNo>(std::countr_one(x)) >= len)
            return at - run;
        if (w >= end)
            break;
        // Bit p of y: blocks p .. p+len-1 of the word are all free.
        uint64_t y = x;
        BlockNo k = 1;
        for (; 2 * k <= len; k *= 2)
            y &= y >> k;
        if (len > k)
            y &= y >> (len - k);
        if (y)
            return at + static_cast<BlockNo>(std::countr_zero(y));
        run = x == ~uint64_t{0} ? run + 64 : static_cast<BlockNo>(std::countl_one(x));
    }
    return static_cast<BlockNo>(refs.size());
}

// The lowest block that starts a run of `len` free blocks, else the first
// of the free blocks that end the table, else the table's size.
BlockNo findrun(BlockNo len) {
    const BlockNo size = static_cast<BlockNo>(refs.size());
    for (std::size_t c = 0; c < longest.size(); ++c) {
        if (longest[c] < len)
            continue;
        const BlockNo n = runinchunk(c, len);
        if (n < size)
            return n;
        longest[c] = static_cast<uint8_t>(len - 1);
    }
    BlockNo n = size;
    while (n > first && n + RUN > size && bit(freemask, n - 1))
        --n;
    return n;
}

// Where the next new block comes from: a block this command freed, else
// the one after the last handed out (unless the command's first block
// would leave too few after it), else a run, else (with many free blocks)
// the lowest free one; the table's size when the table must grow.
BlockNo pickfree() {
    const BlockNo size = static_cast<BlockNo>(refs.size());
    while (!reuse.empty()) {
        const BlockNo n = reuse.back();
        reuse.pop_back();
        if (n < size && bit(freemask, n))
            return n;
    }
    // Within a command, as long a run as there is: how many more blocks
    // it takes is not known.
    const BlockNo want = handed > 0 ? RUN : std::min<BlockNo>(lastneed + 2, RUN);
    if (runnext >= first && runnext < size && bit(freemask, runnext)) {
        if (handed > 0)
            return runnext;
        const BlockNo ahead = freeahead(runnext, want);
        if (ahead == want || runnext + ahead == size)
            return runnext;
    }
    if (nfree == 0)
        return size;
    if (lowestfirst)
        return findfree(freehint);
    const BlockNo n = findrun(want);
    if (n < size || nfree * 4 <= size)
        return n;
    return findfree(freehint);
}

unsigned refcount(BlockNo n) {
    if (n >= refs.size())
        return 0;
    return refs[n] == 255 ? bigrefs[n] : refs[n];
}

void setrefs(BlockNo n, unsigned count) {
    if (count >= 255) {
        refs[n] = 255;
        bigrefs[n] = count;
    } else {
        if (refs[n] == 255)
            bigrefs.erase(n);
        refs[n] = static_cast<uint8_t>(count);
    }
}

// ---- the cache -------------------------------------------------------------

void unlinkrec(CacheBlock *rec) {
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

// The cached record of block n, without counting or reordering anything.
CacheBlock *peek(BlockNo n) {
    for (CacheBlock *rec = hashed[n % hashed.size()]; rec; rec = rec->next)
        if (rec->blkno == n)
            return rec;
    return nullptr;
}

void setsum(CacheBlock *rec) {
    put32(rec->buf.get() + bsize - 4, sessum(rec->buf.get(), rec->blkno));
}

// Whether a block read as number n holds the sum it was written with.
bool goodsum(const uint8_t *block, BlockNo n) { return get32(block + bsize - 4) == sessum(block, n); }

// Writes the listed dirty records (all of them, or only the unlocked ones)
// in runs of consecutive blocks, one request per run: blocks allocated one
// after another lie one after another in the file.
// Work areas of writedirty, kept from call to call.
std::vector<CacheBlock *> writeout, writekept;
std::vector<const uint8_t *> writebufs;

void writedirty(bool locked) {
    std::vector<CacheBlock *> &out = writeout, &keep = writekept;
    out.clear();
    keep.clear();
    for (CacheBlock *rec : dirtylist) {
        if (!rec->dirty) {
            rec->listed = false;
        } else if (rec->locks > 0 && !locked) {
            keep.push_back(rec);
        } else {
            out.push_back(rec);
            rec->listed = false;
        }
    }
    dirtylist.swap(keep);
    std::sort(out.begin(), out.end(), [](const CacheBlock *a, const CacheBlock *b) { return a->blkno < b->blkno; });
    std::vector<const uint8_t *> &bufs = writebufs;
    for (std::size_t i = 0; i < out.size();) {
        std::size_t j = i;
        bufs.clear();
        do {
            setsum(out[j]);
            bufs.push_back(out[j]->buf.get());
            out[j]->dirty = false;
            ++j;
        } while (j < out.size() && out[j]->blkno == out[j - 1]->blkno + 1);
        blkwriterun(bufs, out[i]->blkno);
        o_num(og::blkwrite) += static_cast<long>(j - i);
        i = j;
    }
}

void setdirty(CacheBlock *rec) {
    assert(bit(freshmask, rec->blkno) && "a block of the committed state changed in place");
    rec->dirty = true;
    if (!rec->listed) {
        rec->listed = true;
        dirtylist.push_back(rec);
    }
}

void addcache(CacheBlock *rec) {
    while (ncached >= o_num(og::blkcache)) {
        CacheBlock *victim = oldest;
        while (victim && victim->locks > 0)
            victim = victim->newer;
        if (!victim)
            break;
        if (victim->dirty)
            writedirty(false);
        unlinkrec(victim);
        spare.push_back(victim);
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
        // The newest now: only its place in the recently-used list moves.
        (rec->older ? rec->older->newer : oldest) = rec->newer;
        rec->newer->older = rec->older;
        rec->older = newest;
        rec->newer = nullptr;
        newest->newer = rec;
        newest = rec;
        ++o_num(og::blkhit);
        return rec;
    }
    ++o_num(og::blkmiss);
    return nullptr;
}

// Text blocks missed in ascending order, close to each other (a scan
// through text stored in one piece, or through the copies a command made
// one after another), bring the blocks after them in the same request: up
// to READAHEAD more (a quarter of a small cache), as far as the last one
// that is in use and not cached. Those between that are free or cached are
// read but not taken, and which to take is settled before the read: a
// cached block between may be written and evicted while the others come
// in, and the copy just read would then be older than the file's.
constexpr uint32_t READAHEAD = 31, MISSGAP = 8;
BlockNo lastmiss = 0;        // the last text block read
std::vector<uint8_t> runbuf; // where a run is read

// The blocks to read along with n: bit k stands for block n+k.
uint32_t readahead(BlockNo n) {
    uint32_t wanted = 0, more = 0;
    const uint32_t most = static_cast<uint32_t>(std::clamp(o_num(og::blkcache) / 4, 0L, long{READAHEAD}));
    if (n > lastmiss && n - lastmiss <= MISSGAP)
        for (uint32_t k = 1; k <= most && n + k < refs.size(); ++k)
            if (refcount(n + k) > 0 && !peek(n + k)) {
                more = k;
                wanted |= 1u << k;
            }
    lastmiss = n + more;
    return wanted;
}

CacheBlock *newrecord(BlockNo n, BlockType type) {
    CacheBlock *rec;
    if (!spare.empty()) {
        rec = spare.back();
        spare.pop_back();
    } else {
        rec = new CacheBlock;
        rec->buf = std::make_unique<uint8_t[]>(bsize);
    }
    rec->blkno = n;
    rec->type = type;
    rec->locks = 0;
    rec->dirty = rec->listed = false;
    addcache(rec);
    return rec;
}

// Sets up the tables for a state of `nblocks` blocks with nothing in use.
void starttables(BlockNo nblocks) {
    refs.assign(nblocks, 0);
    bigrefs.clear();
    for (BlockNo n = 0; n < first && n < nblocks; ++n)
        refs[n] = 1;
    freemask.clear();
    freshmask.clear();
    freshlist.clear();
    freshmany = false;
    pending.clear();
    reuse.clear();
    nfree = 0;
    freehint = first;
    runnext = 0;
    handed = lastneed = 0;
    longest.clear();
}

void forget() {
    for (CacheBlock *rec = oldest; rec;) {
        CacheBlock *next = rec->newer;
        delete rec;
        rec = next;
    }
    for (CacheBlock *rec : spare)
        delete rec;
    spare.clear();
    dirtylist.clear();
    oldest = newest = nullptr;
    ncached = 0;
    lastmiss = 0;
    hashed.clear();
    starttables(0);
    lowreset();
}

// ---- commits ---------------------------------------------------------------

void makeroot(uint8_t *rec, uint64_t seq, uint32_t pid, const LowTable &table) {
    std::memset(rec, 0, BLKROOTBYTES);
    std::memcpy(rec, MAGIC, sizeof MAGIC);
    put16(rec + R_VERSION, VERSION);
    put32(rec + R_BLKSIZE, bsize);
    put32(rec + R_PID, pid);
    put64(rec + R_SEQ, seq);
    put64(rec + R_TIME, blknow());
    committedsize = static_cast<BlockNo>(refs.size());
    put32(rec + R_NBLOCKS, committedsize);
    put32(rec + R_DIR, table.dir);
    put32(rec + R_NPAGES, static_cast<uint32_t>(table.pages.size()));
    for (std::size_t i = 0; i < table.pages.size(); ++i)
        put32(rec + R_PAGES + 4 * i, table.pages[i]);
    put32(rec + R_SUM, sescrc(0, rec, R_SUM));
}

// Blocks at the end of the table that are free leave it, so that a state
// names no more blocks than it uses.
void shrinktable() {
    while (refs.size() > first && refs.back() == 0 && bit(freemask, static_cast<BlockNo>(refs.size() - 1))) {
        setbit(freemask, static_cast<BlockNo>(refs.size() - 1), false);
        --nfree;
        refs.pop_back();
    }
    freehint = std::min<BlockNo>(freehint, static_cast<BlockNo>(refs.size()));
}

void commit(uint32_t pid) {
    const LowTable table = lowstore();
    writedirty(true);
    shrinktable();
    if (o_bool(og::sync))
        blksync();
    uint8_t rec[BLKROOTBYTES];
    makeroot(rec, sequence + 1, pid, table);
    blkwriteroot(static_cast<unsigned>((sequence + 1) & 1), rec, !o_bool(og::sync));
    if (o_bool(og::sync))
        blksync();
    ++sequence;
    for (const BlockNo n : pending)
        markfree(n);
    pending.clear();
    if (freshmany)
        std::fill(freshmask.begin(), freshmask.end(), 0);
    else
        for (const BlockNo n : freshlist)
            setbit(freshmask, n, false);
    freshlist.clear();
    freshmany = false;
    reuse.clear();
    if (handed > 0)
        lastneed = handed;
    handed = 0;
    shrinktable();
}


// A named file is left no longer than its state needs. The blocks that
// stay in use at a normal end (internal buffers, written last) tend to lie
// past all the others, which a large buffer just freed: they move down into
// the free space, one commit frees the old ones and a second names the
// smaller size, to which the file is then cut. Worth it only when most of
// the file is free; a crash at any point leaves the last commit, whole.
void movedown() {
    const BlockNo used = static_cast<BlockNo>(refs.size()) - first - static_cast<BlockNo>(nfree);
    constexpr BlockNo SMALL = 1024;
    if (committedsize < SMALL || static_cast<uint64_t>(used) * 4 > committedsize)
        return;
    // Below the limit the free blocks outnumber the ones that move.
    const BlockNo limit = first + 2 * used + 64;
    if (limit < refs.size()) {
        runnext = 0;
        lowestfirst = true;
        lowrelocate(limit);
        lowestfirst = false;
        commit(0);
    }
    commit(0);
}

// After the open walk counted every reference: what nothing refers to is free.
void findfreeblocks() {
    nfree = 0;
    for (BlockNo n = first; n < refs.size(); ++n)
        if (refs[n] == 0)
            markfree(n);
    freehint = first;
}

void startcache() {
    hashed.clear();
    oldblkhash = 0;
    o_num(og::blksize) = bsize;
    o_num(og::blkfill) = bsize * 9 / 10;
}

// A new, empty session in the file just opened (which is empty): its first
// block or two, holding a commit record of no buffers, in one request, so
// that a crash leaves either no session at all or this one.
void newfile() {
    blkuse(bsize);
    blktakeover();
    first = firstblock(bsize);
    startcache();
    starttables(first);
    sequence = 1;
    std::vector<uint8_t> image(static_cast<std::size_t>(first) * bsize, 0);
    makeroot(image.data() + BLKROOTBYTES, sequence, blkpid(), {});
    std::vector<const uint8_t *> bufs;
    for (BlockNo n = 0; n < first; ++n)
        bufs.push_back(image.data() + static_cast<std::size_t>(n) * bsize);
    blkwriterun(bufs, 0);
    state = State::open;
}

// Why an existing file is not taken: what its opening or its contents said.
struct Refusal {
    BlkTry opened = BlkTry::ok;
    Judged judged = Judged::ok;
};

void refusal(const Refusal &why, const std::string &file, MessageLevel level) {
    switch (why.opened) {
    case BlkTry::ok:
    case BlkTry::missing: break;
    case BlkTry::busy: msg(level, "[s]session file $1 is busy", file); return;
    case BlkTry::notfile: msg(level, "[s]$1 is not a session file", file); return;
    case BlkTry::foreign: msg(level, "[s]session file $1 belongs to another user", file); return;
    case BlkTry::unreadable: msg(level, "[s]session file $1 cannot be opened", file); return;
    }
    switch (why.judged) {
    case Judged::ok:
    case Judged::empty: return;
    case Judged::notsession: msg(level, "[s]$1 is not a session file", file); return;
    case Judged::otherformat: msg(level, "[s]$1 is a session file of another format", file); return;
    case Judged::damaged: msg(level, "[s]session file $1 is damaged", file); return;
    }
}

// Judges the whole of the open existing file and, when it is sound, makes
// its last commit the session's state.
Judged adopt(const Root &root) {
    bsize = root.blksize;
    blkuse(bsize);
    first = firstblock(bsize);
    startcache();
    starttables(root.nblocks);
    walklimit = root.nblocks;
    state = State::open; // the walk reads through the cache layer's helpers
    if (lowwalk(root.table) != LowVerdict::ok) {
        state = State::closed;
        forget();
        return Judged::damaged;
    }
    findfreeblocks();
    sequence = root.seq;
    committedsize = root.nblocks;
    return Judged::ok;
}

// -r without -f: the session with the newest commit among the generated
// names, the others named; when none can be taken, why not, for each.
void recover() {
    struct Candidate {
        std::string name;
        uint64_t time;
    };
    std::vector<Candidate> found;
    std::vector<std::pair<std::string, Refusal>> refused;
    for (const std::string &name : blkfound()) {
        const BlkTry t = blktry(name, true);
        if (t != BlkTry::ok) {
            refused.push_back({name, {t}});
            continue;
        }
        Root root;
        const Judged j = readroots(root);
        blkrelease();
        if (j == Judged::ok || j == Judged::empty)
            found.push_back({name, j == Judged::ok ? root.time : 0});
        else
            refused.push_back({name, {BlkTry::ok, j}});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate &a, const Candidate &b) { return a.time > b.time; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        const BlkTry t = blktry(found[i].name, true);
        if (t != BlkTry::ok) {
            refused.push_back({found[i].name, {t}});
            continue;
        }
        Root root;
        Judged j = readroots(root);
        if (j == Judged::empty) {
            newfile();
        } else if (j == Judged::ok) {
            j = adopt(root);
            if (j == Judged::ok) {
                blktakeover();
                commit(blkpid());
            }
        }
        if (j != Judged::ok && j != Judged::empty) {
            blkrelease();
            refused.push_back({found[i].name, {BlkTry::ok, j}});
            continue;
        }
        o_num(og::tempsession) = 1;
        std::string others;
        for (std::size_t k = i + 1; k < found.size(); ++k)
            others += (others.empty() ? "" : " ") + found[k].name;
        if (!others.empty())
            msg(LEVEL_WARNING, "[s]other sessions left behind: $1", others);
        return;
    }
    std::stable_sort(refused.begin(), refused.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[name, why] : refused)
        refusal(why, name, LEVEL_ERROR);
    msgfatal("no such session");
}

} // namespace

uint32_t sescrc(uint32_t crc, const uint8_t *p, std::size_t n) {
    crc = ~crc;
#if defined(__x86_64__)
    if (hardcrc())
        return ~crchard(crc, p, n);
#endif
    return ~crcsoft(crc, p, n);
}

uint32_t sessum(const uint8_t *block, BlockNo n) {
    uint8_t number[4];
    put32(number, n);
    const uint32_t crc = ~sescrc(0, number, 4);
#if defined(__x86_64__)
    if (hardcrc())
        return ~crcthirds(thirds(bsize - 4), crc, block);
#endif
    return ~crcsoft(crc, block, bsize - 4);
}

void sesopen(bool force) {
    if (state != State::closed)
        return;
    bsize = static_cast<unsigned>(o_num(og::blksize));
    if (!o_text(og::session)) {
        if (o_bool(og::recovering)) {
            recover();
        } else {
            blkcreate(bsize);
            newfile();
        }
        return;
    }
    if (blkopen(bsize)) {
        newfile();
        return;
    }
    Root root;
    Judged j = readroots(root);
    if (j == Judged::empty) {
        newfile();
        return;
    }
    const std::string name = blkname();
    if (j == Judged::ok && root.pid != 0 && !force) {
        blkrelease();
        msgfatal("already in use");
    }
    if (j == Judged::ok)
        j = adopt(root);
    if (j != Judged::ok) {
        blkrelease();
        refusal({BlkTry::ok, j}, name, LEVEL_FATAL);
    }
    blktakeover();
    // Taken over: the commit records say who has the file.
    commit(blkpid());
}

void sesclose() {
    switch (state) {
    case State::closed:
        return;
    case State::broken:
        blkabandon();
        break;
    case State::open:
        if (blkbroken()) {
            blkabandon();
            break;
        }
        // A temporary file goes: nothing in it needs writing first.
        if (!o_bool(og::tempsession)) {
            state = State::broken; // a failure while closing abandons the rest
            commit(0);
            movedown();
            blktrim(static_cast<uint64_t>(committedsize) * bsize);
            if (o_bool(og::sync))
                blksync();
        }
        blkclose();
        break;
    }
    forget();
    state = State::closed;
}

void sesabandon() {
    if (state == State::closed)
        return;
    blkabandon();
    forget();
    state = State::closed;
}

void sessync() {
    if (state != State::open || blkbroken())
        return;
    if (!lowchanged() && freshlist.empty() && !freshmany && pending.empty())
        return;
    commit(blkpid());
}

CacheBlock *seslock(BlockNo n, BlockType type) {
    CacheBlock *rec = findblock(n);
    if (!rec) {
        rec = newrecord(n, type);
        ++rec->locks; // kept while it and the blocks read with it come in
        const uint32_t wanted = type == BLK_TEXT ? readahead(n) : 0;
        const uint32_t more = wanted ? static_cast<uint32_t>(std::bit_width(wanted)) - 1 : 0;
        if (more == 0) {
            blkread({rec->buf.get(), bsize}, n);
        } else {
            runbuf.resize(static_cast<std::size_t>(more + 1) * bsize);
            blkreadrun(runbuf.data(), n, more + 1);
            std::memcpy(rec->buf.get(), runbuf.data(), bsize);
        }
        if (!goodsum(rec->buf.get(), n)) {
            state = State::broken;
            msgfatal("[sd]session file $1: block $2 is damaged", blkname(), n);
        }
        // A block read ahead that is damaged stays out of the cache: its
        // own read, should it come, names it.
        for (uint32_t i = 1; i <= more; ++i) {
            const uint8_t *b = runbuf.data() + static_cast<std::size_t>(i) * bsize;
            if (!(wanted >> i & 1) || !goodsum(b, n + i))
                continue;
            CacheBlock *ahead = newrecord(n + i, type);
            std::memcpy(ahead->buf.get(), b, bsize);
        }
        --rec->locks;
    }
    assert(rec->locks < UINT16_MAX);
    ++rec->locks;
    return rec;
}

CacheBlock *sesnew(BlockType type, bool zero) {
    BlockNo n = pickfree();
    if (n >= refs.size()) {
        if (n >= MAXBLOCK) {
            state = State::broken;
            msgfatal("session file full");
        }
        const std::size_t step = static_cast<std::size_t>(std::max(1L, o_num(og::blkgrow)));
        refs.resize(std::min<std::size_t>(MAXBLOCK, n + step - n % step), 0);
        for (std::size_t i = n + 1; i < refs.size(); ++i)
            markfree(static_cast<BlockNo>(i));
    } else {
        setbit(freemask, n, false);
        --nfree;
    }
    if (n == freehint)
        freehint = n + 1;
    runnext = n + 1;
    ++handed;
    refs[n] = 1;
    setbit(freshmask, n, true);
    // A long command hands out the blocks it frees again and again: past
    // one entry per word of the mask, clearing the whole mask costs less
    // than the list, which would otherwise grow with every block handed out.
    if (!freshmany) {
        freshlist.push_back(n);
        if (freshlist.size() > freshmask.size() + 64) {
            freshlist.clear();
            freshmany = true;
        }
    }
    CacheBlock *rec = findblock(n);
    if (!rec)
        rec = newrecord(n, type);
    rec->type = type;
    if (zero)
        std::memset(rec->buf.get(), 0, bsize);
    setdirty(rec);
    ++rec->locks;
    return rec;
}

void sesunlock(CacheBlock *rec, bool changed) {
    assert(rec && rec->locks > 0);
    if (changed)
        setdirty(rec);
    --rec->locks;
}

uint8_t *sesdata(CacheBlock *rec) { return rec->buf.get(); }
BlockNo sesno(const CacheBlock *rec) { return rec->blkno; }

void sesaddrefslow(BlockNo n) {
    assert(n >= first && n < refs.size() && refcount(n) > 0);
    setrefs(n, refcount(n) + 1);
}

bool sesunrefslow(BlockNo n) {
    assert(n >= first && n < refs.size() && refcount(n) > 0);
    const unsigned left = refcount(n) - 1;
    setrefs(n, left);
    if (left > 0)
        return false;
    if (bit(freshmask, n)) {
        setbit(freshmask, n, false);
        markfree(n, true);
        if (CacheBlock *rec = peek(n))
            rec->dirty = false;
    } else {
        pending.push_back(n);
    }
    return true;
}

unsigned sesrefsslow(BlockNo n) { return refcount(n); }

bool seswritable(BlockNo n) { return bit(freshmask, n) && refcount(n) == 1; }

unsigned sesblksize() { return bsize; }

BlockNo sesfirst() { return first; }

bool seswalkref(BlockNo n) {
    const unsigned before = refcount(n);
    setrefs(n, before + 1);
    return before == 0;
}

BlockNo seswalklimit() { return walklimit; }

bool sesrawread(uint8_t *buf, BlockNo from, uint32_t count, bool *good) {
    blkreadrun(buf, from, count);
    bool all = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *b = buf + static_cast<std::size_t>(i) * bsize;
        good[i] = goodsum(b, from + i);
        all = all && good[i];
    }
    return all;
}
