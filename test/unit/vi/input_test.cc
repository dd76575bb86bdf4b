// Input mode beyond what the vi cases see: the pending text on the screen,
// digraphs both ways, showmatch, Tab completion of names, abbreviations,
// the cursor shapes, and the change operator's use of the input state.
#include "unit/vi/fixture.hh"

#include <filesystem>
#include <fstream>
#include <string>

#include "ex/ex.hh"

namespace {

using vt::Editor;

// Types keys into an Editor window and checks what input mode leaves in the buffer, in the
// window's state (cursor shape, mode name, matchpos) and in vt::record. Tests often look between
// keys() calls while input is still open, so a call without an Escape leaves its state for the
// next one. SetUp puts the global options back first, so a test may change them freely, and
// TearDown drops the maps and abbreviations it defined.
class Input : public testing::Test {
protected:
    void SetUp() override {
        // Has to come first: it opens the session that bufalloc needs, and run later it would undo
        // the errorbells setting.
        vt::resetoptions();
        o_num(og::errorbells) = 1;
        // the ex command line completes ex commands, as start-up sets it
        b_num(bufalloc("Kovra ex history", 0, true), ob::inputtab) = 'e';
    }
    void TearDown() override { vt::clearmaps(); }
};

TEST_F(Input, ChangeShowsTheEndOfThePendingWord) {
    Editor ed("hello world\n");
    ed.keys("cw");
    // The old word stays in the buffer with a $ over its last character, and typing overwrites it
    // from the left: "hell$", "byll$", then "byel$".
    EXPECT_EQ(ed.text(), "hell$ world\n");
    EXPECT_EQ(ed.win->state->shape(ed.win), CURSOR_REPLACE);
    ed.keys("by");
    EXPECT_EQ(ed.text(), "byll$ world\n");
    ed.keys("e");
    EXPECT_EQ(ed.win->state->shape(ed.win), CURSOR_REPLACE);
    // Escape deletes what is left of the old word, here "l$".
    ed.keys("\x1b");
    EXPECT_EQ(ed.text(), "bye world\n");
    EXPECT_EQ(ed.win->state->shape(ed.win), CURSOR_COMMAND);
}

TEST_F(Input, ChangeAcrossLinesDeletesAtOnce) {
    Editor ed("one\ntwo\nthree\n");
    // A change that spans lines gets no $ marker: both lines go at once and one empty line stays
    // open, hence the insert shape.
    ed.keys("cj");
    EXPECT_EQ(ed.text(), "\nthree\n");
    EXPECT_EQ(ed.win->state->shape(ed.win), CURSOR_INSERT);
    ed.keys("x\x1b");
    EXPECT_EQ(ed.text(), "x\nthree\n");
}

TEST_F(Input, ShapesOfInsertReplaceAndQuote) {
    Editor ed("abc\n");
    ed.keys("i");
    EXPECT_EQ(ed.win->state->shape(ed.win), CURSOR_INSERT);
    EXPECT_STREQ(ed.win->state->modename, " Input ");
    ed.keys("\x16");
    EXPECT_EQ(ed.win->state->shape(ed.win), CURSOR_QUOTE);
    EXPECT_EQ(ed.text(), "^abc\n") << "the placeholder shows what is awaited";
    // The first Escape is quoted by the ^V and becomes text; only the second ends input.
    ed.keys("\x1b\x1b");
    EXPECT_EQ(ed.text(), "\x1b" "abc\n");
    ed.keys("0R");
    EXPECT_STREQ(ed.win->state->modename, "Replace");
    EXPECT_EQ(ed.win->state->shape(ed.win), CURSOR_REPLACE);
    ed.keys("\x0fR"); // ^O R in replace mode keeps replace
    EXPECT_STREQ(ed.win->state->modename, "Replace");
    ed.keys("\x0fi"); // any other input key toggles it
    EXPECT_STREQ(ed.win->state->modename, " Input ");
    ed.keys("\x1b");
}

TEST_F(Input, DigraphsBothWays) {
    ASSERT_TRUE(digdefine(nullptr, false, "ae \xe6"));
    {
        Editor ed("\n");
        b_num(ed.buf, ob::encoding) = 'l';
        // The literal is split because a and e are hex digits and would join the \x0b escape.
        ed.keys("i\x0b" "ae\x1b");
        EXPECT_EQ(ed.text(), "\xe6\n");
    }
    {
        Editor ed("\n");
        b_num(ed.buf, ob::encoding) = 'l';
        o_num(og::digraph) = 0;
        // The backspace erases the a, so only the e is left. With the option on, the same keys
        // combine into the digraph.
        ed.keys("ia\be\x1b");
        EXPECT_EQ(ed.text(), "e\n") << "without the digraph option a backspace is a backspace";
        o_num(og::digraph) = 1;
        ed.keys("0Ca\be\x1b");
        EXPECT_EQ(ed.text(), "\xe6\n");
    }
}

TEST_F(Input, DigraphsInUtf8PutTheirCharacterInUtf8) {
    ASSERT_TRUE(digdefine(nullptr, false, "e' \xe9"));
    Editor ed("x\n");
    b_num(ed.buf, ob::encoding) = 'u';
    ed.keys("i\x0b" "e'\x1b");
    // The digraph was defined with the one byte E9; in a 'u' buffer it is stored as the two bytes
    // C3 A9.
    EXPECT_EQ(ed.text(), "\xc3\xa9x\n") << "^K e '";
    o_num(og::digraph) = 1;
    ed.keys("0ie\b'\x1b");
    EXPECT_EQ(ed.text(), "\xc3\xa9\xc3\xa9x\n") << "e, backspace, ' with the digraph option";
    EXPECT_EQ(ed.cursor(), std::make_pair(1L, 1L)) << "on the first byte of the character";
}

TEST_F(Input, ShowmatchMarksTheOpeningBracketUntilTheNextKey) {
    Editor ed("\n");
    o_winnum(ed.win, ow::showmatch) = 1;
    // The leading i only enters input mode, so the text is "f(a[1]" and its offsets from 0 put '('
    // at 1 and '[' at 3.
    ed.keys("if(a[1]");
    EXPECT_EQ(ed.win->matchpos, 3) << "the '[' of a[1]";
    ed.keys(")");
    EXPECT_EQ(ed.win->matchpos, 1);
    ed.keys(" ");
    EXPECT_EQ(ed.win->matchpos, MATCHPOS_NONE);
    ed.keys(")");
    EXPECT_EQ(ed.win->matchpos, MATCHPOS_NONE) << "no partner";
    ed.keys("\x1b");
}

// Runs each test inside a directory of its own with known names, because the relative names typed
// are looked up from the process's current directory. One name holds a blank, to show how
// completion quotes it.
class Completion : public Input {
protected:
    void SetUp() override {
        Input::SetUp();
        old = std::filesystem::current_path();
        dir = vt::scratchdir() / ("complete" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "subdir");
        std::ofstream(dir / "testfile.txt") << "x\n";
        std::ofstream(dir / "other one") << "x\n";
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // Leave the directory before removing it, or the next SetUp would ask for a current path
        // that no longer exists.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
        Input::TearDown();
    }
    std::filesystem::path old, dir;
};

TEST_F(Completion, TabCompletesAFileName) {
    Editor ed("\n");
    b_num(ed.buf, ob::inputtab) = 'f';
    // A file name that matches alone is completed and followed by a tab; a directory gets a slash
    // and no tab, so that typing can go on below it.
    ed.keys("icat tes\t");
    EXPECT_EQ(ed.text(), "cat testfile.txt\t\n");
    ed.keys("sub\t");
    EXPECT_EQ(ed.text(), "cat testfile.txt\tsubdir/\n");
    vt::record = {};
    ed.keys(" \t");
    EXPECT_EQ(vt::record.beeps, 1) << "after a blank there is no name";
    vt::record = {};
    ed.keys("nothing\t");
    EXPECT_EQ(vt::record.beeps, 1);
    ed.keys("\x1b");
}

TEST_F(Completion, TabOnAnExLine) {
    Editor ed("abc\n");
    ed.keys(":subs\t");
    // The ex line is edited as the last line of this history buffer, so the completion can be read
    // there before the command is run.
    Buffer *h = buffind("Kovra ex history");
    ASSERT_TRUE(h);
    EXPECT_TRUE(vt::text(h).ends_with(":substitute \n"));
    // ^U clears the line typed so far. The blank in "other one" comes back behind a backslash,
    // which keeps the name one argument.
    ed.keys("\x15" "e oth\t");
    EXPECT_TRUE(vt::text(h).ends_with(":e other\\ one \n")) << vt::text(h);
    ed.keys("\x1b");
}

TEST_F(Completion, SpacesAndTabs) {
    Editor ed("\n");
    b_num(ed.buf, ob::inputtab) = 's';
    b_num(ed.buf, ob::tabstop) = 4;
    // With 's' the Tab fills up with blanks to the next stop: "ab" is 2 wide and the stop is 4, so
    // two blanks go in. With 't' below, a tab character goes in.
    ed.keys("iab\tc\x1b");
    EXPECT_EQ(ed.text(), "ab  c\n");
    b_num(ed.buf, ob::inputtab) = 't';
    ed.keys("a\td\x1b");
    EXPECT_EQ(ed.text(), "ab  c\td\n");
}

TEST_F(Input, AbbreviationsExpandAfterTheWord) {
    mapinsert("teh", "the", nullptr, MAP_ABBR | MAP_INPUT);
    Editor ed("\n");
    ed.keys("iteh xteh teh\x1b");
    EXPECT_EQ(ed.text(), "the xteh the\n") << "not inside a longer word; Escape ends one too";
    // The a appends right behind the last "the", so the first teh typed here is the tail of
    // "theteh" and does not expand.
    ed.keys("ateh teh\r\x1b");
    EXPECT_EQ(ed.text(), "the xteh theteh the\n\n") << "Enter ends one; xteh and theteh stay";
}

TEST_F(Input, AbbreviationsWithControlCharactersRunTheirRest) {
    mapinsert("sig", "Kind regards\rme", nullptr, MAP_ABBR | MAP_INPUT);
    Editor ed("\n");
    // The '.' ends the word and is put after the whole expansion, whose \r acts as Enter and
    // splits the line.
    ed.keys("isig.\x1b");
    EXPECT_EQ(ed.text(), "Kind regards\nme.\n");
}

TEST_F(Input, CommandLineAbbreviations) {
    mapinsert("ss", "set", nullptr, MAP_ABBR | MAP_COMMAND);
    Editor ed("abc\n");
    ed.keys(":ss ts=4\r");
    EXPECT_EQ(b_num(ed.buf, ob::tabstop), 4);
    mapinsert("ii", "XX", nullptr, MAP_ABBR | MAP_INPUT);
    ed.keys("A ii\x1b");
    EXPECT_EQ(ed.text(), "abc XX\n");
    ed.keys("/ii\r"); // not on a search line
    Buffer *h = buffind("Kovra ex history");
    ASSERT_TRUE(h);
    EXPECT_TRUE(vt::text(h).find(":set ts=4\n") != std::string::npos);
}

TEST_F(Input, ControlOThenEscapeKeepsTheTypedText) {
    Editor ed("abc\n");
    // ^O runs the 0 as a command and returns to input, so the z goes in at the line's start.
    ed.keys("Axy\x0f" "0");
    EXPECT_EQ(ed.cursor(), std::make_pair(1L, 1L));
    ed.keys("z\x1b");
    EXPECT_EQ(ed.text(), "zabcxy\n");
    ed.keys("u");
    EXPECT_EQ(ed.text(), "abc\n") << "one change";
}

TEST_F(Input, OInAnEmptyBufferGivesOneLine) {
    Editor ed("");
    ed.keys("Onew\x1b");
    EXPECT_EQ(ed.text(), "new\n");
    EXPECT_EQ(ed.cursor(), std::make_pair(1L, 3L));
}

TEST_F(Input, ControlRRepaints) {
    Editor ed("abc\n");
    ed.keys("i\x12x\x1b");
    EXPECT_EQ(ed.text(), "xabc\n");
    EXPECT_EQ(vt::record.beeps, 0);
}

TEST_F(Input, ControlPPutsTheLastDeletion) {
    Editor ed("one two\n");
    // dw cuts "one ", A types a blank after "two", and ^P puts the cut text behind it.
    ed.keys("dwA \x10\x1b");
    EXPECT_EQ(ed.text(), "two one \n");
}

} // namespace
