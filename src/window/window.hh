// window: one view of one buffer, and the list of all windows.
//
//   windows, windefault     every window, and the current one
//   windefopts              the never-shown window holding the default options
//   wdesc, ow::*, o_win*    the window options and their positions
//   wininit                 the default window options; call once at start-up
//   winalloc, winfree       a window record for the event layer
//   winresize               the interface gave the window a new size
//   winchgbuf               show another buffer in the window
//   winoptions              make a window's options the current ones
//   winofgw, winofbuf, wincount   finding windows
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "options/options.hh"

struct Buffer;
struct DispData;
struct DisplayMode;
struct DrawInfo;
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

// The selright of a selection that runs to the end of every line.
inline constexpr long SELRIGHT_EOL = INT32_MAX;
// The matchpos when no bracket is highlighted: no cell carries this offset.
inline constexpr long MATCHPOS_NONE = -4;
// The longest pending vi command that showcmd shows.
inline constexpr std::size_t CMDCHARS_MAX = 6;

// One entry of a window's tag stack; the first entry without an origin ends
// the stack.
struct TagStackEntry {
    Mark *origin = nullptr;        // where the tag was followed from
    const char *display = nullptr; // the display mode's name there
    std::string name;              // the tag's name
};
inline constexpr std::size_t TAGSTACK_SIZE = 10;

struct Window {
    Window *next;                // the next window on the list
    GuiWin *gw;                  // the interface's handle, given at creation
    Mark *cursor;                // the cursor; its buffer is the window's buffer
    Mark *prevcursor;            // before the last big jump, or nullptr
    const DisplayMode *md;       // the display mode in use
    DispData *mi;                // the mode's per-window data, from its init
    DrawInfo *di;                // the screen image and the drawing state
    EditState *state;            // top of the state stack; nullptr once all popped
    Mark *seltop, *selbottom;    // ends of the visual selection; nullptr when none
    long selleft, selright;      // columns of a rectangle; SELRIGHT_EOL: to each line's end
    long selorigcol;             // the anchor column of a rectangle
    bool selattop;               // the cursor is at the selection's top end
    char seltype;                // 'c' characters, 'l' whole lines, 'r' rectangle
    std::string cmdchars;        // the vi command typed so far, at most CMDCHARS_MAX
    long matchpos;               // offset of the bracket showmatch highlights, or MATCHPOS_NONE
    long wantcol;                // screen column vertical movements try to keep
    int guicol, guirow;          // the interface's cursor as last set by guimoveto; -1 unknown
    std::array<TagStackEntry, TAGSTACK_SIZE> tagstack; // followed tags, newest first
    OptionValue *guivals;        // the interface's per-window option cells
    std::array<OptionValue, ow::count> winopts; // the window options, as ow::*
};

extern Window *windows;     // every window, newest first
extern Window *windefault;  // the current window; nullptr while none
extern Window windefopts;   // the default window options live in its winopts
extern const OptionDesc wdesc[ow::count]; // descriptors of the window options

// Fills in the default window options and registers them as "defwin"; plugs
// the window layer into the option and buffer layers. Call once at start-up.
void wininit();
// A new window on buf, with its cursor at the buffer's remembered offset;
// only eventcreate calls it.
Window *winalloc(GuiWin *gw, OptionValue *guivals, Buffer *buf, int rows, int columns);
// Destroys a window; force is handed to the buffer layer's unload.
void winfree(Window *win, bool force);
// The interface changed the window's size (only eventresize calls it).
void winresize(Window *win, int rows, int columns);
// Shows buf in the window when the old buffer may be unloaded, or always
// with force (eventreplace).
void winchgbuf(Window *win, Buffer *buf, bool force);
// Makes win (or none) the current window for the option machinery.
void winoptions(Window *win);
Window *winofgw(GuiWin *gw);
// Whether win is still one of the windows (a command may have closed it).
bool winexists(const Window *win);
// The next window after prev (the first when nullptr) showing buf, or any
// window when buf is nullptr.
Window *winofbuf(Window *prev, Buffer *buf);
// Windows that use buf through a state or a tag-stack entry; every window
// when buf is nullptr.
int wincount(Buffer *buf);

// Typed access to a window's options.
inline long &o_winnum(Window *win, unsigned i) { return win->winopts[i].value; }
inline long o_winnum(const Window *win, unsigned i) { return win->winopts[i].value; }
inline bool o_winbool(const Window *win, unsigned i) { return win->winopts[i].value != 0; }
// The window's size in cells, status row included.
inline int winrows(const Window *win) { return static_cast<int>(win->winopts[ow::lines].value); }
inline int wincolumns(const Window *win) { return static_cast<int>(win->winopts[ow::columns].value); }
