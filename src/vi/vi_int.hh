// The vi module's private declarations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "vi/vi.hh"

struct Buffer;
struct Window;

// The key queue may hold this many keys; typing or pushing more fails with a
// message and discards what is pending.
inline constexpr std::size_t MAPQUEUE_MAX = 1 << 20;
// Expansions in a row that pass no key on before a map counts as recursive.
inline constexpr long MAPEXPAND_MAX = 1000;

// Discards every pending key, the keys typed ahead too (the user
// interrupted); mapalert keeps those.
void mapflush();
// Hands the keys to the window that eventfocusnext named, if any.
void takefocus();

// Redraws the window while a map repeats, so that a long macro shows progress.
void mapanimate(Window *win);

// Moves the cursor of win's top state to target. For an input state the
// pending text goes first (a target after it moves back with the text) and
// a target outside the input region starts a new one there.
void statesettle(Window *win, long target);

// The wanted column of a line's end.
inline constexpr long LARGECOL = INT32_MAX;

// The offset of the character after the one at offset (at most the buffer's
// length), and of the one before it (0 at the start): the buffer layer's
// character steps, in the buffer's encoding, a character taking with it the
// combining marks that show in its cells.
inline long vinextchar(Buffer *buf, long offset) {
    Mark m{nullptr, buf, chrnext(Mark{nullptr, buf, offset})};
    while (bufenc(buf) == Enc::utf8 && dispjoins(m))
        m.offset = chrnext(m);
    return m.offset;
}
inline long viprevchar(Buffer *buf, long offset) {
    if (offset <= 0)
        return 0;
    Mark m{nullptr, buf, chrprev(Mark{nullptr, buf, offset})};
    while (bufenc(buf) == Enc::utf8 && dispjoins(m))
        m.offset = chrprev(m);
    return m.offset;
}

// The offset of the first character of m's line, and of the newline that
// ends it (or the buffer's length).
inline long vilinestart(const Mark &m) {
    Mark l{nullptr, m.buffer, 0};
    return marksetline(&l, markline(m)) ? l.offset : 0;
}
inline long vilineend(const Mark &m) {
    Buffer *buf = m.buffer;
    const long chars = b_num(buf, ob::bufchars);
    Mark next{nullptr, buf, 0};
    if (marksetline(&next, markline(m) + 1) && next.offset > 0)
        return next.offset - 1;
    const Mark last{nullptr, buf, chars - 1};
    return chars > 0 && scanchar(&last) == '\n' ? chars - 1 : chars;
}

// The first character from linestart on that is not a blank or tab; on a
// line of blanks its last blank (linestart itself on an empty line).
long vifront(Buffer *buf, long linestart);

// The continuation bytes a key beginning with byte b brings when buf takes
// its bytes as UTF-8; 0 for a key of one byte.
inline unsigned viutf8more(const Buffer *buf, unsigned char b) {
    if (b < 0xC2 || b > 0xF4 || bufenc(buf) != Enc::utf8)
        return 0;
    return b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
}

// The value of a hex digit key, or -1 for any other key.
inline int vihexvalue(int key) {
    if (key >= '0' && key <= '9')
        return key - '0';
    if (key >= 'a' && key <= 'f')
        return key - 'a' + 10;
    if (key >= 'A' && key <= 'F')
        return key - 'A' + 10;
    return -1;
}
