// The events through which the interface reports what happened: windows
// made, resized, exposed, drawn, focused and closed, keys typed, clicks,
// scroll bars, suspension and ex commands to run.
#include <algorithm>
#include <climits>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

// The changes of the user's buffers when the session was last synced.
long syncedchanges = -1;

// Each user buffer adds one beyond its own changes, so opening an untouched buffer alters the sum
// too: buffers with 3 and 0 changes give 5.
long userchanges() {
    long sum = 0;
    for (Buffer *b = kovra_buffers; b; b = b->next)
        if (!b_bool(b, ob::internal))
            sum += b->changes + 1;
    return sum;
}

// The editor waits for the next key: the last completed command goes to the
// session file, so that a crash does not take it.
void idle() {
    // With no user buffers the sum is 0, which still differs from the initial -1, so the first
    // call syncs.
    const long now = userchanges();
    if (now != syncedchanges) {
        sessync();
        syncedchanges = now;
    }
}

Buffer *findorload(std::string_view bufname) {
    // A string_view need not end in a null byte, and bufload takes a C string, hence the copy.
    const std::string name(bufname);
    if (Buffer *buf = buffind(name))
        return buf;
    return bufload(nullptr, name.c_str(), false);
}

// The window that takes the keys from the next one on (eventfocusnext).
GuiWin *focusnext = nullptr;

// Every event starts the same way: the poll counter, the level of file
// messages and the current window.
Window *begin(GuiWin *gw) {
    focusnext = nullptr; // the interface says which window the event is for
    guipoll(true);
    bufmsgtype = LEVEL_PROGRESS;
    Window *win = winofgw(gw);
    // For an unknown window the poll and the message level are already set; callers must test the
    // null returned before going on.
    if (win)
        winoptions(win);
    return win;
}

// The window's vi command state, at the bottom of its stack: while it works
// on the bottom row (a confirmed substitution), output needs no prompt.
const EditState *bottomstate(const Window *win) {
    // The state must not be null here; eventdraw checks that before it asks.
    const EditState *st = win->state;
    while (st->pop)
        st = st->pop;
    return st;
}

// Asking for the shape can change the state: the input state's function sets or clears MAP_INPUT
// in mapflags as it answers.
CursorShape shapeof(Window *win) {
    return win && win->state && win->state->shape ? win->state->shape(win) : CURSOR_NONE;
}

// Builds the command as if key had been typed with count before it. Counts from the interface are
// forced into 0 .. INT32_MAX, so -3 becomes 0.
ViCommand command(char key, long count) {
    ViCommand c{};
    viinitcmd(c);
    c.command = key;
    c.count = static_cast<int32_t>(std::clamp(count, 0L, static_cast<long>(INT32_MAX)));
    // A plain char may be signed; the cast keeps the index into vikeys from going negative.
    c.tweak = vikeys[static_cast<unsigned char>(key)].tweak;
    return c;
}

} // namespace

bool eventcreate(GuiWin *gw, OptionValue *guivals, std::string_view bufname, int rows,
                 int columns) {
    ++eventcounter;
    Buffer *buf = findorload(bufname);
    if (!buf)
        return false;
    (void)winalloc(gw, guivals, buf, rows, columns);
    return true;
}

void eventdestroy(GuiWin *gw) {
    ++eventcounter;
    // A focus request still waiting for this window is dropped, or takefocus would later use its
    // pointer.
    if (focusnext == gw)
        focusnext = nullptr;
    Window *win = winofgw(gw);
    if (!win)
        return;
    winfree(win, false);
    Buffer *queue = buffind("Kovra message queue");
    // Messages left in the queue are flushed through a remaining window, made current first; when
    // the last window has gone they stay queued.
    if (queue && b_num(queue, ob::bufchars) > 0 && windows) {
        winoptions(windows);
        msgflush();
    }
}

void eventresize(GuiWin *gw, int rows, int columns) {
    ++eventcounter;
    Window *win = winofgw(gw);
    // The smallest size accepted is 2 rows by 30 columns; anything less leaves the window as it
    // was.
    if (!win || rows <= 1 || columns <= 29)
        return;
    winresize(win, rows, columns);
    msg(LEVEL_INFO, "[dd]$1 rows, $2 columns", rows, columns);
}

void eventreplace(GuiWin *gw, bool, std::string_view bufname) {
    ++eventcounter;
    Window *win = winofgw(gw);
    if (!win)
        return;
    Buffer *buf = findorload(bufname);
    if (buf)
        winchgbuf(win, buf, true);
}

void eventexpose(GuiWin *gw, int top, int left, int bottom, int right) {
    ++eventcounter;
    guibeep(nullptr);
    Window *win = winofgw(gw);
    if (!win)
        return;
    top = std::max(top, 0);
    left = std::max(left, 0);
    // The rectangle includes its last row and column, so in a window of 24 rows bottom is at most
    // 23.
    bottom = std::min(bottom, winrows(win) - 1);
    right = std::min(right, wincolumns(win) - 1);
    drawexpose(win, top, left, bottom, right);
}

CursorShape eventdraw(GuiWin *gw) {
    ++eventcounter;
    msgflush();
    guibeep(nullptr);
    Window *win = winofgw(gw);
    if (!win || !win->state)
        return CURSOR_NONE;
    if (win->state->flags & ST_OPEN) {
        drawopenedit(win);
    } else if (win->di->drawstate == DRAW_OPENOUTPUT && !(bottomstate(win)->flags & ST_OPEN)) {
        // the output stays in view until a key is typed; while keys are
        // queued it simply waits for the next drawing
        morepush(win, win->state->morekey);
        if (win->state->flags & ST_OPEN)
            drawopenedit(win);
    } else {
        drawimage(win);
    }
    return shapeof(win);
}

CursorShape eventfocus(GuiWin *gw) {
    ++eventcounter;
    Window *win = winofgw(gw);
    if (!win)
        return CURSOR_NONE;
    winoptions(win);
    return shapeof(win);
}

void eventfocusnext(GuiWin *gw) { focusnext = gw; }

// Serves the request of eventfocusnext once. A key, click, scroll or ex event that comes first
// cancels it, as begin clears focusnext.
void takefocus() {
    if (!focusnext)
        return;
    GuiWin *gw = focusnext;
    focusnext = nullptr;
    (void)eventfocus(gw);
}

MapWait eventkeys(GuiWin *gw, std::string_view keys) {
    ++eventcounter;
    if (!begin(gw))
        return MAPWAIT_NONE;
    const MapWait wait = mapdo(keys);
    // The sync check comes after the keys have run, so that it counts the changes they made.
    idle();
    return wait;
}

// Returns the new cursor offset when the click moved the cursor, 0 when another action was carried
// out, and -1 when there was nothing to act on.
long eventclick(GuiWin *gw, int row, int column, int what) {
    ++eventcounter;
    Window *win = begin(gw);
    if (!win || !win->state)
        return -1;
    // At a "More" prompt any click counts as typing a newline. That may change the state stack, so
    // win->state is read again for the answer.
    if (std::string_view(win->state->modename ? win->state->modename : "") == "More") {
        (void)eventkeys(gw, "\n");
        return win->state && win->state->cursor ? win->state->cursor->offset : -1;
    }
    Mark *cur = win->state->cursor;
    long result = 0;
    switch (what) {
    case 5:
        if (win->seltop) {
            ViCommand esc = command(27, 0);
            (void)v_visible(win, &esc);
        }
        break;
    case 6: {
        if (!win->seltop)
            return -1;
        // These are copies, so that moving the end for the yank leaves the selection itself alone.
        Mark from = *win->seltop, to = *win->selbottom;
        if (win->seltype == 'l') {
            cutyank('>', from, to, 'L', false);
        } else {
            // The selection's bottom lies on its last character while the yank stops before its
            // end, so the end moves one character on: 10..14 in single-byte text yanks 10 to 15.
            // It never passes the end of the buffer.
            to.offset = std::min(vinextchar(to.buffer, to.offset), b_num(to.buffer, ob::bufchars));
            cutyank('>', from, to, win->seltype, false);
        }
        break;
    }
    case 7: {
        if (win->seltop) {
            ViCommand esc = command(27, 0);
            (void)v_visible(win, &esc);
        }
        statesettle(win, cur->offset);
        // Only at the bottom of the state stack does the paste call bufwilldo; in a state pushed
        // above it, such as input, the paste joins the change under way.
        if (!win->state->pop)
            bufwilldo(*cur, true);
        // the region settles again after what was pasted (cutput answers
        // its last character)
        const Mark *m = cutput('<', win, *cur, true, true, false);
        if (m)
            statesettle(win, vinextchar(cur->buffer, m->offset));
        break;
    }
    case 8:
    case 9: {
        ViCommand c = command(what == 8 ? 29 : 20, 0);
        (void)v_tag(win, c);
        break;
    }
    default: {
        DrawInfo *di = win->di;
        // The cell offsets are not used while open mode's drawing is on view, and the window's
        // bottom row takes no clicks.
        if (di->drawstate == DRAW_OPENEDIT || di->drawstate == DRAW_OPENOUTPUT || row < 0 ||
            row >= winrows(win) - 1 || column < 0 || column >= wincolumns(win))
            return -1;
        // The cells are stored row by row: with 80 columns, row 2 and column 5 give index 165. A
        // negative offset means that no text can be picked there.
        const long offset = di->celloffset[static_cast<std::size_t>(row) * di->columns + column];
        if (offset < 0 || offset >= b_num(cur->buffer, ob::bufchars))
            return -1;
        // Line numbers take the first 8 columns, so with them on, a click in column 20 wants text
        // column 12.
        win->wantcol = column - (o_winbool(win, ow::number) ? 8 : 0);
        statesettle(win, offset);
        if (what == 1) {
            if (win->seltop)
                (void)v_visible(win, nullptr);
        } else if (what >= 2 && what <= 4) {
            // An old selection is ended first, so that the key below starts a new one at the
            // clicked place.
            if (win->seltop) {
                ViCommand esc = command(27, 0);
                (void)v_visible(win, &esc);
            }
            ViCommand start = command(what == 2 ? 'v' : what == 3 ? 'V' : 22, 0);
            (void)v_visible(win, &start);
        }
        result = offset;
        break;
    }
    }
    idle();
    return result;
}

int eventscroll(GuiWin *gw, int kind, long count, long denominator) {
    ++eventcounter;
    Window *win = begin(gw);
    if (!win || !win->state)
        return 0;
    if (win->state->flags & ST_OPEN) {
        msg(LEVEL_WARNING, "not while in open mode");
        return 0;
    }
    Mark *cur = win->state->cursor;
    Buffer *buf = cur->buffer;
    const long before = cur->offset;
    switch (kind) {
    case 0: case 1: case 2: case 3: {
        // Indexed by kind: ^F, ^B, ^E and ^Y.
        static constexpr char keys[] = {6, 2, 5, 25};
        ViCommand c = command(keys[kind], count);
        (void)m_scroll(win, c);
        break;
    }
    case 4: {
        ViCommand c = command('|', count);
        (void)m_column(win, c);
        break;
    }
    case 5: {
        CommandResult r = CMD_DONE;
        const long lines = b_num(buf, ob::buflines), len = b_num(buf, ob::bufchars);
        if (count < 1) {
            ViCommand c = command('G', 1);
            r = m_absolute(win, c);
        } else if (win->md->move == dmnormal.move && denominator != 0) {
            ViCommand c = command('G', std::min(lines, count * lines / denominator + 1));
            r = m_absolute(win, c);
        } else if (denominator == len) {
            // When the denominator equals the buffer's length, count is already a character
            // offset, held to the last character, or to 0 in an empty buffer.
            cur->offset = std::min(count, std::max(0L, len - 1));
        } else if (denominator > 0) {
            // Halving both keeps their ratio roughly while the product below stays within 32 bits.
            // With a length of 1000000, 5000 of 10000 becomes 1250 of 2500, giving offset 499999.
            while (count > 0 && len > 0 && count > INT32_MAX / len) {
                count /= 2;
                denominator /= 2;
            }
            cur->offset = denominator > 0 ? (len - 1) * count / denominator : 0;
        }
        if (r == CMD_DONE) {
            ViCommand z = command('z', 0);
            z.key2 = '+';
            (void)m_z(win, z);
            // wantcol counts from 0 and the | command from 1, hence the added 1.
            ViCommand col = command('|', win->wantcol + 1);
            (void)m_column(win, col);
        }
        break;
    }
    case 6: {
        ViCommand c = command('G', count);
        (void)m_absolute(win, c);
        break;
    }
    default:
        break;
    }
    // The movement functions changed the cursor directly. Its old offset is put back so that
    // statesettle makes the whole move from where the cursor really was.
    const long target = cur->offset;
    cur->offset = before;
    statesettle(win, target);
    idle();
    return 0;
}

void eventsuspend() {
    ++eventcounter;
    if (!o_bool(og::autowrite))
        return;
    // Windows in input are settled before any buffer is saved, because pending text that typing
    // has yet to overwrite is still part of the buffer.
    for (Window *w = windows; w; w = w->next)
        if (w->state && (w->state->flags & ST_INPUT) && w->state->cursor)
            statesettle(w, w->state->cursor->offset);
    for (Buffer *b = kovra_buffers; b; b = b->next)
        if (!b_bool(b, ob::internal))
            (void)bufsave(b, false, false);
}

void eventex(GuiWin *gw, std::string_view text, bool safer) {
    ++eventcounter;
    Window *win = begin(gw);
    if (!win)
        return;
    // The old value is restored afterwards, not 0, so a session that was already safer stays so.
    const long wassafer = o_num(og::safer);
    if (safer)
        o_num(og::safer) = 1;
    if (win->state && win->state->cursor)
        statesettle(win, win->state->cursor->offset);
    (void)exstring(win, text);
    statekey(-1);
    if (safer)
        o_num(og::safer) = wassafer;
    idle();
}

// Draws at once, without waiting for a draw event, so that steps within a running map can be seen.
// An interface need not supply flush.
void mapanimate(Window *win) {
    drawimage(win);
    if (gui && gui->flush)
        gui->flush();
}
