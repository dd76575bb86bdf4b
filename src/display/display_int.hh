// Private declarations shared inside the display folder.
#pragma once

#include "display/display.hh"

struct Buffer;

// The normal mode's line geometry with the buffer's tabstop when there is
// no window (the buffer layer's cut buffers measure lines this way).
long dmnormalcolumn(Window *win, const Mark &mark, bool cmd);
long dmnormalmove(Window *win, const Mark &from, long delta, long wantcol, bool cmd);
// The normal mode's remembered columns of long lines follow a change.
void dmnormaladjust(const Mark &from, const Mark &to, long delta);
