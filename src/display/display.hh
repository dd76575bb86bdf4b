// display: the display-mode contract and the display modes.
//
//   DisplayMode, DrawFunc, DispData   one mode's record, its drawing callback
//   allmodes, dmnormal      every mode in lookup order; the standard one
//   displist                list the modes as text output
//   dispset                 select a window's mode by name
//   dispsetbuf              select the mode the window's buffer asks for
//   dispinit                register or remove the modes' global options
//   dispoptions             keep the current window's mode options registered
//   dispmove, dispmark2col  line moves and columns of the top state's cursor
//   dispcmd                 is the cursor governed by the vi command state
//   dispindent              copy indentation for autoindent
//   dispbufmove             the normal mode's line moves for a buffer in no window
//   dispadjust              the buffer layer reports a change of text
//   displinestart, displinenext   line starts through the line index
//   dispjoins               a character shows joined to the one before it
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "session/session.hh"

struct Buffer;
struct OptionDesc;
struct OptionValue;
struct Window;

// The drawing callback a mode's image and header deliver cells through.
// count > 0: count characters of text, the first at offset and each next one
// at the next offset; count < 0: text[0] repeated -count times, all at
// offset. A negative offset marks cells that are not buffer text (-1 line
// numbers, -2 print headers). A newline ends the screen line. The result is
// false when the receiver wants nothing more of this line: the mode may then
// stop walking it.
using DrawFunc = bool (*)(const char *text, long count, char font, long offset);

// The per-window data of a mode; each mode's own record begins with it.
struct DispData {
    OptionValue *winopts; // the mode's per-window option cells (winoptcount), or nullptr
};

// One display mode. Operations that may be empty say so; callers skip an
// empty indent, header or tagnext, and a command that needs an empty
// wordmove or tagatcursor fails. cmd is true while the cursor is governed by
// the vi command state, where it may not rest on a line's newline.
struct DisplayMode {
    const char *name;               // as the display command and bufdisplay name it
    const char *description;        // one line for the listing
    bool quickmove;                 // the image does not depend on the cursor
    bool wordwrap;                  // input mode breaks lines at textwidth
    int winoptcount;                // per-window options, the group "windisp"
    const OptionDesc *winoptdescs;  // their descriptors
    int globoptcount;               // global options, grouped under the mode's name
    const OptionDesc *globoptdescs; // their descriptors
    OptionValue *globoptvals;       // and their value cells

    // A window switches to the mode (win nullptr: once at start-up, for a
    // mode with global options); the result is the window's mode data.
    DispData *(*init)(Window *win);
    void (*term)(DispData *mi); // the window leaves the mode or goes
    // The screen column (from 0) of the character at mark.
    long (*mark2col)(Window *win, const Mark &mark, bool cmd);
    // The position delta lines from from's line whose column best matches wantcol.
    Mark (*move)(Window *win, const Mark &from, long delta, long wantcol, bool cmd);
    // Moves mark by count words; false (mark unchanged) when fewer remain. May be empty.
    bool (*wordmove)(Mark &mark, long count, bool backward, bool whitespace);
    // The line a drawing starts at, given the last top and bottom.
    Mark (*setup)(Window *win, const Mark &top, long cursor, const Mark &bottom, DispData *mi);
    // Draws the line at line (or the rest of it from there) through draw;
    // the result is where the next line begins.
    Mark (*image)(Window *win, const Mark &line, DispData *mi, DrawFunc draw);
    // A page header for printing. May be empty.
    void (*header)(Window *win, long page, DispData *mi, DrawFunc draw);
    // Copies the indentation of the line delta lines from the top state's
    // cursor to line, which ends after it. May be empty.
    void (*indent)(Window *win, Mark &line, long delta);
    // The tag name the cursor is on, or nullopt. May be empty.
    std::optional<std::string> (*tagatcursor)(Window *win, const Mark &cursor);
    // Loads a tag's file and finds its address; nullopt after a message. May be empty.
    std::optional<Mark> (*tagload)(std::string_view name, const Mark &from);
    // The next hypertext link after the cursor. May be empty.
    std::optional<Mark> (*tagnext)(const Mark &cursor);
};

// The standard mode, also used for the text of an ex command line.
extern const DisplayMode dmnormal;
// Every mode, in the order names are looked up by abbreviation.
extern const std::span<const DisplayMode *const> allmodes;

// Lists the modes as text output of the window, '*' before its own.
void displist(Window *win);
// Selects the first mode whose name begins with text's first word (empty:
// "normal") and stores all of text as the window's display option; false
// after "bad display mode" with the window unchanged.
[[nodiscard]] bool dispset(Window *win, std::string_view text);
// Selects the mode named by the bufdisplay option of the cursor's buffer,
// "normal" when it names none (after the message).
void dispsetbuf(Window *win);
// Registers (start) or removes the global options of the modes that have some.
void dispinit(bool start);
// Makes md's global options and mi's per-window options the registered ones.
void dispoptions(const DisplayMode *md, DispData *mi);
// True when the top state is the vi command state (not a command line, not
// input mode, not a one-command state): the cursor may not rest on a newline.
bool dispcmd(const Window *win);
// The mode's move applied to the top state's cursor.
Mark dispmove(Window *win, long delta, long wantcol);
// The mode's column of the top state's cursor.
long dispmark2col(Window *win);
// With autoindent: the mode's indent, then the input region grows over it.
void dispindent(Window *win, Mark &line, long delta);
// The normal mode's move measured with the buffer's own tabstop, for a
// buffer that no window shows (the buffer layer's cut buffers).
long dispbufmove(const Mark &from, long delta, long wantcol, bool cmd);
// The text from..to was replaced by text delta characters longer; called by
// the buffer layer before the marks move.
void dispadjust(const Mark &from, const Mark &to, long delta);

// The start of the line holding offset, and of the line after it (the
// buffer's length after the last line), both through the line index.
long displinestart(Buffer *buf, long offset);
long displinenext(Buffer *buf, long offset);

// Whether the character at `at` shows in the cells of the one before it: a
// character of no width (a combining mark) of a "utf-8" buffer, except at
// its line's start. The cursor never rests on such a character.
bool dispjoins(const Mark &at);
