// gui: the contract every user interface fulfils, and its wrappers.
//
//   gui, chosengui, allguis    the running interface, the started one, all five
//   guimoveto, guidraw         draw through the interface, tracking the cursor
//   guidrawutf8                draw UTF-8 characters, as stand-ins where the
//                              interface cannot show them
//   guilatin1                  UTF-8 text as the bytes of Latin-1 and stand-ins
//   guiscroll, guishift        scroll or shift if the interface can and the
//                              request stays inside the window
//   guiclrtoeol                clear to the end of the row, with blanks if need be
//   guireset                   forget the screen's contents
//   guipoll                    ask the interface, every pollfrequency calls,
//                              whether the user interrupted
//   guibeep                    at most one bell between re-armings
#pragma once

#include <span>
#include <string_view>

#include "message/message.hh"

struct Buffer;
struct OptionDesc;
struct Window;

// An interface's own token for one of its windows.
struct GuiWin;

// One user interface. A record is constant; the running one is `gui`.
struct GuiDriver {
    const char *name;        // used with -G and stored in the gui option
    const char *description; // one line for the -G? listing
    bool exmodeonly;         // only ex commands; no open or visual
    bool scrollsblank;       // rows scrolled into view are blank on the screen
    bool trimclear;          // clear-to-end starts at the first non-blank cell
    bool scrollslastrow;     // a scroll moves the last row too
    bool shiftmanyrows;      // one shift request may cover several rows
    int movecost;            // characters a cursor move costs
    int winoptcount;         // per-window options the interface adds
    const OptionDesc *winoptdescs; // their descriptors (group "guiwin")

    int (*test)();                              // 0 unavailable, 1 available, 2 maybe
    int (*init)(int argc, char **argv);         // new argc; <= 0: could not start
    void (*usage)();                            // the interface's own usage lines
    void (*loop)();                             // until the last window has gone
    bool (*poll)(bool reset);                   // true: the user asked to abort
    void (*term)();                             // restore the terminal
    bool (*creategw)(std::string_view bufname, std::string_view attributes);
    void (*destroygw)(GuiWin *gw, bool force);
    void (*focusgw)(GuiWin *gw);
    void (*settitle)(GuiWin *gw, std::string_view name);
    void (*reset)();
    void (*flush)();
    void (*moveto)(GuiWin *gw, int column, int row);
    // text: one cell a byte; bytes from 0x80 on are the interface's to show
    // (as Latin-1 characters where it can).
    void (*draw)(GuiWin *gw, char font, std::string_view text);
    // text: whole UTF-8 characters that can be shown (no control, no invalid
    // byte), each with the combining marks that join it, filling `cells`
    // cells. Empty: they go to draw as guilatin1 gives them.
    void (*drawutf8)(GuiWin *gw, char font, std::string_view text, int cells);
    bool (*shift)(GuiWin *gw, int quantity, int rows);
    bool (*scroll)(GuiWin *gw, int quantity, bool notlast);
    bool (*clrtoeol)(GuiWin *gw);
    void (*textline)(GuiWin *gw, std::string_view text);
    // The same for text whose characters above ASCII are UTF-8 characters
    // that can be shown. Empty: they go to textline as guilatin1 gives them.
    void (*textlineutf8)(GuiWin *gw, std::string_view text);
    void (*beep)(GuiWin *gw);
    bool (*msg)(GuiWin *gw, MessageLevel level, std::string_view text);
    void (*scrollbar)(GuiWin *gw, long top, long bottom, long total);
    bool (*statusline)(GuiWin *gw, std::string_view label, long line, long column,
                       char learn, bool commandstate, std::string_view mode);
    int (*keylabel)(std::string_view raw, const char **label, const char **rawout);
    bool (*clipopen)(bool forwrite);
    void (*clipwrite)(std::string_view text);
    int (*clipread)(char *buf, int size);
    void (*clipclose)();
    bool (*color)(GuiWin *gw, char font, std::string_view fg, std::string_view bg);
    bool (*guicommand)(GuiWin *gw, std::string_view text);
    bool (*tabcmd)(GuiWin *gw, char key, long count);
    void (*savesettings)(Buffer *buf, GuiWin *gw);
    bool (*prgopen)(std::string_view command, bool willwrite, bool willread);
    int (*prgclose)();
    int (*suspend)(bool shell);
};

extern const GuiDriver guitermcap, guivio, guiopen, guiscript, guiquit;

// The five interfaces in order of preference and of listing.
extern const std::span<const GuiDriver *const> allguis;
// The interface whose init succeeded; nullptr until then.
extern const GuiDriver *chosengui;
// The interface the rest of the program uses; nullptr before the buffer layer
// is up and again from the start of shut-down.
extern const GuiDriver *gui;

void guimoveto(Window *win, int column, int row);
void guidraw(Window *win, char font, std::string_view text);
void guidrawutf8(Window *win, char font, std::string_view text, int cells);
// UTF-8 text for an interface that shows bytes as Latin-1 characters (a
// terminal of another codeset): the characters of Latin-1 as their bytes,
// each other character a "?" a cell, a combining mark nothing.
std::string guilatin1(std::string_view text);
[[nodiscard]] bool guiscroll(Window *win, int quantity, bool notlast);
[[nodiscard]] bool guishift(Window *win, int quantity, int rows);
void guiclrtoeol(Window *win);
void guireset();
bool guipoll(bool reset);
void guibeep(Window *win);
