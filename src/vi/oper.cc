// Operators applied to the range a movement or a selection covered: cutting,
// yanking and changing text, shifting lines, evaluating a selection and
// filtering text through a program, whose command is typed on a line of its
// own while the range waits.
#include <algorithm>
#include <array>
#include <string>

#include "buffer/buffer.hh"
#include "calc/calc.hh"
#include "display/display.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os_prg.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

// The range of a '!' operator while its command line is open. The text
// cannot change meanwhile: the command line edits its history buffer.
Mark fromdup{}, todup{};

constexpr const char *FILTERHISTORY = "Kovra filter history";

// A rectangle within one line is a range of characters.
void onelinerect(Window *win, Mark *from, Mark *to) {
    if (!win->seltop || win->seltype != 'r')
        return;
    const Mark end = win->md->move(win, *win->seltop, 0, LARGECOL, false);
    if (end.offset < win->selbottom->offset)
        return;
    win->seltype = 'c';
    win->seltop->offset = win->md->move(win, *win->seltop, 0, win->selleft, false).offset;
    // the end is after the character that holds the right column, all its cells
    const Mark right = win->md->move(win, *win->selbottom, 0, win->selright, false);
    const bool atend = right.offset >= b_num(right.buffer, ob::bufchars) || chrat(right).code == '\n';
    win->selbottom->offset = atend ? right.offset : vinextchar(right.buffer, right.offset);
    from->offset = win->seltop->offset;
    to->offset = win->selbottom->offset;
}

// c moves to the first non-blank of its line, the last line's when the
// lines deleted were the last ones.
void tofront(Mark *c) {
    Buffer *buf = c->buffer;
    const long len = b_num(buf, ob::bufchars);
    if (len > 0 && c->offset >= len)
        c->offset = viprevchar(buf, len);
    c->offset = vifront(buf, vilinestart(*c));
}

// After an operator the cursor stays inside the text and off a newline.
void cleanup(Window *win, const ViCommand &vinf) {
    Mark *c = win->state->cursor;
    const long len = b_num(c->buffer, ob::bufchars);
    if (len > 0 && c->offset >= len) {
        c->offset = viprevchar(c->buffer, len);
        if (vinf.tweak & TWEAK_LINE)
            tofront(c);
    }
    const long end = dispmove(win, 0, LARGECOL).offset;
    if (c->offset > end)
        c->offset = viprevchar(c->buffer, c->offset);
}

// c: the range goes to the cut buffer; it is changed in input mode, or for
// a '.' repetition replaced by the previous input at once.
CommandResult change(Window *win, ViCommand &vinf, Mark *from, Mark *to) {
    const bool dotting = (vinf.tweak & TWEAK_DOTTING) != 0;
    char shape = vinf.tweak & TWEAK_LINE ? 'L' : 'c';
    if (win->seltop)
        shape = win->seltype;
    cutyank(vinf.cutbuf, *from, *to, shape, dotting);
    if (win->seltop && win->seltype == 'l')
        vinf.tweak |= TWEAK_LINE | TWEAK_FRONT;
    const bool linemode = (vinf.tweak & TWEAK_LINE) != 0;
    if (!dotting) {
        inputchange(win, *from, *to, linemode);
        return CMD_DONE;
    }
    Buffer *buf = from->buffer;
    const long before = b_num(buf, ob::bufchars);
    const Mark *m = cutput('.', win, *from, false, true, true);
    if (!m)
        return CMD_ERROR;
    long at = m->offset;
    const long inserted = b_num(buf, ob::bufchars) - before;
    if (linemode) {
        const Mark end{nullptr, buf, from->offset + inserted};
        bufreplace(end, end, "\n", 1);
    }
    if (inserted == 0)
        at = from->offset;
    win->state->cursor->offset = at;
    return CMD_DONE;
}

// Reads the program's output into the buffer after `to`, in order.
long readoutput(Buffer *buf, long to) {
    const long piece = std::max<long>(1, o_num(og::blksize));
    std::string chunk(static_cast<std::size_t>(piece), '\0');
    long inserted = 0;
    for (long n; (n = prgread(std::span<char>(chunk.data(), chunk.size()))) > 0;) {
        const Mark at{nullptr, buf, to + inserted};
        bufreplace(at, at, chunk.data(), n);
        inserted += n;
        if (guipoll(false))
            break;
    }
    return inserted;
}

int closeprogram(bool guiprg) { return guiprg && gui->prgclose ? gui->prgclose() : prgclose(); }

} // namespace

CommandResult opfilter(const Mark &from, const Mark &to, const char *command) {
    if (!command || !*command) {
        msg(LEVEL_ERROR, "no filter");
        return CMD_ERROR;
    }
    const bool guiprg = gui && gui->prgopen;
    if (!(guiprg ? gui->prgopen(command, true, true) : prgopen(command, true, true)))
        return CMD_ERROR;
    Buffer *buf = from.buffer;
    const long start = from.offset, end = to.offset;
    {
        // the region goes to the program a scan window at a time
        Scan scan(&from);
        long offset = start;
        while (offset < end && scan.get()) {
            const long n = std::min(scan.right(), end - offset);
            if (prgwrite(std::string_view(scan.get(), static_cast<std::size_t>(n))) != n) {
                msg(LEVEL_ERROR, "broken pipe");
                (void)closeprogram(guiprg);
                return CMD_ERROR;
            }
            offset += n;
            const Mark next{nullptr, buf, offset};
            if (offset < end)
                scan.seek(&next);
        }
    }
    if (!prggo()) {
        (void)closeprogram(guiprg);
        return CMD_ERROR;
    }
    (void)readoutput(buf, end);
    bufreplace(Mark{nullptr, buf, start}, Mark{nullptr, buf, end}, nullptr, 0);
    return closeprogram(guiprg) == 0 ? CMD_DONE : CMD_ERROR;
}

CommandResult oper(Window *win, ViCommand &vinf, Mark *from, Mark *to) {
    onelinerect(win, from, to);
    if (win->seltop && win->seltype == 'r' && vinf.oper != 'y' && vinf.oper != 'd') {
        msg(LEVEL_ERROR, "[C]can't $1 rectangles", vinf.oper);
        return CMD_ERROR;
    }
    const bool dotting = (vinf.tweak & TWEAK_DOTTING) != 0;
    if (vinf.oper == '!' && !dotting && !(win->state->flags & ST_MORE)) {
        statestratum(win, FILTERHISTORY, '!', filterenter);
        if (Buffer *history = buffind(FILTERHISTORY))
            b_num(history, ob::inputtab) = 'f';
        fromdup = Mark{nullptr, from->buffer, from->offset};
        todup = Mark{nullptr, to->buffer, to->offset};
        return CMD_MORE;
    }
    Mark *cursor = win->state->cursor;
    CommandResult r = CMD_DONE;
    bool front = false; // the cursor goes to the first line's first non-blank
    switch (vinf.oper) {
    case 'd':
    case 'y': {
        char shape = vinf.tweak & TWEAK_LINE ? 'L' : 'c';
        if (win->seltop)
            shape = win->seltype == 'l' ? 'L' : win->seltype;
        cursor->offset = from->offset; // a rectangle within one line moved it
        const long rectstart = shape == 'r' ? win->md->move(win, *win->seltop, 0, win->selleft, true).offset : -1;
        cutyank(vinf.cutbuf, *from, *to, shape, vinf.oper == 'd');
        if (win->seltop)
            vinf.tweak |= TWEAK_LINE | TWEAK_FRONT;
        if (rectstart >= 0)
            cursor->offset = rectstart; // the rectangle's top left corner
        front = vinf.oper == 'd' && shape == 'L';
        break;
    }
    case 'c':
        r = change(win, vinf, from, to);
        break;
    case '<':
    case '>': {
        const long first = markline(*from);
        const long last = to->offset > from->offset ? markline(Mark{nullptr, to->buffer, to->offset - 1}) : first;
        r = exshiftlines(from->buffer, first, last, vinf.oper == '>', false);
        front = true;
        break;
    }
    case '=':
        if ((win->seltop && win->seltype == 'c') || (!win->seltop && !(vinf.tweak & TWEAK_LINE))) {
            r = calcsel(*from, *to) ? CMD_DONE : CMD_ERROR;
        } else {
            r = opfilter(*from, *to, b_text(to->buffer, ob::equalprg));
            front = true;
        }
        break;
    case '!':
        if (!dotting) {
            from->offset = fromdup.offset;
            to->offset = todup.offset;
        }
        r = opfilter(*from, *to, o_text(og::previouscommand));
        front = true;
        break;
    default:
        return CMD_ERROR;
    }
    if (r != CMD_DONE)
        return r;
    if (front && cursor->buffer == from->buffer) {
        cursor->offset = from->offset;
        tofront(cursor);
    }
    cleanup(win, vinf);
    return CMD_DONE;
}

CommandResult filterenter(Window *win) {
    EditState *st = win->state;
    EditState *below = st->pop;
    const auto resetbelow = [&] {
        if (below && below->info && (below->mapflags & MAP_COMMAND))
            viinitcmd(*static_cast<ViCommand *>(below->info));
        if (below)
            below->flags &= static_cast<uint16_t>(~ST_MORE);
    };
    std::string line = buftext(*st->top, *st->bottom);
    if (const std::size_t nl = line.find('\n'); nl != std::string::npos)
        line.resize(nl);
    std::size_t i = 0;
    if (i < line.size() && line[i] == '!')
        ++i;
    while (i < line.size() && kvrisspace(static_cast<unsigned char>(line[i])))
        ++i;
    // "%" and "\@" are of the edited buffer, not of the history buffer
    const Mark *edited = below && below->cursor ? below->cursor : win->cursor;
    const std::optional<std::string> command =
        exshellcommand(std::string_view(line).substr(i), edited->buffer, edited);
    resetbelow();
    if (!command)
        return CMD_ERROR;
    const CommandResult r = opfilter(fromdup, todup, command->c_str());
    if (below && below->cursor && below->cursor->buffer == fromdup.buffer) {
        below->cursor->offset = fromdup.offset;
        tofront(below->cursor);
    }
    return r;
}
