// Shared set-up of the session tests: a private directory, the options the
// session layer reads, and helpers that read text back through the layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "options/options.hh"
#include "session/session.hh"
#include "tools/sesdecode.hh"

namespace sestest {

// Scans reach a buffer's storage through the buffer layer; here a "buffer"
// is just a header number.
struct FakeBuffer {
    BlockNo head;
};
inline Buffer *asbuffer(FakeBuffer &f) { return reinterpret_cast<Buffer *>(&f); }
inline BlockNo fakehead(const Buffer *b) { return reinterpret_cast<const FakeBuffer *>(b)->head; }
inline constexpr ScanBufferOps fakeops = {.headblk = fakehead};

// What lowinit reported.
struct Reported {
    BlockNo head;
    long chars, lines, changes, changepos, line;
    LowRole role;
    bool incomplete;
    std::string name;
};
inline std::vector<Reported> reported;
inline void record(BlockNo head, const LowHeader &h) {
    reported.push_back({head, h.chars, h.lines, h.changes, h.changepos, h.line, h.role, h.incomplete,
                        std::string(h.name)});
}

// Sets every option the session layer reads.
inline void setoptions(long blksize, const std::string &dir) {
    o_num(og::blksize) = blksize;
    o_num(og::blkcache) = 64;
    o_num(og::blkhash) = 61;
    o_num(og::blkgrow) = 8;
    o_num(og::recovering) = 0;
    o_num(og::tempsession) = 0;
    o_num(og::newsession) = 0;
    o_num(og::sync) = 0;
    o_settext(og::sessionpath, dir);
    o_settext(og::session, std::nullopt);
}

inline std::string makedir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvrsesXXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

// The whole text of a header, read through a scan.
inline std::string readtext(BlockNo head) {
    FakeBuffer fb{head};
    scanbufferops(&fakeops);
    std::string out;
    const Mark at{nullptr, asbuffer(fb), 0};
    Scan s(&at);
    while (s.get()) {
        const long n = s.right();
        out.append(s.get(), static_cast<std::size_t>(n));
        Mark next{nullptr, asbuffer(fb), s.mark()->offset + n};
        s.seek(&next);
    }
    return out;
}

// A session in its own directory, in the file "test.ses" (kept when closed).
class SessionFixture {
public:
    void open(long blksize, bool recover = false) {
        if (dir.empty())
            dir = makedir();
        setoptions(blksize, dir);
        o_settext(og::session, file());
        o_num(og::recovering) = recover;
        reported.clear();
        lowinit(record);
    }
    // Closes and opens the same file again, as a later run would.
    void restart() {
        sesclose();
        open(o_num(og::blksize), false);
    }
    sesdecode::Session decode() {
        sessync();
        return sesdecode::decode(file());
    }
    std::string file() const { return dir + "/test.ses"; }
    void cleanup() {
        sesclose();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        dir.clear();
    }
    std::string dir;
};

} // namespace sestest
