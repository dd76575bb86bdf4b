// Private declarations shared inside the draw folder.
#pragma once

struct Window;

// Sends what differs between the new image and the screen's image, rows
// scrolled and shifted where that moves what is already there.
void updateimage(Window *win);
