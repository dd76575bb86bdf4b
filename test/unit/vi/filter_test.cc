// The filter operator's command line ("!", "%", "#" and backslashes), its
// failures, the undo of a failing program, and the more prompt that ends
// output scrolled over the window.
#include "unit/vi/fixture.hh"

#include <string>

#include "draw/draw.hh"

namespace {

using vt::Editor;

// Types filter commands into a window, lets the shell run them and checks the text, the messages
// and the bell afterwards. The second group, built on the same fixture, lists all options to bring
// up the more prompt and checks which keys it takes. previouscommand and previousfile are global
// and change what ! and # expand to, so they are cleared or set before a test depends on them.
class Filter : public testing::Test {
protected:
    void SetUp() override {
        vt::resetoptions();
        o_num(og::errorbells) = 1;
        o_settext(og::previouscommand, std::nullopt);
    }
    // Takes away the map that a test makes for z, which would otherwise change that key for later
    // tests.
    void TearDown() override { vt::clearmaps(); }
};

TEST_F(Filter, PercentAndHashAreQuotedFileNames) {
    Editor ed("line\n");
    // Space, quote, semicolon, dollar and parentheses each mean something to the shell, so a
    // missing quote anywhere would alter the echoed name.
    const std::string name = "a b'c;d $(x).txt";
    b_settext(ed.buf, ob::filename, name);
    ed.keys("!!echo %\r");
    EXPECT_EQ(ed.text(), name + "\n") << "the shell saw exactly the name";
    ed.keys("!!echo \\% \"%\"\r");
    EXPECT_EQ(ed.text(), "% " + name + "\n");
    // The command is remembered after its expansion. Inside double quotes only the dollar of this
    // name needs a backslash, and \% has become a plain %.
    EXPECT_EQ(std::string(o_text(og::previouscommand)), "echo % \"" + std::string("a b'c;d \\$(x).txt") + "\"");
    o_settext(og::previousfile, "other file;x");
    ed.keys("!!echo #\r");
    EXPECT_EQ(ed.text(), "other file;x\n");
    // The first two ! filter the current line and the third stands for the previous command, echo
    // with the quoted file name, to which "again" is added.
    ed.keys("!!! again\r");
    EXPECT_EQ(ed.text(), "other file;x again\n");
}

TEST_F(Filter, MissingValuesAreReported) {
    Editor ed("line\n");
    o_settext(og::previousfile, std::nullopt);
    vt::record = {};
    ed.keys("!!echo #\r");
    EXPECT_EQ(ed.lastmessage(), "no value to substitute for #");
    EXPECT_EQ(ed.text(), "line\n");
    EXPECT_GE(vt::record.beeps, 1);
    ed.keys("!!echo %\r");
    EXPECT_EQ(ed.lastmessage(), "no value to substitute for %");
    // SetUp cleared previouscommand, and the two refused lines above did not fill it.
    ed.keys("!!!\r");
    EXPECT_EQ(ed.lastmessage(), "no value to substitute for !");
    EXPECT_EQ(ed.win->state->pop, nullptr) << "the vi command was reset";
    ed.keys("x");
    EXPECT_EQ(ed.text(), "ine\n");
}

TEST_F(Filter, TheLineReadsAsAShellCommandLine) {
    // the filter line is read as the line of the ex "!" command is
    const struct {
        const char *filename; // nullptr: none
        const char *keys;
        const char *text, *message; // the text afterwards, the last message
    } table[] = {
        {nullptr, "!!echo [!]\r", "[echo a]\n", nullptr},
        {nullptr, "!!echo \\!\r", "!\n", nullptr},
        {nullptr, "w!!echo \\@\r", "word\n", nullptr}, // the cursor went to the range's start
        {"", "!!echo [%]\r", "word two\n", "no value to substitute for %"},
        {"f;x", "!!echo \\@%\r", "wordf;x\n", nullptr},
    };
    for (const auto &t : table) {
        Editor ed("word two\n");
        // A null name sets nothing, while an empty one is set and still counts as missing for %.
        if (t.filename)
            b_settext(ed.buf, ob::filename, t.filename);
        // Set again for each row, since a filter that runs replaces it.
        o_settext(og::previouscommand, "echo a");
        ed.keys(t.keys);
        EXPECT_EQ(ed.text(), t.text) << t.keys;
        if (t.message) {
            EXPECT_EQ(ed.lastmessage(), t.message) << t.keys;
        }
    }
}

TEST_F(Filter, AFailingProgramIsUndoneByOneU) {
    Editor ed("keep\nthis\n");
    vt::record = {};
    // The j belongs to the operator and takes in both lines; the command starts at sh. Its output
    // replaces them although it exits with 3, and the bell tells of the failure.
    ed.keys("!jsh -c 'echo out; exit 3'\r");
    EXPECT_EQ(ed.text(), "out\n");
    EXPECT_GE(vt::record.beeps, 1);
    ed.keys("u");
    EXPECT_EQ(ed.text(), "keep\nthis\n");
}

TEST_F(Filter, AProgramThatCannotStart) {
    Editor ed("keep\n");
    vt::record = {};
    ed.keys("!!no-such-program-here\r");
    EXPECT_GE(vt::record.beeps, 1);
    ed.keys("u");
    EXPECT_EQ(ed.text(), "keep\n");
}

TEST_F(Filter, ALargeRegionGoesThroughWhole) {
    std::string text;
    // About 829,000 bytes in descending order: far more than a pipe holds at once, so the region
    // has to pass in many pieces, and an unsorted result would show.
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(19999 - i) + " some text to make the region larger\n";
    Editor ed(text);
    ed.keys("!Gsort -n\r");
    const std::string out = ed.text();
    // Sorting only moves lines, so a different size would mean that text was lost or doubled.
    EXPECT_EQ(out.size(), text.size());
    EXPECT_TRUE(out.starts_with("0 some text"));
    EXPECT_TRUE(out.ends_with("19999 some text to make the region larger\n"));
}

class More : public Filter {};

TEST_F(More, OutputEndsAtThePrompt) {
    Editor ed("abc\n");
    ed.keys(":set all\r");
    ASSERT_TRUE(ed.win->state);
    EXPECT_STREQ(ed.win->state->modename, "More");
    Buffer *more = buffind("Kovra more");
    ASSERT_TRUE(more);
    EXPECT_EQ(vt::text(more), "Hit <Enter> to continue\n");
    ed.keys("x");
    EXPECT_EQ(ed.text(), "abc\n") << "the key went to the prompt";
    EXPECT_STREQ(ed.win->state->modename, "Command");
    EXPECT_EQ(ed.win->di->drawstate, DRAW_VISUAL);
}

TEST_F(More, ColonOpensTheNextLineAtOnce) {
    Editor ed("abc\n");
    ed.keys(":set all\r");
    ASSERT_STREQ(ed.win->state->modename, "More");
    ed.keys(":");
    ASSERT_TRUE(ed.win->state->enter) << "a new ex line";
    EXPECT_EQ(ed.win->state->prompt, ':');
    // The colon that ended the prompt has already opened this line, so only the command follows.
    ed.keys("s/b/X/\r");
    EXPECT_EQ(ed.text(), "aXc\n");
}

TEST_F(More, EnterAndEscapeAreConsumed) {
    Editor ed("abc\n");
    // The second round also shows that a listing can be prompted for again after the first prompt
    // has ended.
    for (const char *k : {"\r", "\x1b"}) {
        ed.keys(":set all\r");
        ASSERT_STREQ(ed.win->state->modename, "More");
        ed.keys(k);
        EXPECT_STREQ(ed.win->state->modename, "Command");
        EXPECT_EQ(ed.cursor(), std::make_pair(1L, 1L));
    }
}

TEST_F(More, NoPromptWhileKeysAreQueued) {
    // All the keys are queued at once by the map. A prompt after the second listing would take the
    // x and leave "abc".
    mapinsert("z", ":set all\r:set all\rx", nullptr, MAP_COMMAND);
    Editor ed("abc\n");
    ed.keys("z");
    EXPECT_EQ(ed.text(), "bc\n") << "the x ran after both listings, not eaten by a prompt";
}

} // namespace
