// Part of the buffer interface; include "buffer/buffer.hh".
//
// Digraphs and character classes (buffer/digraph.cc):
//   kvrct_upper, kvrct_lower, kvrct_class   case and class of every byte
//   digraph       the character a typed pair stands for
//   digdefine     the digraph command with text: define or remove one pair
//   diglist       the digraph command without text: the listing
//   digsavetext   "digraph!" lines of the user's digraphs, for mkexrc
//   digsave       append digsavetext() to a buffer (with the buffer layer)
//   digclear      forget every digraph, back to the plain ASCII tables
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Buffer;
struct Window;

// The bits of kvrct_class.
enum : uint8_t {
    CT_UPPER = 0x01,  // upper-case letter
    CT_LOWER = 0x02,  // lower-case letter
    CT_DIGIT = 0x04,  // decimal digit
    CT_XDIGIT = 0x08, // hexadecimal digit: 0-9, A-F, a-f
    CT_SPACE = 0x10,  // blank: space and the white-space controls
    CT_PUNCT = 0x20,  // every other printable character, and 128-255 at first
    CT_CNTRL = 0x40,  // 0-31 and 127
};

// Indexed by the byte value. Defining a digraph whose result is 128 or more
// makes that character a letter paired with its other case; nothing below
// 128 ever changes.
extern std::array<unsigned char, 256> kvrct_upper; // upper-case form, or itself
extern std::array<unsigned char, 256> kvrct_lower; // lower-case form, or itself
extern std::array<unsigned char, 256> kvrct_class; // CT_* bits

inline bool kvrisupper(unsigned char c) { return kvrct_class[c] & CT_UPPER; }
inline bool kvrislower(unsigned char c) { return kvrct_class[c] & CT_LOWER; }
inline bool kvrisalpha(unsigned char c) { return kvrct_class[c] & (CT_UPPER | CT_LOWER); }
inline bool kvrisdigit(unsigned char c) { return kvrct_class[c] & CT_DIGIT; }
inline bool kvrisxdigit(unsigned char c) { return kvrct_class[c] & CT_XDIGIT; }
inline bool kvrisalnum(unsigned char c) { return kvrct_class[c] & (CT_UPPER | CT_LOWER | CT_DIGIT); }
inline bool kvrisspace(unsigned char c) { return kvrct_class[c] & CT_SPACE; }
inline bool kvrispunct(unsigned char c) { return kvrct_class[c] & CT_PUNCT; }
inline bool kvriscntrl(unsigned char c) { return kvrct_class[c] & CT_CNTRL; }
inline unsigned char kvrtoupper(unsigned char c) { return kvrct_upper[c]; }
inline unsigned char kvrtolower(unsigned char c) { return kvrct_lower[c]; }

// The character for the pair a, b in either order; b when there is none.
unsigned char digraph(unsigned char a, unsigned char b);
// The digraph command given text: the first two characters are the pair,
// the next one that is not a blank or tab the result (given its eighth bit
// unless `bang`); no result removes the pair. A digraph defined while a
// window exists (`win` given) is the user's: listed and saved. False after
// reporting a text shorter than two characters.
[[nodiscard]] bool digdefine(Window *win, bool bang, std::string_view text);
// The listing of the user's digraphs (every digraph with `bang`): cells of
// seven characters, a new row before a cell that would reach `columns`.
std::string diglist(bool bang, int columns);
// One "digraph! XX Y" line for each of the user's digraphs.
std::string digsavetext();
// Appends digsavetext() to the end of a buffer; defined with the buffer layer.
void digsave(Buffer *buf);
void digclear();
