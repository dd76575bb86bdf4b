// Line-oriented output: text that scrolls up from the status row like a
// printing terminal, and open mode, which edits one line in place with
// backspaces and rewritten characters. A line-mode interface receives the
// text itself; for a full-screen one it is written into the new image,
// which the update then puts on the screen.
#include <algorithm>
#include <cstdio>
#include <string>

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

void putout(DrawInfo *di, char c) {
    const long cells = static_cast<long>(di->newchar.size());
    if (di->opencell >= cells)
        scrolloutput(di);
    const auto i = static_cast<std::size_t>(di->opencell);
    di->newchar[i] = c;
    di->newfont[i] = 'n';
    di->celloffset[i] = -1;
    ++di->opencell;
}

// Writes n copies of c, or n characters of text, in pieces of at most ten.
void writeout(Window *win, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += 10)
        opentextline(win, text.substr(i, 10));
}

// ---- collecting the open line through the display mode

struct Collect {
    long cursor = 0;
    bool seen = false;      // the offsets have reached the cursor
    bool selection = false;
    long seltop = 0, selbottom = 0;
    bool insel = false;     // inside the selection markers
    std::string text;
};
Collect col;

bool collectchar(const char *text, long count, char, long offset) {
    const long n = count < 0 ? -count : count;
    for (long i = 0; i < n; ++i) {
        const char c = count < 0 ? text[0] : text[i];
        const long off = count < 0 || offset < 0 ? offset : offset + i;
        if (c == '\v' || c == '\f')
            continue;
        if (off >= col.cursor)
            col.seen = true;
        if (col.selection && off >= 0) {
            const bool in = off >= col.seltop && off <= col.selbottom;
            if (in && !col.insel)
                col.text += "*[";
            else if (!in && col.insel)
                col.text += "]*";
            col.insel = in;
        }
        if (c == '\n') {
            if (!col.seen) {
                col.text.clear(); // an earlier screen line of the same buffer line
                continue;
            }
            if (col.insel)
                col.text += "]*";
            col.insel = false;
            return false;
        }
        col.text += c;
    }
    return true;
}

// Moves the output cursor within the open line from `from` to `to` over
// text: right by rewriting its characters (blanks past its end), left by
// backspaces.
void moveopen(Window *win, const std::string &text, long from, long to) {
    if (to > from) {
        std::string out;
        for (long i = from; i < to; ++i)
            out += i < static_cast<long>(text.size()) ? text[static_cast<std::size_t>(i)] : ' ';
        writeout(win, out);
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

void opentextline(Window *win, std::string_view text) {
    if (gui->textline) {
        gui->textline(win->gw, text);
        return;
    }
    DrawInfo *di = win->di;
    const long cols = di->columns;
    for (const char c : text) {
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
            putout(di, c);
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

void drawextext(Window *win, std::string_view text) {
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
            opentextline(win, text.substr(0, nl));
        opentextline(win, lineend(win));
    }
    if (!text.empty())
        opentextline(win, text);
    if (o_bool(og::exrefresh) && !gui->textline && gui->moveto) {
        showopen(win);
        if (gui->flush)
            gui->flush();
    }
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
            writeout(win, std::string_view(di->opentext).substr(static_cast<std::size_t>(di->opencol)));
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
    if (win->seltop && win->selbottom && !acton) {
        col.selection = true;
        col.seltop = win->seltop->offset;
        col.selbottom = win->selbottom->offset;
        cursorcol += 2; // after the opening marker
    }
    const Mark start = md->setup(win, line, cursor, *st->cursor, acton ? nullptr : win->mi);
    (void)md->image(win, start, acton ? nullptr : win->mi, collectchar);
    const std::string &now = col.text, &before = di->opentext;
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
        moveopen(win, now, di->opencol, first);
        std::string out;
        for (long i = first; i <= last; ++i)
            out += i < nlen ? now[static_cast<std::size_t>(i)] : ' ';
        writeout(win, out);
        di->opencol = last + 1;
    }
    moveopen(win, now, di->opencol, cursorcol);
    di->opencol = cursorcol;
    di->opentext = now;
    di->drawstate = DRAW_OPENEDIT;
    showopen(win);
}
