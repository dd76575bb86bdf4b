// A window's stack of states: pushing, popping, command lines, and the road
// of one key from the key queue to the top state's parse and perform.
#include <string>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

// The window the key was for is still the current one.
bool stillcurrent(const Window *win) { return windefault == win && winexists(win); }

// The prompt line statestratum appends: the prompt character unless it is
// ':' with the prompt option off.
std::string promptline(char prompt) {
    std::string line;
    if (prompt && !(prompt == ':' && !o_bool(og::prompt)))
        line += prompt;
    line += '\n';
    return line;
}

// Appends a new prompt line at the end of buf; the offset just before its
// newline.
long appendprompt(Buffer *buf, char prompt) {
    const std::string line = promptline(prompt);
    const Mark end{nullptr, buf, b_num(buf, ob::bufchars)};
    bufreplace(end, end, line.data(), static_cast<long>(line.size()));
    return b_num(buf, ob::bufchars) - 1;
}

void alert(Window *win) {
    mapalert();
    if (o_bool(og::errorbells))
        guibeep(win);
}

// Keeps every state's cursor inside its region, from the top along acton.
// In a "utf-8" buffer the cursor rests on the first byte of a character,
// never on a mark that shows in the cells of the character before it.
void fixchar(Mark *c) {
    Buffer *buf = c->buffer;
    if (bufenc(buf) != Enc::utf8 || c->offset <= 0 || c->offset >= b_num(buf, ob::bufchars))
        return;
    c->offset = chrstart(*c);
    while (dispjoins(*c))
        c->offset = chrprev(*c);
}

void fixbounds(Window *win) {
    for (EditState *st = win->state; st; st = st->acton) {
        Mark *c = st->cursor;
        if (c)
            fixchar(c);
        if (!c || !st->top || !st->bottom)
            continue;
        if (st->top->buffer == c->buffer && st->bottom->buffer == c->buffer &&
            c->offset >= st->top->offset && c->offset <= st->bottom->offset)
            continue;
        if (st->top->buffer != c->buffer)
            marksetbuffer(st->top, c->buffer);
        if (st->bottom->buffer != c->buffer)
            marksetbuffer(st->bottom, c->buffer);
        if (!st->acton) {
            st->top->offset = st->bottom->offset = c->offset;
            continue;
        }
        st->top->offset = vilinestart(*c);
        st->bottom->offset = vilineend(*c);
        if (c->offset < st->top->offset || c->offset > st->bottom->offset) {
            st->top->offset = dispmove(win, 0, 0).offset;
            st->bottom->offset = dispmove(win, 0, LARGECOL).offset;
            c->offset = st->bottom->offset;
        }
    }
}

// A character from 128 up as nonascii lets the drawing show it.
char shown(unsigned char c) {
    switch (o_letter(og::nonascii)) {
    case 'a': return static_cast<char>(c);
    case 'm': return c >= 160 ? static_cast<char>(c) : '.';
    case 's': return static_cast<char>(c & 127);
    default: return '.';
    }
}

// showcmd's text: the keys of the command being typed, the newest cells.
void addcmdchar(Window *win, int key) {
    std::string &s = win->cmdchars;
    const auto c = static_cast<unsigned char>(key);
    if (c < 32 || c == 127) {
        s += '^';
        s += static_cast<char>(c ^ 64);
    } else {
        s += c >= 128 ? shown(c) : static_cast<char>(c);
    }
    if (s.size() > CMDCHARS_MAX)
        s.erase(0, s.size() - CMDCHARS_MAX);
}

// With optimize off a lone command state shows each change at once.
void drawafterchange(Window *win) {
    DrawInfo *di = win->di;
    if (o_bool(og::optimize) || !win->state || win->state->pop || !di ||
        di->drawnchanges == win->cursor->buffer->changes ||
        (di->drawstate != DRAW_VISUAL && di->drawstate != DRAW_VMSG))
        return;
    drawimage(win);
    if (gui && gui->flush)
        gui->flush();
}

} // namespace

EditState *statepush(Window *win, uint16_t flags) {
    EditState *below = win->state;
    EditState *st = new EditState{};
    st->pop = below;
    if (below) {
        st->flags = flags | (below->flags & ST_OPEN);
        st->cursor = below->cursor;
        st->top = below->top;
        st->bottom = below->bottom;
        st->acton = below->acton;
    } else {
        st->flags = flags | (gui && gui->moveto ? 0 : ST_OPEN);
        st->cursor = win->cursor;
    }
    if (st->flags & ST_OPEN)
        st->mapflags = MAP_OPEN;
    win->state = st;
    return st;
}

void statepop(Window *win) {
    EditState *st = win->state;
    if (!st)
        return;
    EditState *below = st->pop;
    win->state = below;
    if (st->enter && st->acton)
        win->wantcol = st->acton->savedwantcol;
    if ((!below || below->cursor != st->cursor) && win->di && win->di->openline) {
        markfree(win->di->openline);
        win->di->openline = nullptr;
    }
    // the marks not handed on by the state below are this state's own
    for (Mark **m : {&st->cursor, &st->top, &st->bottom}) {
        if (!*m || *m == win->cursor)
            continue;
        if (below && (*m == below->cursor || *m == below->top || *m == below->bottom))
            continue;
        Mark *own = *m;
        // a mark may serve twice in one state (cursor and top of a new line)
        if (m != &st->cursor && own == st->cursor)
            continue;
        if (m == &st->bottom && own == st->top)
            continue;
        markfree(own);
    }
    if (st->freeinfo && st->info)
        st->freeinfo(st->info);
    delete st;
}

void statestratum(Window *win, const char *bufname, char prompt,
                  CommandResult (*enter)(Window *win)) {
    Buffer *buf = bufalloc(bufname, 0, true);
    const long at = appendprompt(buf, prompt);
    EditState *below = win->state;
    below->morekey = prompt;
    below->savedwantcol = win->wantcol;
    EditState *st = inputpush(win, ST_OPEN | ST_1LINE, 'i');
    st->cursor = markalloc(buf, at);
    st->top = markalloc(buf, at);
    st->bottom = markalloc(buf, at);
    st->acton = below;
    st->enter = enter;
    st->prompt = prompt;
}

EditState *stateacting(Window *win) {
    EditState *st = win ? win->state : nullptr;
    while (st && st->acton)
        st = st->acton;
    return st;
}

void statesettle(Window *win, long target) {
    EditState *st = win->state;
    if (!st || !st->cursor)
        return;
    Mark *c = st->cursor;
    if (!(st->flags & ST_INPUT) || !st->bottom) {
        c->offset = target;
        return;
    }
    if (st->bottom->buffer == c->buffer && st->bottom->offset > c->offset) {
        const long from = c->offset, len = st->bottom->offset - from;
        bufreplace(*c, *st->bottom, nullptr, 0);
        if (target >= from + len)
            target -= len;
        else if (target > from)
            target = from;
    }
    c->offset = target;
    if (!st->top || target < st->top->offset || target >= st->bottom->offset) {
        if (st->top)
            st->top->offset = target;
        st->bottom->offset = target;
    }
}

void statekey(int key) {
    Window *win = windefault;
    if (!win || !win->state)
        return;
    EditState *st = win->state;
    if (guipoll(false)) {
        mapflush();
        return;
    }

    CommandResult result = CMD_DONE;
    bool entered = false;
    if ((key == '\r' || key == '\n') && st->enter && !(st->shape && st->shape(win) == CURSOR_QUOTE)) {
        inputbeforeenter(win);
        if ((st->flags & ST_1LINE) && gui && gui->moveto)
            win->di->drawstate = DRAW_VISUAL;
        result = st->enter(win);
        if (result == CMD_ERROR && stillcurrent(win))
            alert(win); // a failed command line stops a map, as a failed command does
        if (stillcurrent(win) && win->state &&
            ((st->acton && (st->acton->flags & ST_OPEN)) || !(win->state->flags & ST_ONESHOT)))
            drawopencomplete(win);
        if (result != CMD_MORE) {
            if (!stillcurrent(win))
                return;
            EditState *top = win->state;
            if (top && (top->flags & ST_1LINE)) {
                top->flags |= ST_POP;
            } else if (top && top->enter && top->cursor) {
                // a permanent ex command line: the next prompt follows
                const long at = appendprompt(top->cursor->buffer, top->prompt);
                top->cursor->offset = at;
                if (top->top && top->bottom)
                    top->top->offset = top->bottom->offset = at;
            }
            entered = true;
        }
    }

    if (!entered) {
        st = win->state;
        result = key >= 0 ? st->parse(key, st->info) : CMD_DONE;
        if (result == CMD_ERROR) {
            win->cmdchars.clear();
            alert(win);
        } else if (result == CMD_DONE && key >= 0 && win->state == st) {
            win->cmdchars.clear();
            const CommandResult r = st->perform(win);
            if (r == CMD_MORE)
                st->flags |= ST_MORE;
            else if (r == CMD_ERROR)
                alert(win);
            if (!stillcurrent(win))
                return;
            fixbounds(win);
            drawafterchange(win);
        } else if (result == CMD_MORE) {
            addcmdchar(win, key);
        }
        if (win->seltop)
            (void)v_visible(win, nullptr);
        if (result == CMD_MORE)
            return;
    }

    // the pop loop
    while (win->state && (win->state->flags & ST_POP)) {
        statepop(win);
        EditState *revealed = win->state;
        if (!revealed || !(revealed->flags & ST_MORE))
            continue;
        if (result == CMD_ERROR) {
            revealed->flags &= ~ST_MORE;
            continue;
        }
        const CommandResult r = revealed->perform(win);
        if (!stillcurrent(win))
            return;
        if (r == CMD_DONE) {
            revealed->flags &= ~ST_MORE;
        } else if (r == CMD_ERROR) {
            alert(win);
            revealed->flags &= ~ST_MORE;
        }
        if (win->state != revealed)
            break; // the perform pushed a state: it pops in its own time
    }
    if (!win->state) {
        if (gui && gui->destroygw)
            gui->destroygw(win->gw, true);
        return;
    }
    fixbounds(win);
    if (win->state->flags & ST_ONCE)
        win->state->flags |= ST_POP;
}
