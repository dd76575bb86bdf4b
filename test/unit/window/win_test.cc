// Windows: creation and numbering, the start-up commands, finding windows,
// resizing, changing buffers and the wrapmargin option.
#include <gtest/gtest.h>

#include <string>

#include "display/display.hh"
#include "draw/draw.hh"
#include "main/main.hh"
#include "message/message.hh"
#include "unit/common/fakescreen.hh"
#include "unit/common/screenworld.hh"
#include "vi/vi.hh"

using namespace screenworld;

namespace {

// Runs first in this program: the start-up commands go to the first window
// ever made, never to a later one.
TEST(Window, StartUpCommandsOnlyInTheFirstWindow) {
    Buffer *buf = userbuf("x\n", "first window");
    fake::Screen one(24, 80), two(24, 80);
    one.install();
    initialcommand = "set report=7";
    // Zeroed before each open, so the value afterwards tells whether the commands ran: 7 after the
    // first window, still 0 after the second, although initialcommand is set both times.
    o_num(og::report) = 0;
    Window *a = one.open(buf);
    EXPECT_EQ(o_num(og::report), 7);
    o_num(og::report) = 0;
    Window *b = two.open(buf);
    EXPECT_EQ(o_num(og::report), 0);
    // A global that outlives the test, so it is cleared before the other tests open their windows.
    initialcommand.reset();
    winfree(b, false);
    winfree(a, true);
}

TEST(Window, NumbersNeverComeBack) {
    Buffer *buf = userbuf("x\n", "numbers");
    fake::Screen scr(24, 80);
    scr.install();
    Window *a = scr.open(buf);
    // Read rather than assumed to be 1, since windows made by earlier tests in this program have
    // already used up numbers.
    const long first = o_winnum(a, ow::windowid);
    winfree(a, false); // the buffer is modified and has no file: it stays
    Window *b = scr.open(buf);
    EXPECT_EQ(o_winnum(b, ow::windowid), first + 1);
    Window *c = scr.open(buf);
    EXPECT_EQ(o_winnum(c, ow::windowid), first + 2);
    EXPECT_EQ(winofbuf(nullptr, nullptr), c); // the newest first
    // The first argument is the window to continue after: past c, the next older window on the
    // buffer is b.
    EXPECT_EQ(winofbuf(c, nullptr), b);
    EXPECT_EQ(winofgw(scr.gw()), c);
    // Three windows were made on buf, but a is already freed, which leaves b and c.
    EXPECT_EQ(wincount(buf), 2);
    winfree(c, false);
    winfree(b, true);
    windefault = nullptr;
}

TEST(Window, ResizeHalvesScrollUnlessItWasSet) {
    Buffer *buf = userbuf("x\n", "resize");
    fake::Screen scr(24, 80);
    scr.install();
    Window *win = scr.open(buf);
    winoptions(win);
    winresize(win, 40, 80);
    // Half the new height: 40 / 2 = 20.
    EXPECT_EQ(o_winnum(win, ow::scroll), 20);
    EXPECT_EQ(o_winnum(win, ow::lines), 40);
    EXPECT_EQ(win->di->rows, 40);
    std::string out;
    // An explicit value must survive the next resize; halving 30 rows would have given 15 instead
    // of 5.
    ASSERT_TRUE(optset(false, "scroll=5", out, 1000));
    winresize(win, 30, 90);
    EXPECT_EQ(o_winnum(win, ow::scroll), 5);
    EXPECT_EQ(o_winnum(win, ow::columns), 90);
    winfree(win, true);
    windefault = nullptr;
}

TEST(Window, WrapmarginIsTheBuffersTextwidth) {
    Buffer *buf = userbuf("x\n", "wrapmargin");
    fake::Screen scr(24, 80);
    scr.install();
    Window *win = scr.open(buf);
    winoptions(win);
    eventcounter = 5;
    std::string out;
    // The rows run in order on one buffer, and textwidth carries over between them. The option is
    // stored as 80 columns minus the margin, so 10 gives 70, and 12.9 is cut to 12 and gives 68; a
    // margin of 0 stores 0, not 80. The refused rows expect 0 because "wm=-0" left it there, so
    // moving them changes what they must expect.
    struct Row {
        const char *set;
        bool ok;
        long textwidth;
        const char *shows;
        const char *says; // the message of a refusal
    } rows[] = {
        {"wm=10", true, 70, "10", ""},
        {"wm=0", true, 0, "0", ""},
        {"wm=12.9", true, 68, "12", ""}, // the whole columns
        {"wm=-0", true, 0, "0", ""},
        {"wm=80", false, 0, "0", "wrapmargin must be between 0 and 80"},
        {"wm=-1", false, 0, "0", "wrapmargin must be between 0 and 80"},
        {"wm=ten", false, 0, "0", "wrapmargin must be number"},
        {"wm=99999999999999999999999", false, 0, "0", "wrapmargin must be between 0 and 80"},
    };
    for (const Row &r : rows) {
        drawimage(win); // the status row takes the next message
        EXPECT_EQ(optset(false, r.set, out, 1000), r.ok) << r.set;
        EXPECT_EQ(b_num(buf, ob::textwidth), r.textwidth) << r.set;
        EXPECT_EQ(optgetstr("wrapmargin").value_or("?"), r.shows) << r.set;
        // Flushed before the bottom row, 23 of 0 to 23, is read for the refusal's text.
        msgflush();
        if (!r.ok) {
            EXPECT_EQ(scr.text(23), r.says) << r.set;
        }
    }
    // A textwidth beyond the 80 columns has no margin to report (80 - 100 is negative), so the
    // option reads "wide".
    b_num(buf, ob::textwidth) = 100;
    EXPECT_EQ(optgetstr("wm").value_or("?"), "wide");
    winfree(win, true);
    windefault = nullptr;
}

TEST(Window, ChangesBufferAndMode) {
    Buffer *one = userbuf("one\n", "change one");
    Buffer *two = userbuf("two\n", "change two");
    b_num(one, ob::modified) = 0;
    // Set on the second buffer alone, so "n" in the window's display option below must have come
    // with the change of buffer.
    b_settext(two, ob::bufdisplay, "n");
    fake::Screen scr(24, 80);
    scr.install();
    Window *win = scr.open(one);
    winoptions(win);
    winchgbuf(win, two, true);
    EXPECT_EQ(win->cursor->buffer, two);
    EXPECT_EQ(*win->winopts[ow::display].text, "n");
    EXPECT_EQ(bufdefault, two);
    drawimage(win);
    EXPECT_EQ(scr.text(0), "two");
    winfree(win, true);
    windefault = nullptr;
}

// A window counts for a buffer it left while a tag-stack entry points into it.
TEST(Window, CountsTagStackOrigins) {
    Buffer *one = userbuf("one\n", "count one");
    Buffer *two = userbuf("two\n", "count two");
    fake::Screen scr(24, 80);
    scr.install();
    Window *win = scr.open(two);
    EXPECT_EQ(wincount(one), 0);
    // The window was opened on two and never showed one, so this mark alone raises the count from
    // 0 to 1.
    win->tagstack[0].origin = markalloc(one, 0);
    EXPECT_EQ(wincount(one), 1);
    winfree(win, true);
    windefault = nullptr;
}

} // namespace
