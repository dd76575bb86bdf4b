// Part of the os interface; include "os/os.hh" (or this header alone, as
// the buffer layer's character decoder does: it holds no os service).
//
//   utf8seq   the UTF-8 sequence at a pointer: checked, and its code point
//
// The one check of what a valid sequence is, for the terminal's output and
// for the characters of a "utf-8" buffer alike.
#pragma once

#include <cstddef>

// A valid sequence: its code point and length; len 0 when there is none.
struct Utf8Seq {
    char32_t code;
    unsigned len;
};

// The sequence at p, of which avail bytes (at least 1) may be read: no
// overlong form, no surrogate, nothing above U+10FFFF. Always inlined: the
// buffer layer decodes every character of text through it.
[[gnu::always_inline]] inline Utf8Seq utf8seq(const unsigned char *p, std::size_t avail) {
    const unsigned char b = p[0];
    if (b < 0xC2 || b > 0xF4) // ASCII, a continuation byte, or never a lead
        return {0, 0};
    const unsigned n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (avail < n)
        return {0, 0};
    // The second byte's range rules out overlong forms, surrogates and
    // code points above U+10FFFF.
    const unsigned lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < lo || p[1] > hi)
        return {0, 0};
    char32_t c = (b & (0x7Fu >> n)) << 6 | (p[1] & 0x3Fu);
    for (unsigned i = 2; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return {0, 0};
        c = c << 6 | (p[i] & 0x3Fu);
    }
    return {c, n};
}
