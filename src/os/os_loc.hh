// Part of the os interface; include "os/os.hh".
//
//   oslocwide     what a UTF-8 locale says about a run of code points
//
// The editor itself runs in the "C" locale (the user's codeset is read once
// by ttyutf8, os_tty.hh); the character facts of a UTF-8 locale are asked
// through a locale object of their own, so that no C library function
// anywhere else changes its behaviour.
#pragma once

#include <cstdint>
#include <span>

// The bits of OsWide::bits, one per wide-character class of the C library.
enum : uint16_t {
    OSW_ALPHA = 0x001, // iswalpha
    OSW_UPPER = 0x002, // iswupper
    OSW_LOWER = 0x004, // iswlower
    OSW_DIGIT = 0x008, // iswdigit
    OSW_SPACE = 0x010, // iswspace
    OSW_PUNCT = 0x020, // iswpunct
    OSW_PRINT = 0x040, // iswprint
    OSW_GRAPH = 0x080, // iswgraph
    OSW_CNTRL = 0x100, // iswcntrl
    OSW_ALNUM = 0x200, // iswalnum
};

// One code point as the UTF-8 locale sees it.
struct OsWide {
    int8_t width;   // wcwidth: 0 combining or zero-width, 1, 2 wide, -1 not printable
    uint16_t bits;  // OSW_* classes
    char32_t upper; // towupper
    char32_t lower; // towlower
};

// Fills out[i] with the facts of code point first + i. False when the
// system has no UTF-8 locale at all: out is then left as it was.
[[nodiscard]] bool oslocwide(char32_t first, std::span<OsWide> out);
