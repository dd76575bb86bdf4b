// The screen in the cases that matter: an empty buffer, a cursor that left
// the window, side-scrolling, line numbers, the status row's fields and a
// message kept until the text scrolls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.hh"
#include "draw/draw.hh"
#include "unit/common/fakescreen.hh"
#include "unit/common/screenworld.hh"
#include "vi/vi.hh"

using namespace screenworld;

namespace {

std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

long linestart(Buffer *buf, long line) {
    Mark m{nullptr, buf, 0};
    (void)marksetline(&m, line);
    return m.offset;
}

struct Edge : ::testing::Test {
    fake::Screen scr{24, 80, [] {
                         fake::Caps c;
                         c.scrollsblank = true;
                         return c;
                     }()};
    Window *win = nullptr;
    Buffer *buf = nullptr;
    void open(const std::string &content) {
        buf = userbuf(content, "edge test");
        b_num(buf, ob::modified) = 0;
        scr.install();
        win = scr.open(buf);
        winoptions(win);
    }
    void TearDown() override {
        if (win)
            winfree(win, true);
        windefault = nullptr;
    }
};

TEST_F(Edge, EmptyBuffer) {
    open("");
    drawimage(win);
    EXPECT_EQ(scr.text(0), "");
    for (int r = 1; r < 23; ++r)
        EXPECT_EQ(scr.text(r), "~") << r;
    EXPECT_EQ(scr.cursor(), std::make_pair(0, 0));
}

TEST_F(Edge, CursorBelowTheBottomAndFarAway) {
    open(numbered(200));
    drawimage(win);
    EXPECT_EQ(scr.text(0), "line 1");
    // just below the last row: the window follows by scrolling
    win->cursor->offset = linestart(buf, 25);
    drawimage(win);
    EXPECT_EQ(scr.text(22), "line 25");
    EXPECT_EQ(scr.text(0), "line 3");
    EXPECT_EQ(scr.cursor(), std::make_pair(22, 0));
    // far away: the cursor's line comes to the middle
    win->cursor->offset = linestart(buf, 150);
    drawimage(win);
    EXPECT_EQ(scr.cursor().first, 11);
    EXPECT_EQ(scr.text(11), "line 150");
    // and a little above the top: a short scroll back
    win->cursor->offset = linestart(buf, 135);
    drawimage(win);
    EXPECT_EQ(scr.text(0), "line 135");
}

// A long line at the top of the window, partly scrolled out of sight (by
// centring, or by following the cursor down and back up), stays where it
// is when the next drawing is a full one: an edit does not move the view.
TEST_F(Edge, TopLineKeepsItsHiddenRows) {
    std::string content;
    for (int i = 1; i <= 30; ++i)
        content += "short " + std::to_string(i) + "\n";
    content += std::string(780, 'L') + "\n"; // ten rows
    for (int i = 32; i <= 200; ++i)
        content += "after " + std::to_string(i) + "\n";
    open(content);
    drawimage(win);
    struct Row {
        const char *how;
        long line;  // where the cursor goes
        long back;  // then this many lines up (quick path)
    } rows[] = {
        {"a jump centres line 36", 36, 0},
        {"a jump centres line 40", 40, 0},
        {"the window follows the cursor down to line 50, which goes back up", 50, 4},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.how);
        win->cursor->offset = 0;
        drawimage(win);
        if (r.back > 0) {
            win->cursor->offset = linestart(buf, 31); // the long line in view
            drawimage(win);
            for (long l = 32; l <= r.line; ++l) {
                win->cursor->offset = linestart(buf, l);
                drawimage(win);
            }
        } else {
            win->cursor->offset = linestart(buf, r.line);
            drawimage(win);
        }
        win->cursor->offset = linestart(buf, r.line - r.back);
        drawimage(win);
        std::vector<std::string> before;
        for (int k = 0; k < 23; ++k)
            before.push_back(scr.text(k));
        const auto cursor = scr.cursor();
        replace(buf, win->cursor->offset, win->cursor->offset + 1, "A"); // r on the line's "a"
        drawimage(win);
        before[static_cast<std::size_t>(cursor.first)][0] = 'A';
        EXPECT_EQ(scr.cursor(), cursor);
        for (int k = 0; k < 23; ++k)
            EXPECT_EQ(scr.text(k), before[static_cast<std::size_t>(k)]) << "row " << k;
        replace(buf, win->cursor->offset, win->cursor->offset + 1, "a");
    }
}

TEST_F(Edge, SidescrollEight) {
    open(std::string(100, 'x') + "\n");
    o_winnum(win, ow::wrap) = 0;
    o_winnum(win, ow::sidescroll) = 8;
    win->cursor->offset = 79;
    drawimage(win);
    EXPECT_EQ(win->di->skipcols, 0);
    win->cursor->offset = 80;
    drawimage(win);
    EXPECT_EQ(win->di->skipcols, 8);
    EXPECT_EQ(scr.cursor(), std::make_pair(0, 72));
    win->cursor->offset = 7;
    drawimage(win);
    EXPECT_EQ(win->di->skipcols, 0);
}

TEST_F(Edge, LineNumbers) {
    open("short\n" + std::string(90, 'w') + "\n");
    o_winnum(win, ow::number) = 1;
    drawimage(win);
    EXPECT_EQ(scr.text(0), "     1  short");
    EXPECT_EQ(scr.text(1), "     2  " + std::string(72, 'w'));
    EXPECT_EQ(scr.text(2), std::string(18, 'w')); // a continuation row has no number
    EXPECT_EQ(scr.text(3), "~");
}

// The status row's fields where the options put them.
TEST_F(Edge, StatusRowFields) {
    open(numbered(3));
    o_winnum(win, ow::ruler) = 1;
    o_winnum(win, ow::showmode) = 1;
    o_winnum(win, ow::showcmd) = 1;
    win->cmdchars = "2d";
    win->cursor->offset = linestart(buf, 2) + 3;
    drawimage(win);
    const std::string status = scr.row(23);
    EXPECT_EQ(status.substr(51, 6), "2d    ");       // showcmd at C-29
    EXPECT_EQ(status.substr(58, 12), "      2,4   "); // the ruler, columns 58 to 69
    EXPECT_EQ(status.substr(70, 7), "Command");      // showmode at C-10, emphasized
    EXPECT_EQ(scr.font(23).substr(70, 7), "EEEEEEE");
    b_num(buf, ob::modified) = 1;
    o_winnum(win, ow::ruler) = 0;
    win->di->redraw = DRAW_CHANGED;
    drawimage(win);
    EXPECT_EQ(scr.at(23, 65), '*'); // the modified marker alone at C-15
}

// An empty buffer has no position: the ruler that was there goes, and
// only the modified marker is left where the ruler's comma was.
TEST_F(Edge, RulerOfABufferThatBecameEmpty) {
    open("hello\n");
    o_winnum(win, ow::ruler) = 1;
    win->cursor->offset = 1;
    drawimage(win);
    EXPECT_EQ(scr.row(23).substr(58, 12), "      1,2   ");
    replace(buf, 0, 6, "");
    b_num(buf, ob::modified) = 1;
    win->cursor->offset = 0;
    drawimage(win);
    EXPECT_EQ(scr.row(23).substr(58, 12), "       *    ");
}

// A message stays on the status row through moves and edits that do not
// scroll, and goes with the first scroll.
TEST_F(Edge, MessageKeptUntilTheTextScrolls) {
    open(numbered(60));
    drawimage(win);
    drawmsg(win, false, "a message");
    EXPECT_EQ(scr.text(23), "a message");
    win->cursor->offset = linestart(buf, 5);
    drawimage(win);
    replace(buf, linestart(buf, 3), linestart(buf, 3) + 1, "L");
    drawimage(win);
    EXPECT_EQ(scr.text(23).find("a message"), 0u); // the modified marker is there too now
    replace(buf, linestart(buf, 2), linestart(buf, 3), ""); // a line goes: the rows scroll
    drawimage(win);
    EXPECT_EQ(scr.text(23).find("a message"), std::string::npos);
}

// A new size forgets the screen, but not the message drawn after it, such
// as the one that tells the new size.
TEST_F(Edge, MessageAfterAResizeStays) {
    open(numbered(60));
    drawimage(win);
    winresize(win, 20, 60);
    drawmsg(win, true, "20 rows, 60 columns");
    drawimage(win);
    EXPECT_EQ(scr.text(19).find("20 rows, 60 columns"), 0u);
    EXPECT_EQ(scr.text(18), "line 19");
    EXPECT_EQ(scr.errors, "");
}

} // namespace
