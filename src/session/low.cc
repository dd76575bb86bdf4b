// low: buffer text in the session file as header blocks, chains of chain
// blocks and text blocks, and the start-up walk that rebuilds the counts.
//
// On-disk records (all numbers little-endian):
//
//   superblock, block 0               continuation (BLK_SUPER2)
//     0  magic      0x0200DEAD          0  nextsuper   next continuation, 0 if none
//     4  pid        owner, 0 if none    2  bufheads[(blksize-2)/2]
//     8  blksize    bytes per block
//    10  nextsuper  first continuation, 0 if none
//    12  bufheads[(blksize-12)/2]     header blocks, 0 for an empty slot
//
//   buffer header (BLK_BUFHEAD)       chain (BLK_CHAIN)
//     0  changes    edits that changed the chain     0  nextchain   0 for the last
//     4  changepos  offset of the latest of them     2  E = (blksize-2)/6 entries of
//     8  reserved   0                                     blk     text block, 0 ends the list
//    12  firstchain 0 for an empty buffer                 nchars  characters used in it
//    14  checksum   16-bit sum of the block's words       nlines  newlines among them
//    16  name       NUL-terminated when shorter
//
// Invariants of a session file written by these functions:
//  1. Block 0 is the superblock; every other block is free or of exactly one
//     kind, and the kind is known only from what refers to it.
//  2. Each header, chain and continuation block is referred to exactly once;
//     a text block once per header whose chain lists it (undo versions share
//     text), and its allocation count is that number of listings.
//  3. A buffer's text is the first nchars bytes of each listed text block in
//     list order; entry i of the list is slot i mod E of the (i / E)-th chain
//     block. Every chain block but the last is full, so the list ends at the
//     first entry whose blk is 0, and unused entries are all zero.
//  4. No listed text block is empty, and none holds more than blksize - 1
//     characters; new ones are filled to at most blkfill.
//  5. nlines of an entry is the number of newlines among its nchars bytes.
//  6. A header's checksum matches its block whenever changes, changepos,
//     firstchain or the name changed.
//  7. A block shared by several headers is copied before it is changed, and
//     the copy replaces it only in the chain of the header being changed.
//
// In memory, each header has an index of its list of text blocks and chain
// blocks with running totals of characters and newlines. It mirrors the
// chain exactly and adds nothing to the file; it lets offsets and lines be
// found by binary search and chain entries be reached without walking the
// chain from its start.
#include <algorithm>
#include <bit>
#include <cassert>
#include <string>
#include <unordered_map>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "session/session_int.hh"

namespace {

// Header fields.
constexpr unsigned H_CHANGES = 0, H_CHANGEPOS = 4, H_FIRSTCHAIN = 12, H_CHECKSUM = 14, H_NAME = 16;
// Superblock and continuation fields.
constexpr unsigned S_NEXTSUPER = 10, S_SLOTS = 12, S2_SLOTS = 2;

struct Entry {
    BlockNo blk;     // the text block
    uint16_t nchars; // characters used in it
    uint16_t nlines; // newlines among them
};

struct Index {
    std::vector<Entry> list;      // text blocks in text order
    std::vector<BlockNo> chains;  // chain blocks in order
    std::vector<long> charsto;    // characters in list[0..i], for i < valid
    std::vector<long> linesto;    // newlines in list[0..i], for i < valid
    std::size_t valid = 0;        // running totals known for this many entries
    long totalchars = 0;          // characters in the whole list
    long totallines = 0;          // newlines in the whole list
    bool packed = true;           // every chain block but the last is full
};

std::unordered_map<BlockNo, Index> indexes; // by header block

struct LineCacheEntry {
    BlockNo head;  // 0: unused
    long line;     // line number
    long offset;   // offset of its first character
};
LineCacheEntry linecache[4];
unsigned lineidx = 0;

void clobbercache() {
    for (LineCacheEntry &e : linecache)
        e.head = 0;
}

unsigned bs() { return sesblksize(); }
std::size_t perchain() { return (bs() - 2) / 6; }
long blkfill() { return o_num(og::blkfill); }

long countnl(const uint8_t *p, std::size_t n) {
    long count = 0;
    for (const uint8_t *end = p + n; (p = static_cast<const uint8_t *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p)
        ++count;
    return count;
}

void checksum(uint8_t *p) {
    put16(p + H_CHECKSUM, 0);
    // The sum of the block's little-endian 16-bit words, that is the bytes
    // at even positions plus 256 times those at odd ones. Every header change
    // sums its whole block, so eight bytes are added at a time: each 16-bit
    // lane of `even` and `odd` collects one byte of four words, and a slice
    // of 256 steps cannot overflow a lane.
    constexpr uint64_t lowbytes = 0x00ff00ff00ff00ffULL;
    const auto lanes = [](uint64_t x) {
        return (x & 0xffff) + (x >> 16 & 0xffff) + (x >> 32 & 0xffff) + (x >> 48);
    };
    const unsigned size = bs();
    uint64_t lo = 0, hi = 0;
    for (unsigned slice = 0; slice < size; slice += 2048) {
        uint64_t even = 0, odd = 0;
        for (unsigned i = slice; i < std::min(size, slice + 2048); i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            even += v & lowbytes;
            odd += v >> 8 & lowbytes;
        }
        if constexpr (std::endian::native == std::endian::big)
            std::swap(even, odd);
        lo += lanes(even);
        hi += lanes(odd);
    }
    put16(p + H_CHECKSUM, static_cast<unsigned>((lo + (hi << 8)) & 0xffff));
}

// The sum of the 16-bit words in bytes [from, to) of a block (both even).
unsigned wordsum(const uint8_t *p, unsigned from, unsigned to) {
    unsigned sum = 0;
    for (unsigned i = from; i < to; i += 2)
        sum += get16(p + i);
    return sum;
}

// Adds the change of the words in [from, to) to the header's checksum: a
// header whose counters or name change need not be summed whole again.
void rechecksum(uint8_t *p, unsigned from, unsigned to, unsigned before) {
    put16(p + H_CHECKSUM, (get16(p + H_CHECKSUM) + wordsum(p, from, to) - before) & 0xffff);
}

// Stores a new name keeping the checksum: only the bytes of the longer of
// the old and the new name change (the rest of the name area stays zero).
void retitle(uint8_t *p, std::string_view name) {
    const std::size_t room = bs() - H_NAME;
    const std::size_t oldlen = strnlen(reinterpret_cast<const char *>(p + H_NAME), room);
    const std::size_t newlen = std::min(room, name.size());
    const unsigned end = static_cast<unsigned>(H_NAME + ((std::max(oldlen, newlen) + 1) & ~std::size_t{1}));
    const unsigned before = wordsum(p, H_NAME, end);
    std::memset(p + H_NAME, 0, end - H_NAME);
    std::memcpy(p + H_NAME, name.data(), newlen);
    rechecksum(p, H_NAME, end, before);
}

void storename(uint8_t *p, std::string_view name) {
    const std::size_t room = bs() - H_NAME;
    std::memset(p + H_NAME, 0, room);
    std::memcpy(p + H_NAME, name.data(), std::min(room, name.size()));
}

std::string_view readname(const uint8_t *p) {
    const char *s = reinterpret_cast<const char *>(p + H_NAME);
    return {s, strnlen(s, bs() - H_NAME)};
}

Entry getentry(const uint8_t *chain, std::size_t slot) {
    const uint8_t *e = chain + 2 + slot * 6;
    return {static_cast<BlockNo>(get16(e)), static_cast<uint16_t>(get16(e + 2)),
            static_cast<uint16_t>(get16(e + 4))};
}

void putentry(uint8_t *chain, std::size_t slot, const Entry &en) {
    uint8_t *e = chain + 2 + slot * 6;
    put16(e, en.blk);
    put16(e + 2, en.nchars);
    put16(e + 4, en.nlines);
}

// Reads a header's chain into a new index, recording one reference to each
// chain and text block when `count` is set (the start-up walk).
Index &loadindex(BlockNo head, bool count) {
    Index &ix = indexes[head];
    ix = Index{};
    const std::size_t E = perchain();
    BlockNo c;
    {
        BlockLock h(head, false, BLK_BUFHEAD);
        c = static_cast<BlockNo>(get16(h.data() + H_FIRSTCHAIN));
    }
    while (c != 0) {
        if (count)
            sesalloc(c, BLK_CHAIN);
        BlockLock cl(c, false, BLK_CHAIN);
        if (!ix.chains.empty() && ix.list.size() != ix.chains.size() * E)
            ix.packed = false;
        ix.chains.push_back(c);
        for (std::size_t s = 0; s < E; ++s) {
            Entry en = getentry(cl.data(), s);
            if (en.blk == 0)
                break;
            if (count) {
                sesalloc(en.blk, BLK_TEXT);
                // A crash can leave a text block written and its entry not,
                // or the reverse: the newlines are counted in the text.
                BlockLock t(en.blk, false, BLK_TEXT);
                en.nlines = static_cast<uint16_t>(countnl(t.data(), en.nchars));
            }
            ix.list.push_back(en);
            ix.totalchars += en.nchars;
            ix.totallines += en.nlines;
        }
        c = static_cast<BlockNo>(get16(cl.data()));
    }
    return ix;
}

Index &indexof(BlockNo head) {
    auto it = indexes.find(head);
    return it != indexes.end() ? it->second : loadindex(head, false);
}

// Running totals are stale from list position i on.
void touch(Index &ix, std::size_t i) { ix.valid = std::min(ix.valid, i); }

// Running totals are computed lazily from the first stale entry, only as
// far as a lookup needs them: an edit followed by a lookup near it (as a
// global command over a large buffer does, line after line) costs the
// distance between the two, not the rest of the buffer.
void extend(Index &ix) {
    const std::size_t i = ix.valid;
    if (ix.charsto.size() < ix.list.size()) {
        ix.charsto.resize(ix.list.size());
        ix.linesto.resize(ix.list.size());
    }
    ix.charsto[i] = (i ? ix.charsto[i - 1] : 0) + ix.list[i].nchars;
    ix.linesto[i] = (i ? ix.linesto[i - 1] : 0) + ix.list[i].nlines;
    ix.valid = i + 1;
}

// The first entry whose running character total exceeds offset, or the
// list's size when none does.
std::size_t findchar(Index &ix, long offset) {
    if (ix.valid > 0 && ix.charsto[ix.valid - 1] > offset)
        return static_cast<std::size_t>(
            std::upper_bound(ix.charsto.begin(), ix.charsto.begin() + static_cast<long>(ix.valid), offset) -
            ix.charsto.begin());
    while (ix.valid < ix.list.size()) {
        extend(ix);
        if (ix.charsto[ix.valid - 1] > offset)
            return ix.valid - 1;
    }
    return ix.list.size();
}

// The first entry whose running newline total reaches lines, or the list's
// size when none does.
std::size_t findline(Index &ix, long lines) {
    if (ix.valid > 0 && ix.linesto[ix.valid - 1] >= lines)
        return static_cast<std::size_t>(
            std::lower_bound(ix.linesto.begin(), ix.linesto.begin() + static_cast<long>(ix.valid), lines) -
            ix.linesto.begin());
    while (ix.valid < ix.list.size()) {
        extend(ix);
        if (ix.linesto[ix.valid - 1] >= lines)
            return ix.valid - 1;
    }
    return ix.list.size();
}

long charsbefore(const Index &ix, std::size_t i) { return i ? ix.charsto[i - 1] : 0; }
long linesbefore(const Index &ix, std::size_t i) { return i ? ix.linesto[i - 1] : 0; }

// Writes list entry i into its slot of its chain block.
void storeentry(Index &ix, std::size_t i) {
    const std::size_t E = perchain();
    BlockLock c(ix.chains[i / E], true, BLK_CHAIN);
    assert(c.no() == ix.chains[i / E]);
    putentry(c.data(), i % E, ix.list[i]);
    c.dirty();
}

// Rewrites the chain blocks from list position `from` on after entries were
// inserted or removed there. Before, the list had `oldsize` entries in
// `oldchains` chain blocks; the caller has already allocated or released
// chain blocks at the end so that there are just enough.
//
// Inserting entry X at position 2 with E = 4, the last chain block full:
//
//   before  [a b c d] -> [e f g h]                  (oldsize 8)
//   after   [a b X c] -> [d e f g] -> [h . . .]     every entry from 2 on
//            moves one slot up; d and h cross into the next block; the
//            new last block is linked from the old last one.
//
// Removing entries keeps the same packing in reverse, and a chain block
// left with no entries is released and unlinked.
void storechain(Index &ix, std::size_t from, std::size_t oldsize, std::size_t oldchains) {
    const std::size_t E = perchain();
    const std::size_t size = ix.list.size();
    const std::size_t need = ix.chains.size();
    if (need == 0)
        return;
    std::size_t firstk = from / E;
    if (oldchains > 0 && need != oldchains)
        firstk = std::min(firstk, std::min(oldchains, need) - 1);
    for (std::size_t k = firstk; k < need; ++k) {
        BlockLock c(ix.chains[k], true, BLK_CHAIN);
        assert(c.no() == ix.chains[k]);
        uint8_t *p = c.data();
        put16(p, k + 1 < need ? ix.chains[k + 1] : 0);
        const std::size_t base = k * E;
        const std::size_t hi = std::min(base + E, size);
        for (std::size_t i = std::max(from, base); i < hi; ++i)
            putentry(p, i - base, ix.list[i]);
        const std::size_t stale = std::min(base + E, std::max(oldsize, hi));
        if (stale > hi)
            std::memset(p + 2 + (hi - base) * 6, 0, (stale - hi) * 6);
        c.dirty();
    }
}

// Adds entry `en` at list position i of the index; the chain blocks are
// written later by storechain. A chain block is allocated at the moment the
// entry first needs one.
void addentry(Index &ix, std::size_t i, const Entry &en) {
    if (ix.list.size() + 1 > ix.chains.size() * perchain())
        ix.chains.push_back(sesalloc(0, BLK_CHAIN));
    ix.list.insert(ix.list.begin() + static_cast<long>(i), en);
    ix.totalchars += en.nchars;
    ix.totallines += en.nlines;
    touch(ix, i);
}

// Removes list positions [first, last) and releases their text blocks, then
// the chain blocks no longer needed. Returns the newlines they held.
long dropentries(Index &ix, std::size_t first, std::size_t last) {
    long nl = 0;
    for (std::size_t i = first; i < last; ++i) {
        nl += ix.list[i].nlines;
        ix.totalchars -= ix.list[i].nchars;
        sesfree(ix.list[i].blk);
    }
    ix.totallines -= nl;
    ix.list.erase(ix.list.begin() + static_cast<long>(first), ix.list.begin() + static_cast<long>(last));
    touch(ix, first);
    const std::size_t need = (ix.list.size() + perchain() - 1) / perchain();
    while (ix.chains.size() > need) {
        sesfree(ix.chains.back());
        ix.chains.pop_back();
    }
    return nl;
}

void adjust(Index &ix, std::size_t i, long dchars, long dlines) {
    ix.list[i].nchars = static_cast<uint16_t>(ix.list[i].nchars + dchars);
    ix.list[i].nlines = static_cast<uint16_t>(ix.list[i].nlines + dlines);
    ix.totalchars += dchars;
    ix.totallines += dlines;
    touch(ix, i);
    storeentry(ix, i);
}

// Locks the text block of list entry i for change.
//
// Copy-on-write after a duplicate: versions V1 (older) and V2 share T.
//
//   V1 chain: [T]    V2 chain: [T]      count(T) = 2
//   lockforchange on V2's entry:  T is copied to T', count(T) = 1
//   V1 chain: [T]    V2 chain: [T']     V1 still reads the old text
BlockLock lockforchange(Index &ix, std::size_t i) {
    BlockLock b(ix.list[i].blk, true, BLK_TEXT);
    if (b.no() != ix.list[i].blk) {
        ix.list[i].blk = b.no();
        storeentry(ix, i);
    }
    return b;
}

// Changes counter and chain start of a header after its chain changed.
void storehead(BlockNo head, const Index &ix, bool setpos, long pos) {
    BlockLock h(head, true, BLK_BUFHEAD);
    uint8_t *p = h.data();
    const unsigned before = wordsum(p, 0, H_CHECKSUM);
    put16(p + H_FIRSTCHAIN, ix.chains.empty() ? 0 : ix.chains[0]);
    put32(p + H_CHANGES, get32(p + H_CHANGES) + 1);
    if (setpos)
        put32(p + H_CHANGEPOS, static_cast<uint32_t>(pos));
    rechecksum(p, 0, H_CHECKSUM, before);
    h.dirty();
}

// A chain read from another writer need not be packed; it is repacked
// before its first change, which any reader of the format accepts.
void prepare(Index &ix) {
    if (ix.packed)
        return;
    storechain(ix, 0, ix.chains.size() * perchain(), ix.chains.size());
    const std::size_t need = (ix.list.size() + perchain() - 1) / perchain();
    const std::size_t had = ix.chains.size();
    while (ix.chains.size() > need) {
        sesfree(ix.chains.back());
        ix.chains.pop_back();
    }
    if (need < had)
        storechain(ix, ix.list.size(), ix.list.size(), had);
    ix.packed = true;
}

// Registers a header in the first empty slot of the superblock's tables,
// adding a continuation block when all are full.
void registerhead(BlockNo head) {
    BlockLock t(0, true, BLK_SUPER);
    unsigned first = S_SLOTS;
    for (;;) {
        uint8_t *p = t.data();
        for (unsigned at = first; at + 2 <= bs(); at += 2) {
            if (get16(p + at) == 0) {
                put16(p + at, head);
                t.dirty();
                return;
            }
        }
        const unsigned nextat = first == S_SLOTS ? S_NEXTSUPER : 0;
        BlockNo next = static_cast<BlockNo>(get16(p + nextat));
        if (next == 0) {
            next = sesalloc(0, BLK_SUPER2);
            put16(t.data() + nextat, next);
            t.dirty();
        }
        t = BlockLock(next, true, BLK_SUPER2);
        first = S2_SLOTS;
    }
}

// Clears the slot holding head and writes that table to the file at once.
void unregisterhead(BlockNo head) {
    BlockLock t(0, true, BLK_SUPER);
    unsigned first = S_SLOTS;
    for (;;) {
        uint8_t *p = t.data();
        for (unsigned at = first; at + 2 <= bs(); at += 2) {
            if (get16(p + at) == head) {
                put16(p + at, 0);
                t.dirty();
                const BlockNo table = t.no();
                t.release();
                sesflush(table);
                return;
            }
        }
        const BlockNo next = static_cast<BlockNo>(get16(p + (first == S_SLOTS ? S_NEXTSUPER : 0)));
        if (next == 0)
            return;
        t = BlockLock(next, true, BLK_SUPER2);
        first = S2_SLOTS;
    }
}

// Blocks a change of `chars` characters may need: new text blocks, a
// split-off tail, a copy of a shared block, and the chain blocks they add.
unsigned long insertneeds(long chars) {
    const unsigned long text = static_cast<unsigned long>(chars / std::max(1L, blkfill())) + 3;
    return text + text / perchain() + 2;
}

LowProc reporter = nullptr; // the walk's callback while lowinit runs

void helpinit(BlockNo head) {
    sesalloc(head, BLK_BUFHEAD);
    Index &ix = loadindex(head, true);
    BlockLock h(head, false, BLK_BUFHEAD);
    const uint8_t *p = h.data();
    const std::string name(readname(p));
    const long chars = ix.totalchars;
    const long lines = ix.totallines;
    reporter(head, chars, lines, static_cast<long>(get32(p + H_CHANGES)),
             static_cast<long>(get32(p + H_CHANGEPOS)), name);
}

} // namespace

void lowreset() {
    indexes.clear();
    clobbercache();
    lineidx = 0;
}

bool lowcheck(std::span<const uint8_t> block0) {
    const unsigned size = static_cast<unsigned>(block0.size());
    const unsigned nb = blkcount();
    const std::size_t E = (size - 2) / 6;
    enum : uint8_t { UNUSED, STRUCTURE, TEXT };
    std::vector<uint8_t> kind(nb, UNUSED);
    std::vector<uint32_t> listings(nb, 0); // of each text block, which its count must hold
    auto claim = [&](unsigned n, uint8_t k) {
        if (n == 0 || n >= nb || kind[n] == STRUCTURE || (k == STRUCTURE && kind[n] != UNUSED))
            return false;
        if (k == TEXT && ++listings[n] > UINT16_MAX)
            return false;
        kind[n] = k;
        return true;
    };
    std::vector<uint8_t> table(block0.begin(), block0.end());
    std::vector<uint8_t> head(size), chain(size);
    unsigned first = S_SLOTS, nextat = S_NEXTSUPER;
    for (;;) {
        for (unsigned at = first; at + 2 <= size; at += 2) {
            unsigned c = get16(table.data() + at);
            if (c == 0)
                continue;
            if (!claim(c, STRUCTURE))
                return false;
            blkread(head, c);
            for (c = get16(head.data() + H_FIRSTCHAIN); c != 0; c = get16(chain.data())) {
                if (!claim(c, STRUCTURE))
                    return false;
                blkread(chain, c);
                bool ended = false; // past the first empty slot: no entry may follow
                for (std::size_t s = 0; s < E; ++s) {
                    const uint8_t *e = chain.data() + 2 + s * 6;
                    if (get16(e) == 0) {
                        ended = true;
                        continue;
                    }
                    if (ended || !claim(get16(e), TEXT) || get16(e + 2) >= size ||
                        get16(e + 4) > get16(e + 2))
                        return false;
                }
            }
        }
        const unsigned next = get16(table.data() + nextat);
        if (next == 0)
            return true;
        if (!claim(next, STRUCTURE))
            return false;
        blkread(table, next);
        first = S2_SLOTS;
        nextat = 0;
    }
}

void lowinit(LowProc proc) {
    sesopen(o_bool(og::recovering));
    reporter = proc;
    std::vector<BlockNo> heads;
    BlockNo next;
    {
        BlockLock t(0, false, BLK_SUPER);
        for (unsigned at = S_SLOTS; at + 2 <= bs(); at += 2)
            if (get16(t.data() + at) != 0)
                helpinit(static_cast<BlockNo>(get16(t.data() + at)));
        next = static_cast<BlockNo>(get16(t.data() + S_NEXTSUPER));
    }
    while (next != 0) {
        sesalloc(next, BLK_SUPER2);
        BlockLock t(next, false, BLK_SUPER2);
        for (unsigned at = S2_SLOTS; at + 2 <= bs(); at += 2)
            if (get16(t.data() + at) != 0)
                helpinit(static_cast<BlockNo>(get16(t.data() + at)));
        next = static_cast<BlockNo>(get16(t.data()));
    }
    reporter = nullptr;
}

BlockNo lowalloc(std::string_view name) {
    sesreserve(2);
    const BlockNo head = sesalloc(0, BLK_BUFHEAD);
    {
        BlockLock h(head, true, BLK_BUFHEAD);
        storename(h.data(), name);
        checksum(h.data());
        h.dirty();
    }
    registerhead(head);
    indexes[head] = Index{};
    return head;
}

BlockNo lowdup(BlockNo head) {
    clobbercache();
    Index &old = indexof(head);
    sesreserve(2 + old.chains.size());
    BlockLock oh(head, false, BLK_BUFHEAD);
    const BlockNo copy = lowalloc(readname(oh.data()));
    Index &ix = indexes[copy];
    ix.list = old.list;
    ix.packed = old.packed;
    ix.totalchars = old.totalchars;
    ix.totallines = old.totallines;
    BlockLock nh(copy, true, BLK_BUFHEAD);
    std::memcpy(nh.data(), oh.data(), bs());
    BlockLock prev; // the previous new chain block, whose link is set next
    for (const BlockNo c : old.chains) {
        const BlockNo n = sesalloc(0, BLK_CHAIN);
        if (ix.chains.empty()) {
            put16(nh.data() + H_FIRSTCHAIN, n);
        } else {
            put16(prev.data(), n);
            prev.dirty();
        }
        ix.chains.push_back(n);
        BlockLock from(c, false, BLK_CHAIN);
        BlockLock to(n, true, BLK_CHAIN);
        std::memcpy(to.data(), from.data(), bs());
        to.dirty();
        for (std::size_t s = 0; s < perchain(); ++s) {
            const Entry en = getentry(to.data(), s);
            if (en.blk == 0)
                break;
            sesalloc(en.blk, BLK_TEXT);
        }
        prev = std::move(to);
    }
    prev.release();
    checksum(nh.data());
    nh.dirty();
    return copy;
}

void lowfree(BlockNo head) {
    clobbercache();
    unregisterhead(head);
    Index &ix = indexof(head);
    for (const Entry &en : ix.list)
        sesfree(en.blk);
    for (const BlockNo c : ix.chains)
        sesfree(c);
    sesfree(head);
    indexes.erase(head);
}

void lowtitle(BlockNo head, std::string_view name) {
    BlockLock h(head, true, BLK_BUFHEAD);
    retitle(h.data(), name);
    h.dirty();
}

void lowsetchanges(BlockNo head, long changes, long changepos) {
    BlockLock h(head, true, BLK_BUFHEAD);
    uint8_t *p = h.data();
    const unsigned before = wordsum(p, 0, H_CHECKSUM);
    put32(p + H_CHANGES, static_cast<uint32_t>(changes));
    put32(p + H_CHANGEPOS, static_cast<uint32_t>(changepos));
    rechecksum(p, 0, H_CHECKSUM, before);
    h.dirty();
}

long lowlength(BlockNo head) {
    return indexof(head).totalchars;
}

long lowline(BlockNo head, long line) {
    for (const LineCacheEntry &e : linecache)
        if (e.head == head && e.line == line)
            return e.offset;
    Index &ix = indexof(head);
    if (ix.list.empty())
        return 0;
    const long r = std::max(0L, line - 1);
    const std::size_t i = findline(ix, r);
    if (i == ix.list.size())
        return ix.totalchars;
    long o = charsbefore(ix, i);
    long skip = r - linesbefore(ix, i);
    if (skip > 0) {
        BlockLock b(ix.list[i].blk, false, BLK_TEXT);
        const uint8_t *p = b.data();
        const uint8_t *end = p + ix.list[i].nchars;
        const uint8_t *q = p;
        while (skip > 0) {
            q = static_cast<const uint8_t *>(std::memchr(q, '\n', static_cast<std::size_t>(end - q))) + 1;
            --skip;
        }
        o += q - p;
    }
    linecache[lineidx] = {head, line, o};
    lineidx = (lineidx + 1) % 4;
    return o;
}

BlockNo lowoffset(BlockNo head, long offset, uint16_t *inoff, uint16_t *left, uint16_t *index,
                  long *line) {
    Index &ix = indexof(head);
    if (ix.list.empty()) {
        if (inoff) *inoff = 0;
        if (left) *left = 0;
        if (index) *index = 0;
        if (line) *line = 1;
        return 0;
    }
    offset = std::max(0L, offset);
    std::size_t i = findchar(ix, offset);
    long in;
    if (i == ix.list.size()) {
        i = ix.list.size() - 1;
        in = ix.list[i].nchars;
    } else {
        in = offset - charsbefore(ix, i);
    }
    if (inoff) *inoff = static_cast<uint16_t>(in);
    if (left) *left = static_cast<uint16_t>(ix.list[i].nchars - in);
    if (index) *index = static_cast<uint16_t>(i);
    if (line) {
        *line = 1 + linesbefore(ix, i);
        if (in > 0) {
            BlockLock b(ix.list[i].blk, false, BLK_TEXT);
            *line += countnl(b.data(), static_cast<std::size_t>(in));
        }
    }
    return ix.list[i].blk;
}

// Inserting where a block has no room splits it (E entries per chain block
// do not matter here; the text block is b, the offset falls at ^):
//
//   before   b = [h h h h ^ t t t]
//   after    b = [h h h h n n]  tail = [t t t]        the new text n goes
//            into b while b holds fewer than blkfill characters; the rest
//            goes into new blocks between b and its tail:
//            b = [h h h h n n] [n n n n] [n n] tail = [t t t]
long lowinsert(BlockNo head, long offset, const char *text, long n) {
    clobbercache();
    if (n <= 0)
        return 0;
    Index &ix = indexof(head);
    prepare(ix);
    uint16_t inoff, left, index;
    const BlockNo b = lowoffset(head, offset, &inoff, &left, &index, nullptr);
    const auto *src = reinterpret_cast<const uint8_t *>(text);

    if (b != 0 && inoff + left + n < static_cast<long>(bs())) {
        sesreserve(1);
        BlockLock bl = lockforchange(ix, index);
        uint8_t *p = bl.data();
        std::memmove(p + inoff + n, p + inoff, left);
        std::memcpy(p + inoff, src, static_cast<std::size_t>(n));
        const long nl = countnl(src, static_cast<std::size_t>(n));
        adjust(ix, index, n, nl);
        bl.dirty();
        return nl;
    }

    sesreserve(insertneeds(n));
    const std::size_t oldsize = ix.list.size(), oldchains = ix.chains.size();
    long total = 0;
    std::size_t pos;
    if (b == 0 || inoff == 0) {
        pos = index;
    } else if (left == 0) {
        // Text added at the end of a block first tops it up to the fill
        // limit, so that a file read in pieces is stored as densely as one
        // inserted whole.
        if (inoff < blkfill()) {
            BlockLock bl = lockforchange(ix, index);
            const long add = std::min<long>(n, blkfill() - inoff);
            std::memcpy(bl.data() + inoff, src, static_cast<std::size_t>(add));
            const long addnl = countnl(src, static_cast<std::size_t>(add));
            adjust(ix, index, add, addnl);
            bl.dirty();
            src += add;
            n -= add;
            total += addnl;
        }
        pos = index + 1u;
    } else {
        const BlockNo tail = sesalloc(0, BLK_TEXT);
        long moved;
        {
            BlockLock from(b, false, BLK_TEXT);
            BlockLock to(tail, true, BLK_TEXT);
            std::memcpy(to.data(), from.data() + inoff, left);
            moved = countnl(to.data(), left);
            to.dirty();
        }
        addentry(ix, index + 1u, {tail, left, static_cast<uint16_t>(moved)});
        storechain(ix, index + 1u, oldsize, oldchains);
        storehead(head, ix, true, offset);
        BlockLock bl = lockforchange(ix, index);
        const long add = inoff < blkfill() ? std::min<long>(n, blkfill() - inoff) : 0;
        std::memcpy(bl.data() + inoff, src, static_cast<std::size_t>(add));
        const long addnl = countnl(src, static_cast<std::size_t>(add));
        adjust(ix, index, add - left, addnl - moved);
        bl.dirty();
        src += add;
        n -= add;
        total += addnl;
        pos = index + 1u;
    }

    const std::size_t firstpos = pos;
    const std::size_t size0 = ix.list.size(), chains0 = ix.chains.size();
    while (n > 0) {
        const long k = std::min(n, blkfill());
        const BlockNo nb = sesalloc(0, BLK_TEXT);
        long nl;
        {
            BlockLock t(nb, true, BLK_TEXT);
            std::memcpy(t.data(), src, static_cast<std::size_t>(k));
            nl = countnl(src, static_cast<std::size_t>(k));
            t.dirty();
        }
        addentry(ix, pos++, {nb, static_cast<uint16_t>(k), static_cast<uint16_t>(nl)});
        src += k;
        n -= k;
        total += nl;
    }
    storechain(ix, firstpos, size0, chains0);
    storehead(head, ix, false, 0);
    return total;
}

// Deleting across blocks removes the blocks in between and trims the ends:
//
//   before   [a a ^x x] [x x x x] [x x ^b b]     (^ at from and to)
//   after    [a a]                [b b]          the middle entry is
//            dropped, the later entries shift down, and the two ends are
//            cut to what lies outside the range.
long lowdelete(BlockNo head, long from, long to) {
    clobbercache();
    Index &ix = indexof(head);
    const long length = lowlength(head);
    from = std::clamp(from, 0L, length);
    to = std::clamp(to, 0L, length);
    if (from >= to)
        return 0;
    prepare(ix);
    sesreserve(2);
    uint16_t inoff1, left1, index1, inoff2, left2, index2;
    lowoffset(head, from, &inoff1, &left1, &index1, nullptr);
    lowoffset(head, to, &inoff2, &left2, &index2, nullptr);
    const std::size_t oldsize = ix.list.size(), oldchains = ix.chains.size();
    long nl = 0;

    // The range within one block: [a, z) of entry i.
    auto single = [&](std::size_t i, long a, long z) {
        if (a == 0 && z == ix.list[i].nchars) {
            nl += dropentries(ix, i, i + 1);
            storechain(ix, i, oldsize, oldchains);
            return;
        }
        BlockLock bl = lockforchange(ix, i);
        uint8_t *p = bl.data();
        const long cnt = countnl(p + a, static_cast<std::size_t>(z - a));
        std::memmove(p + a, p + z, static_cast<std::size_t>(ix.list[i].nchars - z));
        adjust(ix, i, -(z - a), -cnt);
        bl.dirty();
        nl += cnt;
    };

    if (index1 == index2) {
        single(index1, inoff1, inoff2);
    } else if (index2 == index1 + 1 && inoff2 == 0) {
        single(index1, inoff1, inoff1 + left1);
    } else {
        const std::size_t first = inoff1 == 0 ? index1 : index1 + 1u;
        const std::size_t last = left2 == 0 ? index2 + 1u : index2; // exclusive
        std::size_t i2 = index2;
        if (first < last) {
            nl += dropentries(ix, first, last);
            storechain(ix, first, oldsize, oldchains);
            i2 -= last - first;
        }
        if (inoff1 != 0 && left1 != 0) {
            BlockLock bl = lockforchange(ix, index1);
            uint8_t *p = bl.data();
            const long cnt = countnl(p + inoff1, left1);
            std::memset(p + inoff1, 0, left1);
            adjust(ix, index1, -left1, -cnt);
            bl.dirty();
            nl += cnt;
        }
        if (inoff2 != 0 && left2 != 0) {
            BlockLock bl = lockforchange(ix, i2);
            uint8_t *p = bl.data();
            const long cnt = countnl(p, inoff2);
            std::memmove(p, p + inoff2, left2);
            std::memset(p + left2, 0, inoff2);
            adjust(ix, i2, -inoff2, -cnt);
            bl.dirty();
            nl += cnt;
        }
    }
    storehead(head, ix, true, from);
    return -nl;
}

long lowreplace(BlockNo head, long from, long to, const char *text, long length) {
    const long removed = lowdelete(head, from, to);
    return removed + lowinsert(head, from, text, length);
}

long lowpaste(BlockNo dst, long dstoffset, BlockNo src, long from, long to) {
    clobbercache();
    from = std::max(0L, from);
    to = std::min(to, lowlength(src));
    if (from >= to)
        return 0;
    {
        // What the pieces need as new blocks; each insertion also reserves
        // its own worst case, so a paste that runs out of blocks stops
        // between two complete insertions.
        Index &ix = indexof(src);
        uint16_t i1, i2;
        lowoffset(src, from, nullptr, nullptr, &i1, nullptr);
        lowoffset(src, to - 1, nullptr, nullptr, &i2, nullptr);
        unsigned long blocks = 4;
        for (std::size_t i = i1; i <= i2; ++i) {
            const long lo = std::max(from, charsbefore(ix, i));
            const long hi = std::min(to, ix.charsto[i]);
            blocks += static_cast<unsigned long>((hi - lo + blkfill() - 1) / blkfill());
        }
        sesreserve(blocks + blocks / perchain() + 2);
    }
    const bool shifts = dst == src && dstoffset <= from;
    std::vector<char> piece(bs());
    long total = 0;
    while (from < to) {
        uint16_t inoff, left;
        const BlockNo b = lowoffset(src, from, &inoff, &left, nullptr, nullptr);
        const long n = std::min<long>(left, to - from);
        {
            BlockLock bl(b, false, BLK_TEXT);
            std::memcpy(piece.data(), bl.data() + inoff, static_cast<std::size_t>(n));
        }
        total += lowinsert(dst, dstoffset, piece.data(), n);
        dstoffset += n;
        from += n;
        if (shifts) {
            from += n;
            to += n;
        }
    }
    return total;
}
