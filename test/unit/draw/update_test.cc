// What each kind of change costs on the wire: the calls the drawing sends
// the interface, and the screen they leave.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/display.hh"
#include "draw/draw.hh"
#include "unit/common/fakescreen.hh"
#include "unit/common/screenworld.hh"
#include "vi/vi.hh"

using namespace screenworld;

namespace {

// Forty lines "line 1" to "line 40", of different lengths.
std::string fortylines() {
    std::string s;
    for (int i = 1; i <= 40; ++i)
        s += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '.') + "\n";
    return s;
}

long lineat(Buffer *buf, long line, long col) {
    Mark m{nullptr, buf, 0};
    (void)marksetline(&m, line);
    return m.offset + col;
}

using Calls = std::vector<std::string>;

struct Case {
    const char *what;
    fake::Caps caps;
    std::function<void(Window *, Buffer *)> setup; // before the first drawing
    std::function<void(Window *, Buffer *)> change;
    std::optional<std::vector<std::string>> calls; // what the drawing after it sends
};

fake::Caps withflags(bool scroll, bool shift, bool blank) {
    fake::Caps c;
    c.scroll = scroll;
    c.shift = shift;
    c.scrollsblank = blank;
    c.shiftmanyrows = true;
    return c;
}

void runcase(const Case &c) {
    SCOPED_TRACE(c.what);
    Buffer *buf = userbuf(fortylines(), "update test");
    fake::Screen scr(24, 80, c.caps);
    scr.install();
    Window *win = scr.open(buf);
    win->cursor->offset = lineat(buf, 2, 0);
    if (c.setup)
        c.setup(win, buf);
    drawimage(win);
    scr.resetcounts();
    scr.logging = true;
    c.change(win, buf);
    drawimage(win);
    if (c.calls) {
        EXPECT_EQ(scr.log, *c.calls);
    }
    EXPECT_EQ(scr.errors, "");
    // the screen is what a repaint from nothing would show
    const std::string after = scr.dump();
    scr.scribble();
    win->di->redraw = DRAW_SCRATCH;
    drawimage(win);
    EXPECT_EQ(scr.dump(), after);
    winfree(win, true);
}

TEST(Update, SendsOnlyTheDifferences) {
    const Case cases[] = {
        {"a cursor move over unchanged text is one move", withflags(true, true, true), nullptr,
         [](Window *w, Buffer *b) { w->cursor->offset = lineat(b, 3, 2); },
         Calls{"moveto 2,2"}},
        {"with the ruler, j also rewrites the changed digit only", withflags(true, true, true),
         [](Window *w, Buffer *) { o_winnum(w, ow::ruler) = 1; },
         [](Window *w, Buffer *b) { w->cursor->offset = lineat(b, 3, 0); },
         Calls{"moveto 64,23", "draw n [3]", "moveto 0,2"}},
        {"a replaced character is a move and a draw", withflags(true, true, true), nullptr,
         [](Window *, Buffer *b) { replace(b, lineat(b, 5, 2), lineat(b, 5, 3), "X"); },
         Calls{"moveto 2,4", "draw n [X]", "moveto 0,1"}},
        {"a deleted character is a shift", withflags(true, true, true), nullptr,
         [](Window *, Buffer *b) { replace(b, lineat(b, 5, 1), lineat(b, 5, 2), ""); },
         Calls{"moveto 1,4", "shift -1 1", "moveto 0,1"}},
        {"without shift, the rest of the row is drawn", withflags(true, false, true), nullptr,
         [](Window *, Buffer *b) { replace(b, lineat(b, 5, 1), lineat(b, 5, 2), ""); },
         Calls{"moveto 1,4", "draw n [ne 5.]", "moveto 10,4", "clrtoeol", "moveto 0,1"}},
        {"an inserted character is a shift and a draw", withflags(true, true, true), nullptr,
         [](Window *, Buffer *b) { replace(b, lineat(b, 5, 1), lineat(b, 5, 1), "Q"); },
         Calls{"moveto 1,4", "shift 1 1", "draw n [Q]", "moveto 0,1"}},
        {"a line deleted mid-window scrolls, then the row that comes into view",
         withflags(true, true, true), nullptr,
         [](Window *, Buffer *b) { replace(b, lineat(b, 10, 0), lineat(b, 11, 0), ""); },
         Calls{"moveto 0,9", "scroll -1 notlast", "moveto 0,22", "draw n [line 24...]", "moveto 0,1"}},
        {"a line inserted mid-window scrolls and draws the new row", withflags(true, true, true),
         nullptr, [](Window *, Buffer *b) { replace(b, lineat(b, 10, 0), lineat(b, 10, 0), "new\n"); },
         Calls{"moveto 0,9", "scroll 1 notlast", "draw n [new]", "moveto 0,1"}},
        {"without scroll, the rows below are drawn instead", withflags(false, true, true), nullptr,
         [](Window *, Buffer *b) { replace(b, lineat(b, 10, 0), lineat(b, 11, 0), ""); },
         std::nullopt},
        {"a refused scroll is drawn instead", [] {
             fake::Caps c = withflags(true, true, true);
             c.refusescroll = true;
             return c;
         }(),
         nullptr, [](Window *, Buffer *b) { replace(b, lineat(b, 10, 0), lineat(b, 11, 0), ""); },
         std::nullopt},
        {"a status row scrolled in from below the window is cleared, then only its fields "
         "are drawn, not the blanks before them",
         [] {
             fake::Caps c = withflags(true, true, false);
             c.scrollslastrow = true;
             return c;
         }(),
         nullptr, [](Window *, Buffer *b) { replace(b, lineat(b, 10, 0), lineat(b, 11, 0), ""); },
         Calls{"moveto 0,9", "scroll -1 notlast", "moveto 0,22", "draw n [line 24...]",
               "moveto 10,22", "clrtoeol", "moveto 0,23", "clrtoeol", "moveto 65,23", "draw n [*]",
               "moveto 0,1"}},
        {"trailing characters are cleared", withflags(true, true, true), nullptr,
         [](Window *, Buffer *b) { replace(b, lineat(b, 5, 4), lineat(b, 5, 6), ""); },
         Calls{"moveto 4,4", "draw n [..]", "moveto 9,4", "clrtoeol", "moveto 0,1"}},
    };
    for (const Case &c : cases)
        runcase(c);
}

// Sideways scrolling moves what is on the screen: one shift for all the
// rows, then only the columns that come into view.
TEST(Update, SidewaysScrollingShifts) {
    std::string wide;
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k < 12; ++k)
            wide += std::string(1, static_cast<char>('a' + (i + k) % 26)) + "123456789" + (k == 11 ? "\n" : "");
    Buffer *buf = userbuf(wide, "sideways test");
    fake::Screen scr(24, 80, withflags(true, true, true));
    scr.install();
    Window *win = scr.open(buf);
    o_winnum(win, ow::wrap) = 0;
    o_winnum(win, ow::sidescroll) = 8;
    win->cursor->offset = 79;
    drawimage(win);
    EXPECT_EQ(win->di->skipcols, 0);
    scr.resetcounts();
    win->cursor->offset = 80; // one column past the right edge
    drawimage(win);
    EXPECT_EQ(win->di->skipcols, 8);
    EXPECT_EQ(scr.counts.shift, 1);       // all 23 text rows at once
    EXPECT_EQ(scr.counts.drawn, 23 * 8); // and the eight new columns of each
    EXPECT_EQ(scr.cursor(), std::make_pair(0, 72));
    EXPECT_EQ(scr.text(0).substr(0, 12), "89b123456789");
    winfree(win, true);
}

// A row whose text the sideways scroll takes wholly out of view is only
// cleared: shifting it would put nothing in place.
TEST(Update, SidewaysShiftsOnlyRowsItPutsInPlace) {
    std::string text;
    std::string wide;
    for (int k = 0; k < 300; ++k)
        wide += static_cast<char>('a' + k % 26);
    for (int i = 0; i < 40; ++i)
        text += (i == 5 ? wide : "short line " + std::to_string(i)) + "\n";
    Buffer *buf = userbuf(text, "sideways short test");
    fake::Caps c = withflags(true, true, false);
    c.shiftmanyrows = false;
    fake::Screen scr(24, 80, c);
    scr.install();
    Window *win = scr.open(buf);
    o_winnum(win, ow::wrap) = 0;
    o_winnum(win, ow::sidescroll) = 40;
    Mark m{nullptr, buf, 0};
    (void)marksetline(&m, 6);
    win->cursor->offset = m.offset;
    drawimage(win);
    scr.resetcounts();
    win->cursor->offset = m.offset + 100;
    drawimage(win);
    EXPECT_EQ(win->di->skipcols, 40);
    EXPECT_EQ(scr.counts.shift, 1); // the long line's row only
    EXPECT_EQ(scr.counts.clrtoeol, 22);
    EXPECT_EQ(scr.counts.drawn, 40);
    EXPECT_EQ(scr.text(5), wide.substr(40, 80));
    EXPECT_EQ(scr.text(4), "");
    EXPECT_EQ(scr.errors, "");
    winfree(win, true);
}

} // namespace

namespace {

// What a screen shows after a run of moves, and the calls of each.
struct Paged {
    std::vector<std::string> rows;
    std::pair<int, int> cursor;
    std::vector<long> calls;
};

using Move = std::function<void(Window *, Buffer *)>;

// The moves over a buffer whose first line wraps over several rows; after
// each the window's image is drawn (layouts false) or only laid out (true),
// and drawn at the end.
Paged moves(bool layouts, const std::vector<Move> &each) {
    // 500 characters that tell their rows: "row 0---...", "row 1---..."
    std::string text;
    for (int r = 0; text.size() < 500; ++r) {
        std::string row = "row " + std::to_string(r);
        row.resize(40, '-');
        text += row;
    }
    text.resize(500);
    text += "\n" + fortylines() + fortylines();
    Buffer *buf = buffind("layout test");
    if (!buf)
        buf = userbuf(text, "layout test");
    fake::Screen scr(12, 40, withflags(true, true, false));
    scr.install();
    Window *win = scr.open(buf);
    drawimage(win);
    Paged p;
    const auto step = [&](void (*how)(Window *)) {
        scr.resetcounts();
        how(win);
        p.calls.push_back(scr.counts.total());
    };
    for (const Move &m : each) {
        m(win, buf);
        step(layouts ? drawlayout : drawimage);
    }
    step(drawimage);
    for (int r = 0; r < 12; ++r)
        p.rows.push_back(scr.text(r));
    p.cursor = scr.cursor();
    EXPECT_EQ(scr.errors, "");
    winfree(win, true);
    return p;
}

Move cursorto(long offset) {
    return [offset](Window *win, Buffer *) { win->cursor->offset = offset; };
}

// A page forward as ^F makes it: the line above the bottom goes to the top.
void pageforward(Window *win, Buffer *buf) {
    DrawInfo *di = win->di;
    const long top = markline(Mark{nullptr, buf, di->bottomline}) - 1;
    di->topline = lineat(buf, top, 0);
    di->bottomline = lineat(buf, top + 11, 0);
    di->redraw = std::max(di->redraw, DRAW_CHANGED);
    win->cursor->offset = di->topline;
}

// H as the vi command finds it: the line of the image's first row.
void home(Window *win, Buffer *) { win->cursor->offset = win->di->newrow[0].lineoffset + 2; }

} // namespace

// The scroll commands typed together lay the image out without a word to
// the interface, and the drawing after the last of them leaves the screen
// that a drawing after each would have left: the first line shown in part
// keeps its rows hidden as it would, pages and H follow the laid-out image.
TEST(Update, LayoutsSendNothingAndEndAsDrawings) {
    const std::vector<std::vector<Move>> runs = {
        {cursorto(480), cursorto(300)},
        {cursorto(480), pageforward, pageforward, pageforward, home},
    };
    for (const auto &run : runs) {
        const Paged drawn = moves(false, run), laid = moves(true, run);
        EXPECT_EQ(laid.rows, drawn.rows);
        EXPECT_EQ(laid.cursor, drawn.cursor);
        ASSERT_EQ(laid.calls.size(), drawn.calls.size());
        for (std::size_t i = 0; i + 1 < laid.calls.size(); ++i) {
            EXPECT_EQ(laid.calls[i], 0) << i;
            EXPECT_GT(drawn.calls[i], 0) << i;
        }
        EXPECT_GT(laid.calls.back(), 0);
    }
}
