// Part of the buffer interface; include "buffer/buffer.hh".
//
// Characters (buffer/chr.cc): how a buffer's bytes make characters. Text is
// bytes, read and written unchanged; the buffer's encoding option says how
// they are taken:
//   "latin1"  every byte is one character, its code the byte's value;
//   "utf-8"   a character is one valid UTF-8 sequence (no overlong forms,
//             no surrogates, nothing above U+10FFFF); every other byte is
//             a character of its own, an invalid byte (CHR_BAD + its value).
//
//   Enc, bufenc                        a buffer's encoding
//   Chr, chrdecode, chrbacklen         one character from bytes, forward and back
//   chrappend                          a code point's bytes
//   chrwidth, chrform                  the cells a character takes, and what fills them
//   ChrClass, chrclass, chrisword      blank, word character or punctuation
//   chrupper, chrlower, chrswapcase    case
//   chrwideinfo                        a code point's classes as the C library sees them
//   chrscan, chrscannext, chrscanprev  the top scan one character at a time
//   chrat, chrnext, chrprev, chrstart  characters at buffer offsets
//   ChrGuess, chrguessbuf, chrguessset the encoding a text suggests
//
// The byte and scan helpers cost a test of the first byte for ASCII text
// and for Latin-1 buffers; they allocate nothing and look up no block
// except where a sequence is cut by the end of a scan's window. The offset
// helpers look up the block once per call: they are for single steps (the
// cursor), not for walking text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "buffer/buffer.hh" // the encoding option, the character tables, scans
#include "os/os_loc.hh"       // the OSW_* classes of ChrWide::bits
#include "os/os_utf8.hh"      // the check of a UTF-8 sequence

enum class Enc : uint8_t {
    latin1, // one byte, one character
    utf8,   // UTF-8 sequences, invalid bytes one by one
};

// The buffer's encoding option ("utf-8" or "latin1").
inline Enc bufenc(const Buffer *buf) {
    return b_letter(buf, ob::encoding) == 'u' ? Enc::utf8 : Enc::latin1;
}

// An invalid byte b of UTF-8 text is the character CHR_BAD + b: above every
// code point, so it equals no real character and belongs to no class.
inline constexpr char32_t CHR_BAD = 0x110000;
inline bool chrisbad(char32_t code) { return code >= CHR_BAD; }

// One character of text.
struct Chr {
    char32_t code; // its code point, or CHR_BAD + the byte
    uint8_t len;   // its bytes, 1 to 4
};

// The UTF-8 character at p, of which avail bytes (at least 1) may be read:
// a valid sequence, else the first byte as an invalid one.
inline Chr chrdecodewide(const char *s, std::size_t avail) {
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const Utf8Seq q = utf8seq(p, avail);
    if (__builtin_expect(q.len == 0, 0))
        return {CHR_BAD + p[0], 1};
    return {q.code, static_cast<uint8_t>(q.len)};
}

// The character at p, of which avail bytes (at least 1) may be read.
inline Chr chrdecode(const char *p, std::size_t avail, Enc enc) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80 || enc == Enc::latin1)
        return {b, 1};
    return chrdecodewide(p, avail);
}

// The length of the character that ends just before p, of which `before`
// bytes (at least 1) may be read backwards. p must be a character start.
inline unsigned chrbacklen(const char *p, std::size_t before, Enc enc) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    if (enc == Enc::latin1 || u[-1] < 0x80)
        return 1;
    // Every byte that is no continuation byte starts a character; the one
    // nearest before p starts the last character when its sequence ends at p.
    const std::size_t most = before < 4 ? before : 4;
    for (std::size_t k = 1; k <= most; ++k) {
        if ((u[-static_cast<std::ptrdiff_t>(k)] & 0xC0) != 0x80) {
            const Chr c = chrdecode(p - k, k, enc);
            return c.len == k ? static_cast<unsigned>(k) : 1;
        }
    }
    return 1;
}

void chrappendwide(std::string &out, char32_t code);
// Appends the bytes of a character: its UTF-8 sequence, the byte itself for
// an invalid byte, the code itself in a Latin-1 buffer (which has no code
// above 255).
inline void chrappend(std::string &out, char32_t code, Enc enc) {
    if (enc == Enc::latin1 || code < 0x80)
        out += static_cast<char>(code);
    else
        chrappendwide(out, code);
}

// What the C library's UTF-8 locale says about one code point from 0x80 on,
// kept in tables filled a page of 256 code points at a time on first use.
struct ChrWide {
    int8_t width;   // cells: 0 for a combining or zero-width character, 1, 2; for
                    // one that cannot be shown, the length of its stand-in
    uint8_t cls;    // its ChrClass
    uint16_t bits;  // OSW_* classes; 0 without a UTF-8 locale
    char32_t upper; // its upper-case form, or itself
    char32_t lower; // its lower-case form, or itself
};
namespace chrtab {
extern const ChrWide *pages[0x1100]; // by code >> 8; nullptr until filled
const ChrWide *fill(char32_t code);  // the page of code, filled now
} // namespace chrtab
// code from 0x80 to 0x10FFFF.
inline const ChrWide &chrwideinfo(char32_t code) {
    const ChrWide *page = chrtab::pages[code >> 8];
    return (page ? page : chrtab::fill(code))[code & 0xFF];
}

enum class ChrClass : uint8_t {
    blank, // space, tab, newline and the other white space
    word,  // letters (of every script), digits, "_", combining marks
    punct, // everything else, invalid bytes among them
};

// Latin-1 and ASCII classes follow the character tables (and the letters
// that digraphs define); the other code points follow the C library's
// wide-character classes, a combining mark counting as a word character.
inline ChrClass chrclass(char32_t code, Enc enc) {
    if (code < 0x80 || enc == Enc::latin1) {
        const uint8_t cls = kvrct_class[code & 0xFF];
        if (cls & CT_SPACE)
            return ChrClass::blank;
        return (cls & (CT_UPPER | CT_LOWER | CT_DIGIT)) || code == '_' ? ChrClass::word
                                                                         : ChrClass::punct;
    }
    if (chrisbad(code))
        return ChrClass::punct;
    return static_cast<ChrClass>(chrwideinfo(code).cls);
}
inline bool chrisword(char32_t code, Enc enc) { return chrclass(code, enc) == ChrClass::word; }

// Case forms: the character tables for Latin-1 and ASCII, the C library's
// for other code points; a character without the other case is itself.
// ("ß" has no single upper-case character and stays "ß".)
inline char32_t chrupper(char32_t code, Enc enc) {
    if (code < 0x80 || enc == Enc::latin1)
        return kvrct_upper[code & 0xFF];
    return chrisbad(code) ? code : chrwideinfo(code).upper;
}
inline char32_t chrlower(char32_t code, Enc enc) {
    if (code < 0x80 || enc == Enc::latin1)
        return kvrct_lower[code & 0xFF];
    return chrisbad(code) ? code : chrwideinfo(code).lower;
}
// The other case: the upper-case form of a character that has one, else the lower-case form.
inline char32_t chrswapcase(char32_t code, Enc enc) {
    const char32_t up = chrupper(code, enc);
    return up != code ? up : chrlower(code, enc);
}

// The cells a character takes on the screen; a tab is the caller's, as its
// width depends on the column (here it counts as the control "^I"):
//   control characters (below 32, and 127)     2, shown "^X"
//   Latin-1 bytes from 128 on                  1
//   UTF-8: wcwidth of a UTF-8 locale           0 (combining: it joins the
//                                              character before it), 1, 2
//   UTF-8: an invalid byte                     4, shown "<e9>"
//   UTF-8: a code point that cannot be shown   its stand-in, "<U+0085>"
inline int chrwidth(Chr c, Enc enc) {
    if (c.code < 0x80 || enc == Enc::latin1)
        return c.code < 0x20 || c.code == 0x7F ? 2 : 1;
    if (chrisbad(c.code))
        return 4;
    return chrwideinfo(c.code).width;
}

// What the cells of a character hold.
struct ChrForm {
    char text[12];  // the bytes to show (not NUL-terminated)
    uint8_t len;    // how many
    bool standin;   // text is a stand-in of chrwidth() ASCII cells, not the character
};
// The character itself (its own bytes) when it can be shown, else its
// stand-in: "^X" for a control, "<e9>" for an invalid byte, "<U+0085>" for
// a code point that has no glyph. A Latin-1 byte from 128 on is itself:
// how it goes to the terminal is the output layer's business.
ChrForm chrform(Chr c, Enc enc);
// The stand-in that names a code point, "<U+0085>" (four hex digits at
// least): for one that cannot be shown, and for a combining mark with
// nothing to join.
ChrForm chrcodeform(char32_t code);

// ---- the top scan, one character at a time --------------------------------
// cp is the top scan's pointer and must not be null.

Chr chrscanslow(const char *const *cp);
const char *chrscanprevslow(const char **cp);

// The character at the scan's pointer. A sequence cut by the end of the
// scan's window is read on into the next block.
inline Chr chrscan(const char *const *cp, Enc enc) {
    const auto b = static_cast<unsigned char>(**cp);
    if (b < 0x80 || enc == Enc::latin1)
        return {b, 1};
    if (scanright(cp) >= 4)
        return chrdecodewide(*cp, 4);
    return chrscanslow(cp);
}
// The scan moved to the next character; null at the end of the text.
inline const char *chrscannext(const char **cp, Enc enc) {
    if (enc == Enc::latin1 || static_cast<unsigned char>(**cp) < 0x80)
        return scannext(cp);
    unsigned n = chrscan(cp, enc).len;
    const char *p = *cp;
    while (n-- > 0 && p)
        p = scannext(cp);
    return p;
}
// The scan moved back to the previous character; null before the start.
inline const char *chrscanprev(const char **cp, Enc enc) {
    if (enc == Enc::latin1 ||
        (*cp > scan__top->start && static_cast<unsigned char>((*cp)[-1]) < 0x80))
        return scanprev(cp);
    return chrscanprevslow(cp);
}

// ---- characters at buffer offsets -----------------------------------------
// Offsets are taken in at's buffer, with its encoding.

// The character that starts at `at`; {0, 0} outside the text.
Chr chrat(const Mark &at);
// The start of the character after the one at `at`; outside the text, the
// next offset.
long chrnext(const Mark &at);
// The start of the character before `at`; -1 at offset 0.
long chrprev(const Mark &at);
// The start of the character that holds the byte at `at` (an offset left
// inside a character by an edit of bytes is moved back to its start).
long chrstart(const Mark &at);

// ---- the encoding a text suggests -----------------------------------------

// Fed a text in pieces (a sequence may be cut between two pieces), tells
// whether it is valid UTF-8 and whether it holds a multi-byte sequence.
class ChrGuess {
public:
    void feed(const char *p, std::size_t n);
    // utf8 when the text is valid UTF-8 holding a multi-byte sequence, or
    // pure ASCII while the user's codeset is UTF-8; else latin1.
    Enc result() const;
    // The text is known not to be UTF-8: more of it changes nothing.
    bool settled() const { return state_ == 6; }

private:
    uint64_t state_ = 0;     // the validator's state (chr.cc): 0 between characters, 6 invalid
    bool multibyte_ = false; // a byte from 0x80 on was seen
};

// Sets buf's encoding option from its text.
void chrguessbuf(Buffer *buf);
// Sets it from a guess already fed the buffer's whole text.
void chrguessset(Buffer *buf, const ChrGuess &guess);
