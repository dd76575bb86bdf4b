// vi: events, the state stack, vi commands, movements, operators, input
// mode, key maps and the more prompt.
//
//   EditState, ST_*, CursorShape   one entry of a window's state stack
//   statepush, statepop            push and pop a window's states
//   statestratum                   push an ex-style command line
//   statekey                       one key for the current window's top state
//   stateacting                    the state a command line acts for
//   eventcreate ... eventex        what the interface reports (eventcounter
//                                  lives with the buffer layer)
//   ViCommand, vikeys, WHEN_*, TWEAK_*   the vi command table and its records
//   vipush, viinitcmd, viperform, viname  the vi command state
//   dotcmd, dotviz, dotlines       the command '.' repeats
//   v_*, m_*                       the vi commands and movements
//   oper, opfilter, filterenter    apply an operator to a range; filters
//   inputpush, inputtoggle, inputchange, inputbeforeenter   the input state
//   morepush                       the more prompt after scrolled output
//   MapEntry, maps, abbrs, MAP_*   key maps and abbreviations
//   mapinsert, mapdelete, mapdo, mapunget, mapalert, mapbusy
//   mapabbr, maplist, mapsave      abbreviations, listing and saving maps
//   maplearn, maplrnchar           recording typed keys into cut buffers
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ex/ex.hh"

struct Buffer;
struct GuiWin;
struct Mark;
struct OptionValue;
struct Window;

// ---------------------------------------------------------------- states

// The cursor an interface shows for a state.
enum CursorShape : int {
    CURSOR_NONE = 0,    // no cursor (no state left)
    CURSOR_INSERT = 1,  // input mode, inserting
    CURSOR_REPLACE = 2, // input mode over text that typing replaces
    CURSOR_COMMAND = 3, // vi command state, more prompt
    CURSOR_QUOTE = 4,   // the next key is taken literally
};

// Flags of an EditState.
enum : uint16_t {
    ST_OPEN = 16,    // works on the bottom row only: open mode or an ex line
    ST_INPUT = 32,   // an input state; its pending region is settled around events
    ST_POP = 256,    // pop as soon as the current key is handled
    ST_ONCE = 512,   // pop after one command
    ST_1LINE = 1024, // a one-line command line
    ST_MORE = 8192,  // the last perform answered CMD_MORE: perform again when
                     // the states above pop
};
// The one-shot group: a state with any of these goes away by itself.
inline constexpr uint16_t ST_ONESHOT = ST_POP | ST_ONCE | ST_1LINE;

// One entry of a window's state stack. A state owns the marks it does not
// share with the state below it (statepush hands the below state's marks on).
struct EditState {
    EditState *pop;                        // the state below
    EditState *acton;                      // for a command line: the state it acts on
    CommandResult (*enter)(Window *win);   // Enter in a command line; nullptr otherwise
    CommandResult (*perform)(Window *win); // run a command parse found complete
    CommandResult (*parse)(int key, void *info); // take one key
    CursorShape (*shape)(Window *win);     // the cursor to show
    Mark *cursor;                          // the state's cursor
    Mark *top, *bottom;                    // the region the cursor may move in
    void *info;                            // the state's own data
    void (*freeinfo)(void *info);          // releases info when the state pops
    uint16_t flags;                        // ST_* bits
    const char *modename;                  // shown by showmode
    char morekey;                          // starts a new command line at a more prompt
    char prompt;                           // the command line's prompt, 0 for none
    uint16_t mapflags;                     // MAP_INPUT, MAP_COMMAND, MAP_OPEN, MAP_NOMAP
    long savedwantcol;                     // the window's wantcol while a line acts on this
};

// Pushes a state that inherits the ST_OPEN flag, the cursor, the region and
// acton of the state below; the caller fills in its operations.
EditState *statepush(Window *win, uint16_t flags);
// Pops the top state, freeing what it owns.
void statepop(Window *win);
// Pushes a command line editing a new last line of the internal buffer
// bufname; enter runs the finished line.
void statestratum(Window *win, const char *bufname, char prompt,
                  CommandResult (*enter)(Window *win));
// Handles one key for windefault; -1 only finishes pending work.
void statekey(int key);
// The state a command typed on the top state's line acts for: the end of the
// chain of acton links from the top.
EditState *stateacting(Window *win);

// ---------------------------------------------------------------- events

// Waits the interface applies before its next read, as mapdo answers.
enum MapWait : int {
    MAPWAIT_NONE = 0, // read the next keys without a time-out
    MAPWAIT_USER = 1, // a user map is partly typed: wait usertime
    MAPWAIT_KEY = 2,  // an interface key map is partly typed: wait keytime
};

// A window was created for the buffer bufname (loaded if need be); false if
// the buffer could not be had.
[[nodiscard]] bool eventcreate(GuiWin *gw, OptionValue *guivals, std::string_view bufname,
                               int rows, int columns);
// The interface closed the window.
void eventdestroy(GuiWin *gw);
// The window's size changed; ignored below 2 rows or 30 columns.
void eventresize(GuiWin *gw, int rows, int columns);
// Shows another buffer in the window.
void eventreplace(GuiWin *gw, bool force, std::string_view bufname);
// The interface lost a rectangle of the window (rows and columns inclusive).
void eventexpose(GuiWin *gw, int top, int left, int bottom, int right);
// Brings the window's screen up to date; the cursor shape to show.
CursorShape eventdraw(GuiWin *gw);
// The window got the focus; the top state's cursor shape.
CursorShape eventfocus(GuiWin *gw);
// The window gets the focus from the next key on: a command run from another
// window's command line gave it the focus, and that command line finishes
// first.
void eventfocusnext(GuiWin *gw);
// Keys typed in the window; an empty text means the last wait expired.
// The answer says how long the interface waits for the next keys.
MapWait eventkeys(GuiWin *gw, std::string_view keys);
// A click: what is 0 to 4 on a text cell (0 moves, 1 extends the selection,
// 2, 3, 4 start one by characters, lines, rectangle), 5 cancels the
// selection, 6 yanks it, 7 pastes, 8 follows a tag, 9 returns. The cursor's
// new offset, 0, or -1 when nothing happened.
long eventclick(GuiWin *gw, int row, int column, int what);
// A scroll bar: kind 0 to 3 as ^F ^B ^E ^Y, 4 to a column, 5 to count out of
// denominator of the buffer, 6 to line count.
int eventscroll(GuiWin *gw, int kind, long count, long denominator);
// The editor is about to be suspended: with autowrite, save the buffers.
void eventsuspend();
// Runs ex commands in the window (with safer forced on when asked).
void eventex(GuiWin *gw, std::string_view text, bool safer);

// ---------------------------------------------------------------- the vi command table

// Parse states of a ViCommand.
enum ParseState : uint8_t {
    PARSE_CUTBUF = 0, // after '"': the next key names a cut buffer
    PARSE_START = 1,  // counts, operator, command key
    PARSE_COUNT2 = 2, // after '#' or 'z': the second count, then the argument
    PARSE_ARG = 3,    // the argument character
    PARSE_QUOTE = 4,  // after ^V: the argument is the next key
    PARSE_HEX1 = 5,   // after ^X: two hex digits give the argument
    PARSE_HEX2 = 6,
    PARSE_DONE = 7,
    PARSE_ARGMORE = 8, // the rest of a UTF-8 argument character
};

// Where a command is allowed.
enum : uint16_t {
    WHEN_SEL = 1,    // while a visual selection exists
    WHEN_ONCE = 2,   // in a one-command state
    WHEN_OPEN = 4,   // in open mode
    WHEN_HIST = 8,   // while the state edits a command line
    WHEN_MOVE = 16,  // a movement that may follow an operator
    WHEN_EMPTY = 64, // works on an empty buffer
};

// How a command behaves around its handler.
enum : uint16_t {
    TWEAK_DOT = 1,       // '.' repeats it
    TWEAK_DOTTING = 2,   // this execution is a '.' repetition
    TWEAK_FIXCOL = 4,    // afterwards go to wantcol on the cursor's line
    TWEAK_FRONT = 8,     // afterwards go to the line's first non-blank
    TWEAK_KEEPCOL = 16,  // do not recompute wantcol
    TWEAK_INCL = 32,     // the character reached belongs to the range
    TWEAK_LINE = 64,     // a line-mode movement
    TWEAK_MARK = 128,    // a big jump: remember where it started
    TWEAK_OPER = 256,    // the key is an operator
    TWEAK_UNDO = 1024,   // the command changes text
};

// One command being assembled and performed (the vi state's info).
struct ViCommand {
    int32_t count;        // count before the command; 0 when none
    int32_t count2;       // second count; 0 when none
    char cutbuf;          // cut buffer named with '"'; 0 when none
    char oper;            // pending operator; 0 when none
    char command;         // the command key
    char key2;            // the argument character (its first byte)
    char32_t key2char;    // the argument as a character: in a "utf-8" buffer all
                          // the bytes of a UTF-8 key; while they come, the bytes so far
    uint8_t key2more;     // bytes of the argument still to come
    ParseState parsestate;
    bool quoted;          // a ^O was just typed
    uint16_t tweak;       // TWEAK_* bits of this execution
};

using ViHandler = CommandResult (*)(Window *win, ViCommand &vinf);

// One entry of vikeys.
struct ViKey {
    ViHandler func;    // nullptr: not a command
    uint16_t when;     // WHEN_* bits
    uint16_t tweak;    // TWEAK_* bits
    const char *help;  // name for the help command, or nullptr
};
// The commands by key code 0 to 127.
extern const ViKey vikeys[128];

// The command '.' repeats, and whether it was applied to a selection (of
// dotlines lines when that was a line selection, else 0).
extern ViCommand dotcmd;
extern bool dotviz;
extern long dotlines;

// Pushes a vi command state; with a cursor, the state gets that cursor and
// copies of it as its region.
EditState *vipush(Window *win, uint16_t flags, Mark *cursor);
void viinitcmd(ViCommand &vinf);
// Checks and runs a complete command, applies its tweaks and operator.
[[nodiscard]] CommandResult viperform(Window *win, ViCommand &vinf);
// The help name of a vi command given as a key, "^X" or a name; nullptr
// when there is none.
const char *viname(std::string_view text);

// The vi commands that are not movements.
CommandResult v_at(Window *win, ViCommand &vinf);
CommandResult v_quit(Window *win, ViCommand &vinf);
CommandResult v_expose(Window *win, ViCommand &vinf);
CommandResult v_input(Window *win, ViCommand &vinf);
CommandResult v_setmark(Window *win, ViCommand &vinf);
CommandResult v_undo(Window *win, ViCommand &vinf);
CommandResult v_delchar(Window *win, ViCommand &vinf);
CommandResult v_window(Window *win, ViCommand &vinf);
CommandResult v_tag(Window *win, ViCommand &vinf);
// Also called without a command (nullptr) after every key while a
// selection exists: the selection follows the cursor.
CommandResult v_visible(Window *win, ViCommand *vinf);
inline CommandResult v_visible(Window *win, ViCommand &vinf) { return v_visible(win, &vinf); }
CommandResult v_paste(Window *win, ViCommand &vinf);
CommandResult v_ex(Window *win, ViCommand &vinf);
CommandResult v_notop(Window *win, ViCommand &vinf);
CommandResult v_notex(Window *win, ViCommand &vinf);
CommandResult v_number(Window *win, ViCommand &vinf);

// The movements; each moves the top state's cursor.
CommandResult m_left(Window *win, ViCommand &vinf);
CommandResult m_right(Window *win, ViCommand &vinf);
CommandResult m_updown(Window *win, ViCommand &vinf);
CommandResult m_front(Window *win, ViCommand &vinf);
CommandResult m_absolute(Window *win, ViCommand &vinf);
CommandResult m_mark(Window *win, ViCommand &vinf);
CommandResult m_word(Window *win, ViCommand &vinf);
CommandResult m_bigword(Window *win, ViCommand &vinf);
CommandResult m_scroll(Window *win, ViCommand &vinf);
CommandResult m_column(Window *win, ViCommand &vinf);
CommandResult m_csearch(Window *win, ViCommand &vinf);
CommandResult m_tag(Window *win, ViCommand &vinf);
CommandResult m_bsection(Window *win, ViCommand &vinf);
CommandResult m_fsection(Window *win, ViCommand &vinf);
CommandResult m_scrnrel(Window *win, ViCommand &vinf);
CommandResult m_z(Window *win, ViCommand &vinf);
CommandResult m_bsentence(Window *win, ViCommand &vinf);
CommandResult m_fsentence(Window *win, ViCommand &vinf);
// The searches / ? n N ^A (with the regular expressions).
CommandResult m_search(Window *win, ViCommand &vinf);

// Applies the operator of vinf to from..to (ordered, one buffer; already
// widened to whole lines for a line-mode range).
[[nodiscard]] CommandResult oper(Window *win, ViCommand &vinf, Mark *from, Mark *to);
// Replaces from..to by the output of command run with that text as its input.
[[nodiscard]] CommandResult opfilter(const Mark &from, const Mark &to, const char *command);
// Enter on the '!' operator's command line: the saved range is filtered.
[[nodiscard]] CommandResult filterenter(Window *win);

// ---------------------------------------------------------------- input

// Pushes an input state ('R': replace mode, else insert mode).
EditState *inputpush(Window *win, uint16_t flags, char key);
// Replace mode in the nearest input state: 'R' sets it, 't' toggles it,
// anything else clears it.
void inputtoggle(Window *win, char key);
// Starts a change of from..to in input mode (pushing an input state when
// only the vi command state is there): the text is deleted at once, or left
// as pending text with a '$' on its last character.
void inputchange(Window *win, Mark &from, Mark &to, bool linemode);
// Before a command line's text runs: the whole cursor line becomes the
// state's region.
void inputbeforeenter(Window *win);

// ---------------------------------------------------------------- the more prompt

// Pushes the more prompt on a window whose output scrolled over the screen;
// key, typed at the prompt, is read again after it (0 for none). Nothing
// happens while keys are queued.
void morepush(Window *win, char key);

// ---------------------------------------------------------------- key maps

// Map flags; the first three are also the contexts of a state's mapflags.
enum : uint32_t {
    MAP_INPUT = 1,      // input mode (abbreviations: input-mode ones)
    MAP_COMMAND = 2,    // vi command mode (abbreviations: command-line ones)
    MAP_OPEN = 4,       // states on the bottom row: ex lines, open mode
    MAP_VISUAL = 256,   // the expansion runs as vi commands: ^O before each key
    MAP_ABBR = 512,     // an abbreviation
    MAP_NOMAP = 1024,   // in a state's mapflags only: the next key is not mapped
    MAP_BREAK = 2048,   // applying it switches tracing from run to step
};

// One key map or abbreviation.
struct MapEntry {
    MapEntry *next;      // next entry of its list, in order of definition
    const char *label;   // the interface's name of the key ("<Up>"), or nullptr
    std::string rawin;   // the keys that trigger it
    std::string cooked;  // the expansion
    uint32_t flags;      // MAP_* bits
    bool repeating;      // applied last while the queue has not run empty
};
extern MapEntry *maps;  // the key maps
extern MapEntry *abbrs; // the abbreviations

// Defines or redefines a map (an abbreviation with MAP_ABBR).
void mapinsert(std::string_view rawin, std::string_view cooked, const char *label,
               uint32_t flags);
// The map (an abbreviation with MAP_ABBR) of rawin in the context flags
// selects: removed with del, else its breakpoint set or cleared. False when
// there is none.
bool mapdelete(std::string_view rawin, uint32_t flags, bool del, bool breakpoint);
// Queues typed keys, expands maps and hands the keys to statekey; an empty
// text means the wait expired.
MapWait mapdo(std::string_view keys);
// Pushes keys in front of the queue, as if typed; with remap false they are
// not mapped again.
void mapunget(std::string_view keys, bool remap);
// A command failed or an error was reported: the keys that maps and
// commands pushed are dropped and every recording stops; keys the user
// typed ahead stay.
void mapalert();
// Keys are waiting in the queue.
bool mapbusy();
// Starts or stops recording typed keys into the cut buffer letter.
[[nodiscard]] CommandResult maplearn(char letter, bool start);
// c, or the lowest letter being recorded into.
char maplrnchar(char c);
// The abbreviation that ends the text before the cursor, given nearest
// character first: its expansion, and its length in rawlen. Input-mode
// abbreviations, or with commandline those of command lines.
std::optional<std::string> mapabbr(std::string_view reversed, std::size_t &rawlen,
                                   bool commandline);
// The next line of the listing of the maps (abbreviations with MAP_ABBR)
// that share a context with flags, newline included; nullopt after the last
// one, and the listing starts over.
std::optional<std::string> maplist(uint32_t flags);
// Appends a "map" command for each of the user's maps to the end of buf.
void mapsave(Buffer *buf);
