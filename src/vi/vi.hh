// vi: events, the state stack, vi commands, movements, operators, input
// mode, key maps and the more prompt.
//
//   EditState, ST_*          one entry of a window's state stack
//   eventcounter             the number of events so far
//   eventcreate, eventdestroy   the interface made or closed a window
//   eventfocus               the interface gave a window the focus
#pragma once

#include <cstdint>
#include <string_view>

#include "ex/ex.hh"

struct GuiWin;
struct Mark;
struct OptionValue;
struct Window;

// Flags of an EditState.
enum : uint16_t {
    ST_OPEN = 16,    // works on the bottom row only: open mode or an ex line
    ST_INPUT = 32,   // an input state
    ST_POP = 256,    // pop as soon as the current key is handled
    ST_ONCE = 512,   // pop after one command
    ST_1LINE = 1024, // a one-line command-line entry
    ST_MORE = 8192,  // the last perform answered CMD_MORE
};
// The one-shot group: a state with any of these goes away by itself.
inline constexpr uint16_t ST_ONESHOT = ST_POP | ST_ONCE | ST_1LINE;

// One entry of a window's state stack.
struct EditState {
    EditState *pop;                        // the state below
    EditState *acton;                      // for a command line: the state it acts on
    CommandResult (*enter)(Window *win);   // Enter in a command line; nullptr otherwise
    CommandResult (*perform)(Window *win); // run a command parse found complete
    CommandResult (*parse)(int key, void *info); // take one key
    int (*shape)(Window *win);             // the cursor shape to show
    Mark *cursor;                          // the state's cursor
    Mark *top, *bottom;                    // the region the cursor may move in
    void *info;                            // the state's own data
    uint16_t flags;                        // ST_* bits
    const char *modename;                  // shown by showmode
    char morekey;                          // starts a new command line at a more prompt
    char prompt;                           // the prompt character, 0 for none
    uint16_t mapflags;                     // which key maps apply
    long savedwantcol;                     // the window's wantcol while a line acts on this
};

// Every event counts here; 1 or less means start-up has not finished.
extern long eventcounter;

// A window was created for the buffer bufname (loaded if need be); false if
// the buffer could not be had.
[[nodiscard]] bool eventcreate(GuiWin *gw, OptionValue *guivals, std::string_view bufname,
                               int rows, int columns);
// The interface closed the window.
void eventdestroy(GuiWin *gw);
// The window got the focus; the top state's cursor shape.
int eventfocus(GuiWin *gw);
