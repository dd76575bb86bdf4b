// Random edits, cursor moves, resizes and option changes on windows of
// every kind of interface; after each drawing the fake screen must hold
// exactly the window's image, the window must believe exactly that, the
// text rows must be a window onto an independent layout of the buffer, and
// a full repaint must draw the same text rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.hh"
#include "draw/draw.hh"
#include "unit/common/fakescreen.hh"
#include "unit/common/screenworld.hh"
#include "vi/vi.hh"

using namespace screenworld;

namespace {

// One cell of the reference layout.
struct RefCell {
    // The character expected on the screen, after tabs, control characters and nonascii bytes have
    // been turned into what they show as.
    char c;
    // Buffer offset of the character the cell belongs to, or -1 for a cell that stands for no
    // text: a line number or a row past the end.
    long offset;
};

// The rows the buffer's lines take from `top` on, laid out the plain way:
// every line from its start, nothing skipped.
struct Layout {
    std::vector<std::vector<RefCell>> rows;
    // The offset where the row's buffer line begins, so all rows of one wrapped line share a
    // value; rows past the end hold the buffer's length.
    std::vector<long> linestart; // per row
};

// Walks the whole text from top, which must be the start of a line, and builds the cells of one
// line at a time before cutting them into rows. It reads the cursor and di->skipcols from the
// window, so it has to be called after the drawing it is compared with.
Layout reference(Window *win, long top, int cols, int rows) {
    Buffer *buf = win->cursor->buffer;
    const std::string t = text(buf);
    const long len = static_cast<long>(t.size());
    const long cursor = win->cursor->offset;
    const bool number = o_winbool(win, ow::number), list = o_winbool(win, ow::list);
    const bool wrap = o_winbool(win, ow::wrap);
    const long ts = b_num(buf, ob::tabstop);
    const long skip = win->di->skipcols;
    Layout out;
    long off = top;
    long line = 1;
    for (long i = 0; i < top; ++i)
        line += t[static_cast<std::size_t>(i)] == '\n';
    // enough rows to hold the window wherever the drawing scrolled to,
    // with a window's worth past the end
    for (int past = 0; static_cast<int>(out.rows.size()) < rows + 4000;) {
        // Rows past the text. One more than a window's worth is added before the loop ends, so a
        // window showing only the last line still finds enough rows to compare.
        if (off >= len) {
            std::vector<RefCell> r(static_cast<std::size_t>(cols), RefCell{' ', -1});
            // No row exists yet only when top is itself the end of the text, as in an empty
            // buffer.
            if (!out.rows.empty()) // the window's first row is blank
                r[0].c = '~';
            out.rows.push_back(r);
            out.linestart.push_back(len);
            if (++past > rows)
                break;
            continue;
        }
        std::vector<RefCell> cells; // the line's cells, line number included
        if (number) {
            std::string n = std::to_string(line % 1000000);
            n = std::string(6 - n.size(), line >= 1000000 ? '0' : ' ') + n + "  ";
            for (char c : n)
                cells.push_back({c, -1});
        }
        const long nc = number ? 8 : 0;
        long o = off;
        for (; o < len && t[static_cast<std::size_t>(o)] != '\n'; ++o) {
            auto c = static_cast<unsigned char>(t[static_cast<std::size_t>(o)]);
            // Tab stops count from the first text cell, so the eight cells of the line number are
            // taken off.
            const long col = static_cast<long>(cells.size()) - nc;
            if (c == '\t' && !list) {
                // With a tabstop of 8, a tab at column 3 gives 5 blanks and one at column 8 gives
                // 8. Every blank carries the tab's own offset.
                for (long k = ts - col % ts; k > 0; --k)
                    cells.push_back({' ', o});
            } else if (c < 32 || c == 127) {
                cells.push_back({'^', o});
                // Flipping bit 64 gives the letter after the caret: 1 becomes A, 127 becomes ?,
                // and in list mode the tab, 9, becomes I.
                cells.push_back({static_cast<char>(c ^ 64), o});
            } else {
                if (c >= 128 && c < 160)
                    c = '.'; // nonascii "most"
                cells.push_back({static_cast<char>(c), o});
            }
        }
        const bool hasnl = o < len;
        if (hasnl && list)
            cells.push_back({'$', o});
        // Blanks after the text belong to the newline, or to the end of the buffer when the last
        // line has none.
        const long nloff = hasnl ? o : len;
        std::vector<std::vector<RefCell>> lrows;
        if (wrap) {
            const long n = static_cast<long>(cells.size());
            // A line that exactly fills its rows gets one more only while the cursor is on its
            // end: with 30 columns, 60 cells take two rows, or three with the cursor there. An
            // empty line has no cells at all and needs this one to take up a row.
            const bool extra = (n > 0 && n % cols == 0 && cursor == nloff) || n == 0;
            if (extra)
                cells.push_back({' ', nloff});
            for (std::size_t i = 0; i < cells.size(); i += static_cast<std::size_t>(cols)) {
                std::vector<RefCell> r(static_cast<std::size_t>(cols), RefCell{' ', nloff});
                for (std::size_t k = 0; k < static_cast<std::size_t>(cols) && i + k < cells.size(); ++k)
                    r[k] = cells[i + k];
                lrows.push_back(r);
            }
        } else {
            // the number shows at the first visible column
            std::vector<RefCell> text(cells.begin() + nc, cells.end());
            std::vector<RefCell> r(static_cast<std::size_t>(cols), RefCell{' ', nloff});
            std::size_t k = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(nc); ++i)
                r[k++] = cells[i];
            // Only the text is shifted by the side-scroll; the number cells already placed stay.
            // With skip 8, the first text cell shown is the line's ninth.
            for (long i = skip; i < static_cast<long>(text.size()) && k < r.size(); ++i)
                r[k++] = text[static_cast<std::size_t>(i)];
            lrows.push_back(r);
        }
        for (auto &r : lrows) {
            out.rows.push_back(r);
            out.linestart.push_back(off);
        }
        // Without a newline this was the last line, and off becomes len, which sends the loop to
        // the rows past the end.
        off = hasnl ? o + 1 : len;
        ++line;
    }
    return out;
}

std::string show(const std::vector<RefCell> &r) {
    std::string s;
    for (const RefCell &c : r)
        s += c.c;
    return s;
}

struct Random : ::testing::TestWithParam<int> {};

// Each step makes one random change, puts the cursor where the state allows it, draws, and then
// checks the result in turn: screen against image, cursor, image against the reference layout, and
// now and then a full repaint.
TEST_P(Random, ScreenFollowsTheImage) {
    // The engine is seeded from the test parameter alone, so a failing seed can be run again by
    // itself.
    std::mt19937 rng(static_cast<unsigned>(GetParam()) * 7919u + 17u);
    // Gives 0 to n - 1, and 0 for an empty range, so callers need not check for an empty buffer.
    auto pick = [&](long n) { return n <= 0 ? 0L : static_cast<long>(rng() % static_cast<unsigned long>(n)); };
    // Holds a character for each branch of the reference layout: plain, tab, control, 127, a high
    // letter, and one from 128 to 159 that shows as a dot.
    const std::string alphabet = "abcdefgh ijkl  mnop\t\x01\x7f\xc8\x85xyz.,;()";
    auto randomtext = [&](long maxlen, bool lines) {
        std::string s;
        const long n = pick(maxlen + 1);
        for (long i = 0; i < n; ++i)
            s += lines && pick(8) == 0 ? '\n' : alphabet[static_cast<std::size_t>(pick(static_cast<long>(alphabet.size())))];
        return s;
    };
    // the seed's low seven bits choose the interface: every combination of
    // the four flags with scroll, shift and clrtoeol each there or missing
    const unsigned kind = static_cast<unsigned>(GetParam()) % 128;
    fake::Caps caps;
    caps.scrollsblank = kind & 1;
    caps.trimclear = kind & 2;
    caps.scrollslastrow = kind & 4;
    caps.shiftmanyrows = kind & 8;
    // These three bits are inverted: a set bit takes the ability away. Kind 0 has all three and
    // none of the four flags; kind 21 (1 + 4 + 16) has scrollsblank and scrollslastrow but no
    // scroll.
    caps.scroll = !(kind & 16);
    caps.shift = !(kind & 32);
    caps.clrtoeol = !(kind & 64);
    // The cost and the refusals are drawn at random, not from the kind, so they differ between
    // seeds that share an interface.
    caps.movecost = static_cast<int>(pick(9));
    caps.refusescroll = pick(5) == 0;
    caps.refuseshift = pick(5) == 0;
    // 3 to 12 rows, the last being the status row, so at least two are left for text; 30 to 59
    // columns.
    int rows = static_cast<int>(3 + pick(10)), cols = static_cast<int>(30 + pick(30));
    fake::Screen scr(rows, cols, caps);
    scr.install();
    std::string content;
    for (long n = pick(30); n > 0; --n) {
        content += randomtext(pick(4) == 0 ? cols * 4 : cols, false) + "\n";
    }
    // A line longer than three screens, so that the window's top can lie in the middle of a line.
    if (pick(3) == 0)
        content += std::string(static_cast<std::size_t>(cols * rows * 3 + pick(50)), 'L') + "\n";
    Buffer *buf = userbuf(content, "random test");
    Window *win = scr.open(buf);
    winoptions(win);
    // The reference layout has this setting built in: it shows 128 to 159 as dots and leaves the
    // higher characters alone.
    o_num(og::nonascii) = 'm';
    o_winnum(win, ow::sidescroll) = 1 + pick(30);
    auto lenof = [&] { return b_num(buf, ob::bufchars); };
    std::ostringstream history;
    for (int step = 0; step < 120; ++step) {
        const long len = lenof();
        switch (pick(12)) {
        case 0: case 1: case 2: // cursor moves, near and far
            // Moves by up to one row's width either way, kept between 0 and len.
            win->cursor->offset = std::min(std::max(win->cursor->offset + pick(2 * cols + 1) - cols, 0L), len);
            history << "move " << win->cursor->offset << "; ";
            break;
        case 3:
            win->cursor->offset = pick(len + 1);
            history << "jump " << win->cursor->offset << "; ";
            break;
        case 4: case 5: { // insert
            const long at = pick(len + 1);
            const std::string s = randomtext(pick(3) == 0 ? cols * 2 : 5, true);
            replace(buf, at, at, s);
            history << "insert " << at << " " << s.size() << "; ";
            break;
        }
        case 6: { // delete
            // The length is cut to what follows at, so a delete never runs past the end; it may be
            // zero.
            const long at = pick(len + 1), n = std::min(pick(pick(4) == 0 ? cols * 3 : 4), len - at);
            replace(buf, at, at + n, "");
            history << "delete " << at << " " << n << "; ";
            break;
        }
        case 7: { // a line in or out
            const long at = displinestart(buf, pick(len + 1));
            if (pick(2) && len > 0)
                replace(buf, at, displinenext(buf, at), "");
            else
                replace(buf, at, at, randomtext(cols, false) + "\n");
            history << "line at " << at << "; ";
            break;
        }
        case 8: { // an option
            const unsigned which[] = {ow::number, ow::wrap, ow::list, ow::ruler, ow::showmode, ow::showcmd};
            const unsigned o = which[pick(6)];
            o_winnum(win, o) = !o_winnum(win, o);
            // Taking the maximum keeps a stronger redraw that is already pending from being
            // lowered.
            if (win->winopts[o].flags & OPT_REDRAW)
                win->di->redraw = std::max(win->di->redraw, DRAW_CHANGED);
            history << "option " << wdesc[o].longname << "; ";
            break;
        }
        case 9: // a pending command for showcmd
            win->cmdchars = std::string(static_cast<std::size_t>(pick(7)), static_cast<char>('a' + pick(26)));
            break;
        case 10:
            if (pick(4) == 0) {
                rows = static_cast<int>(3 + pick(10));
                cols = static_cast<int>(30 + pick(30));
                // The fake screen and the window must get the same size, because the checks below
                // index both with rows and cols.
                scr.resize(rows, cols);
                winresize(win, rows, cols);
                history << "resize " << rows << "x" << cols << "; ";
            }
            break;
        case 11:
            if (pick(2)) {
                win->cursor->offset = len;
                history << "end; ";
            } else {
                win->state->flags ^= ST_INPUT;
                history << (win->state->flags & ST_INPUT ? "input; " : "command; ");
            }
            break;
        }
        // len was read before the edit, so the length is asked for again here.
        win->cursor->offset = std::min(win->cursor->offset, lenof());
        // the command state keeps the cursor off a line's newline
        if (!(win->state->flags & ST_INPUT)) {
            const std::string t = text(buf);
            long &c = win->cursor->offset;
            // In "ab\n" a cursor at 3 first steps to the newline at 2, then to the b at 1. In
            // "a\n\n" it stops at 2, since an empty line has only its newline to stand on.
            if (c > 0 && c == static_cast<long>(t.size()))
                --c;
            if (c > 0 && t[static_cast<std::size_t>(c)] == '\n' && t[static_cast<std::size_t>(c - 1)] != '\n')
                --c;
        }
        // Cleared just before drawing, so that any error found below comes from this drawing.
        scr.errors.clear();
        drawimage(win);
        DrawInfo *di = win->di;
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + " step " + std::to_string(step) + ": " +
                     history.str());
        ASSERT_EQ(scr.errors, "");
        for (int r = 0; r < rows; ++r) {
            const std::size_t base = static_cast<std::size_t>(r * cols);
            const int last = r == rows - 1 ? cols - 1 : cols; // the status row's corner is never written
            auto cells = [&](const std::vector<::Cell> &img) {
                std::string t;
                for (int c = 0; c < last; ++c)
                    t += drawcelltext(di, img[base + static_cast<std::size_t>(c)]);
                return t;
            };
            const std::string newc = cells(di->newchar), curc = cells(di->curchar);
            const std::string newf(di->newfont.begin() + static_cast<long>(base),
                                   di->newfont.begin() + static_cast<long>(base) + cols);
            const std::string curf(di->curfont.begin() + static_cast<long>(base),
                                   di->curfont.begin() + static_cast<long>(base) + cols);
            ASSERT_EQ(scr.row(r, 0, last), newc) << "row " << r << "\n" << scr.dump();
            ASSERT_EQ(scr.font(r).substr(0, static_cast<std::size_t>(last)), newf.substr(0, static_cast<std::size_t>(last))) << "row " << r;
            // The screen was just found equal to newchar; with curchar equal too, the window's
            // record agrees with what is really shown.
            ASSERT_EQ(curc, newc) << "row " << r;
            ASSERT_EQ(curf.substr(0, static_cast<std::size_t>(last)), newf.substr(0, static_cast<std::size_t>(last))) << "row " << r;
        }
        ASSERT_GE(di->cursrow, 0);
        // The cursor must be on a text row, never on the status row.
        ASSERT_LT(di->cursrow, rows - 1) << scr.dump() << "cursor " << win->cursor->offset << " top "
                                         << di->topline << " skip " << di->skipcols << " wrap "
                                         << o_winbool(win, ow::wrap) << " len " << lenof();
        ASSERT_GE(di->curscol, 0);
        ASSERT_LT(di->curscol, cols);
        ASSERT_EQ(scr.cursor(), std::make_pair(di->cursrow, di->curscol));
        // the text rows are consecutive rows of the plain layout from the top line
        const Layout ref = reference(win, di->topline, cols, rows - 1);
        bool matched = false;
        // s is the number of the top line's rows hidden above the window. A top line of ten rows
        // may match at 0 to 9; the search ends at the first row of another line.
        for (std::size_t s = 0; s + static_cast<std::size_t>(rows - 1) <= ref.rows.size() && !matched; ++s) {
            if (ref.linestart[s] != di->topline)
                break;
            bool same = true;
            for (int r = 0; r < rows - 1 && same; ++r) {
                const auto &want = ref.rows[s + static_cast<std::size_t>(r)];
                for (int c = 0; c < cols && same; ++c) {
                    const std::size_t i = static_cast<std::size_t>(r * cols + c);
                    // Offsets are compared as well as characters, since a blank from a tab and a
                    // real space look the same.
                    same = di->newchar[i] == static_cast<unsigned char>(want[static_cast<std::size_t>(c)].c) &&
                           di->celloffset[i] == want[static_cast<std::size_t>(c)].offset;
                }
            }
            matched = same;
        }
        if (!matched) {
            std::string want;
            for (std::size_t s = 0; s < ref.rows.size() && s < static_cast<std::size_t>(rows + 3); ++s)
                want += show(ref.rows[s]) + "|\n";
            FAIL() << "the image is no window onto the layout\n" << scr.dump() << "layout:\n" << want
                   << "cursor " << win->cursor->offset << " len " << lenof() << " last "
                   << (lenof() ? int(text(buf).back()) : -1) << " top " << di->topline << " curs "
                   << di->cursrow << "," << di->curscol;
        }
        // The repaint is done on about a third of the steps, so that most updates still build on
        // the result of an earlier update.
        if (pick(3) == 0) {
            // a full repaint (^L) draws the text rows the update left, with
            // the cursor where it was
            auto textrows = [&] {
                std::string g;
                for (int r = 0; r < rows - 1; ++r)
                    g += scr.row(r) + "|" + scr.font(r) + "\n";
                return g;
            };
            const std::string updated = textrows();
            const auto cursor = scr.cursor();
            di->redraw = DRAW_SCRATCH;
            scr.scribble();
            drawimage(win);
            ASSERT_EQ(textrows(), updated) << "after a repaint";
            ASSERT_EQ(scr.cursor(), cursor) << "after a repaint";
        }
        const long cur = win->cursor->offset;
        const long there = di->celloffset[static_cast<std::size_t>(di->cursrow * cols + di->curscol)];
        // At the end of the buffer there is no character under the cursor, and the cell may have
        // offset -1. Elsewhere the cell must carry the cursor's offset; for a tab any of its cells
        // will do.
        if (cur < lenof()) {
            ASSERT_EQ(there, cur) << scr.dump() << "cursor at " << di->cursrow << "," << di->curscol
                                  << " char " << int(scanchar(&(*win->cursor))) << " before "
                                  << (cur > 0 ? int(text(buf)[static_cast<std::size_t>(cur - 1)]) : -1)
                                  << " top " << di->topline;
        }
    }
    winfree(win, true);
}

// KOVRA_DRAW_SEEDS runs a longer campaign than the suite's 128 seeds, one
// for each kind of interface.
int seeds() {
    const char *n = std::getenv("KOVRA_DRAW_SEEDS");
    // The interface repeats every 128 seeds but the random choices do not, so 256 tries each kind
    // twice with different texts and sizes.
    return n ? std::atoi(n) : 128;
}
// Range leaves out its upper end: 128 gives seeds 0 to 127.
INSTANTIATE_TEST_SUITE_P(Seeds, Random, ::testing::Range(0, seeds()));

} // namespace
