// The interface wrappers against a recording fake interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui.hh"
#include "options/options.hh"
#include "window/window.hh"

namespace {

// Runs the gui calls (guimoveto, guiscroll, guipoll and the like) with the global gui pointing at
// a table of fake functions that write a line to this list. A test sets the cursor fields and
// sizes of one window, makes a call, then compares the list, the returned value and the cursor
// fields with what it expects. The fakes read their answers from the variables below, and the
// fixture puts these back before each test, since they outlive it.
std::vector<std::string> calls;
bool scrollresult = true;
bool clrresult = false;
int polls = 0;
bool abortpoll = false;

void fmoveto(GuiWin *, int c, int r) { calls.push_back("moveto " + std::to_string(c) + "," + std::to_string(r)); }
void fdraw(GuiWin *, char font, std::string_view t) {
    calls.push_back(std::string("draw ") + font + " [" + std::string(t) + "]");
}
bool fscroll(GuiWin *, int q, bool notlast) {
    calls.push_back("scroll " + std::to_string(q) + (notlast ? " notlast" : ""));
    return scrollresult;
}
bool fshift(GuiWin *, int q, int rows) {
    calls.push_back("shift " + std::to_string(q) + " " + std::to_string(rows));
    return true;
}
bool fclrtoeol(GuiWin *) {
    calls.push_back("clrtoeol");
    return clrresult;
}
void fbeep(GuiWin *) { calls.push_back("beep"); }
bool fpoll(bool reset) {
    ++polls;
    calls.push_back(reset ? "poll reset" : "poll");
    return abortpoll;
}
void freset() { calls.push_back("reset"); }

const GuiDriver fake = {
    .name = "fake", .description = "recording fake",
    .moveto = fmoveto, .draw = fdraw, .shift = fshift, .scroll = fscroll,
    .clrtoeol = fclrtoeol, .beep = fbeep,
};
const GuiDriver fakepoll = {.name = "fakepoll", .description = "polls", .poll = fpoll, .reset = freset};
// Slots not named here are null, so a wrapper has to test scroll and shift before calling them.
const GuiDriver bare = {.name = "bare", .description = "no optional slots", .moveto = fmoveto, .draw = fdraw};

struct Wrappers : ::testing::Test {
    Window win{};
    void SetUp() override {
        calls.clear();
        scrollresult = true;
        clrresult = false;
        polls = 0;
        abortpoll = false;
        gui = &fake;
        o_winnum(&win, ow::columns) = 80;
        o_winnum(&win, ow::lines) = 24;
        win.guicol = win.guirow = -1;
        o_num(og::pollfrequency) = 20;
    }
    void TearDown() override { gui = nullptr; }
};

TEST_F(Wrappers, MovetoAndDrawTrackTheCursor) {
    guimoveto(&win, 5, 3);
    guidraw(&win, 'b', "hello");
    // The start column 5 plus the five letters of the text gives 10, worked out by the wrapper, as
    // the fake leaves the window alone.
    EXPECT_EQ(win.guicol, 10);
    EXPECT_EQ(win.guirow, 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"moveto 5,3", "draw b [hello]"}));
}

TEST_F(Wrappers, ScrollAndShiftMustStayStrictlyInsideTheWindow) {
    struct Row { int guirow; int quantity; bool called; };
    // 24 rows: from row 20 there are 4 rows to the bottom.
    for (const Row &r : {Row{20, 3, true}, Row{20, 4, false}, Row{20, -4, false}, Row{20, -3, true},
                         Row{0, 23, true}, Row{0, 24, false}}) {
        calls.clear();
        win.guirow = r.guirow;
        // The size of the quantity, whatever its sign, must be less than 24 - guirow: at row 20
        // that is 4, so 3 and -3 pass while 4 and -4 are refused before the fake is called.
        EXPECT_EQ(guiscroll(&win, r.quantity, false), r.called) << r.guirow << " " << r.quantity;
        EXPECT_EQ(calls.size(), r.called ? 1u : 0u);
    }
    win.guicol = 75; // 5 columns to the right edge
    calls.clear();
    EXPECT_FALSE(guishift(&win, 5, 1));
    EXPECT_TRUE(guishift(&win, -4, 2));
    EXPECT_EQ(calls, (std::vector<std::string>{"shift -4 2"}));
    scrollresult = false;
    win.guirow = 0;
    EXPECT_FALSE(guiscroll(&win, 1, true)) << "the interface's refusal is passed on";
}

TEST_F(Wrappers, EmptySlotsRefuseScrollAndShift) {
    gui = &bare;
    win.guicol = win.guirow = 0;
    EXPECT_FALSE(guiscroll(&win, 1, false));
    EXPECT_FALSE(guishift(&win, 1, 1));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Wrappers, ClearToEndFallsBackToTenBlankPieces) {
    o_winnum(&win, ow::columns) = 30;
    win.guicol = 5;
    win.guirow = 2;
    // 30 - 5 leaves 25 columns, drawn as 10, 10 and 5 blanks; the moves before and after keep the
    // cursor at column 5 although the drawing ran to the edge.
    guiclrtoeol(&win); // the fake's clrtoeol declines
    const std::string ten(10, ' ');
    EXPECT_EQ(calls, (std::vector<std::string>{"clrtoeol", "moveto 5,2", "draw n [" + ten + "]",
                                               "draw n [" + ten + "]", "draw n [     ]",
                                               "moveto 5,2"}));
    EXPECT_EQ(win.guicol, 5) << "the known position is unchanged";

    calls.clear();
    win.guicol = 20; // exactly ten left: one piece
    guiclrtoeol(&win);
    EXPECT_EQ(calls, (std::vector<std::string>{"clrtoeol", "moveto 20,2", "draw n [" + ten + "]",
                                               "moveto 20,2"}));

    calls.clear();
    clrresult = true;
    guiclrtoeol(&win);
    EXPECT_EQ(calls, (std::vector<std::string>{"clrtoeol"}));

    calls.clear();
    win.guicol = 30; // at the last column or beyond: nothing
    guiclrtoeol(&win);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Wrappers, PollEveryPollfrequencyCalls) {
    gui = &fakepoll;
    EXPECT_FALSE(guipoll(true));
    EXPECT_EQ(polls, 1) << "a reset always polls";
    // These are calls 1 to 59 since the reset, so the polls fall on 20 and 40; the single call
    // after the loop is the 60th and polls again.
    for (int i = 1; i <= 59; ++i)
        guipoll(false);
    EXPECT_EQ(polls, 1 + 2) << "calls 20 and 40 poll";
    guipoll(false);
    EXPECT_EQ(polls, 4);
    // This reset polls too, the fifth poll; 19 plain calls then stay one short of 20, so the next
    // one polls and meets abortpoll.
    guipoll(true);
    for (int i = 1; i <= 19; ++i)
        guipoll(false);
    EXPECT_EQ(polls, 5) << "the reset restarted the count";
    abortpoll = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(guipoll(false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("aborted"), std::string::npos);
}

TEST_F(Wrappers, PollWithoutInterfaceOrSlotNeverAborts) {
    EXPECT_FALSE(guipoll(true)) << "fake has no poll slot";
    EXPECT_FALSE(guipoll(false));
    gui = nullptr;
    EXPECT_FALSE(guipoll(true));
    EXPECT_FALSE(guipoll(false));
}

TEST_F(Wrappers, OneBellBetweenReArmings) {
    // A null window rings nothing and just re-arms the bell; the next call with a window rings,
    // and further ones stay silent until the bell is armed again.
    guibeep(nullptr);
    guibeep(&win);
    guibeep(&win);
    EXPECT_EQ(calls, (std::vector<std::string>{"beep"}));
    guibeep(nullptr);
    guibeep(&win);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Wrappers, ResetForgetsEveryKnownCursor) {
    gui = &fakepoll;
    Window other{};
    other.guicol = 4;
    other.guirow = 7;
    win.guicol = 1;
    win.guirow = 2;
    win.next = &other;
    Window *saved = windows;
    // guireset finds the windows through this global list, so the local ones are linked in for the
    // call and taken out before they go out of scope.
    windows = &win;
    guireset();
    windows = saved;
    EXPECT_EQ(calls, (std::vector<std::string>{"reset"}));
    EXPECT_EQ(other.guicol, -1);
    EXPECT_EQ(other.guirow, -1);
    EXPECT_EQ(win.guicol, -1);
}

} // namespace
