// low: buffer text in the session file: a table of buffer headers, and for
// each header a tree of text blocks, copied on write at every level; the
// walk that judges an existing file and rebuilds the reference counts.
//
// Layout (all numbers little-endian; block numbers are 32 bits, 0 is none;
// every data block ends with the four-byte sum described in ses.cc; the
// commit records are there too):
//
//   structural blocks begin with
//     0  kind    1 leaf, 2 node, 3 page, 4 directory
//     1  level   of a tree node: 0 for a leaf
//     2  count   entries used
//
//   leaf (kind 1), count <= (blksize-8)/8 entries from byte 4 of
//     blk     4  a text block
//     nchars  2  characters used in it, 1 .. blksize-4
//     nlines  2  newlines among them
//
//   node (kind 2, level >= 1), count <= (blksize-8)/20 entries from byte 4 of
//     child   4  a node of level-1 (a leaf at level 1)
//     chars   8  characters in the child's subtree
//     lines   8  newlines in it
//
//   directory (kind 4), entries from byte 8
//     4  next    the next directory block, 0 for the last
//     8  pages   count page numbers, count <= (blksize-12)/4
//
//   page (kind 3), count header records one after another from byte 4:
//     0  role      0 the current text, 1 an undo version, 2 a redo version,
//                  3 the version for undoing one line
//     1  flags     bit 0: the text of a load that did not finish
//     2  height    levels below the root: 0 when the root is a leaf
//     4  namelen   bytes of the name, at most blksize-64
//     8  root      the tree's top block, 0 for an empty buffer
//    16  changes   the buffer's change counter (the current text has the largest)
//    24  changepos where the version's cursor was, or the latest change
//    32  line      of the line version, the line it belongs to
//    40  chars     characters of the whole text
//    48  lines     newlines of the whole text
//    56  name
//
//   text block: the buffer's characters, the first nchars bytes (from the
//   leaf entry) meaningful.
//
// A buffer's text is its tree's text blocks in order, left to right, the
// first nchars bytes of each.
//
// Invariants of a session file written by these functions:
//  1. The valid commit record with the larger sequence names the state;
//     only the blocks reachable from it count: its directory chain, the
//     pages the directory lists, the trees their records name and the text
//     blocks of those trees. Every such block's sum matches.
//  2. No block of the committed state is written until a later commit has
//     made a state that does not use it: every change goes to blocks
//     allocated since the last commit, and those freed become free only
//     after the next commit.
//  3. Directory and page blocks are referred to once. Tree nodes and text
//     blocks may be shared: undo versions share their trees, and a copy of
//     text shares whole text blocks with its source. A shared block is
//     never changed; a change copies it first, and the copy replaces it
//     only in the structure being changed (for a node, each of its
//     children gets one more reference). No block is both text and a node;
//     no tree refers back to itself.
//  4. A node of level L refers to nodes of level L-1 (leaves at level 0);
//     a node's entry holds exactly its child's totals; a record's chars
//     and lines are its root's totals; root 0 is an empty buffer.
//  5. Every node holds at least one entry, and every listed text block at
//     least one character and at most blksize-4; nlines is the number of
//     newlines among its nchars bytes.
//  6. New text blocks are filled to at most blkfill characters, so that
//     typing usually fits in place.
//
// In memory every header is a record of this file; the buffer layer names
// it by a handle, the header's BlockNo, which stays the same while the
// header moves between pages and blocks.
#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "session/session_int.hh"

namespace {

constexpr uint8_t K_LEAF = 1, K_NODE = 2, K_PAGE = 3, K_DIR = 4;
constexpr unsigned N_COUNT = 2, N_ENTRIES = 4, LEAFENTRY = 8, NODEENTRY = 20;
constexpr unsigned D_NEXT = 4, D_PAGES = 8;
constexpr unsigned RECORD = 56; // a header record's fixed part
constexpr unsigned H_ROLE = 0, H_FLAGS = 1, H_HEIGHT = 2, H_NAMELEN = 4, H_ROOT = 8, H_CHANGES = 16,
                   H_CHANGEPOS = 24, H_LINE = 32, H_CHARS = 40, H_LINES = 48;
constexpr uint8_t F_INCOMPLETE = 1;
constexpr unsigned MAXHEIGHT = 48;
constexpr uint32_t NOPAGE = UINT32_MAX;

unsigned bs() { return sesblksize(); }
unsigned leafmax() { return (bs() - 8) / LEAFENTRY; }
unsigned nodemax() { return (bs() - 8) / NODEENTRY; }
unsigned capacity(unsigned level) { return level == 0 ? leafmax() : nodemax(); }
unsigned textmax() { return bs() - 4; }
unsigned maxname() { return bs() - 64; }
unsigned pagemax() { return bs() - 8; }
unsigned dirmax() { return (bs() - 12) / 4; }
unsigned long blkfill() { return static_cast<unsigned long>(std::max(1L, o_num(og::blkfill))); }

// ---- headers --------------------------------------------------------------------

struct Head {
    std::string name;
    LowRole role = LowRole::text;
    uint8_t flags = 0;
    unsigned height = 0;  // levels below the root
    BlockNo root = 0;     // 0: empty
    uint64_t changes = 0, changepos = 0, line = 0, chars = 0, lines = 0;
    uint32_t page = NOPAGE;
    uint64_t gen = 0;     // changes whenever its tree changes
    bool live = false;
};

struct Page {
    BlockNo blk = 0;               // where it was last stored, 0 if never
    unsigned used = 0;             // bytes its records take
    bool dirty = false;            // changed since stored
    std::vector<uint32_t> members; // handles of its records, in order
};

std::vector<Head> heads;          // handle h is heads[h - 1]
std::vector<uint32_t> unusedheads; // handles to hand out again
std::vector<Page> pages;
std::vector<BlockNo> dirblocks;   // the stored directory chain
std::vector<BlockNo> listed;      // every stored page, in the table's order
bool dirdirty = false;            // pages moved since the table was stored
bool changedsince = false;        // some header changed since the last commit
uint64_t generation = 0;          // the last Head::gen handed out
std::vector<std::string> damagednames; // found by the open walk

Head &hd(BlockNo h) {
    assert(h >= 1 && h <= heads.size() && heads[h - 1].live);
    return heads[h - 1];
}

unsigned recordsize(const Head &h) { return RECORD + static_cast<unsigned>(h.name.size()); }

// The header's record changed: its page is stored again at the commit.
void touch(BlockNo h) {
    Head &x = hd(h);
    if (x.page != NOPAGE)
        pages[x.page].dirty = true;
    changedsince = true;
}

// The header's tree changed: what the lookups remember of it is void.
void retree(BlockNo h) {
    hd(h).gen = ++generation;
    touch(h);
}

// Puts header h into the first page with room for its record.
void place(BlockNo h) {
    Head &x = hd(h);
    const unsigned size = recordsize(x);
    uint32_t chosen = NOPAGE;
    for (uint32_t i = 0; i < pages.size() && chosen == NOPAGE; ++i)
        if (pages[i].used + size <= pagemax() && (!pages[i].members.empty() || pages[i].blk == 0))
            chosen = i;
    if (chosen == NOPAGE) {
        for (uint32_t i = 0; i < pages.size() && chosen == NOPAGE; ++i)
            if (pages[i].members.empty())
                chosen = i;
        if (chosen == NOPAGE) {
            chosen = static_cast<uint32_t>(pages.size());
            pages.emplace_back();
        }
        dirdirty = true;
    }
    Page &p = pages[chosen];
    p.members.push_back(h);
    p.used += size;
    p.dirty = true;
    x.page = chosen;
    changedsince = true;
}

void unplace(BlockNo h) {
    Head &x = hd(h);
    Page &p = pages[x.page];
    p.members.erase(std::find(p.members.begin(), p.members.end(), h));
    p.used -= recordsize(x);
    p.dirty = true;
    if (p.members.empty())
        dirdirty = true;
    x.page = NOPAGE;
    changedsince = true;
}

BlockNo newhead() {
    BlockNo h;
    if (!unusedheads.empty()) {
        h = unusedheads.back();
        unusedheads.pop_back();
    } else {
        heads.emplace_back();
        h = static_cast<BlockNo>(heads.size());
    }
    heads[h - 1] = Head{};
    heads[h - 1].live = true;
    heads[h - 1].gen = ++generation;
    return h;
}

std::string_view cutname(std::string_view name) {
    return name.substr(0, std::min<std::size_t>(name.size(), maxname()));
}

void putrecord(uint8_t *p, const Head &x) {
    std::memset(p, 0, RECORD);
    p[H_ROLE] = static_cast<uint8_t>(x.role);
    p[H_FLAGS] = x.flags;
    p[H_HEIGHT] = static_cast<uint8_t>(x.height);
    put16(p + H_NAMELEN, static_cast<unsigned>(x.name.size()));
    put32(p + H_ROOT, x.root);
    put64(p + H_CHANGES, x.changes);
    put64(p + H_CHANGEPOS, x.changepos);
    put64(p + H_LINE, x.line);
    put64(p + H_CHARS, x.chars);
    put64(p + H_LINES, x.lines);
    std::memcpy(p + RECORD, x.name.data(), x.name.size());
}

// ---- tree nodes -------------------------------------------------------------------

// One entry of a node or leaf: a child (or text block) and its totals.
struct Item {
    BlockNo blk = 0;
    uint64_t chars = 0, lines = 0;
};

unsigned count(const uint8_t *p) { return get16(p + N_COUNT); }
unsigned levelof(const uint8_t *p) { return p[1]; }

Item getitem(const uint8_t *p, unsigned i) {
    if (levelof(p) == 0) {
        const uint8_t *e = p + N_ENTRIES + i * LEAFENTRY;
        return {get32(e), get16(e + 4), get16(e + 6)};
    }
    const uint8_t *e = p + N_ENTRIES + i * NODEENTRY;
    return {get32(e), get64(e + 4), get64(e + 12)};
}

void putitem(uint8_t *p, unsigned i, const Item &it) {
    if (levelof(p) == 0) {
        uint8_t *e = p + N_ENTRIES + i * LEAFENTRY;
        put32(e, it.blk);
        put16(e + 4, static_cast<unsigned>(it.chars));
        put16(e + 6, static_cast<unsigned>(it.lines));
    } else {
        uint8_t *e = p + N_ENTRIES + i * NODEENTRY;
        put32(e, it.blk);
        put64(e + 4, it.chars);
        put64(e + 12, it.lines);
    }
}

unsigned entrysize(unsigned level) { return level == 0 ? LEAFENTRY : NODEENTRY; }

void setcount(uint8_t *p, unsigned n) { put16(p + N_COUNT, n); }

void initnode(uint8_t *p, unsigned level) {
    p[0] = level == 0 ? K_LEAF : K_NODE;
    p[1] = static_cast<uint8_t>(level);
    setcount(p, 0);
}

Item totals(const uint8_t *p, BlockNo self) {
    Item t{self, 0, 0};
    for (unsigned i = 0, n = count(p); i < n; ++i) {
        const Item it = getitem(p, i);
        t.chars += it.chars;
        t.lines += it.lines;
    }
    return t;
}

// The newlines among n bytes, sixteen at a time: a lane of the comparison
// is all ones (-1) where the text has a newline, and subtracting it counts;
// the byte counters are added up before any of them can wrap.
long countnl(const uint8_t *p, std::size_t n) {
    using Bytes = uint8_t __attribute__((vector_size(16)));
    const Bytes nl = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    long c = 0;
    while (n >= 16) {
        Bytes sum = {};
        for (int k = 0; k < 255 && n >= 16; ++k, p += 16, n -= 16) {
            Bytes v;
            std::memcpy(&v, p, 16);
            sum -= static_cast<Bytes>(v == nl);
        }
        for (int i = 0; i < 16; ++i)
            c += sum[i];
    }
    for (; n > 0; ++p, --n)
        c += *p == '\n';
    return c;
}

// Drops one reference to a tree (or text block, level -1) and, when that
// was the last, to everything it refers to.
void releasetree(BlockNo n, int level) {
    if (level >= 0 && sesrefs(n) == 1) {
        BlockLock b(n, BLK_TREE);
        const uint8_t *p = b.data();
        const unsigned c = count(p);
        if (level == 0) {
            for (const uint8_t *e = p + N_ENTRIES, *end = e + c * LEAFENTRY; e < end; e += LEAFENTRY)
                sesunref(get32(e));
        } else {
            for (const uint8_t *e = p + N_ENTRIES, *end = e + c * NODEENTRY; e < end; e += NODEENTRY)
                releasetree(get32(e), level - 1);
        }
    }
    sesunref(n);
}

// A version of block n (a node of `level`, or a text block for level -1)
// that the caller may change in place: n itself when nothing else refers
// to it and the committed state does not use it; otherwise a copy, whose
// number the caller stores where n was.
//
// Copy-on-write after a duplicate: versions V1 (older) and V2 share the
// tree under R.
//
//   V1 -> R -> [A B]     V2 -> R          refs(R) = 2
//   a change under A in V2 copies R, then A:
//   V1 -> R -> [A B]     V2 -> R' -> [A' B]
//   refs(R) = 1, refs(B) = 2 (R and R' both list it), refs(A) = 1, refs(A') = 1
//
// A block only the committed state uses is copied the same way and freed
// after the next commit, its children moving to the copy.
BlockLock writable(BlockNo n, int level) {
    const BlockType type = level < 0 ? BLK_TEXT : BLK_TREE;
    if (seswritable(n))
        return BlockLock(n, type);
    BlockLock src(n, type);
    BlockLock dst(sesnew(type, false));
    std::memcpy(dst.data(), src.data(), bs() - 4);
    dst.dirty();
    if (sesrefs(n) > 1 && level >= 0) {
        const uint8_t *p = src.data();
        const unsigned es = entrysize(static_cast<unsigned>(level));
        for (const uint8_t *e = p + N_ENTRIES, *end = e + count(p) * es; e < end; e += es)
            sesaddref(get32(e));
    }
    src.release();
    sesunref(n);
    return dst;
}

// ---- positions --------------------------------------------------------------------

// The entry holding offset in node p, looking from entry `from` on: the
// first whose characters reach past it, or the last; offset becomes the
// offset within that entry, and before (when given) gets the totals of the
// entries passed.
// The scan of pick over entries of `size` bytes whose character and
// newline counts are `width` bytes from byte 4 and 4 + width on.
template <unsigned size, unsigned width>
unsigned pickin(const uint8_t *p, unsigned c, unsigned i, uint64_t &offset, uint64_t &chars, uint64_t &lines) {
    const auto get = [](const uint8_t *q) -> uint64_t { return width == 2 ? get16(q) : get64(q); };
    for (const uint8_t *e = p + N_ENTRIES + i * size; i + 1 < c; ++i, e += size) {
        const uint64_t n = get(e + 4);
        if (offset < n)
            break;
        offset -= n;
        chars += n;
        lines += get(e + 4 + width);
    }
    return i;
}

unsigned pick(const uint8_t *p, uint64_t &offset, Item *before, unsigned from = 0) {
    uint64_t chars = 0, lines = 0;
    const unsigned i = levelof(p) == 0 ? pickin<LEAFENTRY, 2>(p, count(p), from, offset, chars, lines)
                                       : pickin<NODEENTRY, 8>(p, count(p), from, offset, chars, lines);
    if (before) {
        before->chars += chars;
        before->lines += lines;
    }
    return i;
}

// What pick (by characters) or pickline (by newlines) finds for `want` in
// node p, whose entries add up to `whole`, looking from the last entry
// back: a place in a node's latter half (the end, for "$") is found sooner.
unsigned pickback(const uint8_t *p, uint64_t &want, Item &before, const Item &whole, bool bylines) {
    unsigned i = count(p) - 1;
    Item through = whole; // the totals of the entries up to i
    for (; i > 0; --i) {
        const Item it = getitem(p, i);
        const Item upto{0, through.chars - it.chars, through.lines - it.lines};
        if (bylines ? upto.lines < want : upto.chars <= want)
            break;
        through = upto;
    }
    const Item it = getitem(p, i);
    const Item upto{0, through.chars - it.chars, through.lines - it.lines};
    before.chars += upto.chars;
    before.lines += upto.lines;
    want -= bylines ? upto.lines : upto.chars;
    return i;
}

// pick from the first entry, or from the last one back when offset lies in
// the latter half of `whole`, the totals of p's entries.
unsigned pickfrom(const uint8_t *p, uint64_t &offset, Item &before, const Item &whole) {
    if (count(p) > 1 && offset > whole.chars / 2)
        return pickback(p, offset, before, whole, false);
    return pick(p, offset, &before);
}

// Where an offset lies: its text block, the offset in it, the block's
// characters and the totals of the text before the block.
struct Spot {
    BlockNo blk = 0;
    uint64_t inoff = 0, nchars = 0, nlines = 0;
    Item before;
};

// Whether offset lies in the span of `chars` characters from `start`, in a
// text of `total`: the end of the text belongs to the span that ends there.
bool within(uint64_t offset, uint64_t start, uint64_t chars, uint64_t total) {
    return offset >= start && (offset < start + chars || (offset == total && start + chars == total));
}

// The entry of node p holding the r-th newline counted from entry `from`
// (r at least 1), or the last; r becomes the count within that entry, and
// before gets the totals of the entries passed.
unsigned pickline(const uint8_t *p, uint64_t &r, Item &before, unsigned from = 0, const Item *whole = nullptr) {
    const unsigned c = count(p);
    if (whole && from == 0 && c > 1 && r > whole->lines / 2)
        return pickback(p, r, before, *whole, true);
    unsigned i = from;
    for (; i + 1 < c; ++i) {
        const Item it = getitem(p, i);
        if (r <= it.lines)
            break;
        r -= it.lines;
        before.chars += it.chars;
        before.lines += it.lines;
    }
    return i;
}

// The leaf the last lookup of a tree ended in, with where it and the entry
// found in it begin, while the tree is unchanged: walking text block by
// block or asking about the same place again need not descend from the
// root. A change that keeps the leaf's shape leaves it set to the leaf the
// change went through.
struct Finger {
    uint64_t gen = 0;      // of the header's tree; 0: none
    BlockNo leaf = 0;
    Item start;            // the totals before the leaf
    uint64_t chars = 0;    // the leaf's characters
    uint64_t lines = 0;    // and newlines
    unsigned slot = 0;     // the entry found last
    Item slotstart;        // the totals before it
    Item item;             // and the entry itself
};

// The writable way the last change went, while its tree has not changed
// since: a change near the last one (a substitution line after line, text
// typed, lines deleted one after another) need not descend from the root.
// The leaf's entries from `slot` on begin where they did as long as
// changes stay at or after it.
struct WayFinger {
    uint64_t gen = 0;   // of the header's tree; 0: none
    std::size_t depth = 0;
    std::array<BlockNo, MAXHEIGHT + 1> node{};
    std::array<unsigned, MAXHEIGHT + 1> slot{};
    Item leafstart, slotstart;
    uint64_t leafchars = 0, leaflines = 0;
};

// Both fingers of each of the headers used last: the cut buffers a
// deletion fills do not make the next lookup in the text it came from
// start again at the root.
struct Fingers {
    BlockNo head = 0;  // 0: unused
    uint64_t used = 0; // when last asked for
    Finger read;
    WayFinger way;
};
std::array<Fingers, 4> fingers;
uint64_t fingeruse = 0;

Fingers &fingersof(BlockNo head) {
    Fingers *pick = &fingers[0];
    for (Fingers &f : fingers) {
        if (f.head == head) {
            pick = &f;
            break;
        }
        if (f.used < pick->used)
            pick = &f;
    }
    if (pick->head != head)
        *pick = Fingers{.head = head};
    pick->used = ++fingeruse;
    return *pick;
}

// The entry holding offset in the leaf f knows, looked for from entry
// `from` (whose totals before it are `before`), or from the leaf's last
// entry back when whole (the leaf's totals) is given and offset lies in its
// latter half; the finger remembers the entry.
Spot inleaf(Finger &f, uint64_t offset, unsigned from, Item before, const Item *whole = nullptr) {
    BlockLock b(f.leaf, BLK_TREE);
    const uint8_t *p = b.data();
    offset -= before.chars;
    const unsigned i = whole ? pickfrom(p, offset, before, *whole) : pick(p, offset, &before, from);
    const Item it = getitem(p, i);
    f.slot = i;
    f.slotstart = before;
    f.item = it;
    return {it.blk, offset, it.chars, it.lines, before};
}

// Descends from the root to the leaf holding `want`: a character offset,
// or with bylines the want-th newline (want at least 1). The finger takes
// the leaf, with no entry found in it yet.
void findleaf(Finger &f, const Head &x, uint64_t want, bool bylines) {
    Item before;
    uint64_t chars = x.chars, lines = x.lines;
    BlockNo n = x.root;
    for (unsigned level = x.height; level > 0; --level) {
        BlockLock b(n, BLK_TREE);
        const uint8_t *p = b.data();
        const Item whole{0, chars, lines};
        const Item it = getitem(p, bylines ? pickline(p, want, before, 0, &whole) : pickfrom(p, want, before, whole));
        n = it.blk;
        chars = it.chars;
        lines = it.lines;
    }
    f = {x.gen, n, before, chars, lines, 0, before, {}};
}

Spot locate(BlockNo head, uint64_t offset) {
    const Head &x = hd(head);
    if (x.root == 0)
        return {};
    offset = std::min(offset, x.chars);
    Finger &f = fingersof(head).read;
    if (f.gen == x.gen) {
        // In the text block found last: the leaf need not be read again.
        if (within(offset, f.slotstart.chars, f.item.chars, x.chars))
            return {f.item.blk, offset - f.slotstart.chars, f.item.chars, f.item.lines, f.slotstart};
        if (within(offset, f.start.chars, f.chars, x.chars)) {
            const bool ahead = offset >= f.slotstart.chars;
            return inleaf(f, offset, ahead ? f.slot : 0, ahead ? f.slotstart : f.start);
        }
    }
    findleaf(f, x, offset, false);
    const Item whole{0, f.chars, f.lines};
    return inleaf(f, offset, 0, f.start, &whole);
}

// One node on the way from the root to a leaf, locked and writable, and
// the entry the way follows.
struct Step {
    BlockLock lock;
    unsigned slot = 0;
};

// The writable way to the text block holding an offset. The nodes on it
// are locked; a copy made on the way is stored in its parent or header.
struct Path {
    BlockNo head = 0;
    // steps[0] holds the root; the last one is a leaf. A tree is never
    // higher than MAXHEIGHT, so the way fits here without the heap; only
    // the steps taken are made and unmade, not all the room for them.
    struct Steps {
        union {
            Step at[MAXHEIGHT + 1];
        };
        std::size_t n = 0;
        Steps() {}
        Steps(const Steps &) = delete;
        Steps &operator=(const Steps &) = delete;
        ~Steps() { clear(); }
        Step &operator[](std::size_t i) { return at[i]; }
        Step &back() { return at[n - 1]; }
        std::size_t size() const { return n; }
        void push_back(Step &&s) { new (&at[n++]) Step(std::move(s)); }
        void clear() {
            for (std::size_t i = 0; i < n; ++i)
                at[i].~Step();
            n = 0;
        }
    } steps;
    uint64_t inoff = 0;      // offset within the last entry followed
    Item leafstart;          // the totals before the leaf (when the way reached one)
    Item slotstart;          // and before the leaf's entry followed
    bool reshaped = false;   // a node on the way split, merged or went
};

// Takes the way the finger remembers when it leads to offset and every
// node on it may still be changed in place (a commit since makes them the
// committed state's).
bool descendfinger(Path &path, BlockNo head, uint64_t offset) {
    const WayFinger &f = fingersof(head).way;
    const Head &x = hd(head);
    if (f.gen != x.gen || !within(offset, f.leafstart.chars, f.leafchars, x.chars))
        return false;
    for (std::size_t i = 0; i < f.depth; ++i)
        if (!seswritable(f.node[i]))
            return false;
    path.head = head;
    path.steps.clear();
    path.reshaped = false;
    for (std::size_t i = 0; i + 1 < f.depth; ++i)
        path.steps.push_back({BlockLock(f.node[i], BLK_TREE), f.slot[i]});
    BlockLock leaf(f.node[f.depth - 1], BLK_TREE);
    const bool ahead = offset >= f.slotstart.chars;
    Item before = ahead ? f.slotstart : f.leafstart;
    uint64_t left = offset - before.chars;
    const unsigned i = pick(leaf.data(), left, &before, ahead ? f.slot[f.depth - 1] : 0);
    path.steps.push_back({std::move(leaf), i});
    path.inoff = left;
    path.leafstart = f.leafstart;
    path.slotstart = before;
    return true;
}

// After a change along path that kept its nodes (entries adjusted, or
// inserted or removed at or after the one followed): both fingers follow
// it, the lookups to the leaf it went through.
void keepway(Path &path) {
    Fingers &all = fingersof(path.head);
    WayFinger &f = all.way;
    const Head &x = hd(path.head);
    const std::size_t depth = path.steps.size();
    const uint8_t *leaf = depth == 0 ? nullptr : path.steps[depth - 1].lock.data();
    if (depth == 0 || path.reshaped || levelof(leaf) != 0 || path.steps[depth - 1].slot >= count(leaf)) {
        f.gen = 0;
        return;
    }
    f.gen = x.gen;
    f.depth = depth;
    for (std::size_t i = 0; i < depth; ++i) {
        Step &st = path.steps[i];
        f.node[i] = st.lock.no();
        f.slot[i] = st.slot;
    }
    f.leafstart = path.leafstart;
    f.slotstart = path.slotstart;
    const Item whole = depth == 1 ? Item{0, x.chars, x.lines} : getitem(path.steps[depth - 2].lock.data(), f.slot[depth - 2]);
    f.leafchars = whole.chars;
    f.leaflines = whole.lines;
    const unsigned slot = f.slot[depth - 1];
    all.read = {x.gen, f.node[depth - 1], f.leafstart, f.leafchars, f.leaflines, slot, f.slotstart, getitem(leaf, slot)};
}

// Descends from the root toward offset, making each node writable. With
// `whole` above 0 it stops early at a node where the entry followed starts
// exactly at offset and holds at most `whole` characters: such entries can
// go without being visited.
void descend(Path &path, BlockNo head, uint64_t offset, uint64_t whole = 0) {
    Head &x = hd(head);
    offset = std::min(offset, x.chars);
    if (whole <= textmax() && descendfinger(path, head, offset))
        return;
    fingersof(head).way.gen = 0;
    path.head = head;
    path.steps.clear();
    path.reshaped = false;
    BlockLock b = writable(x.root, static_cast<int>(x.height));
    if (b.no() != x.root) {
        x.root = b.no();
        retree(head);
    }
    Item before;
    for (unsigned level = x.height;; --level) {
        uint8_t *p = b.data();
        if (level == 0)
            path.leafstart = before;
        const unsigned i = pick(p, offset, &before);
        path.steps.push_back({std::move(b), i});
        const Item it = getitem(p, i);
        if (level == 0 || (whole > 0 && offset == 0 && it.chars <= whole))
            break;
        BlockLock child = writable(it.blk, static_cast<int>(level) - 1);
        if (child.no() != it.blk) {
            putitem(p, i, {child.no(), it.chars, it.lines});
            path.steps.back().lock.dirty();
        }
        b = std::move(child);
    }
    path.inoff = offset;
    path.slotstart = before;
}

// Adds (dc, dl) to the entries followed at steps 0 .. upto-1, and to the header.
void adjustup(Path &path, std::size_t upto, int64_t dc, int64_t dl) {
    if (dc == 0 && dl == 0)
        return;
    for (std::size_t j = 0; j < upto; ++j) {
        Step &s = path.steps[j];
        uint8_t *p = s.lock.data();
        Item it = getitem(p, s.slot);
        it.chars += static_cast<uint64_t>(dc);
        it.lines += static_cast<uint64_t>(dl);
        putitem(p, s.slot, it);
        s.lock.dirty();
    }
    Head &x = hd(path.head);
    x.chars += static_cast<uint64_t>(dc);
    x.lines += static_cast<uint64_t>(dl);
    retree(path.head);
    keepway(path);
}

// Splits `all` into nodes of at most the capacity of `level`: the node
// `own` takes the first part. After an insertion at the end the first
// nodes are filled whole (text read in goes to the end), elsewhere evenly.
std::vector<Item> store(BlockLock &own, unsigned level, const std::vector<Item> &all, bool atend) {
    const std::size_t cap = capacity(level);
    const std::size_t parts = (all.size() + cap - 1) / cap;
    std::vector<Item> out;
    std::size_t from = 0;
    for (std::size_t k = 0; k < parts; ++k) {
        const std::size_t left = all.size() - from;
        const std::size_t n = atend ? std::min(cap, left) : (left + (parts - k) - 1) / (parts - k);
        BlockLock fresh;
        BlockLock &b = k == 0 ? own : (fresh = BlockLock(sesnew(BLK_TREE)));
        uint8_t *p = b.data();
        initnode(p, level);
        for (std::size_t i = 0; i < n; ++i)
            putitem(p, static_cast<unsigned>(i), all[from + i]);
        setcount(p, static_cast<unsigned>(n));
        b.dirty();
        out.push_back(totals(p, b.no()));
        from += n;
    }
    return out;
}

// The pieces (nodes of `level`) become the buffer's tree: one is the root,
// several get a new root above them (more than once when they are many),
// none leaves the buffer empty.
void growroot(BlockNo head, std::vector<Item> pieces, unsigned level) {
    Head &x = hd(head);
    unsigned height = level;
    while (pieces.size() > 1) {
        std::vector<Item> up;
        for (std::size_t from = 0; from < pieces.size(); from += nodemax()) {
            BlockLock r(sesnew(BLK_TREE));
            uint8_t *q = r.data();
            initnode(q, height + 1);
            const std::size_t n = std::min<std::size_t>(nodemax(), pieces.size() - from);
            for (std::size_t i = 0; i < n; ++i)
                putitem(q, static_cast<unsigned>(i), pieces[from + i]);
            setcount(q, static_cast<unsigned>(n));
            r.dirty();
            up.push_back(totals(q, r.no()));
        }
        pieces.swap(up);
        ++height;
    }
    if (pieces.empty()) {
        x.root = 0;
        x.height = 0;
        x.chars = x.lines = 0;
    } else {
        x.root = pieces[0].blk;
        x.height = height;
        x.chars = pieces[0].chars;
        x.lines = pieces[0].lines;
    }
    retree(head);
}

// Replaces entries [a, b) of the node at path step k with `items`, then
// mends each level above: a node that overflows splits into several, one
// left empty goes, and the root grows or shrinks as needed. The entries
// removed must have been released by the caller.
//
// Inserting X at slot 2 of a full leaf (capacity 4):
//
//   parent [.. L ..]        L = [a b c d]
//   after  [.. L M ..]      L = [a b X]  M = [c d]      split evenly
//   at the end of the last leaf:  L = [a b c d]  M = [X]  L stays full
void splice(Path &path, std::size_t k, unsigned a, unsigned b, const std::vector<Item> &items) {
    Step &s = path.steps[k];
    uint8_t *p = s.lock.data();
    const unsigned level = levelof(p);
    const unsigned c = count(p);
    int64_t dc = 0, dl = 0;
    for (unsigned i = a; i < b; ++i) {
        const Item it = getitem(p, i);
        dc -= static_cast<int64_t>(it.chars);
        dl -= static_cast<int64_t>(it.lines);
    }
    for (const Item &it : items) {
        dc += static_cast<int64_t>(it.chars);
        dl += static_cast<int64_t>(it.lines);
    }
    const unsigned size = c - (b - a) + static_cast<unsigned>(items.size());
    if (size >= 1 && size <= capacity(level)) {
        const unsigned es = entrysize(level);
        std::memmove(p + N_ENTRIES + (a + items.size()) * es, p + N_ENTRIES + b * es, (c - b) * es);
        for (std::size_t i = 0; i < items.size(); ++i)
            putitem(p, static_cast<unsigned>(a + i), items[i]);
        setcount(p, size);
        s.lock.dirty();
        // Entries before the one followed, or the leaf itself, changed:
        // where the leaf's entries begin is no longer known.
        if (k + 1 != path.steps.size() || a < s.slot)
            path.reshaped = true;
        adjustup(path, k, dc, dl);
        return;
    }
    path.reshaped = true;
    std::vector<Item> pieces;
    if (size > 0) {
        std::vector<Item> all;
        all.reserve(size);
        for (unsigned i = 0; i < a; ++i)
            all.push_back(getitem(p, i));
        all.insert(all.end(), items.begin(), items.end());
        for (unsigned i = b; i < c; ++i)
            all.push_back(getitem(p, i));
        pieces = store(s.lock, level, all, b == c);
    } else {
        const BlockNo gone = s.lock.no();
        s.lock.release();
        sesunref(gone);
    }
    if (k > 0) {
        const unsigned slot = path.steps[k - 1].slot;
        splice(path, k - 1, slot, slot + 1, pieces);
        return;
    }
    growroot(path.head, std::move(pieces), level);
}

// A root with a single child gives way to it, as often as that holds:
// deletions can leave a tall, thin tree.
void shrinkroot(BlockNo head) {
    Head &x = hd(head);
    while (x.root != 0 && x.height > 0) {
        BlockNo child;
        {
            BlockLock b(x.root, BLK_TREE);
            if (count(b.data()) != 1)
                return;
            child = getitem(b.data(), 0).blk;
        }
        // The child takes over the root's reference: one more for it, then
        // the root's release gives back the reference the root held.
        sesaddref(child);
        releasetree(x.root, static_cast<int>(x.height));
        x.root = child;
        --x.height;
        retree(head);
    }
}

// Joins a small node at path step k with a neighbour when both fit in one,
// so that many deletions do not leave a tree of nearly empty nodes.
void mergesmall(Path &path, std::size_t k) {
    if (k == 0)
        return;
    path.reshaped = true;
    uint8_t *p = path.steps[k].lock.data();
    const unsigned level = levelof(p), c = count(p);
    if (c * 4 >= capacity(level))
        return;
    Step &up = path.steps[k - 1];
    uint8_t *q = up.lock.data();
    const unsigned pc = count(q);
    if (pc < 2)
        return;
    const unsigned other = up.slot + 1 < pc ? up.slot + 1 : up.slot - 1;
    const Item oi = getitem(q, other);
    {
        BlockLock look(oi.blk, BLK_TREE);
        if (count(look.data()) + c > capacity(level))
            return;
    }
    BlockLock o = writable(oi.blk, static_cast<int>(level));
    // Everything goes into the left one of the two; the right one goes.
    const bool mineleft = other > up.slot;
    BlockLock &left = mineleft ? path.steps[k].lock : o;
    BlockLock &right = mineleft ? o : path.steps[k].lock;
    uint8_t *l = left.data(), *r = right.data();
    const unsigned lc = count(l), rc = count(r), es = entrysize(level);
    std::memcpy(l + N_ENTRIES + lc * es, r + N_ENTRIES, rc * es);
    setcount(l, lc + rc);
    left.dirty();
    const unsigned lslot = mineleft ? up.slot : other;
    const Item lt = totals(l, left.no());
    const BlockNo gone = right.no();
    // The right node's children now belong to the left one.
    setcount(r, 0);
    right.dirty();
    right.release();
    putitem(q, lslot, lt);
    std::memmove(q + N_ENTRIES + (lslot + 1) * NODEENTRY, q + N_ENTRIES + (lslot + 2) * NODEENTRY,
                 (pc - lslot - 2) * NODEENTRY);
    setcount(q, pc - 1);
    up.lock.dirty();
    sesunref(gone);
    retree(path.head);
    if (!mineleft)
        path.steps[k].lock = std::move(o);
    path.steps[k - 1].slot = lslot;
}

// New text blocks holding up to `limit` blocks' worth of text, blkfill
// characters each; advances text and n past what they took.
std::vector<Item> maketext(const uint8_t *&text, uint64_t &n, std::size_t limit) {
    std::vector<Item> items;
    while (n > 0 && items.size() < limit) {
        const uint64_t k = std::min<uint64_t>(n, blkfill());
        BlockLock t(sesnew(BLK_TEXT));
        std::memcpy(t.data(), text, k);
        t.dirty();
        items.push_back({t.no(), k, static_cast<uint64_t>(countnl(text, k))});
        text += k;
        n -= k;
    }
    return items;
}

// The text block of the path's leaf entry, writable; the entry follows a copy.
BlockLock leaftext(Path &path) {
    Step &leaf = path.steps.back();
    uint8_t *p = leaf.lock.data();
    const Item it = getitem(p, leaf.slot);
    BlockLock t = writable(it.blk, -1);
    if (t.no() != it.blk) {
        putitem(p, leaf.slot, {t.no(), it.chars, it.lines});
        leaf.lock.dirty();
    }
    return t;
}

// Moves the characters of the path's text block (entry `it`) from the
// path's offset on into a new block, whose entry comes back; `head` is left
// holding the block, writable, its first part still in place.
Item splittail(Path &path, const Item &it, BlockLock &head) {
    head = leaftext(path);
    const uint64_t n = it.chars - path.inoff;
    BlockLock tail(sesnew(BLK_TEXT));
    std::memcpy(tail.data(), head.data() + path.inoff, n);
    tail.dirty();
    return {tail.no(), n, static_cast<uint64_t>(countnl(tail.data(), n))};
}

// Inserts items (text blocks already made or shared) at offset. Where the
// offset falls inside a block, its tail moves to a new block after them.
void insertitems(BlockNo head, uint64_t offset, std::vector<Item> items) {
    if (hd(head).root == 0) {
        BlockLock leaf(sesnew(BLK_TREE));
        std::vector<Item> pieces = store(leaf, 0, items, true);
        leaf.release();
        growroot(head, std::move(pieces), 0);
        return;
    }
    Path path;
    descend(path, head, offset);
    const std::size_t k = path.steps.size() - 1;
    const unsigned slot = path.steps[k].slot;
    const Item it = getitem(path.steps[k].lock.data(), slot);
    if (path.inoff == 0) {
        splice(path, k, slot, slot, items);
    } else if (path.inoff == it.chars) {
        splice(path, k, slot + 1, slot + 1, items);
    } else {
        BlockLock t;
        const Item tail = splittail(path, it, t);
        std::memset(t.data() + path.inoff, 0, tail.chars);
        t.dirty();
        items.insert(items.begin(), {t.no(), path.inoff, it.lines - tail.lines});
        items.push_back(tail);
        t.release();
        splice(path, k, slot, slot + 1, items);
    }
}

// The line cache: offsets of recently asked lines, each valid while the
// tree it was found in is unchanged.
struct LineCacheEntry {
    BlockNo head = 0; // 0: unused
    uint64_t gen = 0, line = 0, offset = 0;
};
std::array<LineCacheEntry, 4> linecache;
unsigned lineidx = 0;

// Keeps where line begins in head's text, in place of the oldest entry.
void remember(BlockNo head, uint64_t gen, long line, uint64_t offset) {
    linecache[lineidx] = {head, gen, static_cast<uint64_t>(line), offset};
    lineidx = (lineidx + 1) % linecache.size();
}

// The lines of the offsets asked last, while their tree is unchanged: a
// change's two ends and the cursor are asked again and again while a
// command runs.
struct OffsetLine {
    uint64_t gen = 0; // 0: unused
    long offset = -1, line = 0;
    BlockNo blk = 0;
};
std::array<OffsetLine, 4> offsetlines;
unsigned offsetturn = 0;

// After [from, to) of a tree of generation `was` became `chars` characters
// holding `lines` newlines, in place of `gone` newlines: what the two
// caches knew still holds where the change did not reach, moved past it.
// A line that began inside the range, or right at its end, may begin
// elsewhere now; an offset inside it is gone.
void followchange(BlockNo head, uint64_t was, uint64_t from, uint64_t to, uint64_t chars, uint64_t lines,
                  uint64_t gone) {
    const uint64_t now = hd(head).gen;
    if (now == was)
        return;
    for (LineCacheEntry &e : linecache) {
        if (e.head != head || e.gen != was)
            continue;
        e.gen = now;
        if (e.offset > to) {
            e.offset = e.offset - (to - from) + chars;
            e.line = e.line - gone + lines;
        } else if (e.offset > from) {
            e.head = 0;
        }
    }
    for (OffsetLine &e : offsetlines) {
        if (e.gen != was)
            continue;
        e.gen = now;
        e.blk = 0; // may have been copied
        const uint64_t o = static_cast<uint64_t>(e.offset);
        if (o >= to && o > from) {
            e.offset = static_cast<long>(o - (to - from) + chars);
            e.line = e.line - static_cast<long>(gone) + static_cast<long>(lines);
        } else if (o > from) {
            e.gen = 0;
        }
    }
}

// ---- the open walk -----------------------------------------------------------------

// What the open walk learned about each block it met.
enum : uint8_t { W_NONE, W_TEXT, W_NODE, W_PAGE, W_DIR };
struct NodeSeen {
    unsigned level;
    bool done;      // its subtree has been checked
    bool bad;       // its sum, or one below it, does not match
    Item total;
};
struct Walk {
    BlockNo first = 0, limit = 0;
    std::vector<uint8_t> kind;         // W_* for each block below limit
    std::vector<uint32_t> textinfo;    // nchars | nlines << 16 of each text block
    std::vector<bool> badtext;
    std::unordered_map<BlockNo, NodeSeen> nodes;
    std::vector<uint8_t> buf;
    bool contradiction = false;
};

bool inrange(const Walk &w, BlockNo n) { return n >= w.first && n < w.limit; }

// Checks a tree and what it lists; its totals, or nothing after a
// contradiction. `bad` is set when a sum does not match below it.
Item walktree(Walk &w, BlockNo n, unsigned level) {
    if (!inrange(w, n) || (w.kind[n] != W_NONE && w.kind[n] != W_NODE)) {
        w.contradiction = true;
        return {};
    }
    if (w.kind[n] == W_NODE) {
        const NodeSeen &seen = w.nodes.at(n);
        if (!seen.done || seen.level != level)
            w.contradiction = true; // a cycle, or one node at two levels
        return seen.total;
    }
    w.kind[n] = W_NODE;
    w.nodes[n] = {level, false, false, {n, 0, 0}};
    bool good;
    (void)sesrawread(w.buf.data(), n, 1, &good);
    if (!good) {
        w.nodes[n] = {level, true, true, {n, 0, 0}};
        return {};
    }
    std::vector<uint8_t> copy(w.buf.begin(), w.buf.end());
    const uint8_t *p = copy.data();
    const unsigned c = count(p);
    if (p[0] != (level == 0 ? K_LEAF : K_NODE) || levelof(p) != level || c == 0 || c > capacity(level)) {
        w.contradiction = true;
        return {};
    }
    Item total{n, 0, 0};
    bool bad = false;
    for (unsigned i = 0; i < c && !w.contradiction; ++i) {
        const Item it = getitem(p, i);
        if (level == 0) {
            if (!inrange(w, it.blk) || it.chars == 0 || it.chars > textmax() || it.lines > it.chars ||
                (w.kind[it.blk] != W_NONE && w.kind[it.blk] != W_TEXT)) {
                w.contradiction = true;
                break;
            }
            const uint32_t info = static_cast<uint32_t>(it.chars | it.lines << 16);
            if (w.kind[it.blk] == W_TEXT && w.textinfo[it.blk] != info) {
                w.contradiction = true;
                break;
            }
            w.kind[it.blk] = W_TEXT;
            w.textinfo[it.blk] = info;
        } else {
            const Item sub = walktree(w, it.blk, level - 1);
            if (w.contradiction)
                break;
            const NodeSeen &seen = w.nodes.at(it.blk);
            if (seen.bad)
                bad = true;
            else if (sub.chars != it.chars || sub.lines != it.lines)
                w.contradiction = true;
        }
        total.chars += it.chars;
        total.lines += it.lines;
    }
    if (w.contradiction)
        return {};
    w.nodes[n] = {level, true, bad, total};
    return total;
}

// After the text blocks were checked: whether a tree lists a damaged one.
bool listsbad(Walk &w, BlockNo n, unsigned level, std::unordered_map<BlockNo, bool> &memo) {
    if (const auto it = memo.find(n); it != memo.end())
        return it->second;
    bool bad = w.nodes.at(n).bad;
    if (!bad) {
        bool good;
        (void)sesrawread(w.buf.data(), n, 1, &good);
        const std::vector<uint8_t> copy(w.buf.begin(), w.buf.end());
        for (unsigned i = 0, c = count(copy.data()); i < c && !bad; ++i) {
            const BlockNo child = getitem(copy.data(), i).blk;
            bad = level == 0 ? static_cast<bool>(w.badtext[child]) : listsbad(w, child, level - 1, memo);
        }
    }
    memo[n] = bad;
    return bad;
}

// Counts one reference to a tree and, the first time, to what it lists.
void countrefs(Walk &w, BlockNo n, int level) {
    if (!seswalkref(n) || level < 0)
        return;
    bool good;
    (void)sesrawread(w.buf.data(), n, 1, &good);
    const std::vector<uint8_t> copy(w.buf.begin(), w.buf.end());
    for (unsigned i = 0, c = count(copy.data()); i < c; ++i)
        countrefs(w, getitem(copy.data(), i).blk, level - 1);
}

// Reads the text blocks the trees list, in runs of consecutive blocks, and
// checks each one's sum and newlines; true when one of them is damaged.
bool checktext(Walk &w) {
    bool any = false;
    constexpr uint32_t RUN = 128;
    std::vector<uint8_t> run(static_cast<std::size_t>(RUN) * bs());
    bool good[RUN];
    w.badtext.assign(w.limit, false);
    for (BlockNo n = w.first; n < w.limit;) {
        if (w.kind[n] != W_TEXT) {
            ++n;
            continue;
        }
        uint32_t len = 1;
        while (len < RUN && n + len < w.limit && w.kind[n + len] == W_TEXT)
            ++len;
        (void)sesrawread(run.data(), n, len, good);
        for (uint32_t i = 0; i < len; ++i) {
            const uint8_t *t = run.data() + static_cast<std::size_t>(i) * bs();
            const uint32_t info = w.textinfo[n + i];
            if (!good[i])
                w.badtext[n + i] = any = true;
            else if (static_cast<uint32_t>(countnl(t, info & 0xffff)) != info >> 16)
                w.contradiction = true; // a sound block its entry miscounts
        }
        n += len;
    }
    return any;
}

bool validrecord(const uint8_t *r, unsigned room, const Walk &w) {
    if (room < RECORD)
        return false;
    const unsigned namelen = get16(r + H_NAMELEN);
    const BlockNo root = get32(r + H_ROOT);
    const uint64_t chars = get64(r + H_CHARS), lines = get64(r + H_LINES);
    return RECORD + namelen <= room && namelen <= maxname() && r[H_ROLE] <= 3 && r[H_HEIGHT] <= MAXHEIGHT &&
           lines <= chars && (root == 0 ? chars == 0 && r[H_HEIGHT] == 0 : inrange(w, root));
}

LowProc reporter = nullptr;

// ---- moving the state down ------------------------------------------------------

// The blocks of a relocation: each one moved, and its copy; of each node,
// whether its subtree holds a block at or past the limit.
struct Mover {
    BlockNo limit = 0;
    std::unordered_map<BlockNo, BlockNo> moved;
    std::unordered_map<BlockNo, bool> reaches;
};

bool reaches(Mover &m, BlockNo n, int level) {
    if (n >= m.limit)
        return true;
    if (level < 0)
        return false;
    if (const auto it = m.reaches.find(n); it != m.reaches.end())
        return it->second;
    std::vector<BlockNo> children;
    {
        BlockLock b(n, BLK_TREE);
        const uint8_t *p = b.data();
        for (unsigned i = 0, c = count(p); i < c; ++i)
            children.push_back(getitem(p, i).blk);
    }
    bool any = false;
    for (const BlockNo c : children)
        any = any || reaches(m, c, level - 1);
    m.reaches[n] = any;
    return any;
}

// The block that takes the place of n (a node of `level`, or a text block
// for -1) under one parent: n itself when nothing in its subtree lies at or
// past the limit, else a copy whose children are relocated in turn. The
// parent's reference to n goes to what comes back. A block shared by
// several parents is copied once; the others then take that copy, and n
// goes with its last reference.
BlockNo relocate(Mover &m, BlockNo n, int level) {
    if (!reaches(m, n, level))
        return n;
    if (const auto it = m.moved.find(n); it != m.moved.end()) {
        sesaddref(it->second);
        releasetree(n, level);
        return it->second;
    }
    BlockLock b = writable(n, level);
    m.moved[n] = b.no();
    if (level >= 0) {
        uint8_t *p = b.data();
        for (unsigned i = 0, c = count(p); i < c; ++i) {
            Item it = getitem(p, i);
            const BlockNo to = relocate(m, it.blk, level - 1);
            if (to != it.blk) {
                it.blk = to;
                putitem(p, i, it);
                b.dirty();
            }
        }
    }
    return b.no();
}

} // namespace

void lowrelocate(BlockNo limit) {
    Mover m;
    m.limit = limit;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        Head &x = heads[i];
        if (!x.live || x.root == 0 || !reaches(m, x.root, static_cast<int>(x.height)))
            continue;
        // Blocks below the root move even when the root stays (one the
        // last commit did not use): what the lookups remember of the tree
        // would name the old ones.
        x.root = relocate(m, x.root, static_cast<int>(x.height));
        retree(static_cast<BlockNo>(i + 1));
    }
    for (Page &p : pages)
        if (p.blk >= limit) {
            p.dirty = true;
            changedsince = true;
        }
    if (std::any_of(dirblocks.begin(), dirblocks.end(), [&](BlockNo d) { return d >= limit; })) {
        listed.clear(); // the directory is written again
        dirdirty = true;
    }
}

void lowreset() {
    heads.clear();
    unusedheads.clear();
    pages.clear();
    dirblocks.clear();
    listed.clear();
    dirdirty = changedsince = false;
    damagednames.clear();
    linecache = {};
    lineidx = 0;
    offsetlines = {};
    fingers = {};
}

LowVerdict lowwalk(const LowTable &table) {
    lowreset();
    Walk w;
    w.first = sesfirst();
    w.limit = seswalklimit();
    w.kind.assign(w.limit, W_NONE);
    w.textinfo.assign(w.limit, 0);
    w.buf.resize(bs());
    bool good;

    // The pages the commit record lists, then the directory and its pages.
    std::vector<BlockNo> pagelist;
    for (const BlockNo pg : table.pages) {
        if (!inrange(w, pg) || w.kind[pg] != W_NONE)
            return LowVerdict::damaged;
        w.kind[pg] = W_PAGE;
        pagelist.push_back(pg);
    }
    for (BlockNo d = table.dir; d != 0;) {
        if (!inrange(w, d) || w.kind[d] != W_NONE)
            return LowVerdict::damaged;
        w.kind[d] = W_DIR;
        if (!sesrawread(w.buf.data(), d, 1, &good))
            return LowVerdict::damaged;
        const uint8_t *p = w.buf.data();
        const unsigned c = count(p);
        if (p[0] != K_DIR || c > dirmax())
            return LowVerdict::damaged;
        for (unsigned i = 0; i < c; ++i) {
            const BlockNo pg = get32(p + D_PAGES + 4 * i);
            if (!inrange(w, pg) || w.kind[pg] != W_NONE)
                return LowVerdict::damaged;
            w.kind[pg] = W_PAGE;
            pagelist.push_back(pg);
        }
        dirblocks.push_back(d);
        d = get32(p + D_NEXT);
    }
    bool lostpage = false;
    for (const BlockNo pg : pagelist) {
        if (!sesrawread(w.buf.data(), pg, 1, &good)) {
            lostpage = true;
            continue;
        }
        const uint8_t *p = w.buf.data();
        if (p[0] != K_PAGE)
            return LowVerdict::damaged;
        Page page;
        page.blk = pg;
        const uint32_t index = static_cast<uint32_t>(pages.size());
        unsigned at = 4;
        for (unsigned i = 0, c = count(p); i < c; ++i) {
            const uint8_t *r = p + at;
            if (!validrecord(r, pagemax() + 4 - at, w))
                return LowVerdict::damaged;
            const BlockNo h = newhead();
            Head &x = heads[h - 1];
            const unsigned namelen = get16(r + H_NAMELEN);
            x.name.assign(reinterpret_cast<const char *>(r + RECORD), namelen);
            x.role = static_cast<LowRole>(r[H_ROLE]);
            x.flags = r[H_FLAGS];
            x.height = r[H_HEIGHT];
            x.root = get32(r + H_ROOT);
            x.changes = get64(r + H_CHANGES);
            x.changepos = get64(r + H_CHANGEPOS);
            x.line = get64(r + H_LINE);
            x.chars = get64(r + H_CHARS);
            x.lines = get64(r + H_LINES);
            x.page = index;
            page.members.push_back(h);
            page.used += recordsize(x);
            at += recordsize(x);
        }
        pages.push_back(std::move(page));
        listed.push_back(pg);
    }

    // The trees.
    std::vector<bool> damaged(heads.size(), false);
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const Head &x = heads[i];
        if (x.root == 0)
            continue;
        const Item t = walktree(w, x.root, x.height);
        if (w.contradiction)
            return LowVerdict::damaged;
        if (w.nodes.at(x.root).bad)
            damaged[i] = true;
        else if (t.chars != x.chars || t.lines != x.lines)
            return LowVerdict::damaged;
    }
    const bool badtext = checktext(w);
    if (w.contradiction)
        return LowVerdict::damaged;
    if (badtext) {
        std::unordered_map<BlockNo, bool> memo;
        for (std::size_t i = 0; i < heads.size(); ++i)
            if (heads[i].root != 0 && !damaged[i] && listsbad(w, heads[i].root, heads[i].height, memo))
                damaged[i] = true;
    }

    // A damaged buffer goes with every version of it: what comes back is
    // whole or not there, and the message names it.
    for (std::size_t i = 0; i < heads.size(); ++i)
        if (damaged[i] && std::find(damagednames.begin(), damagednames.end(), heads[i].name) == damagednames.end())
            damagednames.push_back(heads[i].name);
    for (std::size_t i = 0; i < heads.size(); ++i) {
        if (std::find(damagednames.begin(), damagednames.end(), heads[i].name) == damagednames.end())
            continue;
        unplace(static_cast<BlockNo>(i + 1));
        heads[i].live = false;
        unusedheads.push_back(static_cast<BlockNo>(i + 1));
    }
    if (lostpage) {
        dirdirty = changedsince = true;
        damagednames.push_back("");
    }

    // The references of what stays.
    for (const BlockNo d : dirblocks)
        (void)seswalkref(d);
    for (Page &p : pages) {
        if (p.blk != 0)
            (void)seswalkref(p.blk);
        if (p.members.empty() && p.blk != 0)
            dirdirty = changedsince = true;
    }
    for (const Head &x : heads)
        if (x.live && x.root != 0)
            countrefs(w, x.root, static_cast<int>(x.height));
    return LowVerdict::ok;
}

LowTable lowstore() {
    if (changedsince) {
        for (Page &p : pages) {
            if (!p.dirty)
                continue;
            p.dirty = false;
            if (p.blk != 0)
                sesunref(p.blk);
            p.blk = 0;
            dirdirty = true;
            if (p.members.empty())
                continue;
            BlockLock b(sesnew(BLK_PAGE));
            uint8_t *q = b.data();
            q[0] = K_PAGE;
            setcount(q, static_cast<unsigned>(p.members.size()));
            unsigned at = 4;
            for (const uint32_t h : p.members) {
                putrecord(q + at, heads[h - 1]);
                at += recordsize(heads[h - 1]);
            }
            b.dirty();
            p.blk = b.no();
        }
    }
    if (dirdirty) {
        std::vector<BlockNo> now;
        for (const Page &p : pages)
            if (p.blk != 0)
                now.push_back(p.blk);
        // The directory holds the pages past those of the commit record;
        // it is written again only when they changed.
        const auto tail = [](const std::vector<BlockNo> &v) {
            return std::vector<BlockNo>(v.begin() + static_cast<long>(std::min(v.size(), ROOTPAGES)), v.end());
        };
        const std::vector<BlockNo> later = tail(now);
        if (later != tail(listed)) {
            for (const BlockNo d : dirblocks)
                sesunref(d);
            dirblocks.clear();
            // Written back to front, so that each block can name the next.
            BlockNo next = 0;
            for (std::size_t end = later.size(); end > 0;) {
                const std::size_t from = (end - 1) / dirmax() * dirmax();
                BlockLock b(sesnew(BLK_DIR));
                uint8_t *q = b.data();
                q[0] = K_DIR;
                setcount(q, static_cast<unsigned>(end - from));
                put32(q + D_NEXT, next);
                for (std::size_t i = from; i < end; ++i)
                    put32(q + D_PAGES + 4 * (i - from), later[i]);
                b.dirty();
                next = b.no();
                dirblocks.insert(dirblocks.begin(), next);
                end = from;
            }
        }
        listed = std::move(now);
        dirdirty = false;
    }
    changedsince = false;
    LowTable table;
    table.pages.assign(listed.begin(), listed.begin() + static_cast<long>(std::min(listed.size(), ROOTPAGES)));
    table.dir = dirblocks.empty() ? 0 : dirblocks[0];
    return table;
}

bool lowchanged() { return changedsince; }

void lowinit(LowProc proc) {
    sesopen(o_bool(og::recovering));
    for (const std::string &name : damagednames) {
        if (name.empty())
            msg(LEVEL_ERROR, "[s]session file $1: a page of buffer headers is damaged; its buffers are lost",
                blkname());
        else
            msg(LEVEL_ERROR, "[ss]session file $1: buffer $2 damaged", blkname(), name);
    }
    damagednames.clear();
    reporter = proc;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const Head &x = heads[i];
        if (!x.live)
            continue;
        const LowHeader info{.name = x.name,
                             .chars = static_cast<long>(x.chars),
                             .lines = static_cast<long>(x.lines),
                             .changes = static_cast<long>(x.changes),
                             .changepos = static_cast<long>(x.changepos),
                             .line = static_cast<long>(x.line),
                             .role = x.role,
                             .incomplete = (x.flags & F_INCOMPLETE) != 0};
        reporter(static_cast<BlockNo>(i + 1), info);
    }
    reporter = nullptr;
}

BlockNo lowalloc(std::string_view name) {
    const BlockNo h = newhead();
    hd(h).name.assign(cutname(name));
    place(h);
    return h;
}

BlockNo lowdup(BlockNo head) {
    const BlockNo copy = newhead();
    Head &from = hd(head), &to = hd(copy);
    to = from;
    to.page = NOPAGE;
    if (to.root != 0)
        sesaddref(to.root);
    place(copy);
    return copy;
}

void lowfree(BlockNo head) {
    Head &x = hd(head);
    unplace(head);
    if (x.root != 0)
        releasetree(x.root, static_cast<int>(x.height));
    x.live = false;
    unusedheads.push_back(head);
}

void lowtitle(BlockNo head, std::string_view name) {
    Head &x = hd(head);
    const std::string_view cut = cutname(name);
    if (cut.size() == x.name.size()) {
        // The record keeps its size, and its place: the numbered cut
        // buffers are renamed so for every line deleted.
        if (cut != x.name) {
            x.name.assign(cut);
            touch(head);
        }
        return;
    }
    Page &p = pages[x.page];
    if (p.used - recordsize(x) + RECORD + cut.size() > pagemax()) {
        unplace(head);
        x.name.assign(cut);
        place(head);
    } else {
        p.used = p.used - recordsize(x) + RECORD + static_cast<unsigned>(cut.size());
        x.name.assign(cut);
        touch(head);
    }
}

void lowsetchanges(BlockNo head, long changes, long changepos) {
    Head &x = hd(head);
    x.changes = static_cast<uint64_t>(changes);
    x.changepos = static_cast<uint64_t>(std::max(0L, changepos));
    touch(head);
}

void lowsetversion(BlockNo head, LowRole role, long order, long cursor, long line) {
    Head &x = hd(head);
    x.role = role;
    x.changes = static_cast<uint64_t>(order);
    x.changepos = static_cast<uint64_t>(std::max(0L, cursor));
    x.line = static_cast<uint64_t>(std::max(0L, line));
    touch(head);
}

void lowsetincomplete(BlockNo head, bool incomplete) {
    Head &x = hd(head);
    const uint8_t flags = incomplete ? x.flags | F_INCOMPLETE : x.flags & ~F_INCOMPLETE;
    if (flags != x.flags) {
        x.flags = flags;
        touch(head);
    }
}

long lowlength(BlockNo head) { return static_cast<long>(hd(head).chars); }

namespace {

// The start of `line`, counted on from a line a few before it whose start
// is known, when both are in the same text block: lines asked one after
// another, or again after a change before them; -1 otherwise.
long linenear(BlockNo head, const Head &x, uint64_t line) {
    const LineCacheEntry *near = nullptr;
    for (const LineCacheEntry &e : linecache)
        if (e.head == head && e.gen == x.gen && e.line < line && line - e.line <= 8 && (!near || e.line > near->line))
            near = &e;
    if (!near)
        return -1;
    const Spot s = locate(head, near->offset);
    if (s.blk == 0)
        return -1;
    BlockLock t(s.blk, BLK_TEXT);
    const uint8_t *q = t.data(), *end = q + s.nchars, *at = q + s.inoff;
    for (uint64_t k = line - near->line; k > 0; --k) {
        at = static_cast<const uint8_t *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (!at)
            return -1;
        ++at;
    }
    return static_cast<long>(near->offset + static_cast<uint64_t>(at - (q + s.inoff)));
}

} // namespace

long lowline(BlockNo head, long line) {
    const Head &x = hd(head);
    for (const LineCacheEntry &e : linecache)
        if (e.head == head && e.gen == x.gen && e.line == static_cast<uint64_t>(line))
            return static_cast<long>(e.offset);
    if (x.root == 0 || line <= 1)
        return 0;
    uint64_t r = static_cast<uint64_t>(line - 1);
    if (r > x.lines)
        return static_cast<long>(x.chars);
    if (const long near = linenear(head, x, static_cast<uint64_t>(line)); near >= 0) {
        remember(head, x.gen, line, static_cast<uint64_t>(near));
        return near;
    }
    // The leaf holding the r-th newline: the finger's, or one found from the root.
    Finger &f = fingersof(head).read;
    Item before;
    unsigned from = 0;
    if (f.gen == x.gen && r > f.start.lines && r <= f.start.lines + f.lines) {
        const bool ahead = r > f.slotstart.lines;
        before = ahead ? f.slotstart : f.start;
        from = ahead ? f.slot : 0;
    } else {
        findleaf(f, x, r, true);
        before = f.start;
    }
    r -= before.lines;
    uint64_t o;
    {
        BlockLock b(f.leaf, BLK_TREE);
        const uint8_t *p = b.data();
        const Item whole{0, f.chars, f.lines};
        const unsigned i = pickline(p, r, before, from, &whole);
        f.slot = i;
        f.slotstart = before;
        const Item it = getitem(p, i);
        f.item = it;
        BlockLock t(it.blk, BLK_TEXT);
        const uint8_t *q = t.data(), *end = q + it.chars, *at = q;
        // The r-th of the block's newlines, counted from the nearer end
        // (the last line, asked for by "$", is at the far one).
        if (r > it.lines / 2) {
            at = end;
            for (uint64_t k = it.lines - r + 1; k > 0; --k)
                at = static_cast<const uint8_t *>(memrchr(q, '\n', static_cast<std::size_t>(at - q)));
            ++at;
        } else {
            for (; r > 0; --r)
                at = static_cast<const uint8_t *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))) + 1;
        }
        o = before.chars + static_cast<uint64_t>(at - q);
    }
    remember(head, x.gen, line, o);
    return static_cast<long>(o);
}

BlockNo lowoffset(BlockNo head, long offset, uint16_t *inoff, uint16_t *left, long *line) {
    const Head &x = hd(head);
    if (line && !inoff && !left)
        for (OffsetLine &e : offsetlines)
            if (e.gen == x.gen && e.offset == offset) {
                *line = e.line;
                if (e.blk == 0)
                    e.blk = locate(head, static_cast<uint64_t>(std::max(0L, offset))).blk;
                return e.blk;
            }
    const Spot s = locate(head, static_cast<uint64_t>(std::max(0L, offset)));
    if (inoff)
        *inoff = static_cast<uint16_t>(s.inoff);
    if (left)
        *left = static_cast<uint16_t>(s.nchars - s.inoff);
    if (line) {
        *line = 1 + static_cast<long>(s.before.lines);
        if (s.blk != 0 && s.inoff > 0) {
            // Counted over the shortest way: from the block's start, back
            // from its end, or from an offset of the same block whose line
            // is known (the other end of the line just asked).
            const long start = static_cast<long>(s.before.chars), in = static_cast<long>(s.inoff), at = start + in;
            long way = std::min(in, static_cast<long>(s.nchars) - in);
            const OffsetLine *near = nullptr;
            for (const OffsetLine &e : offsetlines)
                if (e.gen == x.gen && e.offset >= start && e.offset < start + static_cast<long>(s.nchars) &&
                    std::abs(e.offset - at) < way) {
                    near = &e;
                    way = std::abs(e.offset - at);
                }
            BlockLock b(s.blk, BLK_TEXT);
            const uint8_t *q = b.data();
            if (near && near->offset <= at)
                *line = near->line + countnl(q + (near->offset - start), static_cast<std::size_t>(at - near->offset));
            else if (near)
                *line = near->line - countnl(q + in, static_cast<std::size_t>(near->offset - at));
            else if (s.inoff <= s.nchars / 2)
                *line += countnl(q, s.inoff);
            else
                *line += static_cast<long>(s.nlines) - countnl(q + s.inoff, s.nchars - s.inoff);
        }
        offsetlines[offsetturn] = {x.gen, offset, *line, s.blk};
        offsetturn = (offsetturn + 1) % offsetlines.size();
    }
    return s.blk;
}

// Inserting where a block has no room splits it (the text block is b, the
// offset falls at ^):
//
//   before   b = [h h h h ^ t t t]
//   after    b = [h h h h n n]  [n n n n] [n n]  tail = [t t t]
//            the new text n tops b up to blkfill; the rest goes into new
//            blocks between b and its tail.
namespace {

long inserttext(BlockNo head, long offset, const char *text, long length) {
    if (length <= 0)
        return 0;
    Head &x = hd(head);
    uint64_t at = static_cast<uint64_t>(std::clamp<long>(offset, 0, static_cast<long>(x.chars)));
    const auto *src = reinterpret_cast<const uint8_t *>(text);
    uint64_t n = static_cast<uint64_t>(length);
    long total = 0;
    while (n > 0) {
        if (hd(head).root == 0) {
            const uint64_t before = n;
            std::vector<Item> items = maketext(src, n, leafmax());
            for (const Item &it : items)
                total += static_cast<long>(it.lines);
            insertitems(head, 0, std::move(items));
            at += before - n;
            continue;
        }
        Path path;
        descend(path, head, at);
        const std::size_t k = path.steps.size() - 1;
        const Item it = getitem(path.steps[k].lock.data(), path.steps[k].slot);
        if (it.chars + n <= textmax()) {
            BlockLock t = leaftext(path);
            uint8_t *p = t.data();
            std::memmove(p + path.inoff + n, p + path.inoff, it.chars - path.inoff);
            std::memcpy(p + path.inoff, src, n);
            t.dirty();
            const long nl = countnl(src, n);
            adjustup(path, k + 1, static_cast<int64_t>(n), nl);
            return total + nl;
        }
        uint64_t take = 0;
        if (path.inoff == it.chars && it.chars < blkfill()) {
            // Text added at the end of a block first tops it up, so that a
            // file read in pieces is stored as densely as one read whole.
            take = std::min<uint64_t>(n, blkfill() - it.chars);
            BlockLock t = leaftext(path);
            std::memcpy(t.data() + it.chars, src, take);
            t.dirty();
            const long nl = countnl(src, take);
            adjustup(path, k + 1, static_cast<int64_t>(take), nl);
            total += nl;
            src += take;
            n -= take;
            at += take;
            if (n == 0)
                return total;
        }
        if (path.inoff > 0 && path.inoff < it.chars) {
            // Inside the block: its tail moves out, the head is topped up.
            BlockLock t;
            const Item tail = splittail(path, it, t);
            const uint64_t add = path.inoff < blkfill() ? std::min<uint64_t>(n, blkfill() - path.inoff) : 0;
            std::memcpy(t.data() + path.inoff, src, add);
            std::memset(t.data() + path.inoff + add, 0, tail.chars > add ? tail.chars - add : 0);
            t.dirty();
            const uint64_t addnl = static_cast<uint64_t>(countnl(src, add));
            src += add;
            n -= add;
            std::vector<Item> items{{t.no(), path.inoff + add, it.lines - tail.lines + addnl}};
            const uint64_t before = n;
            std::vector<Item> more = maketext(src, n, leafmax());
            items.insert(items.end(), more.begin(), more.end());
            items.push_back(tail);
            total += static_cast<long>(addnl);
            for (const Item &m : more)
                total += static_cast<long>(m.lines);
            t.release();
            splice(path, k, path.steps[k].slot, path.steps[k].slot + 1, items);
            at += add + (before - n);
            continue;
        }
        const uint64_t before = n;
        std::vector<Item> items = maketext(src, n, leafmax());
        for (const Item &m : items)
            total += static_cast<long>(m.lines);
        const unsigned slot = path.steps[k].slot + (path.inoff == 0 ? 0 : 1);
        splice(path, k, slot, slot, items);
        at += before - n;
    }
    return total;
}

} // namespace

long lowinsert(BlockNo head, long offset, const char *text, long length) {
    const uint64_t was = hd(head).gen;
    const uint64_t at = static_cast<uint64_t>(std::clamp(offset, 0L, lowlength(head)));
    const long lines = inserttext(head, offset, text, length);
    followchange(head, was, at, at, static_cast<uint64_t>(std::max(0L, length)), static_cast<uint64_t>(lines), 0);
    return lines;
}

// Deleting across blocks removes the blocks in between and trims the ends:
//
//   before   [a a ^x x] [x x x x] [x x ^b b]     (^ at from and to)
//   after    [a a]                [b b]          the middle entry goes and
//            the two ends are cut to what lies outside the range.
//
// Whole entries in the range go at the highest level where they are
// whole: deleting a large part of a large buffer drops whole subtrees,
// which an undo version may still share, without visiting them.
long lowdelete(BlockNo head, long from, long to) {
    const long length = lowlength(head);
    from = std::clamp(from, 0L, length);
    to = std::clamp(to, 0L, length);
    const uint64_t was = hd(head).gen, start = static_cast<uint64_t>(from), stop = static_cast<uint64_t>(std::max(from, to));
    if (from == 0 && to == length && length > 0) {
        // The whole text: the tree goes as one (the oldest numbered cut
        // buffer is emptied so for every line deleted into buffer 1).
        Head &x = hd(head);
        const long lines = static_cast<long>(x.lines);
        releasetree(x.root, static_cast<int>(x.height));
        x.root = 0;
        x.height = 0;
        x.chars = x.lines = 0;
        retree(head);
        return -lines;
    }
    long removed = 0;
    while (from < to) {
        Path path;
        descend(path, head, static_cast<uint64_t>(from), static_cast<uint64_t>(to - from));
        const std::size_t k = path.steps.size() - 1;
        uint8_t *p = path.steps[k].lock.data();
        const unsigned slot = path.steps[k].slot;
        const unsigned level = levelof(p);
        const Item it = getitem(p, slot);
        if (path.inoff == 0 && it.chars <= static_cast<uint64_t>(to - from)) {
            // Whole entries from slot on, as many as lie in the range.
            unsigned end = slot;
            uint64_t chars = 0, lines = 0;
            for (const unsigned c = count(p); end < c; ++end) {
                const Item e = getitem(p, end);
                if (chars + e.chars > static_cast<uint64_t>(to - from))
                    break;
                chars += e.chars;
                lines += e.lines;
                releasetree(e.blk, static_cast<int>(level) - 1);
            }
            splice(path, k, slot, end, {});
            if (path.steps.size() > k && path.steps[k].lock)
                mergesmall(path, k);
            removed += static_cast<long>(lines);
            to -= static_cast<long>(chars);
        } else {
            // Part of one block.
            const uint64_t cut = std::min<uint64_t>(it.chars - path.inoff, static_cast<uint64_t>(to - from));
            BlockLock t = leaftext(path);
            uint8_t *q = t.data();
            const long nl = countnl(q + path.inoff, cut);
            std::memmove(q + path.inoff, q + path.inoff + cut, it.chars - path.inoff - cut);
            std::memset(q + it.chars - cut, 0, cut);
            t.dirty();
            adjustup(path, k + 1, -static_cast<int64_t>(cut), -nl);
            removed += nl;
            to -= static_cast<long>(cut);
        }
    }
    shrinkroot(head);
    followchange(head, was, start, stop, 0, 0, static_cast<uint64_t>(removed));
    return -removed;
}

long lowreplace(BlockNo head, long from, long to, const char *text, long length) {
    const long removed = lowdelete(head, from, to);
    return removed + lowinsert(head, from, text, length);
}

// Copying shares the source's whole text blocks (one more reference each)
// and copies only the characters of the blocks the range cuts.
long lowpaste(BlockNo dst, long dstoffset, BlockNo src, long from, long to) {
    from = std::max(0L, from);
    to = std::min(to, lowlength(src));
    if (from >= to)
        return 0;
    dstoffset = std::clamp(dstoffset, 0L, lowlength(dst));
    if (dst != src && hd(dst).root == 0 && from == 0 && to == lowlength(src)) {
        // The whole of a buffer into an empty one: the tree is shared.
        Head &d = hd(dst);
        const Head &s = hd(src);
        d.root = s.root;
        d.height = s.height;
        d.chars = s.chars;
        d.lines = s.lines;
        sesaddref(d.root);
        retree(dst);
        return static_cast<long>(d.lines);
    }
    const bool shifts = dst == src && dstoffset <= from;
    const uint64_t was = hd(dst).gen, at0 = static_cast<uint64_t>(dstoffset), added = static_cast<uint64_t>(to - from);
    static std::vector<uint8_t> piece;
    long total = 0;
    while (from < to) {
        // The whole blocks from `from` on in one leaf of the source.
        std::vector<Item> whole;
        uint64_t chars = 0;
        const Spot at = locate(src, static_cast<uint64_t>(from));
        if (at.inoff == 0 && at.nchars <= static_cast<uint64_t>(to - from)) {
            // The lookup left the finger on the leaf and entry of `from`.
            const Finger &f = fingersof(src).read;
            BlockLock b(f.leaf, BLK_TREE);
            const uint8_t *p = b.data();
            for (unsigned i = f.slot, c = count(p); i < c; ++i) {
                const Item e = getitem(p, i);
                if (chars + e.chars > static_cast<uint64_t>(to - from))
                    break;
                sesaddref(e.blk);
                whole.push_back(e);
                chars += e.chars;
            }
        }
        if (!whole.empty()) {
            for (const Item &e : whole)
                total += static_cast<long>(e.lines);
            insertitems(dst, static_cast<uint64_t>(dstoffset), std::move(whole));
        } else {
            // Part of one block. Another buffer's insertion changes no block
            // of the source in place (one both use is copied first), and the
            // lock keeps it in the cache: it is inserted from where it is.
            chars = std::min<uint64_t>(at.nchars - at.inoff, static_cast<uint64_t>(to - from));
            BlockLock b(at.blk, BLK_TEXT);
            const uint8_t *text = b.data() + at.inoff;
            if (dst == src) {
                piece.resize(bs());
                std::memcpy(piece.data(), text, chars);
                text = piece.data();
                b.release();
            }
            total += inserttext(dst, dstoffset, reinterpret_cast<const char *>(text), static_cast<long>(chars));
        }
        const long n = static_cast<long>(chars);
        dstoffset += n;
        from += n;
        if (shifts) {
            from += n;
            to += n;
        }
    }
    followchange(dst, was, at0, at0, added, static_cast<uint64_t>(total), 0);
    return total;
}
