// The buffer tests' world: one real session file for the whole program,
// messages logged to a file the tests read, and small text helpers.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "buffer/buffer.hh"
#include "unit/common/scratch.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "session/session.hh"

namespace bt {

inline std::filesystem::path scratchdir() { return scratch::dir("buffer"); }

// Opens the program's session once: a named, temporary session file.
inline void session() {
    static const bool opened = [] {
        optglobinit();
        o_settext(og::session, (scratchdir() / "KVRTEST.SES").string());
        o_num(og::tempsession) = 1;
        bufinit();
        return true;
    }();
    (void)opened;
}

inline Mark at(Buffer *buf, long offset) { return Mark{nullptr, buf, offset}; }

inline std::string text(Buffer *buf) {
    return buftext(at(buf, 0), at(buf, b_num(buf, ob::bufchars)));
}

// A fresh user buffer holding `content`, with no undo versions.
inline Buffer *userbuf(const std::string &content, const char *name = nullptr) {
    session();
    Buffer *buf = bufalloc(name, 0, false);
    if (b_num(buf, ob::bufchars) > 0)
        bufreplace(at(buf, 0), at(buf, b_num(buf, ob::bufchars)), nullptr, 0);
    if (!content.empty())
        bufreplace(at(buf, 0), at(buf, 0), content.data(), static_cast<long>(content.size()));
    return buf;
}

inline std::string readfile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writefile(const std::filesystem::path &p, const std::string &content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

// Collects what msg delivers while it lives.
class Messages {
public:
    Messages() : path_(scratchdir() / ("msg" + std::to_string(++count_))) {
        msglog(path_.c_str());
    }
    ~Messages() { msglog(nullptr); }
    std::string text() {
        std::fflush(nullptr);
        return readfile(path_);
    }
    bool has(const std::string &s) { return text().find(s) != std::string::npos; }

private:
    static inline int count_ = 0;
    std::filesystem::path path_;
};

} // namespace bt
