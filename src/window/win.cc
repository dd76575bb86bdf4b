// Window records: the list of windows, the default window options, and the
// current window for the option machinery.
#include "window/window.hh"

#include "main/main.hh"

#include <climits>

#include "buffer/buffer.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "vi/vi.hh"

Window *windows = nullptr;
Window *windefault = nullptr;
Window windefopts{};

namespace {

// The window whose options are registered as "win", or the default window.
Window *optwindow() { return windefault ? windefault : &windefopts; }

// wrapmargin is stored as the buffer's textwidth.
Buffer *wmbuffer() {
    Window *w = optwindow();
    return w->cursor ? w->cursor->buffer : bufdefopts;
}
std::string wmstring(const OptionDesc &, const OptionValue &) {
    Buffer *buf = wmbuffer();
    const long cols = o_winnum(optwindow(), ow::columns);
    const long tw = buf ? b_num(buf, ob::textwidth) : 0;
    if (tw >= cols)
        return "wide";
    if (tw == 0)
        return "0";
    return std::to_string(cols - tw);
}
int wmstore(const OptionDesc &desc, OptionValue &, std::string_view text) {
    long n = 0;
    if (text.empty())
        goto bad;
    for (char c : text) {
        if (c < '0' || c > '9')
            goto bad;
        n = n * 10 + (c - '0');
    }
    {
        const long cols = o_winnum(optwindow(), ow::columns);
        if (n >= cols) {
            msg(LEVEL_ERROR, "[sd]$1 must be between 0 and $2", desc.longname, cols);
            return -1;
        }
        Buffer *buf = wmbuffer();
        if (buf) {
            const long tw = n == 0 ? 0 : cols - n;
            if (b_num(buf, ob::textwidth) != tw) {
                b_num(buf, ob::textwidth) = tw;
                buf->options[ob::textwidth].flags |= OPT_CHANGED;
            }
        }
        return 0;
    }
bad:
    msg(LEVEL_ERROR, "[s]$1 must be number", desc.longname);
    return -1;
}

int nextid = 0; // window serial numbers are never reused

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

const OptionDesc wdesc[ow::count] = {
    {"windowid", "id", optnstring, optisnumber, nullptr, nullptr, {}},
    {"columns", "cols", optnstring, optisnumber, nullptr, nullptr, {}},
    {"lines", "rows", optnstring, optisnumber, nullptr, nullptr, {}},
    {"list", "li", nullptr, nullptr, nullptr, nullptr, {}},
    {"display", "mode", optsstring, optisstring, nullptr, nullptr, {}},
    {"number", "nu", nullptr, nullptr, nullptr, nullptr, {}},
    {"ruler", "ru", nullptr, nullptr, nullptr, nullptr, {}},
    {"scroll", "scr", optnstring, optisnumber, nullptr, nullptr, {}},
    {"showmatch", "sm", nullptr, nullptr, nullptr, nullptr, {}},
    {"showmode", "smd", nullptr, nullptr, nullptr, nullptr, {}},
    {"showstack", "sstk", nullptr, nullptr, nullptr, nullptr, {}},
    {"showcmd", "sc", nullptr, nullptr, nullptr, nullptr, {}},
    {"wrap", "wr", nullptr, nullptr, nullptr, nullptr, {}},
    {"sidescroll", "ss", optnstring, optisnumber, "1:30", nullptr, {}},
    {"wrapmargin", "wm", wmstring, wmstore, nullptr, nullptr, {}},
};

void wininit() {
    setdefaults(windefopts);
    optinsert("defwin", wdesc, windefopts.winopts);
}

Window *winalloc(GuiWin *gw, OptionValue *guivals, Buffer *buf, int rows, int columns) {
    Window *win = new Window{};
    win->winopts = windefopts.winopts;
    win->next = windows;
    windows = win;
    win->gw = gw;
    win->guivals = guivals;
    long off = buf->undocursor;
    if (off < 0 || off >= b_num(buf, ob::bufchars))
        off = 0;
    win->cursor = markalloc(buf, off);
    win->buf = buf;
    win->wantcol = 0;
    win->cursx = win->cursy = -1;
    win->rows = rows;
    win->columns = columns;
    o_winnum(win, ow::windowid) = ++nextid;
    o_winnum(win, ow::lines) = rows;
    o_winnum(win, ow::columns) = columns;

    // the bottom state: the window's command state, on the bottom row when
    // the interface cannot move the cursor
    EditState *st = new EditState{};
    st->cursor = win->cursor;
    st->top = markalloc(buf, off);
    st->bottom = markalloc(buf, off);
    st->flags = gui && gui->moveto ? 0 : ST_OPEN;
    st->mapflags = st->flags & ST_OPEN ? 4 : 2;
    st->modename = "Command";
    win->state = st;

    if (!windefault) {
        winoptions(win);
        msgflush();
    }
    // The start-up commands run in the very first window only.
    static bool firstdone = false;
    if (!firstdone && !win->next) {
        firstdone = true;
        mainfirstcmd(win);
    }
    return win;
}

void winfree(Window *win, bool force) {
    for (Window **p = &windows; *p; p = &(*p)->next)
        if (*p == win) {
            *p = win->next;
            break;
        }
    if (win == windefault)
        winoptions(nullptr);
    while (EditState *st = win->state) {
        win->state = st->pop;
        for (Mark *m : {st->top, st->bottom})
            if (m)
                markfree(m);
        if (st->cursor != win->cursor && st->cursor)
            markfree(st->cursor);
        delete st;
    }
    Buffer *buf = win->cursor ? win->cursor->buffer : nullptr;
    for (Mark *m : {win->cursor, win->prevcursor, win->seltop, win->selbottom})
        if (m)
            markfree(m);
    if (buf)
        (void)bufunload(buf, force, false);
    optfree(win->winopts);
    delete win;
}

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
    bufoptions(win && win->cursor ? win->cursor->buffer : nullptr);
}

Window *winofgw(GuiWin *gw) {
    for (Window *w = windows; w; w = w->next)
        if (w->gw == gw)
            return w;
    return nullptr;
}

Window *winofbuf(Window *prev, Buffer *buf) {
    for (Window *w = prev ? prev->next : windows; w; w = w->next)
        if (!buf || (w->cursor && w->cursor->buffer == buf))
            return w;
    return nullptr;
}

int wincount(Buffer *buf) {
    int n = 0;
    for (Window *w = windows; w; w = w->next) {
        if (!buf) {
            ++n;
            continue;
        }
        for (EditState *st = w->state; st; st = st->pop)
            if (st->cursor && st->cursor->buffer == buf) {
                ++n;
                break;
            }
    }
    return n;
}
