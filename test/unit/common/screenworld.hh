// The world of the screen suites: one real session file for the program,
// the window layer started, and buffers filled with given text.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "buffer/buffer.hh"
#include "unit/common/scratch.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "window/window.hh"

namespace screenworld {

inline const std::filesystem::path &scratchdir() { return scratch::dir("screen"); }

// Opens the session and starts the window layer, once per program.
inline void start() {
    static const bool started = [] {
        optglobinit();
        const auto &dir = scratchdir();
        o_settext(og::session, (dir / "KVRTEST.SES").string());
        o_num(og::tempsession) = 1;
        wininit();
        bufinit();
        return true;
    }();
    (void)started;
}

inline Mark at(Buffer *buf, long offset) { return Mark{nullptr, buf, offset}; }

inline std::string text(Buffer *buf) {
    return buftext(at(buf, 0), at(buf, b_num(buf, ob::bufchars)));
}

// A user buffer (made when new) holding exactly content.
// A user buffer holding content, its bytes taken in the given encoding
// whatever the locale.
inline Buffer *userbuf(const std::string &content, const char *name = nullptr,
                       Enc enc = Enc::latin1) {
    start();
    Buffer *buf = bufalloc(name, 0, false);
    b_num(buf, ob::encoding) = enc == Enc::utf8 ? 'u' : 'l';
    if (b_num(buf, ob::bufchars) > 0)
        bufreplace(at(buf, 0), at(buf, b_num(buf, ob::bufchars)), nullptr, 0);
    if (!content.empty())
        bufreplace(at(buf, 0), at(buf, 0), content.data(), static_cast<long>(content.size()));
    return buf;
}

inline void replace(Buffer *buf, long from, long to, const std::string &with) {
    bufreplace(at(buf, from), at(buf, to), with.data(), static_cast<long>(with.size()));
}

} // namespace screenworld
