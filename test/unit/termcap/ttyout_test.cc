// The termcap driver's output, decoded by a terminal emulator: motion,
// fonts, separators, the last-column rule, line drawing, shifting,
// scrolling, clearing, colours and the cell filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "unit/common/capture.hh"
#include "gui/termcap/termcap_int.hh"
#include "screen.hh"

namespace {

using namespace tcap;

// Drives the terminal output code and checks both the exact bytes it sends and the screen an
// emulator makes of them. start loads a terminal entry and puts the driver's global state back to
// one window on a fresh screen; out runs a piece of drawing, catches its bytes and feeds them to
// that screen. Driver and screen keep their state from one out to the next within a test, so an
// expected motion depends on where the last call left the cursor. The size test at the end uses
// neither the fixture nor the emulator.
class Tcap : public testing::Test {
protected:
    // Runs once, before any entry is read: the Latin-1 and line drawing tests expect UTF-8 output,
    // and a TERMINFO left in the environment could replace the system's xterm entry.
    static void SetUpTestSuite() {
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("TERMINFO");
    }

    void SetUp() override { start("xterm", 24, 80); }

    // Tests call this again to change to an entry of their own. The entry is read first because
    // attrfonts builds its strings from the capabilities just loaded.
    void start(const char *type, int rows, int cols) {
        readentry(type);
        ttygoptvals[TO_ROWS].value = rows;
        ttygoptvals[TO_COLUMNS].value = cols;
        ttygoptvals[TO_UNDERLINE].value = 1;
        // A position far off the screen matches no cell, so the first text drawn has to be
        // preceded by a real motion.
        physx = physy = -100;
        startfont.clear();
        endfont.clear();
        // No colour counts as set, which ColorStringsFollowTheTable needs for its first refusal.
        fgcolored = bgcolored = false;
        defcolors = Fonts{};
        normbg = -1;
        afterprg = afterscrl = 0;
        top = TermWindow{};
        top.height = rows;
        top.fonts = attrfonts();
        twins = current = &top;
        nwindows = 1;
        screen = std::make_unique<testtc::Screen>(rows, cols);
    }

    // Two windows: `top` above, `low` below it.
    void split(int upper) {
        // The copy is taken before top.next is set, so low does not link to itself. With 24 rows
        // and upper 12, top has screen rows 0 to 11 and low has 12 to 23.
        low = top;
        top.height = upper;
        low.top = upper;
        low.height = ttyrows() - upper;
        top.next = &low;
        nwindows = 2;
    }

    // Column and row count from the window's own corner: row 11 of low is screen row 23 after
    // split(12).
    void at(TermWindow &tw, int col, int row, char font, std::string_view text) {
        moveto(gwof(&tw), col, row);
        draw(gwof(&tw), font, text);
    }

    // What the driver sends while doing `what`, also fed to the screen.
    // Standard output is caught only meanwhile, so test reports stay visible.
    template <typename F> std::string out(F what) {
        std::string bytes;
        {
            testtc::Recorder rec;
            what();
            // take flushes the driver's buffer first, so it must run while the recorder still
            // holds standard output.
            bytes = rec.take();
        }
        screen->feed(bytes);
        return bytes;
    }

    std::unique_ptr<testtc::Screen> screen;
    // The driver's globals twins and current point at top, so the windows are members and not
    // locals of start.
    TermWindow top{}, low{};
};

TEST_F(Tcap, XtermEntryGivesMotionShapesAndKeys) {
    EXPECT_FALSE(caps.CM.empty());
    EXPECT_FALSE(caps.AM) << "xterm has xn: the last column does not wrap at once";
    // No cQ in terminfo: "vs" is the vi-command and replace shape, "ve" the rest.
    EXPECT_EQ(caps.CV, caps.CR);
    EXPECT_EQ(caps.CQ, caps.CI);
    EXPECT_EQ(caps.CQ, caps.CX);
    EXPECT_NE(caps.CQ, caps.CV);
    const char *label = nullptr;
    const char *raw = nullptr;
    // The lookup works from label to raw bytes and from raw bytes to label; the result is the
    // length of the raw string, 3 for this one, and 0 when nothing matches.
    ASSERT_EQ(keylabel("<Up>", &label, &raw), 3);
    EXPECT_STREQ(raw, "\x1bOA");
    ASSERT_EQ(keylabel("\x1b[5~", &label, &raw), 4);
    EXPECT_STREQ(label, "<PgUp>");
    ASSERT_GT(keylabel("#1", &label, &raw), 0);
    EXPECT_STREQ(raw, "\x1bOP");
    ASSERT_GT(keylabel("<End>", &label, &raw), 0);
    EXPECT_STREQ(raw, "\x1bOF") << "the End key, not the keypad's lower right";
    EXPECT_EQ(keylabel("<Nosuch>", &label, &raw), 0);
}

TEST_F(Tcap, TextLandsInItsCellsAndFonts) {
    const std::string bytes = out([&] {
        at(top, 0, 0, 'n', "plain");
        at(top, 3, 1, 'b', "bold");
        at(top, 10, 1, 'u', "under");
        // An upper-case letter is the same font reversed, which Screen::fonts also reports in
        // upper case.
        at(top, 0, 2, 'N', "picked");
        at(top, 7, 2, 'i', "slant");
    });
    // Italic is the half-bright attribute, which the emulator does not show.
    EXPECT_NE(bytes.find(caps.MH + "slant"), std::string::npos);
    EXPECT_EQ(screen->row(0).substr(0, 8), "plain   ");
    EXPECT_EQ(screen->row(1).substr(0, 16), "   bold   under ");
    EXPECT_EQ(screen->fonts(1).substr(0, 16), "nnnbbbbnnnuuuuun");
    EXPECT_EQ(screen->row(2).substr(0, 13), "picked slant ");
    EXPECT_EQ(screen->fonts(2).substr(0, 13), "NNNNNNnnnnnnn");
    EXPECT_EQ(screen->cursor().row, 2);
    // Five letters from column 7 leave the cursor at 7 + 5 = 12.
    EXPECT_EQ(screen->cursor().col, 12);
}

TEST_F(Tcap, CheapMotionsOverAbsoluteOnes) {
    out([&] { at(top, 0, 0, 'n', "ab"); });
    EXPECT_EQ(out([&] { at(top, 0, 1, 'n', "c"); }), "\n\rc");
    // Writing "c" left the cursor in column 1, so one backspace is enough.
    EXPECT_EQ(out([&] { at(top, 0, 1, 'n', "d"); }), "\bd");
    EXPECT_EQ(out([&] { at(top, 4, 1, 'n', "fg"); }), "\x1b[3Cfg");
    EXPECT_EQ(out([&] { at(top, 4, 1, 'n', "h"); }), "\b\bh");
    EXPECT_EQ(out([&] { at(top, 5, 3, 'n', "i"); }), "\n\ni");
    // From column 6 of row 3, two line feeds, a carriage return and one step right also take six
    // bytes, the length of the absolute move.
    EXPECT_EQ(out([&] { at(top, 1, 5, 'n', "j"); }), "\x1b[6;2Hj") << "a tie goes to the absolute move";
    EXPECT_EQ(out([&] { at(top, 2, 4, 'n', "k"); }), "\x1b[Ak");
    // The terminal counts from 1, so column 70 of row 20 is sent as 21;71.
    EXPECT_EQ(out([&] { at(top, 70, 20, 'n', "l"); }), "\x1b[21;71Hl");
    EXPECT_EQ(screen->row(1).substr(0, 7), "d   hg ");
    EXPECT_EQ(screen->row(3).substr(0, 7), "     i ");
    EXPECT_EQ(screen->row(4).substr(0, 4), "  k ");
    EXPECT_EQ(screen->row(5).substr(0, 3), " j ");
    EXPECT_EQ(screen->row(20).substr(70, 2), "l ");
}

TEST_F(Tcap, FontStringsAreSentOnlyWhenTheFontChanges) {
    const std::string bold = out([&] {
        at(top, 0, 0, 'b', "ab");
        // Drawn without a moveto, this goes on at the cursor in the same font, so no font string
        // is due.
        draw(gwof(&top), 'b', "cd");
    });
    // The first and the last match are at the same place unless the string was sent more than
    // once.
    EXPECT_EQ(bold.find(caps.MD), bold.rfind(caps.MD)) << "bold started twice";
    EXPECT_NE(out([&] { at(top, 0, 1, 'n', "x"); }).find(caps.ME), std::string::npos)
        << "bold not ended";
}

TEST_F(Tcap, UpperStatusRowsAreUnderlinedSeparators) {
    split(12);
    // Each starts at the opposite of the value expected, so a result that was never stored fails
    // the test.
    bool upperclear = true, lowerclear = false;
    out([&] {
        at(top, 0, 11, 'n', "upper status");
        at(low, 0, 11, 'n', "lower status");
        // Clearing an upper status row is left to blanks, which become "_".
        moveto(gwof(&top), 12, 11);
        upperclear = clrtoeol(gwof(&top));
        lowerclear = clrtoeol(gwof(&low));
    });
    // The blank between the words has become "_", while column 12, which nothing wrote, stays
    // blank and without underline.
    EXPECT_EQ(screen->row(11).substr(0, 13), "upper_status ");
    EXPECT_EQ(screen->fonts(11).substr(0, 13), "uuuuuuuuuuuun");
    EXPECT_EQ(screen->row(23).substr(0, 13), "lower status ");
    EXPECT_EQ(screen->fonts(23).substr(0, 13), "nnnnnnnnnnnnn");
    EXPECT_FALSE(upperclear);
    EXPECT_TRUE(lowerclear);
}

TEST_F(Tcap, WrappingTerminalNeverWritesTheLastCell) {
    // The entry takes all of xterm but adds am and cancels xenl, so writing the last column moves
    // the cursor on at once. privateterm sets TERMINFO, so start finds it by name.
    ASSERT_FALSE(testtc::privateterm("kvram", "kvram|wraps at once,\n\tam, xenl@, use=xterm,\n").empty());
    start("kvram", 24, 80);
    ASSERT_TRUE(caps.AM);
    // In the bottom right cell such a wrap would scroll the whole screen, so only 79 of the 80
    // characters may be sent.
    const std::string last = out([&] { at(top, 0, 23, 'n', std::string(80, 'x')); });
    EXPECT_EQ(std::count(last.begin(), last.end(), 'x'), 79);
    EXPECT_EQ(screen->row(23), std::string(79, 'x') + " ");
    EXPECT_EQ(screen->row(22), std::string(80, ' ')) << "the screen scrolled";
    // A full row elsewhere wraps the cursor, which the driver follows.
    out([&] { at(top, 0, 5, 'n', std::string(80, 'y')); });
    // The wrap from row 5 has already put the cursor at column 0 of row 6, so no motion is sent.
    EXPECT_EQ(out([&] { at(top, 0, 6, 'n', "z"); }), "z");
    EXPECT_EQ(screen->row(6).substr(0, 2), "z ");
    unsetenv("TERMINFO");
}

TEST_F(Tcap, ControlAndC1BytesShowAsOneVisibleCellEach) {
    // The literal is split after the hex escapes because the "c" and "d" that follow are hex
    // digits and would be read as part of them.
    const std::string bytes = out([&] { at(top, 0, 0, 'n', "a\x1b[2Jb\x9b" "c\x07\x7f" "d"); });
    EXPECT_EQ(screen->row(0).substr(0, 11), "a?[2Jb?c??d");
    EXPECT_EQ(bytes.find('\x9b'), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(bytes.find('\x07'), std::string::npos);
}

TEST_F(Tcap, Latin1ShowsAsItsCharacterInAUtf8Codeset) {
    out([&] { at(top, 0, 0, 'n', "caf\xe9 \xa0\xff!"); });
    // Eight cells and one blank make twelve bytes here, since the three characters above 0x7f take
    // two bytes each.
    EXPECT_EQ(screen->row(0).substr(0, 12), "caf\xc3\xa9 \xc2\xa0\xc3\xbf! ");
    EXPECT_EQ(screen->cursor().col, 8) << "one byte is one cell";
}

TEST_F(Tcap, LineDrawingUsesTheAlternateSet) {
    // The digits stand for corners, tees and the cross as they lie on a number pad, 7 being the
    // upper left corner and 5 the cross; other letters, such as "a", show as themselves.
    out([&] {
        at(top, 0, 0, 'g', "7-8-9");
        at(top, 0, 1, 'g', "|a5b|");
        at(top, 0, 2, 'g', "1-2-3");
    });
    // The lengths are in bytes: five line characters of three bytes each.
    EXPECT_EQ(screen->row(0).substr(0, 15), "┌─┬─┐");
    EXPECT_EQ(screen->row(1).substr(0, 11), "│a┼b│");
    EXPECT_EQ(screen->row(2).substr(0, 15), "└─┴─┘");
}

TEST_F(Tcap, ShiftInsertsAndDeletesCharacters) {
    bool done[3] = {};
    out([&] {
        at(top, 0, 0, 'n', "abcdef");
        moveto(gwof(&top), 2, 0);
        // A positive count inserts that many blanks at the cursor and a negative one deletes: the
        // -3 below, from column 1, takes out "b" and the two blanks, which leaves "acdef".
        done[0] = shift(gwof(&top), 2, 1);
    });
    EXPECT_EQ(screen->row(0).substr(0, 9), "ab  cdef ");
    out([&] {
        moveto(gwof(&top), 1, 0);
        done[1] = shift(gwof(&top), -3, 1);
    });
    EXPECT_EQ(screen->row(0).substr(0, 7), "acdef  ");
    out([&] {
        moveto(gwof(&top), 1, 0);
        done[2] = shift(gwof(&top), 1, 1);
    });
    EXPECT_EQ(screen->row(0).substr(0, 7), "a cdef ");
    EXPECT_TRUE(done[0] && done[1] && done[2]);
}

TEST_F(Tcap, ScrollMovesRowsOfASingleWindowOnly) {
    bool done[4] = {};
    out([&] {
        for (int r = 0; r < 23; ++r)
            at(top, 0, r, 'n', "row" + std::to_string(r));
        moveto(gwof(&top), 0, 5);
        // A negative count removes rows at the cursor, so row 6 moves up to row 5; a positive one
        // opens blank rows there, and the 2 below pushes "row2" from row 2 to row 4.
        done[0] = scroll(gwof(&top), -1, true);
    });
    EXPECT_EQ(screen->row(5).substr(0, 5), "row6 ");
    EXPECT_EQ(screen->row(22).substr(0, 5), "     ");
    out([&] {
        moveto(gwof(&top), 0, 2);
        done[1] = scroll(gwof(&top), 2, true);
    });
    EXPECT_EQ(screen->row(2).substr(0, 5), "     ");
    EXPECT_EQ(screen->row(4).substr(0, 5), "row2 ");
    out([&] {
        moveto(gwof(&top), 0, 0);
        done[2] = scroll(gwof(&top), 1, true);
    });
    EXPECT_EQ(screen->row(1).substr(0, 5), "row0 ");
    split(12);
    EXPECT_EQ(out([&] { done[3] = scroll(gwof(&top), -1, true); }), "");
    EXPECT_TRUE(done[0] && done[1] && done[2]);
    EXPECT_FALSE(done[3]) << "two windows are redrawn instead";
}

TEST_F(Tcap, ClearToEndOfRow) {
    out([&] {
        at(top, 0, 0, 'n', "abcdef");
        moveto(gwof(&top), 3, 0);
        EXPECT_TRUE(clrtoeol(gwof(&top)));
    });
    EXPECT_EQ(screen->row(0).substr(0, 7), "abc    ");
}

TEST_F(Tcap, EntryWithoutRowInsertionRefusesToScroll) {
    // Both the counted and the single forms are cancelled, for rows and for characters, since
    // either form would let the driver do the work.
    ASSERT_FALSE(testtc::privateterm("kvrnoal",
                                     "kvrnoal|no rows inserted,\n\til@, il1@, dl@, dl1@, ri@, "
                                     "ich@, ich1@, dch@, dch1@, use=xterm,\n")
                     .empty());
    start("kvrnoal", 24, 80);
    bool any = false;
    const std::string bytes = out([&] {
        moveto(gwof(&top), 0, 3);
        // Each call is made only if those before it returned false, so all four run just when all
        // refuse.
        any = scroll(gwof(&top), 1, true) || scroll(gwof(&top), -1, true) ||
              shift(gwof(&top), 1, 1) || shift(gwof(&top), -1, 1);
    });
    EXPECT_FALSE(any);
    // Nothing is sent even for the moveto: the motion waits for output that needs it, and none
    // comes.
    EXPECT_EQ(bytes, "");
    unsetenv("TERMINFO");
}

using TcapDeath = Tcap;

TEST_F(TcapDeath, UnknownTypeAndMissingCapabilitiesAreFatal) {
    // The exit happens in a child process, so the test program itself goes on; the pattern is
    // matched against the child's standard error.
    EXPECT_EXIT(readentry("nosuch"), testing::ExitedWithCode(1), "TERM=nosuch unknown");
    ASSERT_FALSE(testtc::privateterm("kvrnocm", "kvrnocm|no motion,\n\tcup@, use=xterm,\n").empty());
    EXPECT_EXIT(readentry("kvrnocm"), testing::ExitedWithCode(1), "termcap needs cm");
    unsetenv("TERMINFO");
}

TEST_F(Tcap, ColorStringsFollowTheTable) {
    bool ok[8] = {};
    testutil::capture();
    // A null window sets the colours for all windows. Bold is refused here because the normal font
    // has no colours yet.
    ok[0] = color(nullptr, 'b', "red", "");
    ok[1] = color(nullptr, 'n', "light blue", "");
    // Copied now, since the calls for the top window below change its fonts again.
    const Fonts light = defcolors;
    const std::string toplight = top.fonts[FONT_N].start;
    // Yellow is a bright colour, sent as 1;33 further down, so it cannot be a background.
    ok[2] = color(nullptr, 'n', "white", "yellow");
    ok[3] = color(nullptr, 'n', "pink", "");
    ok[4] = color(nullptr, 'b', "red", "blue");
    ok[5] = color(gwof(&top), 'n', "white", "blue");
    const Fonts onblue = top.fonts;
    // With no background named, the window's own blue stays: the string still begins with 0;44.
    ok[6] = color(gwof(&top), 'b', "yellow", "");
    const std::string said = testutil::captured();
    EXPECT_FALSE(ok[0] || ok[2] || ok[3] || ok[4]);
    EXPECT_TRUE(ok[1] && ok[5] && ok[6]);
    EXPECT_NE(said.find("must set normal colors first"), std::string::npos) << said;
    EXPECT_NE(said.find("background can't be bright"), std::string::npos) << said;
    EXPECT_NE(said.find("invalid color pink"), std::string::npos) << said;

    // A light colour is its dark one with the bold attribute: 1 and 34 for light blue. The italic
    // and underlined fonts take 34 without the 1.
    EXPECT_EQ(light[FONT_N].start, "\x1b[0;1;34m");
    EXPECT_EQ(light[FONT_B].start, "\x1b[0;1;37m");
    EXPECT_EQ(light[FONT_I].start, "\x1b[0;34m");
    EXPECT_EQ(light[FONT_U].start, "\x1b[0;34m" + caps.US);
    EXPECT_EQ(light[FONT_U].end, caps.UE + "\x1b[0;1;34m");
    EXPECT_EQ(light[FONT_S].start, "\x1b[0;34;7m");
    // A font's end string is the normal font's start string, so the text after it returns to the
    // normal colours and not to the terminal's own.
    EXPECT_EQ(light[FONT_B].end, "\x1b[0;1;34m");
    EXPECT_EQ(toplight, "\x1b[0;1;34m") << "the first colours reach every window";
    EXPECT_EQ(onblue[FONT_N].start, "\x1b[0;44m\x1b[37m");
    EXPECT_EQ(onblue[FONT_B].start, "\x1b[0;44m\x1b[1;37m");
    // With a background known, this font exchanges the two colours, 37 on 44 becoming 34 on 47;
    // without one, above, it uses the reverse attribute 7.
    EXPECT_EQ(onblue[FONT_S].start, "\x1b[0;34;47m");
    EXPECT_EQ(onblue[FONT_I].start, "\x1b[0;37;44m");
    EXPECT_EQ(top.fonts[FONT_B].start, "\x1b[0;44m\x1b[1;33m");
    EXPECT_EQ(top.fonts[FONT_B].end, "\x1b[0;44m\x1b[37m");

    // On the screen: the window's colours around its text.
    out([&] {
        at(top, 0, 0, 'n', "x");
        at(top, 1, 0, 'b', "y");
    });
    const VTermScreenCell x = screen->cell(0, 0);
    const VTermScreenCell y = screen->cell(0, 1);
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&x.bg));
    EXPECT_EQ(x.bg.indexed.idx, 4);
    EXPECT_EQ(x.fg.indexed.idx, 7);
    // Yellow reaches the cell as colour 3 and the bold attribute, so both are checked.
    EXPECT_EQ(y.fg.indexed.idx, 3);
    EXPECT_TRUE(y.attrs.bold);
}

} // namespace

namespace {

using namespace tcap;

// Without a terminal to ask, the size comes from LINES and COLUMNS, else
// from the entry; a size too small to edit in is not taken.
TEST(TcapSize, FallsBackToTheEnvironmentThenTheEntry) {
    testtc::Recorder away; // standard output is no terminal here
    // Standard input is replaced as well, since it could still be a terminal that gives a size.
    const int saved0 = dup(0);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
    readentry("xterm");
    setenv("LINES", "33", 1);
    setenv("COLUMNS", "101", 1);
    const bool took1 = ttygetsize();
    // Copied at once, because the next ttygetsize overwrites the values.
    const int rows1 = ttyrows(), cols1 = ttycolumns();
    unsetenv("LINES");
    unsetenv("COLUMNS");
    const bool took2 = ttygetsize();
    // The 33 by 101 taken before does not linger: without the variables the entry's own size
    // counts.
    const int rows2 = ttyrows(), cols2 = ttycolumns();
    // Only the width is given, and it is too small, so the call reports false and the 24 by 80
    // from before stays.
    setenv("COLUMNS", "29", 1);
    const bool took3 = ttygetsize();
    const int rows3 = ttyrows(), cols3 = ttycolumns();
    unsetenv("COLUMNS");
    dup2(saved0, 0);
    close(saved0);
    EXPECT_TRUE(took1 && took2);
    EXPECT_FALSE(took3);
    EXPECT_EQ(rows1, 33);
    EXPECT_EQ(cols1, 101);
    EXPECT_EQ(rows2, 24) << "xterm's li";
    EXPECT_EQ(cols2, 80) << "xterm's co";
    EXPECT_EQ(rows3, 24) << "29 columns are not taken";
    EXPECT_EQ(cols3, 80);
}

} // namespace
