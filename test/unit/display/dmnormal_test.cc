// The normal display mode's columns, moves and words, and the dispatchers.
#include <gtest/gtest.h>

#include <string>

#include "display/display.hh"
#include "draw/draw.hh"
#include "message/message.hh"
#include "unit/common/fakescreen.hh"
#include "unit/common/screenworld.hh"
#include "vi/vi.hh"

using namespace screenworld;

namespace {

struct Normal : ::testing::Test {
    fake::Screen scr{24, 80};
    Window *win = nullptr;
    Buffer *buf = nullptr;
    void open(const std::string &content) {
        buf = userbuf(content, "normal test");
        scr.install();
        win = scr.open(buf);
        winoptions(win);
    }
    void TearDown() override {
        if (win)
            winfree(win, true);
        windefault = nullptr;
    }
    long col(long offset, bool cmd) { return dmnormal.mark2col(win, at(buf, offset), cmd); }
    long move(long from, long delta, long want, bool cmd) {
        return dmnormal.move(win, at(buf, from), delta, want, cmd).offset;
    }
};

// Columns of "a\tb^A\x7f" and the line below, in command state (on the
// last cell of a character) and input state (before it), with and without
// list mode.
TEST_F(Normal, ColumnsOfTabsAndControlCharacters) {
    open("a\tb\x01\x7f" "c\nabc\n");
    struct Row {
        long offset;
        bool list;
        long cmd, input;
    } rows[] = {
        {0, false, 0, 0},   // a
        {1, false, 7, 1},   // the tab, to column 8
        {2, false, 8, 8},   // b
        {3, false, 10, 9},  // ^A takes two cells
        {4, false, 12, 11}, // 127 shows as ^?
        {5, false, 13, 13}, // c
        {6, false, 14, 14}, // the newline counts one cell
        {1, true, 2, 1},    // in list mode the tab is ^I
        {2, true, 3, 3},
    };
    for (const Row &r : rows) {
        o_winnum(win, ow::list) = r.list;
        EXPECT_EQ(col(r.offset, true), r.cmd) << r.offset << (r.list ? " list" : "");
        EXPECT_EQ(col(r.offset, false), r.input) << r.offset << (r.list ? " list" : "");
    }
}

TEST_F(Normal, MovesToTheWantedColumn) {
    open("a\tb\nabc\n\nx\x01y\n");
    struct Row {
        long from, delta, want;
        bool cmd;
        long to;
        const char *why;
    } rows[] = {
        {0, 0, 3, true, 1, "the tab covers column 3"},
        {0, 0, 3, false, 1, "so in input state too"},
        {4, 0, 99, true, 6, "past the end: the last character"},
        {4, 0, 99, false, 7, "past the end in input state: the newline"},
        {0, 1, 1, true, 5, "down a line"},
        {0, 2, 5, true, 8, "an empty line"},
        {0, 3, 2, true, 10, "the ^A covers columns 1 and 2"},
        {0, 9, 0, true, 9, "beyond the last line: the last line"},
        {9, -9, 0, true, 0, "above the first: the first"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(move(r.from, r.delta, r.want, r.cmd), r.to) << r.why;
    // without a window, the start of the line
    EXPECT_EQ(dmnormal.move(nullptr, at(buf, 0), 1, 2, true).offset, 4);
}

TEST_F(Normal, WordMoves) {
    open("foo bar.baz  qux\nend\n");
    struct Row {
        long from, count;
        bool backward, whitespace;
        long to; // -1: fails
        const char *what;
    } rows[] = {
        {0, 1, false, true, 4, "w to bar"},
        {4, 1, false, true, 7, "w to the dot"},
        {4, 2, false, true, 8, "2w to baz"},
        {0, 1, false, false, 2, "e to the end of foo"},
        {2, 1, false, false, 6, "e from an end to the next end"},
        {8, 1, true, false, 7, "b to the dot"},
        {4, 1, true, false, 0, "b to foo"},
        {0, 1, true, false, -1, "b at the start fails"},
        {17, 1, false, true, 20, "w on the last word: the last character"},
        {17, 2, false, true, -1, "2w past the end fails"},
    };
    for (const Row &r : rows) {
        Mark m = at(buf, r.from);
        const bool ok = dmnormal.wordmove(m, r.count, r.backward, r.whitespace);
        EXPECT_EQ(ok ? m.offset : -1, r.to) << r.what;
    }
}

TEST_F(Normal, DispsetByNameAndAbbreviation) {
    open("x\n");
    EXPECT_TRUE(dispset(win, "n"));
    EXPECT_EQ(win->md, &dmnormal);
    EXPECT_EQ(*win->winopts[ow::display].text, "n");
    EXPECT_TRUE(dispset(win, "normal x")); // the whole text is kept for the mode
    EXPECT_EQ(*win->winopts[ow::display].text, "normal x");
    eventcounter = 5;
    EXPECT_FALSE(dispset(win, "x"));
    drawimage(win);
    msgflush();
    EXPECT_EQ(scr.text(23), "bad display mode x");
    EXPECT_EQ(*win->winopts[ow::display].text, "normal x"); // unchanged
    EXPECT_TRUE(dispset(win, ""));
    EXPECT_EQ(*win->winopts[ow::display].text, "normal");
}

TEST_F(Normal, ListsTheModes) {
    open("x\n");
    eventcounter = 5;
    o_num(og::exrefresh) = 1;
    scr.scribble();
    displist(win);
    o_num(og::exrefresh) = 0;
    EXPECT_EQ(scr.text(22), "  *normal Standard vi");
}

TEST_F(Normal, SetupKeepsTheTopWhileTheCursorIsNear) {
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    open(text);
    auto line = [&](long n) {
        Mark m = at(buf, 0);
        (void)marksetline(&m, n);
        return m.offset;
    };
    const long nearscroll = o_num(og::nearscroll);
    // on screen lines 10 to 32; the cursor a little below: same top
    EXPECT_EQ(dmnormal.setup(win, at(buf, line(10)), line(35), at(buf, line(33)), nullptr).offset,
              line(10));
    // a little above: a short scroll back
    EXPECT_EQ(dmnormal.setup(win, at(buf, line(10)), line(7), at(buf, line(33)), nullptr).offset,
              line(7));
    // far away: centred
    win->di->redraw = DRAW_NORMAL;
    const long top = dmnormal.setup(win, at(buf, line(10)), line(80), at(buf, line(33)), nullptr).offset;
    EXPECT_EQ(win->di->redraw, DRAW_CENTER);
    EXPECT_LT(top, line(80));
    EXPECT_GT(top, line(33 + nearscroll));
}

TEST_F(Normal, IndentCopiesTheLineAbove) {
    open("\tone\n  \nx\n");
    // o on "\tone": a new empty line below, the cursor on it
    replace(buf, 5, 5, "\n");
    win->cursor->offset = 5;
    b_num(buf, ob::autoindent) = 1;
    Mark target = at(buf, 5);
    dispindent(win, target, -1);
    EXPECT_EQ(text(buf), "\tone\n\t\n  \nx\n");
    EXPECT_EQ(target.offset, 6);
    // from a blank-only line above, its blanks go
    replace(buf, 10, 10, "\n"); // o on the line "  "
    win->cursor->offset = 10;
    Mark below = at(buf, 10);
    dispindent(win, below, -1);
    EXPECT_EQ(text(buf), "\tone\n\t\n\n  \nx\n");
}

TEST_F(Normal, TagAtCursorIsTheWord) {
    open("call foo_bar(1);\n");
    EXPECT_EQ(dmnormal.tagatcursor(win, at(buf, 7)).value_or("?"), "foo_bar");
    EXPECT_FALSE(dmnormal.tagatcursor(win, at(buf, 4)).has_value());
}

} // namespace

namespace {

// Columns far into a long line come from remembered checkpoints; after
// every kind of edit they must still be the columns a walk from the line's
// start gives.
TEST_F(Normal, LongLineColumnsSurviveEdits) {
    std::string line;
    for (int i = 0; i < 20000; ++i)
        line += i % 37 == 0 ? '\t' : i % 101 == 0 ? '\x01' : static_cast<char>('a' + i % 26);
    open("first\n" + line + "\nlast\n");
    auto naive = [&](long offset) {
        const std::string t = text(buf);
        long start = offset;
        while (start > 0 && t[static_cast<std::size_t>(start - 1)] != '\n')
            --start;
        long col = 0;
        for (long o = start; o < offset; ++o) {
            const auto c = static_cast<unsigned char>(t[static_cast<std::size_t>(o)]);
            col += c == '\t' ? 8 - col % 8 : c < 32 || c == 127 ? 2 : 1;
        }
        return col;
    };
    unsigned seed = 7;
    auto rnd = [&](long n) { return static_cast<long>((seed = seed * 1103515245u + 12345u) >> 8) % n; };
    for (int step = 0; step < 300; ++step) {
        const long len = b_num(buf, ob::bufchars);
        const long at = rnd(len);
        switch (rnd(5)) {
        case 0: replace(buf, at, at, "\t"); break;
        case 1: replace(buf, at, std::min(at + rnd(200), len), ""); break;
        case 2: replace(buf, at, at, "xy"); break;
        case 3: replace(buf, at, at, "\n"); break;
        default: break; // only look
        }
        const long probe = rnd(b_num(buf, ob::bufchars) + 1);
        ASSERT_EQ(col(probe, false), naive(probe)) << "step " << step << " at " << probe;
        const long want = naive(probe);
        const long back = move(probe, 0, want, false);
        ASSERT_EQ(naive(back) <= want, true) << "step " << step;
    }
}

} // namespace
