// What drawchar makes of the characters a mode hands it: the nonascii
// settings, vertical tabs and form feeds, highlighted selections and the
// matched bracket, and the blanks that end a line.
#include <gtest/gtest.h>

#include <string>

#include "display/display.hh"
#include "draw/draw.hh"
#include "unit/common/fakescreen.hh"
#include "unit/common/screenworld.hh"
#include "vi/vi.hh"

using namespace screenworld;

namespace {

// A mode that hands each line to the drawing as it is, control characters
// included, as the markup and hex modes may.
Mark rawimage(Window *, const Mark &line, DispData *, DrawFunc draw) {
    Buffer *buf = line.buffer;
    const long next = displinenext(buf, line.offset);
    const std::string t = buftext(line, Mark{nullptr, buf, next});
    (void)draw(t.data(), static_cast<long>(t.size()), 'n', line.offset);
    return Mark{nullptr, buf, next};
}

DisplayMode rawmode() {
    DisplayMode m = dmnormal;
    m.name = "raw";
    m.quickmove = false;
    m.image = rawimage;
    return m;
}

struct Cells : ::testing::Test {
    fake::Screen scr{8, 40};
    Window *win = nullptr;
    Buffer *buf = nullptr;
    void open(const std::string &content) {
        buf = userbuf(content, "cells test");
        scr.install();
        win = scr.open(buf);
        winoptions(win);
    }
    void TearDown() override {
        o_num(og::nonascii) = 'm';
        if (win)
            winfree(win, true);
        windefault = nullptr;
    }
};

TEST_F(Cells, NonasciiSettings) {
    open("a\x85\xe9\xc1z\n");
    struct Row {
        char setting;
        const char *shows;
    } rows[] = {
        {'a', "a\x85\xe9\xc1z"},
        {'m', "a.\xe9\xc1z"},
        {'n', "a...z"},
        {'s', "a.iAz"},
    };
    for (const Row &r : rows) {
        o_num(og::nonascii) = r.setting;
        win->di->redraw = DRAW_CHANGED;
        drawimage(win);
        EXPECT_EQ(scr.text(0), r.shows) << r.setting;
    }
}

TEST_F(Cells, VerticalTabAndFormFeedLeaveAnEmptyRow) {
    open("one\vtwo\fthree\n");
    static const DisplayMode raw = rawmode();
    win->md = &raw;
    win->di->redraw = DRAW_CHANGED;
    drawimage(win);
    EXPECT_EQ(scr.text(0), "one");
    EXPECT_EQ(scr.text(1), "");
    EXPECT_EQ(scr.text(2), "two");
    EXPECT_EQ(scr.text(3), "");
    EXPECT_EQ(scr.text(4), "three");
    win->md = &dmnormal;
}

TEST_F(Cells, SelectionsAndTheMatchedBracket) {
    open("ab(cd)ef\ngh\tij\n");
    win->matchpos = 5;
    drawimage(win);
    EXPECT_EQ(scr.font(0).substr(0, 8), "nnnnnNnn"); // the bracket, upper case
    // the highlight goes with a cursor move that ends it, and comes back
    for (const long match : {MATCHPOS_NONE, 5L}) {
        win->matchpos = match;
        ++win->cursor->offset;
        drawimage(win);
        EXPECT_EQ(scr.font(0).substr(0, 8), match == 5 ? "nnnnnNnn" : "nnnnnnnn");
    }
    // a selection replaces the bracket's highlight: characters 1 to 10
    win->seltop = markalloc(buf, 1);
    win->selbottom = markalloc(buf, 10);
    win->seltype = 'c';
    win->selleft = 0;
    win->selright = SELRIGHT_EOL;
    drawimage(win);
    EXPECT_EQ(scr.font(0).substr(0, 10), "nNNNNNNNNN"); // the newline's blanks too
    EXPECT_EQ(scr.font(1).substr(0, 4), "NNnn");
    // a rectangle, columns 1 to 3: the tab counts its cells, the newline never
    win->seltype = 'r';
    win->selleft = 1;
    win->selright = 3;
    win->selbottom->offset = 14;
    drawimage(win);
    EXPECT_EQ(scr.font(0).substr(0, 10), "nNNNnnnnnn");
    EXPECT_EQ(scr.font(1).substr(0, 10), "nNNNNNNNnn"); // the tab from column 2 to 7 shares one decision
    markfree(win->seltop);
    markfree(win->selbottom);
    win->seltop = win->selbottom = nullptr;
}

// The print header: name, page number in the middle, the date at the right.
TEST_F(Cells, PrintHeader) {
    open("text\n");
    b_settext(buf, ob::filename, "some/file.c");
    lpval[olp::lpnumber].value = 1;
    lpval[olp::lpcolumns].value = 60;
    static std::string got;
    got.clear();
    dmnormal.header(win, 7, nullptr, [](const char *t, long n, char font, long offset) {
        for (long i = 0; i < (n < 0 ? -n : n); ++i)
            got += font == 'u' && offset == -2 ? t[n < 0 ? 0 : i] : '#';
        return true;
    });
    lpval[olp::lpnumber].value = 0;
    ASSERT_EQ(got.size(), 62u); // the row and two newlines in the normal font
    EXPECT_EQ(got.substr(0, 11), "some/file.c");
    EXPECT_EQ(got[29], '7');
    EXPECT_EQ(got.substr(60), "##");
    // the date at the right, as "Wed Jun 30 21:49:08 1993"
    EXPECT_EQ(got[35], ' ') << got;
    EXPECT_EQ(got[49], ':') << got;
    EXPECT_EQ(got[52], ':') << got;
}

} // namespace
