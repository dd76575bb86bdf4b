// Events and the state stack: window sizes, ex command lines and the prompt
// option, initialstate, showcmd, clicks, scroll bars, suspension, ex
// commands from the interface, and the session written when the editor
// waits for a key.
#include "unit/vi/fixture.hh"

#include <fstream>
#include <string>

#include "display/display.hh"
#include "draw/draw.hh"
#include "ex/ex.hh"

namespace {

using vt::Editor;

// Sends keys, resizes, clicks, scrolls and other events to the window vt::onegw and then looks at
// the window, its stack of states and the recorded messages. Most tests let a vt::Editor make and
// remove that window; those that call eventcreate themselves have to call eventdestroy at their
// end. Options and the ex history outlive a test, so the fixture sets the options that the tests
// lean on, and the history is compared with what it held before.
class Events : public testing::Test {
protected:
    void SetUp() override {
        vt::session();
        o_num(og::prompt) = 1;
        o_num(og::errorbells) = 1;
        o_num(og::initialstate) = 'v';
    }
    // A failed ASSERT leaves the test body before any reset at its end, so the options that would
    // disturb later tests are put back here.
    void TearDown() override {
        o_num(og::initialstate) = 'v';
        o_num(og::autowrite) = 0;
    }
};

// Gives an empty string while the history buffer does not exist yet, so a test can take it as its
// starting point even if no ex line has run.
std::string history() {
    Buffer *h = buffind("Kovra ex history");
    return h ? vt::text(h) : std::string();
}

TEST_F(Events, ResizeLimits) {
    Editor ed("abc\n");
    vt::record = {};
    // One row is too few and 29 columns are too few: both sizes are dropped without a message. The
    // smallest size taken below is 2 by 30.
    eventresize(vt::onegw, 1, 80);
    eventresize(vt::onegw, 24, 29);
    // Passes no key, but gives the editor a turn; the effects of the resize are looked at only
    // after it.
    ed.keys("");
    EXPECT_TRUE(vt::record.messages.empty());
    EXPECT_EQ(winrows(ed.win), 24);
    eventresize(vt::onegw, 2, 30);
    ed.keys("");
    EXPECT_EQ(winrows(ed.win), 2);
    EXPECT_EQ(wincolumns(ed.win), 30);
    EXPECT_EQ(ed.lastmessage(), "2 rows, 30 columns");
}

TEST_F(Events, ExLineRunsAndPops) {
    Editor ed("abc\n");
    const std::string before = history();
    ed.keys(":set ai\r");
    EXPECT_TRUE(b_bool(ed.buf, ob::autoindent));
    EXPECT_EQ(history(), before + ":set ai\n");
    // A null pop means that the state is the bottom one, so the ex line's state has left the
    // stack.
    EXPECT_FALSE(ed.win->state->pop) << "back in the command state";
    // The prompt character is part of the line kept in the history, which is why the next entry is
    // there without its colon.
    o_num(og::prompt) = 0;
    ed.keys(":set noai\r");
    EXPECT_FALSE(b_bool(ed.buf, ob::autoindent));
    EXPECT_EQ(history(), before + ":set ai\nset noai\n") << "no prompt character without prompt";
}

TEST_F(Events, ExLineBackspaceAndEscape) {
    Editor ed("abc\n");
    ed.keys(":\b");
    EXPECT_FALSE(ed.win->state->pop) << "Backspace at the start abandons the line";
    // The first Backspace removes the x and the second abandons the line, so the l is a vi command
    // and moves to column 2.
    ed.keys(":x\b\bl");
    EXPECT_EQ(ed.cursor(), std::make_pair(1L, 2L)) << "the second Backspace left the line";
    ed.keys(":s/a/b/\x1b");
    EXPECT_EQ(ed.text(), "abc\n") << "Escape leaves the line without running it";
    EXPECT_FALSE(ed.win->state->pop);
}

TEST_F(Events, ExLineQuotesWithControlV) {
    Editor ed("a|b\n");
    ed.keys(":s/a/\x16\x16/\r");
    EXPECT_EQ(ed.text(), "\x16|b\n") << "^V^V enters one ^V";
    ed.keys(":s/b/\x16\x1b/\r");
    EXPECT_EQ(ed.text(), "\x16|\x1b\n") << "^V Escape enters an Escape, which does not leave the line";
}

TEST_F(Events, InitialStateEx) {
    o_num(og::initialstate) = 'e';
    Editor ed("one\ntwo\n");
    // A state with an enter function is one that takes a line, here the ex line that the window
    // starts with.
    ASSERT_TRUE(ed.win->state->enter);
    const std::string before = history();
    ed.keys("2\r");
    EXPECT_EQ(ed.win->cursor->offset, 4);
    ASSERT_TRUE(ed.win->state->enter) << "the ex line stays";
    ed.keys("1\r");
    EXPECT_EQ(ed.win->cursor->offset, 0);
    // The history already ends in the open prompt line ":\n". Those two characters are cut off
    // because the first command completes that line as ":2\n", and a new open prompt comes last.
    EXPECT_EQ(history(), before.substr(0, before.size() - 2) + ":2\n:1\n:\n");
}

TEST_F(Events, InitialStateInputOnAnEmptyBuffer) {
    o_num(og::initialstate) = 'i';
    Editor ed("");
    // An empty buffer is given one newline, so that there is a line to type on.
    EXPECT_EQ(ed.text(), "\n");
    EXPECT_TRUE(ed.win->state->flags & ST_INPUT);
    // No i command is needed: the keys go in as text at once, and Escape ends the input.
    ed.keys("hi\x1b");
    EXPECT_EQ(ed.text(), "hi\n");
}

TEST_F(Events, InitialStateInputOnALockedBuffer) {
    o_num(og::initialstate) = 'i';
    vt::session();
    Buffer *buf = bufalloc("vitest-locked", 0, false);
    // Locked before eventcreate, since the window's first state is settled while it is created.
    b_num(buf, ob::locked) = 1;
    ASSERT_TRUE(eventcreate(vt::onegw, nullptr, "vitest-locked", 24, 80));
    Window *win = winofgw(vt::onegw);
    EXPECT_FALSE(win->state->flags & ST_INPUT);
    eventdestroy(vt::onegw);
}

TEST_F(Events, ShowCommand) {
    Editor ed("abc\n");
    (void)eventkeys(vt::onegw, "2");
    (void)eventkeys(vt::onegw, "d");
    // cmdchars collects the keys of a command that is still incomplete; Escape empties it.
    EXPECT_EQ(ed.win->cmdchars, "2d");
    (void)eventkeys(vt::onegw, "\x1b");
    EXPECT_EQ(ed.win->cmdchars, "");
    for (const char c : std::string("12345678"))
        (void)eventkeys(vt::onegw, std::string_view(&c, 1));
    // Only the last six characters are kept: after eight digits 1 and 2 are gone, and the quote
    // below pushes out the 3.
    EXPECT_EQ(ed.win->cmdchars, "345678");
    (void)eventkeys(vt::onegw, "\"");
    EXPECT_EQ(ed.win->cmdchars, "45678\"");
    (void)eventkeys(vt::onegw, "\x1b");
    (void)eventkeys(vt::onegw, "f");
    (void)eventkeys(vt::onegw, "\x16");
    // A control character takes two of the six places, as ^ and a letter.
    EXPECT_EQ(ed.win->cmdchars, "f^V");
}

TEST_F(Events, ClickOnTheStatusRow) {
    Editor ed("abc\n", 1, 2);
    // The last row of the window is the status row and holds no text. The click is refused with -1
    // and the cursor stays at offset 1, where the editor was started.
    EXPECT_EQ(eventclick(vt::onegw, winrows(ed.win) - 1, 0, 0), -1);
    EXPECT_EQ(eventclick(vt::onegw, -1, 0, 0), -1);
    EXPECT_EQ(ed.win->cursor->offset, 1);
}

TEST_F(Events, ClickToYankWithoutSelection) {
    Editor ed("abc\n");
    EXPECT_EQ(eventclick(vt::onegw, 0, 0, 6), -1);
}

TEST_F(Events, ProportionalScrolling) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    Editor ed(text);
    const long len = static_cast<long>(text.size());
    ed.win->md = nullptr; // any mode that moves otherwise than the normal one
    // A copy of the normal mode whose move is another function that forwards to the original, so
    // it behaves alike but does not compare equal.
    DisplayMode other = dmnormal;
    other.move = [](Window *w, const Mark &from, long delta, long col, bool cmd) {
        return dmnormal.move(w, from, delta, col, cmd);
    };
    ed.win->md = &other;
    EXPECT_EQ(eventscroll(vt::onegw, 5, 333, len), 0);
    const Mark at{nullptr, ed.buf, 333};
    EXPECT_EQ(markline(*ed.win->cursor), markline(at));
    EXPECT_EQ(ed.win->di->topline, lowline(ed.buf->headblk, markline(at)));
    // other is destroyed before ed, so the window must stop pointing at it before the test ends.
    ed.win->md = &dmnormal;
    EXPECT_EQ(eventscroll(vt::onegw, 5, 1, 2), 0); // half the lines
    EXPECT_EQ(markline(*ed.win->cursor), 51);
    EXPECT_EQ(eventscroll(vt::onegw, 6, 7, 0), 0); // as 7G
    EXPECT_EQ(markline(*ed.win->cursor), 7);
}

TEST_F(Events, ScrollingInOpenMode) {
    Editor ed("abc\n");
    ed.win->state->flags |= ST_OPEN;
    // The event returns 0 although nothing may scroll; the refusal shows only in the message.
    EXPECT_EQ(eventscroll(vt::onegw, 6, 1, 0), 0);
    ed.keys("");
    EXPECT_EQ(ed.lastmessage(), "not while in open mode");
}

TEST_F(Events, SuspendWritesWithAutowrite) {
    const auto path = vt::scratchdir() / "suspend.txt";
    { std::ofstream(path) << "abc\n"; }
    // The temporary stream above closed at the end of its statement, so the file is complete when
    // it is loaded.
    Buffer *buf = bufload(nullptr, path.c_str(), false);
    ASSERT_TRUE(buf);
    ASSERT_TRUE(eventcreate(vt::onegw, nullptr, b_name(buf), 24, 80));
    (void)eventkeys(vt::onegw, "x");
    o_num(og::autowrite) = 0;
    // With autowrite off the change stays in the buffer alone, still unwritten for the second
    // suspension.
    eventsuspend();
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "abc");
    }
    o_num(og::autowrite) = 1;
    eventsuspend();
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "bc");
    }
    o_num(og::autowrite) = 0;
    eventdestroy(vt::onegw);
}

TEST_F(Events, ExFromTheInterfaceAndSafer) {
    Editor ed("abc\n");
    eventex(vt::onegw, "s/b/x/", false);
    EXPECT_EQ(ed.text(), "axc\n");
    // The last argument runs the command with safer on for that one call, which keeps w from
    // making the file.
    eventex(vt::onegw, "w " + (vt::scratchdir() / "safer.txt").string(), true);
    EXPECT_FALSE(std::filesystem::exists(vt::scratchdir() / "safer.txt"));
    EXPECT_EQ(o_num(og::safer), 0) << "safer is back as it was";
}

TEST_F(Events, TheSessionIsWrittenWhenTheEditorWaits) {
    Editor ed("abc\ndef\n");
    // A first key lets the writes left from the set-up happen before the count is taken.
    ed.keys("l");
    const long before = o_num(og::blkwrite);
    ed.keys("l");
    EXPECT_EQ(o_num(og::blkwrite), before) << "a movement writes nothing";
    ed.keys("x");
    EXPECT_GT(o_num(og::blkwrite), before);
    const long after = o_num(og::blkwrite);
    // Had the x left anything unwritten, this would raise the count again.
    sessync();
    EXPECT_EQ(o_num(og::blkwrite), after) << "the change was written before the next key";
}

TEST_F(Events, StatesShareAndOwnTheirMarks) {
    Editor ed("abc\n");
    EditState *bottom = ed.win->state;
    // The new state holds the same mark pointers as the one below it, not equal copies, so popping
    // it must not free them.
    EditState *st = statepush(ed.win, ST_ONCE);
    EXPECT_EQ(st->cursor, bottom->cursor);
    EXPECT_EQ(st->top, bottom->top);
    EXPECT_EQ(st->pop, bottom);
    statepop(ed.win);
    EXPECT_EQ(ed.win->state, bottom);
    ASSERT_TRUE(bottom->top); // still alive, shared and not freed
    EXPECT_EQ(bottom->top->buffer, ed.buf);
}

TEST_F(Events, FailedCommandsAlertAndBell) {
    Editor ed("abc\n");
    vt::record = {};
    // The cursor is in the first column, so h fails.
    ed.keys("h");
    EXPECT_EQ(vt::record.beeps, 1);
    o_num(og::errorbells) = 0;
    vt::record = {};
    ed.keys("h");
    EXPECT_EQ(vt::record.beeps, 0);
}

} // namespace

namespace {

TEST_F(Events, SubstituteConfirmationState) {
    Editor ed("abc abc\n");
    ed.keys(":s/b/xy/gc\r");
    EditState *st = ed.win->state;
    ASSERT_STREQ(st->modename, "Yes/No");
    ASSERT_TRUE(ed.win->seltop);
    // Both ends of the selection are at the b: the bottom mark is on the last selected character,
    // not after it.
    EXPECT_EQ(ed.win->seltop->offset, 1);
    EXPECT_EQ(ed.win->selbottom->offset, 1);
    EXPECT_EQ(st->shape(ed.win), CURSOR_REPLACE);
    ed.keys("y");
    EXPECT_EQ(ed.text(), "axyc abc\n");
    // The replacement is one character longer, which moves the second b from offset 5 to 6.
    EXPECT_EQ(ed.win->seltop->offset, 6) << "the next match is shown";
    ed.keys("y");
    EXPECT_EQ(ed.text(), "axyc axyc\n");
    ASSERT_TRUE(ed.win->state->enter) << "a new ex line follows";
    EXPECT_FALSE(ed.win->state->flags & ST_ONESHOT);
    EXPECT_FALSE(ed.win->seltop);
    // No colon is sent: the keys go to the ex line that is already open, where u is the ex
    // command.
    ed.keys("u\r");
    EXPECT_EQ(ed.text(), "abc abc\n") << "one undo takes back the confirmed changes";
}

} // namespace

namespace {

TEST_F(Events, ClicksOnText) {
    Editor ed("abc\ndef\nghi\n");
    ed.keys(""); // drawn
    // The second row starts at offset 4, so its column 2 is offset 6.
    EXPECT_EQ(eventclick(vt::onegw, 1, 2, 0), 6);
    EXPECT_EQ(ed.win->cursor->offset, 6);
    EXPECT_EQ(ed.win->wantcol, 2);
    EXPECT_EQ(eventclick(vt::onegw, 0, 1, 2), 1); // a character selection starts
    ASSERT_TRUE(ed.win->seltop);
    EXPECT_EQ(ed.win->seltype, 'c');
    EXPECT_EQ(eventclick(vt::onegw, 2, 0, 1), 8); // extends it
    EXPECT_EQ(ed.win->seltop->offset, 1);
    EXPECT_EQ(ed.win->selbottom->offset, 8);
    EXPECT_EQ(eventclick(vt::onegw, 0, 0, 6), 0); // yank into >
    char *yanked = cutmemory('>');
    ASSERT_TRUE(yanked);
    // Offsets 1 to 8 with both ends included, hence the g at 8 is part of the text.
    EXPECT_STREQ(yanked, "bc\ndef\ng");
    // The text from cutmemory belongs to the caller.
    safefree(yanked);
    EXPECT_EQ(eventclick(vt::onegw, 0, 0, 5), 0); // cancel
    EXPECT_FALSE(ed.win->seltop);
    EXPECT_EQ(eventclick(vt::onegw, 0, 0, 3), 0); // a line selection
    EXPECT_EQ(ed.win->seltype, 'l');
    EXPECT_EQ(eventclick(vt::onegw, 0, 79, 0), 3) << "right of a line's end lands on its end";
    EXPECT_EQ(eventclick(vt::onegw, 0, 80, 0), -1) << "outside the window";
    EXPECT_EQ(eventclick(vt::onegw, 5, 0, 0), -1) << "a row past the text";
}

TEST_F(Events, ClickPastesTheOtherCutBuffer) {
    Editor ed("abc\n");
    // Yanks one character into the cut buffer <, which the click below pastes; the yanking click
    // in the test above fills > instead.
    ed.keys("\"<yl");
    EXPECT_EQ(eventclick(vt::onegw, 0, 0, 7), 0);
    EXPECT_EQ(ed.text(), "aabc\n");
}

TEST_F(Events, HelpNamesOfCommands) {
    EXPECT_STREQ(viname("^A"), "^A");
    EXPECT_STREQ(viname(":"), "colon");
    // Keys can share a name: the space is found under l. A longer string that is no known name
    // gives null, as "nothing" does below.
    EXPECT_STREQ(viname(" "), "l");
    EXPECT_STREQ(viname("x"), "x") << "a key without a name is its own";
    EXPECT_STREQ(viname("dollar"), "dollar");
    EXPECT_EQ(viname("nothing"), nullptr);
    EXPECT_STREQ(viname("^["), "^obra");
}

} // namespace

namespace {

TEST_F(Events, KeywordProgram) {
    const auto out = vt::scratchdir() / "kout";
    Editor ed("call printf here\n", 1, 7);
    // The semicolon and the space would split the command if the name were put into it unquoted.
    b_settext(ed.buf, ob::filename, "odd name;x.c");
    // $1 is the word at the cursor and $2 the file name. Column 7 is inside printf, and the whole
    // word is taken.
    b_settext(ed.buf, ob::keywordprg, "echo $1 $2 >" + out.string());
    ed.keys("K");
    EXPECT_EQ(bt::readfile(out), "printf odd name;x.c\n") << "the file name reaches the shell as one word";
    b_settext(ed.buf, ob::keywordprg, std::nullopt);
    vt::record = {};
    ed.keys("K");
    EXPECT_EQ(ed.lastmessage(), "keywordprg not set");
}

} // namespace
