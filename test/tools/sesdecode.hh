// An independent reader of kovra session files, for tests. It is written
// from the file format alone and shares no code with src/session, so tests
// that write a session through the editor's storage layer and read it back
// here check the format, not the code against itself.
//
// decode() reads a whole file, takes the state its newer valid commit
// record names, and lists every violation of the format's rules it finds
// in `problems`; a well-formed file has none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sesdecode {

// One leaf entry, 8 bytes in the file: the block number in 4, then the counts of characters and of
// newlines in 2 each. An nchars too large for a block is kept here cut down to what fits.
struct Entry {
    uint32_t blk = 0;
    unsigned nchars = 0, nlines = 0;
};

// The fixed 56 bytes of a buffer header and the name behind them come from its page. The vectors
// and the text are filled later from the tree, and stay empty when root is 0.
struct Header {
    unsigned role = 0, flags = 0, height = 0;
    uint32_t root = 0;
    uint64_t changes = 0, changepos = 0, line = 0, chars = 0, lines = 0;
    std::string name;
    std::vector<Entry> entries;   // the text blocks in order
    std::vector<uint32_t> nodes;  // the tree's nodes, each once, top down
    std::string text;             // the buffer's characters
};

// A record without the magic keeps these defaults. One that has it but fails a later test keeps
// the fields as read, with valid false.
struct Root {
    bool valid = false;
    unsigned version = 0, blksize = 0;
    uint32_t pid = 0, nblocks = 0, dir = 0;
    uint64_t seq = 0, time = 0;
    std::vector<uint32_t> pages; // those the record names itself
};

// The result is filled as far as the file can be read, so a test should look at problems before it
// relies on the rest.
struct Session {
    uint64_t filesize = 0;
    Root slot[2];                      // the two commit records as read
    Root root;                         // the one that holds the session
    std::vector<uint32_t> directory;   // directory blocks in order
    std::vector<uint32_t> pages;       // page blocks: the commit record's, then the directory's
    std::vector<Header> heads;         // in page order
    std::map<uint32_t, unsigned> refs; // block -> references from records and nodes
    std::set<uint32_t> textblocks;
    std::vector<std::string> problems;

    // The current text of a buffer: its header of role 0 (else the one
    // with the largest changes).
    const Header *find(const std::string &name) const {
        // Role 0 beats every other role whatever the change counts: role 0 with 5 changes wins
        // over role 1 with 9. Within the same class the larger count wins, and a tie keeps the
        // earlier header. The pointer is into heads, so it lasts only as long as the session does.
        const Header *best = nullptr;
        for (const Header &h : heads)
            if (h.name == name && (!best || (h.role == 0 && best->role != 0) ||
                                   ((h.role == 0) == (best->role == 0) && h.changes > best->changes)))
                best = &h;
        return best;
    }
    // Pointers into heads, in page order and not sorted by changes.
    std::vector<const Header *> versions(const std::string &name, unsigned role) const {
        std::vector<const Header *> out;
        for (const Header &h : heads)
            if (h.name == name && h.role == role)
                out.push_back(&h);
        return out;
    }
};

// Little-endian: the bytes are taken from the last down, so 34 12 gives 0x12 and then 0x1234. The
// cast keeps a byte above 0x7f from being sign-extended over the higher ones. The caller must see
// to it that at + bytes lies within b.
inline uint64_t le(const std::string &b, std::size_t at, unsigned bytes) {
    uint64_t v = 0;
    for (unsigned i = bytes; i-- > 0;)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// CRC-32C, bit by bit.
inline uint32_t crc32c(uint32_t crc, const std::string &bytes) {
    // Inverting on entry and on exit lets a sum be continued: passing the result for one string as
    // crc for the next gives the sum of both joined.
    crc = ~crc;
    for (const char ch : bytes) {
        crc ^= static_cast<uint8_t>(ch);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The sum a data block must end with.
inline uint32_t blocksum(uint32_t n, const std::string &block) {
    // The block's own number goes in front of its bytes, so an intact block that landed at the
    // wrong place fails as well. The last 4 bytes are left out because they hold the sum itself.
    std::string number(4, '\0');
    for (int i = 0; i < 4; ++i)
        number[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i) & 0xff);
    return crc32c(0, number + block.substr(0, block.size() - 4));
}

// Reads the 512-byte commit record at offset at. A file too short for it gives an invalid root,
// not an error.
inline Root readroot(const std::string &file, std::size_t at) {
    Root r;
    if (file.size() < at + 512 || file.compare(at, 6, "KVRSES") != 0)
        return r;
    const std::string rec = file.substr(at, 512);
    r.version = static_cast<unsigned>(le(rec, 6, 2));
    r.blksize = static_cast<unsigned>(le(rec, 8, 4));
    r.pid = static_cast<uint32_t>(le(rec, 12, 4));
    r.seq = le(rec, 16, 8);
    r.time = le(rec, 24, 8);
    r.nblocks = static_cast<uint32_t>(le(rec, 32, 4));
    r.dir = static_cast<uint32_t>(le(rec, 36, 4));
    const unsigned npages = static_cast<unsigned>(le(rec, 40, 4));
    // The list starts at 44, and 116 numbers of 4 bytes end at 508, where the sum begins. A larger
    // npages makes the record invalid below, but must not drive reads past the record.
    for (unsigned i = 0; i < npages && i < 116; ++i)
        r.pages.push_back(static_cast<uint32_t>(le(rec, 44 + 4 * i, 4)));
    const unsigned bs = r.blksize;
    // Unlike a data block's sum, this one covers the first 508 bytes alone, with no block number.
    r.valid = r.version == 2 && (bs == 512 || bs == 1024 || bs == 2048 || bs == 4096 || bs == 8192) &&
              npages <= 116 && le(rec, 508, 4) == crc32c(0, rec.substr(0, 508));
    return r;
}

inline std::string slurp(const std::string &path) {
    // Opened at its end, so that tellg gives the size. A file that cannot be opened yields an
    // empty string, which decodebytes reports as having no valid commit record.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string file(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    return file;
}

inline Session decodebytes(const std::string &file) {
    Session s;
    s.filesize = file.size();
    auto problem = [&](std::string p) { s.problems.push_back(std::move(p)); };
    s.slot[0] = readroot(file, 0);
    s.slot[1] = readroot(file, 512);
    if (!s.slot[0].valid && !s.slot[1].valid) {
        problem("no valid commit record");
        return s;
    }
    // The higher sequence number wins among valid records, and slot 1 wins a tie. With 7 and 8 the
    // session is that of 8, but if 8 fails its sum, that of 7.
    s.root = !s.slot[1].valid || (s.slot[0].valid && s.slot[0].seq > s.slot[1].seq) ? s.slot[0] : s.slot[1];
    const unsigned bs = s.root.blksize;
    // The two records take the first 1024 bytes: two blocks of 512, or part of block 0 for larger
    // sizes. No data block may have a number below first.
    const uint32_t first = bs < 1024 ? 2 : 1;
    if (file.size() < static_cast<uint64_t>(s.root.nblocks) * bs)
        problem("the file is shorter than the committed state");
    std::map<uint32_t, char> kind; // what each block was found to be
    // Fetches a block and checks its range, its single use and its sum. Out of range it returns
    // zeros, whose type byte 0 matches no directory, page or node, so the callers stop there too.
    auto block = [&](uint32_t n, char what) -> std::string {
        if (n < first || n >= s.root.nblocks || static_cast<uint64_t>(n + 1) * bs > file.size()) {
            problem("block number out of range: " + std::to_string(n));
            return std::string(bs, '\0');
        }
        // The first use fixes the kind. Meeting the block again as the same kind is fine here,
        // since trees may share blocks.
        const auto [it, fresh] = kind.emplace(n, what);
        if (!fresh && it->second != what)
            problem("block " + std::to_string(n) + " used as two kinds");
        std::string b = file.substr(static_cast<std::size_t>(n) * bs, bs);
        if (le(b, bs - 4, 4) != blocksum(n, b))
            problem("bad sum in block " + std::to_string(n));
        return b;
    };

    s.pages = s.root.pages;
    for (uint32_t d = s.root.dir; d != 0;) {
        // Each block links to the next and 0 ends the chain, so a number met before would keep the
        // walk going for ever.
        if (std::count(s.directory.begin(), s.directory.end(), d) || s.directory.size() > s.root.nblocks) {
            problem("the directory loops");
            break;
        }
        s.directory.push_back(d);
        ++s.refs[d];
        const std::string b = block(d, 'd');
        const unsigned count = static_cast<unsigned>(le(b, 2, 2));
        // The 8 bytes of head and the 4 of the sum leave (bs - 12) / 4 numbers: 125 in a block of
        // 512.
        if (b[0] != 4 || count > (bs - 12) / 4) {
            problem("bad directory block " + std::to_string(d));
            break;
        }
        for (unsigned i = 0; i < count; ++i)
            s.pages.push_back(static_cast<uint32_t>(le(b, 8 + 4 * i, 4)));
        d = static_cast<uint32_t>(le(b, 4, 4));
    }
    for (const uint32_t p : s.pages) {
        // A page listed twice is reported but still read, so its headers then appear twice in
        // heads.
        if (++s.refs[p] > 1)
            problem("page listed twice: " + std::to_string(p));
        const std::string b = block(p, 'p');
        if (b[0] != 3) {
            problem("bad page block " + std::to_string(p));
            continue;
        }
        std::size_t at = 4;
        for (unsigned i = 0, count = static_cast<unsigned>(le(b, 2, 2)); i < count; ++i) {
            // The fixed part must end before the block's sum. After a failure the rest of the page
            // is given up, as the next header's place is unknown.
            if (at + 56 > bs - 4) {
                problem("page overflows: " + std::to_string(p));
                break;
            }
            Header h;
            h.role = static_cast<uint8_t>(b[at]);
            h.flags = static_cast<uint8_t>(b[at + 1]);
            h.height = static_cast<uint8_t>(b[at + 2]);
            const unsigned namelen = static_cast<unsigned>(le(b, at + 4, 2));
            h.root = static_cast<uint32_t>(le(b, at + 8, 4));
            h.changes = le(b, at + 16, 8);
            h.changepos = le(b, at + 24, 8);
            h.line = le(b, at + 32, 8);
            h.chars = le(b, at + 40, 8);
            h.lines = le(b, at + 48, 8);
            // With blocks of 512, the first header at offset 4 leaves room for a name of at most
            // 448 bytes.
            if (at + 56 + namelen > bs - 4 || namelen > bs - 64) {
                problem("a name overflows page " + std::to_string(p));
                break;
            }
            h.name = b.substr(at + 56, namelen);
            if (h.role > 3)
                problem("bad role of " + h.name);
            // The next header follows the name directly, without padding.
            at += 56 + namelen;
            s.heads.push_back(std::move(h));
        }
    }

    // The trees; a shared node is read once.
    struct Seen {
        unsigned level;
        uint64_t chars, lines;
        std::vector<Entry> entries;
        std::vector<uint32_t> nodes;
    };
    // It must be a container whose elements stay put: visit returns references into it while
    // deeper calls insert more.
    std::map<uint32_t, Seen> seen;
    std::set<uint32_t> open; // nodes on the way down: met again is a cycle
    // Both kinds have 4 bytes of head and 4 of sum. A leaf entry takes 8 bytes and an inner one
    // 20, so a block of 512 holds 63 or 25.
    const unsigned leafmax = (bs - 8) / 8, nodemax = (bs - 8) / 20;
    // Reads the subtree at n, which should be at the given level, with leaves at 0. The lambda is
    // handed itself as self so that it can recurse.
    auto visit = [&](auto &self, uint32_t n, unsigned level) -> const Seen & {
        static const Seen none{};
        if (open.count(n)) {
            problem("a tree loops at block " + std::to_string(n));
            return none;
        }
        // Versions of a buffer may share subtrees. The caller has already counted its reference,
        // so refs grows for each parent although the node is read once.
        if (const auto it = seen.find(n); it != seen.end()) {
            if (it->second.level != level)
                problem("node " + std::to_string(n) + " at two levels");
            return it->second;
        }
        const std::string b = block(n, 'n');
        Seen out{level, 0, 0, {}, {n}};
        const unsigned count = static_cast<unsigned>(le(b, 2, 2));
        // A count of 0 is wrong in any node, because an empty buffer has root 0 and no tree.
        if (b[0] != (level == 0 ? 1 : 2) || static_cast<uint8_t>(b[1]) != level || count == 0 ||
            count > (level == 0 ? leafmax : nodemax)) {
            problem("bad tree node " + std::to_string(n));
            // Remembered with zero totals and without its children, so a second parent does not
            // report it again.
            return seen[n] = out;
        }
        open.insert(n);
        for (unsigned i = 0; i < count; ++i) {
            if (level == 0) {
                const std::size_t at = 4 + 8 * i;
                Entry e{static_cast<uint32_t>(le(b, at, 4)), static_cast<unsigned>(le(b, at + 4, 2)),
                        static_cast<unsigned>(le(b, at + 6, 2))};
                ++s.refs[e.blk];
                s.textblocks.insert(e.blk);
                const std::string t = block(e.blk, 't');
                if (e.nchars == 0 || e.nchars > bs - 4) {
                    problem("text block " + std::to_string(e.blk) + " with " + std::to_string(e.nchars) + " characters");
                    // Cut down so that the count of newlines below stays inside the block.
                    e.nchars = std::min(e.nchars, bs - 4);
                }
                if (static_cast<unsigned>(std::count(t.begin(), t.begin() + e.nchars, '\n')) != e.nlines)
                    problem("nlines does not match the text of block " + std::to_string(e.blk));
                out.chars += e.nchars;
                out.lines += e.nlines;
                out.entries.push_back(e);
            } else {
                const std::size_t at = 4 + 20 * i;
                const uint32_t child = static_cast<uint32_t>(le(b, at, 4));
                const uint64_t chars = le(b, at + 4, 8), lines = le(b, at + 12, 8);
                ++s.refs[child];
                const Seen &sub = self(self, child, level - 1);
                // The sums go on with what was counted, not with what this node claims, so a wrong
                // total is reported where it stands and not again at each level above.
                if (sub.chars != chars || sub.lines != lines)
                    problem("the totals of node " + std::to_string(n) + " disagree with child " + std::to_string(child));
                out.chars += sub.chars;
                out.lines += sub.lines;
                out.entries.insert(out.entries.end(), sub.entries.begin(), sub.entries.end());
                out.nodes.insert(out.nodes.end(), sub.nodes.begin(), sub.nodes.end());
            }
        }
        open.erase(n);
        return seen[n] = out;
    };
    for (Header &h : s.heads) {
        // Root 0 stands for an empty buffer, so there is no block to visit and the counts and the
        // height must be 0.
        if (h.root == 0) {
            if (h.chars != 0 || h.lines != 0 || h.height != 0)
                problem("an empty buffer with text: " + h.name);
            continue;
        }
        ++s.refs[h.root];
        // The height is the root's level: 0 means that the root is itself a leaf.
        const Seen &t = visit(visit, h.root, h.height);
        if (t.chars != h.chars || t.lines != h.lines)
            problem("the totals of " + h.name + " disagree with its tree");
        h.entries = t.entries;
        h.nodes = t.nodes;
        for (const Entry &e : h.entries) {
            const std::size_t at = static_cast<std::size_t>(e.blk) * bs;
            // Entries whose block lies beyond the file's end were reported by block, and add
            // nothing to the text.
            if (at + e.nchars <= file.size())
                h.text += file.substr(at, e.nchars);
        }
    }
    return s;
}

inline Session decode(const std::string &path) { return decodebytes(slurp(path)); }

} // namespace sesdecode
