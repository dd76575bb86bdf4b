// Window records: the list of windows, the default window options, and the
// current window for the option machinery.
#include "window/window.hh"

#include "main/main.hh"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "buffer/buffer.hh"
#include "calc/calc.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "vi/vi.hh"

// Keeps the linked list of windows, builds and takes down each window with its cursor mark, screen
// image and state stack, and decides whose options the option layer sees. wininit has to run
// first: it fills windefopts, which winalloc copies for a new window, and installs the hooks
// through which the option and buffer layers ask about windows. New windows go to the head of the
// list, so lookups meet the newest first. winoptions is where windefault changes, and it swaps the
// option groups in the same step.
Window *windows = nullptr;
Window *windefault = nullptr;
Window windefopts{};

namespace {

// wrapmargin has no storage of its own: its cell tells the window, whose
// buffer's textwidth holds the value.
Window *wmwindow(const OptionValue &cell) {
    // The cell is recognised by its address, not its value, because equal values may stand in
    // several windows.
    for (Window *w = windows; w; w = w->next)
        if (&w->winopts[ow::wrapmargin] == &cell)
            return w;
    return &windefopts;
}
// The default options have no cursor, so reading or setting their wrapmargin goes to the default
// buffer options.
Buffer *wmbuffer(const Window *w) { return w->cursor ? w->cursor->buffer : bufdefopts; }

// The margin is counted back from the right edge: with 80 columns a textwidth of 72 reads as "8",
// one of 0 as "0", and one of 80 or more as "wide".
std::string wmstring(const OptionDesc &, const OptionValue &cell) {
    const Window *w = wmwindow(cell);
    Buffer *buf = wmbuffer(w);
    const long cols = o_winnum(w, ow::columns);
    const long tw = buf ? b_num(buf, ob::textwidth) : 0;
    if (tw >= cols)
        return "wide";
    if (tw == 0)
        return "0";
    return std::to_string(cols - tw);
}
// The inverse of wmstring: in 80 columns a margin of 8 stores a textwidth of 72, and 0 stores 0. A
// rejected text leaves textwidth as it was and returns -1.
int wmstore(const OptionDesc &desc, OptionValue &cell, std::string_view text) {
    if (!calcnumber(text)) {
        msg(LEVEL_ERROR, "[s]$1 must be number", desc.longname);
        return -1;
    }
    const Window *w = wmwindow(cell);
    const long cols = o_winnum(w, ow::columns);
    // the whole columns; a value past the range of long saturates
    const long n = std::strtol(std::string(text).c_str(), nullptr, 10);
    // A margin below the column count keeps cols - n at 1 or more, so a nonzero margin cannot turn
    // into the textwidth 0 that stands for no margin.
    if (n < 0 || n >= cols) {
        msg(LEVEL_ERROR, "[sd]$1 must be between 0 and $2", desc.longname, cols);
        return -1;
    }
    // The width belongs to the buffer, so windows of different sizes on it show different margins:
    // a textwidth of 72 is a margin of 8 in 80 columns and of 28 in 100.
    Buffer *buf = wmbuffer(w);
    const long tw = n == 0 ? 0 : cols - n;
    if (buf && b_num(buf, ob::textwidth) != tw) {
        b_num(buf, ob::textwidth) = tw;
        buf->options[ob::textwidth].flags |= OPT_CHANGED;
    }
    // the change shows as one of textwidth, not of wrapmargin
    return 0;
}

int nextid = 0; // window serial numbers are never reused

// Sets just what differs from zero; the rest relies on windefopts being zero-initialized.
void setdefaults(Window &w) {
    auto &o = w.winopts;
    o[ow::windowid].value = 0;
    o[ow::windowid].flags = OPT_HIDDEN | OPT_LOCKED;
    o[ow::columns].value = 80;
    o[ow::columns].flags = OPT_CHANGED | OPT_LOCKED | OPT_NODEFAULT;
    o[ow::lines].value = 24;
    o[ow::lines].flags = OPT_CHANGED | OPT_LOCKED | OPT_NODEFAULT;
    o[ow::list].flags = OPT_REDRAW;
    o[ow::display].text = "normal";
    o[ow::display].flags = OPT_LOCKED;
    o[ow::number].flags = OPT_REDRAW;
    o[ow::scroll].value = 12;
    o[ow::wrap].value = 1;
    o[ow::wrap].flags = OPT_REDRAW;
    o[ow::sidescroll].value = 8;
    o[ow::wrapmargin].flags = OPT_NODEFAULT;
}

} // namespace

// The table is handed to optinsert side by side with winopts, so each entry must stand at the
// position of its ow index.
const OptionDesc wdesc[ow::count] = {
    {"windowid", "id", optnstring, optisnumber, OPT_COUNTS, nullptr, {}},
    {"columns", "cols", optnstring, optisnumber, "1:100000", nullptr, {}},
    {"lines", "rows", optnstring, optisnumber, "1:100000", nullptr, {}},
    {"list", "li", nullptr, nullptr, nullptr, nullptr, {}},
    {"display", "mode", optsstring, optisstring, nullptr, nullptr, {}},
    {"number", "nu", nullptr, nullptr, nullptr, nullptr, {}},
    {"ruler", "ru", nullptr, nullptr, nullptr, nullptr, {}},
    {"scroll", "scr", optnstring, optisnumber, "0:100000", nullptr, {}},
    {"showmatch", "sm", nullptr, nullptr, nullptr, nullptr, {}},
    {"showmode", "smd", nullptr, nullptr, nullptr, nullptr, {}},
    {"showstack", "sstk", nullptr, nullptr, nullptr, nullptr, {}},
    {"showcmd", "sc", nullptr, nullptr, nullptr, nullptr, {}},
    {"wrap", "wr", nullptr, nullptr, nullptr, nullptr, {}},
    {"sidescroll", "ss", optnstring, optisnumber, "1:30", nullptr, {}},
    // no limit here: the range depends on the window, and the store says so
    {"wrapmargin", "wm", wmstring, wmstore, nullptr, nullptr, {}},
};

namespace {

// ---- what the option and buffer layers ask of the windows

int defaultcolumns() { return windefault ? wincolumns(windefault) : 0; }

// A change of an option flagged to redraw (or reformat) makes every window
// rebuild its image; a window already due for more keeps its level.
void markredraw(uint16_t) {
    for (Window *w = windows; w; w = w->next)
        if (w->di && w->di->redraw < DRAW_CHANGED)
            w->di->redraw = DRAW_CHANGED;
}

Window *defaultwin() { return windefault; }
bool shown(const Buffer *buf) { return wincount(const_cast<Buffer *>(buf)) > 0; }
// An offset of -1 says that the current window does not show buf, or that there is no current
// window.
long defaultcursor(const Buffer *buf) {
    return windefault && windefault->cursor && windefault->cursor->buffer == buf
               ? windefault->cursor->offset
               : -1;
}
void retitle(Buffer *buf) {
    for (Window *w = winofbuf(nullptr, buf); w; w = winofbuf(w, buf))
        gui->settitle(w->gw, b_name(buf));
}
long hookmove(Window *win, const Mark &from, long delta, long wantcol, bool cmd) {
    return win ? win->md->move(win, from, delta, wantcol, cmd).offset
               : dispbufmove(from, delta, wantcol, cmd);
}
long hookmark2col(Window *win, const Mark &mark, bool cmd) {
    return win ? win->md->mark2col(win, mark, cmd) : dmnormal.mark2col(nullptr, mark, cmd);
}
// The three results are written only when the answer is true; the caller must not read them
// otherwise.
bool selection(char *type, long *left, long *right) {
    const Window *w = windefault;
    if (!w || !w->seltop)
        return false;
    *type = w->seltype;
    *left = w->selleft;
    *right = w->selright;
    return true;
}

// The buffer's remembered cursor offset, inside its text.
long remembered(Buffer *buf) {
    // An offset equal to the length is already outside: in a buffer of 10 characters 9 is kept and
    // 10 becomes 0. An empty buffer therefore gives 0 too.
    const long off = buf->undocursor;
    return off < 0 || off >= b_num(buf, ob::bufchars) ? 0 : off;
}

// Takes the pointer by reference and clears it, so freeing the same field again does nothing.
void freemark(Mark *&m) {
    if (m)
        markfree(m);
    m = nullptr;
}

} // namespace

void wininit() {
    setdefaults(windefopts);
    windefopts.wantcol = 0;
    windefopts.guicol = windefopts.guirow = -1;
    windefopts.matchpos = MATCHPOS_NONE;
    windefopts.winopts[ow::wrapmargin].value = 0;
    optinsert("defwin", wdesc, windefopts.winopts);
    optwinhooks = {.columns = defaultcolumns, .mark = markredraw};
    bufhooks.defaultwin = defaultwin;
    bufhooks.shown = shown;
    bufhooks.defaultcursor = defaultcursor;
    bufhooks.retitle = retitle;
    bufhooks.move = hookmove;
    bufhooks.mark2col = hookmark2col;
    bufhooks.selection = selection;
    bufhooks.muadjust = dispadjust;
}

// The order of the steps matters: the cursor must exist before vipush makes it the bottom state's
// cursor, and that state must exist before an input state or command line is stacked on it.
Window *winalloc(GuiWin *gw, OptionValue *guivals, Buffer *buf, int rows, int columns) {
    Window *win = new Window(windefopts);
    win->next = windows;
    windows = win;
    win->gw = gw;
    win->guivals = guivals;
    win->cursor = markalloc(buf, remembered(buf));
    win->wantcol = 0;
    win->guicol = win->guirow = -1;
    // The increment comes first, so real windows count from 1 and 0 stays with the default
    // options.
    o_winnum(win, ow::windowid) = ++nextid;
    o_winnum(win, ow::lines) = rows;
    o_winnum(win, ow::columns) = columns;
    win->di = drawalloc(rows, columns);
    win->md = nullptr;
    win->mi = nullptr;
    dispsetbuf(win);
    win->seltop = win->selbottom = nullptr;
    win->matchpos = MATCHPOS_NONE;

    // The bottom state: the window's command state, on the bottom row when
    // the interface cannot move the cursor.
    const bool visual = gui && gui->moveto;
    (void)vipush(win, visual ? 0 : ST_OPEN, win->cursor);
    win->di->drawstate = visual ? DRAW_VISUAL : DRAW_OPENOUTPUT;
    switch (o_letter(og::initialstate)) {
    case 'i':
    case 'r':
        if (!b_bool(buf, ob::locked)) {
            bufwilldo(*win->cursor, true);
            // Input needs a line to work on, so an empty buffer first gets a newline; the cursor
            // is then set to 0 to stand before it, wherever the insertion left the mark.
            if (b_num(buf, ob::bufchars) == 0) {
                const Mark start{nullptr, buf, 0};
                bufreplace(start, start, "\n", 1);
                win->cursor->offset = 0;
            }
            (void)inputpush(win, win->state->flags, o_letter(og::initialstate) == 'r' ? 'R' : 'i');
        }
        break;
    case 'e':
        statestratum(win, "Kovra ex history", ':', exenter);
        // Without the one-shot bits the command line does not pop after a command, so the window
        // stays at the ex prompt.
        win->state->flags &= static_cast<uint16_t>(~ST_ONESHOT);
        break;
    default:
        break;
    }

    if (!windefault) {
        winoptions(win);
        // Keys still queued go to windefault, so a window created while they wait becomes current
        // at once to receive them.
        msgflush();
    } else if (mapbusy()) {
        winoptions(win);
    }
    // The start-up commands run in the very first window only.
    static bool firstdone = false;
    // No next entry means this is the only window in the list; firstdone keeps the commands from
    // running again when all windows have closed and another opens.
    if (!firstdone && !win->next) {
        firstdone = true;
        mainfirstcmd(win);
    }
    return win;
}

void winfree(Window *win, bool force) {
    // Unlinking comes first, so wincount and the other list lookups no longer see this window
    // while its buffer is unloaded.
    for (Window **p = &windows; *p; p = &(*p)->next)
        if (*p == win) {
            *p = win->next;
            break;
        }
    // The option layer must let go of winopts and guivals before they are released below.
    if (win == windefault)
        winoptions(nullptr);
    while (win->state)
        statepop(win);
    // The tag stack is filled from the front, so the first entry without an origin ends it.
    for (TagStackEntry &t : win->tagstack) {
        if (!t.origin)
            break;
        freemark(t.origin);
        t.name.clear();
    }
    Buffer *buf = win->cursor ? win->cursor->buffer : nullptr;
    if (buf)
        (void)bufunload(buf, force, false);
    // an unloaded buffer hands its marks to the default-options buffer
    freemark(win->cursor);
    freemark(win->prevcursor);
    freemark(win->seltop);
    freemark(win->selbottom);
    optfree(win->winopts);
    drawfree(win->di);
    if (win->md)
        win->md->term(win->mi);
    delete win;
}

void winresize(Window *win, int rows, int columns) {
    o_winnum(win, ow::lines) = rows;
    o_winnum(win, ow::columns) = columns;
    // Unless scroll was set explicitly it follows the height as half the rows: 24 rows give 12, 25
    // also 12.
    if (!optexplicit(win->winopts[ow::scroll]))
        o_winnum(win, ow::scroll) = rows / 2;
    DrawInfo *old = win->di;
    // The old image is freed only after drawresize has built the new one from it.
    win->di = drawresize(old, rows, columns);
    win->di->bottomline = win->cursor ? win->cursor->offset : 0;
    drawfree(old);
}

void winchgbuf(Window *win, Buffer *buf, bool force) {
    Buffer *old = win->cursor->buffer;
    if (old == buf)
        return;
    // Must run while the cursor is still in the old buffer, whose name and current line are
    // recorded here.
    optprevfile(b_text(old, ob::filename), markline(*win->cursor));
    // These marks point into the old buffer and would mean nothing in the new one.
    freemark(win->prevcursor);
    freemark(win->seltop);
    freemark(win->selbottom);
    // A buffer that cannot be unloaded keeps the window on it, unless force is given.
    if (!bufunload(old, false, false) && !force)
        return;
    marksetbuffer(win->cursor, buf);
    win->cursor->offset = remembered(buf);
    if (win == windefault)
        bufoptions(buf);
    dispsetbuf(win);
    if (gui && gui->settitle)
        gui->settitle(win->gw, b_name(buf));
}

// Makes win current, or none with nullptr. The old window's groups are removed before the new ones
// go in. Calling it for the window that is already current leaves its groups alone but still
// refreshes the buffer and display options.
void winoptions(Window *win) {
    optdelete(windefopts.winopts);
    if (win != windefault) {
        if (windefault) {
            optdelete(windefault->winopts);
            if (gui && gui->winoptcount && windefault->guivals)
                optdelete(std::span(windefault->guivals, static_cast<std::size_t>(gui->winoptcount)));
        }
        if (win) {
            optinsert("win", wdesc, win->winopts);
            if (gui && gui->winoptcount && win->guivals)
                optinsert("guiwin", std::span(gui->winoptdescs, static_cast<std::size_t>(gui->winoptcount)),
                          std::span(win->guivals, static_cast<std::size_t>(gui->winoptcount)));
        }
        windefault = win;
    }
    if (win) {
        bufoptions(win->cursor ? win->cursor->buffer : nullptr);
        dispoptions(win->md, win->mi);
    } else {
        bufoptions(nullptr);
        dispoptions(nullptr, nullptr);
    }
}

Window *winofgw(GuiWin *gw) {
    for (Window *w = windows; w; w = w->next)
        if (w->gw == gw)
            return w;
    return nullptr;
}

// Only compares addresses and never looks into win, so a pointer to a window that may be gone can
// be tested.
bool winexists(const Window *win) {
    for (const Window *w = windows; w; w = w->next)
        if (w == win)
            return true;
    return false;
}

// Pass nullptr to start and the last result to go on; the window passed must still be in the list.
// A null buf matches every window.
Window *winofbuf(Window *prev, Buffer *buf) {
    for (Window *w = prev ? prev->next : windows; w; w = w->next)
        if (!buf || (w->cursor && w->cursor->buffer == buf))
            return w;
    return nullptr;
}

// Counts a window once, however many of its states or tag stack entries use buf; a null buf counts
// all windows.
int wincount(Buffer *buf) {
    int n = 0;
    for (Window *w = windows; w; w = w->next) {
        bool uses = !buf;
        // The whole stack is searched, so a window whose command line edits a history buffer
        // counts for that buffer and for the one below.
        for (EditState *st = w->state; st && !uses; st = st->pop)
            uses = st->cursor && st->cursor->buffer == buf;
        for (const TagStackEntry &t : w->tagstack) {
            if (uses || !t.origin)
                break;
            // A buffer that the tag stack can return to counts as in use even when no state shows
            // it.
            uses = t.origin->buffer == buf;
        }
        n += uses;
    }
    return n;
}
