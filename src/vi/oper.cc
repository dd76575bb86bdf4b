// Operators applied to the range a movement or a selection covered: the
// cutting and yanking operators d and y.
#include "buffer/buffer.hh"
#include "display/display.hh"
#include "message/message.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

// A rectangle within one line is a range of characters.
void onelinerect(Window *win, Mark *from, Mark *to) {
    if (!win->seltop || win->seltype != 'r')
        return;
    const Mark end = win->md->move(win, *win->seltop, 0, LARGECOL, false);
    if (end.offset < win->selbottom->offset)
        return;
    win->seltype = 'c';
    win->seltop->offset = win->md->move(win, *win->seltop, 0, win->selleft, false).offset;
    win->selbottom->offset = win->md->move(win, *win->selbottom, 0, win->selright + 1, false).offset;
    from->offset = win->seltop->offset;
    to->offset = win->selbottom->offset;
}

// After an operator the cursor stays inside the text and off a newline.
void cleanup(Window *win, const ViCommand &vinf) {
    Mark *c = win->state->cursor;
    const long len = b_num(c->buffer, ob::bufchars);
    if (len > 0 && c->offset >= len) {
        c->offset = viprevchar(c->buffer, len);
        if (vinf.tweak & TWEAK_LINE) {
            ViCommand front = vinf;
            (void)m_front(win, front);
        }
    }
    const long end = dispmove(win, 0, LARGECOL).offset;
    if (c->offset > end)
        c->offset = viprevchar(c->buffer, c->offset);
}

} // namespace

CommandResult oper(Window *win, ViCommand &vinf, Mark *from, Mark *to) {
    onelinerect(win, from, to);
    if (win->seltop && win->seltype == 'r' && vinf.oper != 'y' && vinf.oper != 'd') {
        msg(LEVEL_ERROR, "[C]can't $1 rectangles", vinf.oper);
        return CMD_ERROR;
    }
    switch (vinf.oper) {
    case 'd':
    case 'y': {
        char shape = vinf.tweak & TWEAK_LINE ? 'L' : 'c';
        if (win->seltop)
            shape = win->seltype == 'l' ? 'L' : win->seltype;
        Mark *cur = win->state->cursor;
        cur->offset = from->offset;
        const long left = win->selleft;
        cutyank(vinf.cutbuf, *from, *to, shape, vinf.oper == 'd');
        if (shape == 'r') // the rectangle's top left corner
            cur->offset = win->md->move(win, *cur, 0, left, false).offset;
        if (win->seltop)
            vinf.tweak |= TWEAK_LINE | TWEAK_FRONT;
        // whole lines deleted leave the cursor on the next line's first non-blank
        if (vinf.oper == 'd' && shape == 'L') {
            ViCommand front = vinf;
            (void)m_front(win, front);
        }
        break;
    }
    case 'c': case '<': case '>': case '=': case '!':
        msg(LEVEL_ERROR, "[C]the $1 operator is not available yet", vinf.oper);
        return CMD_ERROR;
    default:
        return CMD_ERROR;
    }
    cleanup(win, vinf);
    return CMD_DONE;
}
