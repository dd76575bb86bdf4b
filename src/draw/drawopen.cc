// Line-oriented output: text that scrolls up from the status row like a
// printing terminal, and open mode, which edits one line in place with
// backspaces and rewritten characters. A line-mode interface receives the
// text itself; for a full-screen one it is written into the new image,
// which the update then puts on the screen.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "draw/draw_int.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// The end of a line of output. A line-mode interface writes to a terminal
// that turns a newline into CR LF itself unless it is in raw mode.
std::string_view lineend(const Window *) {
    return gui->textline && !msgcrlf ? "\n" : "\r\n";
}

// The new image scrolls up one row under text output.
void scrolloutput(DrawInfo *di) {
    const auto cols = static_cast<std::size_t>(di->columns);
    const std::size_t cells = di->newchar.size();
    std::copy(di->newchar.begin() + static_cast<long>(cols), di->newchar.end(), di->newchar.begin());
    std::copy(di->newfont.begin() + static_cast<long>(cols), di->newfont.end(), di->newfont.begin());
    std::copy(di->celloffset.begin() + static_cast<long>(cols), di->celloffset.end(),
              di->celloffset.begin());
    std::fill(di->newchar.begin() + static_cast<long>(cells - cols), di->newchar.end(), ' ');
    std::fill(di->newfont.begin() + static_cast<long>(cells - cols), di->newfont.end(), 'n');
    std::fill(di->celloffset.begin() + static_cast<long>(cells - cols), di->celloffset.end(), -1L);
    // the update scrolls the screen the same way
    if (di->redraw != DRAW_SCRATCH)
        --di->newrow[0].insrows;
    di->opencell -= static_cast<long>(cols);
}

void putout(DrawInfo *di, Cell c) {
    const long cells = static_cast<long>(di->newchar.size());
    if (di->opencell >= cells)
        scrolloutput(di);
    const auto i = static_cast<std::size_t>(di->opencell);
    di->newchar[i] = c;
    di->newfont[i] = 'n';
    di->celloffset[i] = -1;
    ++di->opencell;
}

// One UTF-8 character of output at the output position: a character of two
// cells that would begin in the last column begins the next row, and a
// combining mark joins the cell before it.
void pututf8out(DrawInfo *di, Chr ch) {
    const long cols = di->columns;
    const int w = chrwidth(ch, Enc::utf8);
    if (standin(ch)) {
        putout(di, '?');
    } else if (w == 0) {
        if (di->opencell % cols > 0)
            joinmark(di, static_cast<std::size_t>(di->opencell - 1), ch.code);
    } else if (w == 1) {
        putout(di, CELL_CHAR | ch.code);
    } else {
        if (di->opencell % cols == cols - 1)
            putout(di, ' ');
        putout(di, CELL_CHAR | CELL_WIDE | ch.code);
        putout(di, CELL_NEXT);
    }
}

// The bytes of the open line's cells [from, to): rewriting the second cell
// of a wide character is rewriting the character from its first.
std::string cellsof(const std::vector<std::string> &cells, long from, long to) {
    std::string out;
    for (long i = from; i < to; ++i)
        out += i < static_cast<long>(cells.size()) ? cells[static_cast<std::size_t>(i)] : " ";
    return out;
}

// Writes text in pieces of at most ten cells.
void writeout(Window *win, std::string_view text, bool utf8 = false) {
    if (!utf8) {
        for (std::size_t i = 0; i < text.size(); i += 10)
            opentextline(win, text.substr(i, 10));
        return;
    }
    std::size_t from = 0, n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) == 0x80)
            continue; // inside a character
        if (n == 10) {
            opentextline(win, text.substr(from, i - from), true);
            from = i;
            n = 0;
        }
        ++n;
    }
    if (from < text.size())
        opentextline(win, text.substr(from), true);
}

// ---- collecting the open line through the display mode

struct Collect {
    long cursor = 0;
    bool seen = false;      // the offsets have reached the cursor
    bool selection = false;
    long seltop = 0, selbottom = 0;
    bool insel = false;     // inside the selection markers
    bool utf8 = false;      // the line's characters above ASCII are UTF-8
    std::vector<std::string> cells;
};
Collect col;

void collectcell(std::string_view text) { col.cells.emplace_back(text); }

bool collectchar(const char *text, long count, char, long offset) {
    const long n = count < 0 ? -count : count;
    for (long i = 0; i < n;) {
        const char c = count < 0 ? text[0] : text[i];
        const long off = count < 0 || offset < 0 ? offset : offset + i;
        // one character: a byte, or in a "utf-8" buffer one UTF-8 character
        Chr ch{static_cast<unsigned char>(c), 1};
        if (col.utf8 && count > 0 && offset >= 0)
            ch = chrdecode(text + i, static_cast<std::size_t>(n - i), Enc::utf8);
        i += ch.len;
        if (c == '\v' || c == '\f')
            continue;
        if (off >= col.cursor)
            col.seen = true;
        if (col.selection && off >= 0) {
            const bool in = off >= col.seltop && off <= col.selbottom;
            if (in && !col.insel)
                collectcell("*"), collectcell("[");
            else if (!in && col.insel)
                collectcell("]"), collectcell("*");
            col.insel = in;
        }
        if (c == '\n') {
            if (!col.seen) {
                col.cells.clear(); // an earlier screen line of the same buffer line
                continue;
            }
            if (col.insel)
                collectcell("]"), collectcell("*");
            col.insel = false;
            return false;
        }
        if (ch.code < 0x80 || !col.utf8) {
            collectcell(std::string_view(&c, 1));
            continue;
        }
        const int w = chrwidth(ch, Enc::utf8);
        if (standin(ch)) {
            const ChrForm form = chrform(ch, Enc::utf8);
            for (int k = 0; k < form.len; ++k)
                collectcell(std::string_view(form.text + k, 1));
        } else if (w == 0) {
            // a combining mark joins the cell before it
            if (!col.cells.empty()) {
                std::size_t last = col.cells.size() - 1;
                if (col.cells[last].empty() && last > 0)
                    --last;
                chrappend(col.cells[last], ch.code, Enc::utf8);
            }
        } else {
            std::string bytes;
            chrappend(bytes, ch.code, Enc::utf8);
            collectcell(bytes);
            if (w == 2)
                collectcell("");
        }
    }
    return true;
}

// Moves the output cursor within the open line from cell `from` to cell
// `to` over its cells: right by rewriting them (blanks past their end),
// left by backspaces.
void moveopen(Window *win, const std::vector<std::string> &cells, bool utf8, long from, long to) {
    if (to > from) {
        if (from > 0 && from < static_cast<long>(cells.size()) && cells[static_cast<std::size_t>(from)].empty()) {
            writeout(win, "\b"); // the second cell of a character: rewrite it whole
            --from;
        }
        writeout(win, cellsof(cells, from, to), utf8);
    } else if (to < from) {
        writeout(win, std::string(static_cast<std::size_t>(from - to), '\b'));
    }
}

// After open output into the image: the screen follows at once.
void showopen(Window *win) {
    if (gui->textline || !gui->moveto)
        return;
    DrawInfo *di = win->di;
    updateimage(win);
    guimoveto(win, di->curscol, di->cursrow);
    di->newrow[0].insrows = 0;
}

} // namespace

void opentextline(Window *win, std::string_view text, bool utf8) {
    if (gui->textline) {
        if (!utf8)
            gui->textline(win->gw, text);
        else if (gui->textlineutf8)
            gui->textlineutf8(win->gw, text);
        else
            gui->textline(win->gw, guilatin1(text));
        return;
    }
    DrawInfo *di = win->di;
    const long cols = di->columns;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (utf8 && static_cast<unsigned char>(c) >= 0x80) {
            const Chr ch = chrdecode(text.data() + i, text.size() - i, Enc::utf8);
            pututf8out(di, ch);
            i += ch.len - 1u;
            continue;
        }
        switch (c) {
        case '\b':
            di->opencell = std::max(di->opencell - 1, 0L);
            break;
        case '\t':
            do
                putout(di, ' ');
            while (di->opencell % cols != 0 && di->opencell % cols % 8 != 0);
            break;
        case '\n':
            di->opencell += cols;
            if (di->opencell >= static_cast<long>(di->newchar.size()))
                scrolloutput(di);
            break;
        case '\r':
            di->opencell -= di->opencell % cols;
            break;
        case '\v':
        case '\f':
            break;
        default:
            putout(di, static_cast<unsigned char>(c));
            break;
        }
    }
    if (di->opencell >= static_cast<long>(di->newchar.size())) {
        // the next character goes on a new last row
        scrolloutput(di);
    }
    di->curscol = static_cast<int>(di->opencell % cols);
    di->cursrow = static_cast<int>(di->opencell / cols);
}

namespace {

void extext(Window *win, std::string_view text, bool utf8) {
    if (!win || eventcounter <= 1 || !gui) {
        if (msgcrlf && !text.empty() && text.back() == '\n') {
            std::fwrite(text.data(), 1, text.size() - 1, stdout);
            std::fputs("\r\n", stdout);
        } else {
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
        return;
    }
    drawopencomplete(win);
    for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos; text.remove_prefix(nl + 1)) {
        if (nl > 0)
            opentextline(win, text.substr(0, nl), utf8);
        opentextline(win, lineend(win));
    }
    if (!text.empty())
        opentextline(win, text, utf8);
    if (o_bool(og::exrefresh) && !gui->textline && gui->moveto) {
        showopen(win);
        if (gui->flush)
            gui->flush();
    }
}

} // namespace

void drawextext(Window *win, std::string_view text) { extext(win, text, false); }
void drawextextutf8(Window *win, std::string_view text) { extext(win, text, true); }

DrawInfo *drawresize(DrawInfo *old, int rows, int columns) {
    DrawInfo *di = drawalloc(rows, columns);
    di->topline = old->topline;
    di->drawnbuf = old->drawnbuf;
    // open mode starts over on a line of its own
    di->drawstate = old->drawstate == DRAW_VMSG ? DRAW_VISUAL
                    : old->drawstate == DRAW_OPENEDIT ? DRAW_OPENOUTPUT
                                                      : old->drawstate;
    if (di->drawstate != DRAW_OPENOUTPUT)
        return di;
    // Text output stays in view, as much of its end as the rows hold above
    // the row where it goes on: the end of the output, or the row where the
    // open line (a more prompt, a command line) began, which is written
    // again. Rows are cut to the new width or padded with blanks.
    const long oc = old->columns;
    const long from = old->drawstate == DRAW_OPENEDIT ? old->opencell - old->opencol : old->opencell;
    const long fromrow = std::max(from, 0L) / oc, fromcol = std::max(from, 0L) % oc;
    const long keep = std::min(fromrow, static_cast<long>(rows - 1));
    const long partial = old->drawstate == DRAW_OPENOUTPUT ? fromcol : 0;
    di->clusters = old->clusters;
    di->clusterof = old->clusterof;
    for (long r = 0; r <= keep; ++r) {
        const long src = fromrow - keep + r;
        const long width = std::min(r < keep ? oc : partial, static_cast<long>(columns));
        for (long x = 0; x < width; ++x) {
            const auto o = static_cast<std::size_t>(src * oc + x);
            const auto n = static_cast<std::size_t>(r * columns + x);
            // a character of two cells that the edge cuts goes
            const bool cut = (old->newchar[o] & CELL_WIDE) && x + 1 == columns;
            di->newchar[n] = cut ? ' ' : old->newchar[o];
            di->newfont[n] = cut ? 'n' : old->newfont[o];
        }
    }
    di->opencell = keep * columns + std::min(partial, static_cast<long>(columns));
    return di;
}

void drawopencomplete(Window *win) {
    DrawInfo *di = win->di;
    const long cols = di->columns, status = static_cast<long>(di->rows - 1) * cols;
    switch (di->drawstate) {
    case DRAW_VISUAL:
        for (DrawRow &r : di->newrow)
            r.insrows = 0, r.shift = 0, r.widthchange = 0;
        di->opencell = status;
        std::fill_n(di->newchar.begin() + status, cols, ' ');
        std::fill_n(di->newfont.begin() + status, cols, 'n');
        std::fill_n(di->celloffset.begin() + status, cols, -1L);
        break;
    case DRAW_VMSG:
        di->opencell = status;
        di->newrow[0].insrows = 0;
        di->drawstate = DRAW_OPENOUTPUT; // the line end below must not come back here
        opentextline(win, "\r\n");
        break;
    case DRAW_OPENEDIT:
        if (di->opencol < static_cast<long>(di->opentext.size()))
            moveopen(win, di->opentext, di->openutf8, di->opencol, static_cast<long>(di->opentext.size()));
        opentextline(win, lineend(win));
        break;
    case DRAW_OPENOUTPUT:
        break;
    }
    di->opentext.clear();
    di->opencol = 0;
    if (di->openline)
        markfree(di->openline);
    di->openline = nullptr;
    di->drawstate = DRAW_OPENOUTPUT;
}

void drawopenedit(Window *win) {
    DrawInfo *di = win->di;
    const EditState *st = win->state;
    const bool acton = st && st->acton;
    const Mark line = dispmove(win, 0, 0);
    long cursorcol = dispmark2col(win);
    if (di->drawstate != DRAW_OPENEDIT || !di->openline || di->openline->buffer != line.buffer ||
        (di->openline->offset != line.offset && !acton)) {
        drawopencomplete(win);
        di->openline = markalloc(line.buffer, line.offset);
    }
    const DisplayMode *md = acton ? &dmnormal : win->md;
    const long cursor = st->cursor->offset;
    col = Collect{};
    col.cursor = cursor;
    col.utf8 = bufenc(line.buffer) == Enc::utf8;
    if (win->seltop && win->selbottom && !acton) {
        col.selection = true;
        col.seltop = win->seltop->offset;
        col.selbottom = win->selbottom->offset;
        cursorcol += 2; // after the opening marker
    }
    const Mark start = md->setup(win, line, cursor, *st->cursor, acton ? nullptr : win->mi);
    (void)md->image(win, start, acton ? nullptr : win->mi, collectchar);
    if (di->openutf8 != col.utf8)
        di->opentext.clear(); // the line was written in the other encoding: all of it again
    const std::vector<std::string> &now = col.cells, &before = di->opentext;
    const bool utf8 = col.utf8;
    // the first and last positions where the texts differ
    const long nlen = static_cast<long>(now.size()), olen = static_cast<long>(before.size());
    long first = 0;
    while (first < std::min(nlen, olen) && now[static_cast<std::size_t>(first)] == before[static_cast<std::size_t>(first)])
        ++first;
    long last = std::max(nlen, olen) - 1;
    if (nlen == olen)
        while (last >= first && now[static_cast<std::size_t>(last)] == before[static_cast<std::size_t>(last)])
            --last;
    if (first <= last) {
        // whole characters: from the first cell of one, to the last of one
        if (first > 0 && first < nlen && now[static_cast<std::size_t>(first)].empty())
            --first;
        if (last + 1 < nlen && now[static_cast<std::size_t>(last + 1)].empty())
            ++last;
        moveopen(win, now, utf8, di->opencol, first);
        writeout(win, cellsof(now, first, last + 1), utf8);
        di->opencol = last + 1;
    }
    moveopen(win, now, utf8, di->opencol, cursorcol);
    di->opencol = cursorcol;
    di->opentext = now;
    di->openutf8 = utf8;
    di->drawstate = DRAW_OPENEDIT;
    showopen(win);
}
