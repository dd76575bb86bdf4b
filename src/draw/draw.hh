// draw: the full-screen image and its update, and line-oriented output.
//
//   drawextext    append ex output to a window, or to standard output during start-up
//   drawmsg       show a message in a window as a line of output
//   drawopencomplete  end what the window shows before output starts
#pragma once

#include <string_view>

struct Window;

// Appends text output to the window; with no window, or before the first
// event, the text goes to the standard output.
void drawextext(Window *win, std::string_view text);
// Shows a message on the window: a line of output followed by a newline.
void drawmsg(Window *win, bool wait, std::string_view text);
// Ends whatever the window was showing, so that output starts on a line of
// its own. Line-mode output always ends its lines, so nothing is pending there.
void drawopencomplete(Window *win);
