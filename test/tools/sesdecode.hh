// An independent reader of kovra session files, for tests. It is written
// from the file format alone and shares no code with src/session, so tests
// that write a session through the editor's storage layer and read it back
// here check the format, not the code against itself.
//
// decode() reads a whole file and lists every violation of the format's
// rules it finds in `problems`; a well-formed file has none.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sesdecode {

struct Entry {
    unsigned blk = 0, nchars = 0, nlines = 0;
};

struct Header {
    unsigned block = 0;                 // where the header lives
    uint32_t changes = 0, changepos = 0, reserved = 0;
    unsigned firstchain = 0, checksum = 0;
    uint32_t computed = 0;              // the checksum the block should carry
    std::string name;
    std::vector<unsigned> chains;       // chain blocks in order
    std::vector<Entry> entries;         // the list of text blocks
    std::string text;                   // the buffer's characters
};

struct Session {
    uint64_t filesize = 0;
    uint32_t magic = 0, pid = 0;
    unsigned blksize = 0, nextsuper = 0;
    std::vector<unsigned> super2;       // continuation blocks in order
    std::vector<unsigned> slots;        // every table slot, superblock first, zeros included
    std::vector<Header> heads;          // in table order
    std::map<unsigned, unsigned> textrefs; // text block -> number of listings
    std::vector<std::string> problems;

    const Header *find(const std::string &name) const {
        const Header *best = nullptr;
        for (const Header &h : heads)
            if (h.name == name && (!best || h.changes > best->changes))
                best = &h;
        return best;
    }
};

inline unsigned le16(const std::string &b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
inline uint32_t le32(const std::string &b, std::size_t at) {
    return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

inline Session decode(const std::string &path) {
    Session s;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string file(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    s.filesize = file.size();
    auto problem = [&](std::string p) { s.problems.push_back(std::move(p)); };
    if (file.size() < 16) {
        problem("shorter than a superblock header");
        return s;
    }
    s.magic = le32(file, 0);
    s.pid = le32(file, 4);
    s.blksize = le16(file, 8);
    s.nextsuper = le16(file, 10);
    const unsigned bs = s.blksize;
    if (s.magic != 0x0200DEAD)
        problem("bad magic");
    if (bs != 512 && bs != 1024 && bs != 2048 && bs != 4096 && bs != 8192) {
        problem("bad block size");
        return s;
    }
    if (file.size() % bs != 0)
        problem("file size is not a whole number of blocks");
    const unsigned nblocks = static_cast<unsigned>(file.size() / bs);
    std::set<unsigned> structural; // blocks that may be referred to only once
    auto block = [&](unsigned n) -> std::string {
        if (n == 0 || n >= nblocks) {
            problem("block number out of range: " + std::to_string(n));
            return std::string(bs, '\0');
        }
        return file.substr(static_cast<std::size_t>(n) * bs, bs);
    };
    auto once = [&](unsigned n, const char *what) {
        if (!structural.insert(n).second)
            problem(std::string(what) + " block referred to twice: " + std::to_string(n));
    };

    std::string table = file.substr(0, bs);
    std::size_t first = 12;
    unsigned next = s.nextsuper;
    for (;;) {
        for (std::size_t at = first; at + 2 <= bs; at += 2)
            s.slots.push_back(le16(table, at));
        if (next == 0)
            break;
        once(next, "continuation");
        s.super2.push_back(next);
        if (s.super2.size() > nblocks)
            break;
        table = block(next);
        next = le16(table, 0);
        first = 2;
    }

    const std::size_t perchain = (bs - 2) / 6;
    for (const unsigned slot : s.slots) {
        if (slot == 0)
            continue;
        once(slot, "header");
        const std::string hb = block(slot);
        Header h;
        h.block = slot;
        h.changes = le32(hb, 0);
        h.changepos = le32(hb, 4);
        h.reserved = le32(hb, 8);
        h.firstchain = le16(hb, 12);
        h.checksum = le16(hb, 14);
        uint32_t sum = 0;
        for (std::size_t i = 0; i < bs; i += 2)
            sum += i == 14 ? 0 : le16(hb, i);
        h.computed = sum & 0xffff;
        if (h.computed != h.checksum)
            problem("bad checksum in header " + std::to_string(slot));
        if (h.reserved != 0)
            problem("reserved field not 0 in header " + std::to_string(slot));
        const std::size_t nul = hb.find('\0', 16);
        h.name = hb.substr(16, (nul == std::string::npos ? bs : nul) - 16);
        for (unsigned c = h.firstchain; c != 0;) {
            once(c, "chain");
            h.chains.push_back(c);
            const std::string cb = block(c);
            bool ended = false;
            std::size_t used = 0;
            for (std::size_t e = 0; e < perchain; ++e) {
                const std::size_t at = 2 + e * 6;
                Entry en{le16(cb, at), le16(cb, at + 2), le16(cb, at + 4)};
                if (en.blk == 0) {
                    ended = true;
                    if (en.nchars || en.nlines)
                        problem("unused chain entry not zero in block " + std::to_string(c));
                    continue;
                }
                if (ended) {
                    problem("entry after the end of the list in block " + std::to_string(c));
                    continue;
                }
                ++used;
                if (en.nchars == 0 || en.nchars >= bs)
                    problem("text block with " + std::to_string(en.nchars) + " characters");
                const std::string tb = block(en.blk);
                const std::string part = tb.substr(0, std::min<std::size_t>(en.nchars, bs));
                unsigned nl = 0;
                for (char ch : part)
                    nl += ch == '\n';
                if (nl != en.nlines)
                    problem("nlines does not match the text of block " + std::to_string(en.blk));
                if (structural.count(en.blk))
                    problem("text block is also a structural block: " + std::to_string(en.blk));
                ++s.textrefs[en.blk];
                h.entries.push_back(en);
                h.text += part;
            }
            c = le16(cb, 0);
            if (c != 0 && used != perchain)
                problem("chain block not full before the last: " + std::to_string(h.chains.back()));
            if (h.chains.size() > nblocks)
                break;
        }
        s.heads.push_back(std::move(h));
    }
    for (const auto &[blk, refs] : s.textrefs)
        if (structural.count(blk))
            problem("text block is also a structural block: " + std::to_string(blk));
    return s;
}

} // namespace sesdecode
