// The input state: typing into the buffer, in vi input mode and on every
// command line. Text between the cursor and the state's bottom mark is
// pending: old text that typing overwrites and that goes when input ends.
#include <algorithm>
#include <string>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "gui/gui.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

enum InputState : uint8_t {
    INPUT_CHAR = 0, INPUT_NEWLINE = 1, INPUT_QUOTE = 2, INPUT_HEX1 = 3, INPUT_HEX2 = 4,
    INPUT_DIG1 = 5, INPUT_DIG2 = 6, INPUT_TAB = 7, INPUT_ONECMD = 8, INPUT_ESCAPE = 9,
    INPUT_BACKSPACE = 10, INPUT_ERASEWORD = 11, INPUT_ERASELINE = 12, INPUT_SHIFTLEFT = 13,
    INPUT_SHIFTRIGHT = 14, INPUT_REDRAW = 15, INPUT_AGAINEND = 16, INPUT_AGAIN = 17,
    INPUT_PUTDEL = 18,
};

// The input state's info.
struct InputInfo {
    bool resetregion;  // the pending region is dropped at the next key (after ^O)
    bool replace;      // replace mode
    InputState inputstate;
    char ch;           // the character to insert
    char prevch;       // the character last backspaced over
    char lastch;       // the last character inserted
};

InputState statefor(int key) {
    switch (key) {
    case 0: return INPUT_AGAINEND;
    case 1: return INPUT_AGAIN;
    case 4: return INPUT_SHIFTLEFT;
    case 8: case 127: return INPUT_BACKSPACE;
    case 9: return INPUT_TAB;
    case 10: case 13: return INPUT_NEWLINE;
    case 11: return INPUT_DIG1;
    case 15: return INPUT_ONECMD;
    case 16: return INPUT_PUTDEL;
    case 18: return INPUT_REDRAW;
    case 20: return INPUT_SHIFTRIGHT;
    case 21: return INPUT_ERASELINE;
    case 22: return INPUT_QUOTE;
    case 23: return INPUT_ERASEWORD;
    case 24: return INPUT_HEX1;
    case 27: return INPUT_ESCAPE;
    default: return INPUT_CHAR;
    }
}

InputInfo &infoof(EditState *st) { return *static_cast<InputInfo *>(st->info); }

// The top input state of the window the key is for.
EditState *current() { return windefault ? windefault->state : nullptr; }

bool pending(const EditState *st) {
    return st->bottom && st->bottom->buffer == st->cursor->buffer &&
           st->bottom->offset > st->cursor->offset;
}

int charat(Buffer *buf, long offset) {
    const Mark m{nullptr, buf, offset};
    return offset < b_num(buf, ob::bufchars) ? scanchar(&m) : -1;
}

// Writes c at the cursor: over a pending character, or in replace mode over
// one that is not a newline; otherwise inserted. The cursor advances unless
// stay; bottom follows a cursor that passes it.
void writech(EditState *st, char c, bool stay) {
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    const int next = charat(buf, cur->offset);
    const long at = cur->offset;
    const bool over = pending(st) || (infoof(st).replace && next >= 0 && next != '\n');
    const Mark to{nullptr, buf, over ? at + 1 : at};
    bufreplace(*cur, to, &c, 1);
    cur->offset = at + 1;
    if (!st->bottom || st->bottom->offset < cur->offset)
        st->bottom->offset = cur->offset;
    if (stay)
        cur->offset = at;
}

void markchanged(Window *win) {
    if (win->di->redraw == DRAW_NORMAL)
        win->di->redraw = DRAW_CHANGED;
}

// Cleanup: the pending text goes.
void droppending(Window *win, EditState *st) {
    if (pending(st)) {
        bufreplace(*st->cursor, *st->bottom, nullptr, 0);
        markchanged(win);
    } else {
        st->bottom->offset = st->cursor->offset;
        if (st->top->offset > st->cursor->offset)
            st->top->offset = st->cursor->offset;
    }
}

// Cleanup: the typed text goes to the cut buffer '.'.
void storetyped(EditState *st) {
    Mark from{nullptr, st->top->buffer, st->top->offset};
    Mark to{nullptr, st->bottom->buffer, st->bottom->offset};
    if (from.buffer != st->cursor->buffer || to.offset < from.offset)
        return;
    if (b_bool(from.buffer, ob::internal) && st->enter)
        return; // a command line's text is in its history already
    cutyank('.', from, to, 'c', false);
}

// Cleanup: back up onto the last character typed.
void backup(EditState *st) {
    Mark *cur = st->cursor;
    const long before = viprevchar(cur->buffer, cur->offset);
    if (cur->offset > 0 && charat(cur->buffer, before) != '\n')
        cur->offset = before;
    st->top->offset = st->bottom->offset = cur->offset;
}

// Backspace at the start of a one-line command line abandons it.
void abandon(Window *win, EditState *st) {
    droppending(win, st);
    st->flags |= ST_POP;
    if (EditState *below = st->pop) {
        below->flags &= ~(ST_ONCE | ST_MORE);
        if (below->perform && below->info && below->mapflags & MAP_COMMAND)
            viinitcmd(*static_cast<ViCommand *>(below->info));
    }
}

CommandResult inputparse(int key, void *info) {
    InputInfo &ii = *static_cast<InputInfo *>(info);
    EditState *st = current();
    if (!st)
        return CMD_ERROR;
    if (ii.resetregion) {
        st->bottom->offset = st->cursor->offset;
        ii.resetregion = false;
    }
    CommandResult r = CMD_DONE;
    if (ii.inputstate == INPUT_QUOTE) {
        ii.ch = static_cast<char>(key);
    } else {
        ii.ch = static_cast<char>(key);
        ii.inputstate = statefor(key);
        if (ii.inputstate == INPUT_QUOTE) {
            writech(st, '^', true);
            r = CMD_MORE;
        }
    }
    if (r == CMD_MORE)
        st->mapflags |= MAP_NOMAP;
    return r;
}

CommandResult inputperform(Window *win) {
    EditState *st = win->state;
    InputInfo &ii = infoof(st);
    Mark *cur = st->cursor;
    win->matchpos = -4;
    if (st->top->buffer != cur->buffer || st->bottom->buffer != cur->buffer ||
        cur->offset < st->top->offset || cur->offset > st->bottom->offset) {
        marksetbuffer(st->top, cur->buffer);
        marksetbuffer(st->bottom, cur->buffer);
        st->top->offset = st->bottom->offset = cur->offset;
    }
    CommandResult r = CMD_DONE;
    switch (ii.inputstate) {
    case INPUT_CHAR:
    case INPUT_QUOTE:
        writech(st, ii.ch, false);
        ii.prevch = 0;
        ii.lastch = ii.ch;
        break;
    case INPUT_NEWLINE:
        droppending(win, st);
        writech(st, '\n', false);
        dispindent(win, *cur, -1);
        ii.prevch = 0;
        ii.lastch = '\n';
        break;
    case INPUT_BACKSPACE:
        if (cur->offset > st->top->offset) {
            cur->offset = std::max(st->top->offset, viprevchar(cur->buffer, cur->offset));
            ii.prevch = ii.lastch;
        } else if (st->enter && (st->flags & ST_1LINE)) {
            abandon(win, st);
        } else {
            guibeep(win);
        }
        break;
    case INPUT_ESCAPE:
        droppending(win, st);
        storetyped(st);
        backup(st);
        st->flags |= ST_POP;
        markchanged(win);
        break;
    default:
        // the other editing keys of input mode are not available here yet
        r = CMD_ERROR;
        break;
    }
    if (win->state == st || windefault == win)
        win->wantcol = dispmark2col(win);
    ii.inputstate = INPUT_CHAR;
    return r;
}

CursorShape inputshape(Window *win) {
    EditState *st = win->state;
    const InputInfo &ii = infoof(st);
    if (ii.inputstate == INPUT_QUOTE) {
        st->mapflags &= ~(MAP_INPUT | MAP_COMMAND);
        return CURSOR_QUOTE;
    }
    st->mapflags |= MAP_INPUT;
    if (pending(st))
        return CURSOR_REPLACE;
    if (ii.replace) {
        const int next = charat(st->cursor->buffer, st->cursor->offset);
        if (next >= 0 && next != '\n')
            return CURSOR_REPLACE;
    }
    return CURSOR_INSERT;
}

void freeinput(void *info) { delete static_cast<InputInfo *>(info); }

} // namespace

EditState *inputpush(Window *win, uint16_t flags, char key) {
    EditState *st = statepush(win, flags | ST_INPUT);
    auto *ii = new InputInfo{};
    ii->replace = key == 'R';
    st->info = ii;
    st->freeinfo = freeinput;
    st->parse = inputparse;
    st->perform = inputperform;
    st->shape = inputshape;
    st->modename = ii->replace ? "Replace" : " Input ";
    st->mapflags |= MAP_INPUT;
    return st;
}

void inputtoggle(Window *win, char key) {
    for (EditState *st = win->state; st; st = st->pop) {
        if (!(st->flags & ST_INPUT) || st->parse != inputparse)
            continue;
        InputInfo &ii = infoof(st);
        ii.replace = key == 'R' ? true : key == 't' ? !ii.replace : false;
        st->modename = ii.replace ? "Replace" : " Input ";
        return;
    }
}

void inputbeforeenter(Window *win) {
    EditState *st = win->state;
    if (!st || !(st->flags & ST_INPUT))
        return;
    Mark *cur = st->cursor;
    if (st->bottom->offset < cur->offset)
        st->bottom->offset = cur->offset;
    droppending(win, st);
    st->top->offset = dmnormal.move(win, *cur, 0, 0, false).offset;
    st->bottom->offset = dmnormal.move(win, *cur, 0, LARGECOL, false).offset;
}
