// Private to the termcap interface: the terminal description, the screen
// state, the windows and the output buffer shared by its files.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "gui/gui.hh"
#include "options/options.hh"

namespace tcap {

// The terminal description read at start-up; an empty string is a
// capability the entry lacks.
struct Caps {
    std::string UP, BC, VB, CM, DO, DOmany, TI, TE, SC, RC, KS, KE;
    std::string UPmany, ND, RImany, LEmany; // cursor up n, right one and n, left n
    std::string SO, SE, US, UE, ME, MD, MH;
    std::string ICmany, IC, DCmany, DC, ALmany, AL, DLmany, DL, CE, SRev;
    std::string CQ, CX, CV, CI, CR; // cursor shapes: normal, ex line, vi command, insert, replace
    std::string GS, GE;             // into and out of the line-drawing set
    std::string PT;                 // hardware tabs: read, not used
    bool AM = false;                // writing the last column moves to the next row
};
extern Caps caps;

// The line-drawing bytes, 0 where the terminal has none: horizontal,
// vertical, then the nine positions of a numeric keypad.
enum : unsigned { GC_H, GC_V, GC_1, GC_2, GC_3, GC_4, GC_5, GC_6, GC_7, GC_8, GC_9, GC_COUNT };
extern std::array<unsigned char, GC_COUNT> gc;

// Font strings: a start and an end string for each kind of font.
enum : unsigned { FONT_N, FONT_F, FONT_B, FONT_E, FONT_I, FONT_U, FONT_S, FONT_COUNT };
struct FontPair {
    std::string start, end; // at most 29 characters each
};
using Fonts = std::array<FontPair, FONT_COUNT>;

// The least height of a window, status row included.
constexpr int MINHEIGHT = 4;

struct TermWindow {
    TermWindow *next;       // the next window down the screen
    int height;             // rows, status row included
    int top;                // screen row of the window's first row
    int newheight, newtop;  // scratch values of the layout computation
    int column, row;        // the logical cursor inside the window
    int shape;              // cursor shape the event layer last gave
    Fonts fonts;
};
extern TermWindow *twins; // every window, top of the screen first
extern int nwindows;
extern TermWindow *current; // the window with the keyboard focus

inline GuiWin *gwof(TermWindow *tw) { return reinterpret_cast<GuiWin *>(tw); }
inline TermWindow *twof(GuiWin *gw) { return reinterpret_cast<TermWindow *>(gw); }

// Screen state.
extern int physx, physy;          // where the terminal's cursor is
extern std::string startfont, endfont; // the attribute strings in force
extern std::string prevesc;       // the cursor-shape string last sent
extern bool fgcolored, bgcolored; // colours have been set
extern Fonts defcolors;           // the default font strings, copied to new windows
extern int normbg;                // the normal font's background colour, -1 none
extern int afterprg;              // 0 full screen, 2 a program just ended, 1 after its first key
extern int afterscrl;             // rows the program's output has scrolled
extern char ttyerasekey;
extern bool isread;               // the running program's output is read by the editor
extern bool shellsterminal;       // stopped as a job: the terminal is the shell's, nothing is sent

// The "tcap" option group: term, ttyrows, ttycolumns, ttyunderline.
enum : unsigned { TO_TERM, TO_ROWS, TO_COLUMNS, TO_UNDERLINE, TO_COUNT };
extern std::array<OptionValue, TO_COUNT> ttygoptvals;
inline int ttyrows() { return static_cast<int>(ttygoptvals[TO_ROWS].value); }
inline int ttycolumns() { return static_cast<int>(ttygoptvals[TO_COLUMNS].value); }
inline bool ttyunderline() { return ttygoptvals[TO_UNDERLINE].value != 0; }

// Output: every byte goes through ttych into a buffer of 1500 bytes.
int ttych(int c);
void ttyflush();
// A capability through the library's padding, with the affected-row count.
void send(const std::string &cap, int affected = 1);
// A parameterised capability (cursor motion, counts).
void sendgoto(const std::string &cap, int column, int row, int affected = 1);
// Cell text through the output layer: one visible cell per byte.
void sendtext(std::string_view text);

void endcurrentfont();
void normalstart(TermWindow *tw);
void movecurs(TermWindow *tw);
// The screen's size into ttyrows and ttycolumns, from the system, else the
// environment, else the entry; false (nothing stored) when it is below 2 rows
// or 30 columns.
bool ttygetsize();
// Full screen (at start-up and after a program or a stop): raw mode, the
// entry's start strings, a forgotten screen; sent at once.
void takeback();
// Repaints the whole window from the image it should show.
void exposeall(TermWindow *tw);
void ttysuspend();
// Tells the terminal layer what ttysuspend sends, for a crash; the last row
// is in it, so a new size needs it again.
void leavebytes();

// Driver slots, spread over the folder's files.
int init(int argc, char **argv);
void loop();
void term();
bool prgopen(std::string_view command, bool willwrite, bool willread);
int prgclose();
int suspend(bool shell);
void reset();
void flush();
void moveto(GuiWin *gw, int column, int row);
void draw(GuiWin *gw, char font, std::string_view text);
void drawutf8(GuiWin *gw, char font, std::string_view text, int cells);
bool shift(GuiWin *gw, int quantity, int rows);
bool scroll(GuiWin *gw, int quantity, bool notlast);
bool clrtoeol(GuiWin *gw);
void beep(GuiWin *gw);
bool color(GuiWin *gw, char font, std::string_view fg, std::string_view bg);
bool creategw(std::string_view name, std::string_view attributes);
void destroygw(GuiWin *gw, bool force);
void focusgw(GuiWin *gw);
bool tabcmd(GuiWin *gw, char key, long count);
void chgsize(TermWindow *tw, int height, bool force);
void drawborder(TermWindow *tw);
// Clears the screen's last row, below the bottom window's text.
void clearlastrow();
int keylabel(std::string_view raw, const char **label, const char **rawout);

// The tcap options and the entry of the terminal type.
void starttcap();
// Reads the entry of `type`: capabilities, line drawing, key sequences;
// fatal when the database or the entry cannot be had, or lacks a must.
void readentry(const char *type);
// A new window's fonts before any colour is set: the terminal's own
// attributes, "f" and "e" from the defaults.
Fonts attrfonts();
// The default maps of the keys the entry describes, once the map layer runs.
void keymaps();

} // namespace tcap
