// window: one view of one buffer, and the list of all windows.
//
//   windows, windefault     every window, and the current one
//   windefopts              the never-shown window holding the default options
//   wininit                 the default window options; call once at start-up
//   winalloc, winfree       a window record for the event layer
//   winoptions              make a window's options the current ones
//   winofgw, winofbuf, wincount   finding windows
//   ow::*, o_win*           the window options by position
//
// The Window record grows with the event, drawing and display layers.
#pragma once

#include <array>

#include "options/options.hh"

struct Buffer;
struct EditState;
struct GuiWin;
struct Mark;

// Positions of the window options in Window::winopts.
namespace ow {
enum : unsigned { windowid, columns, lines, list, display, number, ruler, scroll,
                  showmatch, showmode, showstack, showcmd, wrap, sidescroll, wrapmargin,
                  count };
static_assert(count == 15, "a window has 15 options");
} // namespace ow

struct Window {
    Window *next;           // the next window on the list
    GuiWin *gw;             // the interface's handle
    Buffer *buf;            // the buffer shown (the cursor's buffer)
    int cursx, cursy;       // where the interface's cursor is, from guimoveto; -1 unknown
    int columns, rows;      // the window's size in cells
    Mark *cursor;           // the cursor; its buffer is the window's buffer
    Mark *prevcursor;       // before the last big jump, or nullptr
    EditState *state;       // top of the state stack; nullptr once all popped
    Mark *seltop, *selbottom; // ends of the visual selection; nullptr when none
    long wantcol;           // screen column vertical movements try to keep
    OptionValue *guivals;   // the interface's per-window option cells
    std::array<OptionValue, ow::count> winopts; // the window options, as ow::*
};

extern Window *windows;     // every window, newest first
extern Window *windefault;  // the current window; nullptr while none
extern Window windefopts;   // the default window options live in its winopts
extern const OptionDesc wdesc[ow::count]; // descriptors of the window options

// Fills in the default window options and registers them as "defwin".
void wininit();
// A new window on buf, with its cursor at the buffer's remembered offset;
// only eventcreate calls it.
Window *winalloc(GuiWin *gw, OptionValue *guivals, Buffer *buf, int rows, int columns);
// Destroys a window; force is handed to the buffer layer's unload.
void winfree(Window *win, bool force);
// Makes win (or none) the current window for the option machinery.
void winoptions(Window *win);
Window *winofgw(GuiWin *gw);
// The next window after prev (the first when nullptr) showing buf, or any
// window when buf is nullptr.
Window *winofbuf(Window *prev, Buffer *buf);
// Windows that show buf; every window when buf is nullptr.
int wincount(Buffer *buf);

// Typed access to a window's options.
inline long &o_winnum(Window *win, unsigned i) { return win->winopts[i].value; }
inline bool o_winbool(const Window *win, unsigned i) { return win->winopts[i].value != 0; }
