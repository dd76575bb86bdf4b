// Private declarations shared inside the draw folder.
#pragma once

#include <optional>
#include <string>

#include "draw/draw.hh"

struct Window;

// The cell of a character and the combining marks that joined it (text),
// kept in di's table of clusters; nullopt when the table is full.
std::optional<Cell> clustercell(DrawInfo *di, const std::string &text);

// Sends what differs between the new image and the screen's image, rows
// scrolled and shifted where that moves what is already there.
void updateimage(Window *win);
