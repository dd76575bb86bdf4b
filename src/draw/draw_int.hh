// Private declarations shared inside the draw folder.
#pragma once

#include <optional>
#include <string>

#include "buffer/buffer.hh"
#include "draw/draw.hh"

struct Window;

// The cell of a character and the combining marks that joined it (text),
// kept in di's table of clusters; nullopt when the table is full.
std::optional<Cell> clustercell(DrawInfo *di, const std::string &text);

// A combining mark joins the character in cell i of di's new image (or the
// character whose second cell that is); a full table of clusters leaves the
// cell as it was.
void joinmark(DrawInfo *di, std::size_t i, char32_t mark);

// Whether a character of a "utf-8" text from 0x80 on shows as its stand-in
// ("<e9>", "<U+0085>"): an invalid byte, a code point that cannot be shown.
inline bool standin(Chr ch) { return chrisbad(ch.code) || chrwidth(ch, Enc::utf8) > 2; }

// Sends what differs between the new image and the screen's image, rows
// scrolled and shifted where that moves what is already there.
void updateimage(Window *win);
