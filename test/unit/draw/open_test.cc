// Text output scrolling up over a window, messages that must stay in view,
// and open mode's rewriting of one line.
#include <gtest/gtest.h>

#include <string>

#include "display/display.hh"
#include "draw/draw.hh"
#include "message/message.hh"
#include "unit/common/capture.hh"
#include "unit/common/fakescreen.hh"
#include "unit/common/screenworld.hh"
#include "vi/vi.hh"

using namespace screenworld;

namespace {

fake::Caps blankscroll() {
    fake::Caps c;
    c.scrollsblank = true;
    return c;
}

struct Output : ::testing::Test {
    void SetUp() override {
        start();
        eventcounter = 5; // start-up is over
        o_num(og::exrefresh) = 1;
    }
    void TearDown() override {
        o_num(og::exrefresh) = 0;
        windefault = nullptr;
    }
};

TEST_F(Output, ThirtyLinesInTwentyFiveRows) {
    Buffer *buf = userbuf("text\n", "output test");
    fake::Screen scr(25, 80, blankscroll());
    scr.install();
    Window *win = scr.open(buf);
    drawimage(win);
    std::string out;
    for (int i = 1; i <= 30; ++i)
        out += "output " + std::to_string(i) + "\n";
    drawextext(win, out);
    EXPECT_EQ(win->di->drawstate, DRAW_OPENOUTPUT);
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(scr.text(r), "output " + std::to_string(r + 7)) << r;
    EXPECT_EQ(scr.text(24), "");
    EXPECT_EQ(scr.cursor(), std::make_pair(24, 0));
    EXPECT_EQ(scr.errors, "");
    winfree(win, true);
}

TEST_F(Output, TwoWaitingMessages) {
    Buffer *buf = userbuf("text\n", "output test");
    fake::Screen scr(25, 80, blankscroll());
    scr.install();
    Window *win = scr.open(buf);
    drawimage(win);
    drawmsg(win, true, "first");
    EXPECT_EQ(scr.text(24), "first");
    EXPECT_EQ(win->di->drawstate, DRAW_VMSG);
    drawmsg(win, true, "second");
    EXPECT_EQ(scr.text(22), "first");
    EXPECT_EQ(scr.text(23), "second");
    EXPECT_EQ(scr.text(0), "~"); // the text scrolled up with them
    winfree(win, true);
}

TEST_F(Output, BeforeStartUpToTheStandardOutput) {
    eventcounter = 1;
    testutil::capture();
    drawextext(nullptr, "early\n");
    EXPECT_EQ(testutil::captured(), "early\n");
}

// Open mode on a line-mode interface: the line goes out once; a change goes
// out as backspaces, the changed characters and the way back to the cursor.
TEST_F(Output, OpenModeRewritesOnlyTheChange) {
    fake::Caps c;
    c.moveto = false;
    fake::Screen scr(24, 80, c);
    scr.install();
    Buffer *buf = userbuf("hello world\n", "open test");
    Window *win = scr.open(buf);
    win->cursor->offset = 6;
    drawopenedit(win);
    EXPECT_EQ(scr.lines, "hello world\b\b\b\b\b");
    scr.resetcounts();
    replace(buf, 6, 7, "W");
    drawopenedit(win);
    EXPECT_EQ(scr.lines, "W\b");
    scr.resetcounts();
    replace(buf, 2, 3, "L"); // left of the cursor: back, rewrite, forward again
    drawopenedit(win);
    EXPECT_EQ(scr.lines, "\b\b\b\bLlo ");
    scr.resetcounts();
    replace(buf, 7, 12, ""); // the end goes: blanks over what was there
    drawopenedit(win);
    EXPECT_EQ(scr.lines, "W    \b\b\b\b\b");
    // a selection shows between markers
    win->seltop = markalloc(buf, 1);
    win->selbottom = markalloc(buf, 3);
    scr.resetcounts();
    drawopenedit(win);
    std::string opened;
    for (const std::string &cell : win->di->opentext)
        opened += cell;
    EXPECT_EQ(opened, "h*[eLl]*o W");
    winfree(win, true);
}

// Text output on a line-mode interface ends its lines the way the
// terminal wants them: LF while the terminal turns it into CR LF.
TEST_F(Output, LineModeLineEnds) {
    fake::Caps c;
    c.moveto = false;
    fake::Screen scr(24, 80, c);
    scr.install();
    Window *win = scr.open(userbuf("x\n", "line end test"));
    msgcrlf = false;
    drawextext(win, "one\ntwo\n");
    EXPECT_EQ(scr.lines, "one\ntwo\n");
    scr.resetcounts();
    msgcrlf = true;
    drawextext(win, "three\n");
    EXPECT_EQ(scr.lines, "three\r\n");
    msgcrlf = false;
    winfree(win, true);
}

} // namespace
