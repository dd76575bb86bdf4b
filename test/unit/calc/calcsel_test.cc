// The evaluator on buffer text: calcsel and the buffer function, over a
// real session file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "buffer/buffer.hh"
#include "unit/common/scratch.hh"
#include "calc/calc.hh"
#include "display/display.hh"
#include "main/main.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

void opensession() {
    static const bool opened = [] {
        const auto &dir = scratch::dir("calc");
        optglobinit();
        o_settext(og::session, (dir / "KVRCALC.SES").string());
        o_num(og::tempsession) = 1;
        msglog("/dev/null");
        bufinit();
        return true;
    }();
    (void)opened;
}

Mark at(Buffer *buf, long offset) { return Mark{nullptr, buf, offset}; }

std::string text(Buffer *buf) { return buftext(at(buf, 0), at(buf, b_num(buf, ob::bufchars))); }

TEST(CalcSel, ReplacesTextByItsValue) {
    opensession();
    Buffer *buf = bufalloc("calcsel text", 0, false);
    const std::string start = "x = 1+2*3; y = (1;";
    bufreplace(at(buf, 0), at(buf, 0), start.data(), static_cast<long>(start.size()));

    EXPECT_TRUE(calcsel(at(buf, 4), at(buf, 9)));
    EXPECT_EQ(text(buf), "x = 7; y = (1;");
    // A failed evaluation leaves the text alone.
    EXPECT_FALSE(calcsel(at(buf, 11), at(buf, 13)));
    EXPECT_EQ(text(buf), "x = 7; y = (1;");

    EXPECT_EQ(calculate("buffer(\"calcsel text\")", {}, false).value_or("?"), "True");
    EXPECT_EQ(calculate("buffer(\"calcsel other\")", {}, false).value_or("?"), "False");
}

// current() answers about the current window: its cursor's line and word,
// its mode, and the files around it in the argument list.
TEST(CalcCurrent, AnswersAboutTheWindow) {
    opensession();
    Buffer *buf = bufalloc("current text", 0, false);
    const std::string start = "one two\nthree four\n";
    bufreplace(at(buf, 0), at(buf, 0), start.data(), static_cast<long>(start.size()));
    MarkHandle cursor(buf, 16); // the "u" of "four"
    EditState command{};
    command.modename = "Visual Command";
    Window win{};
    win.cursor = cursor.get();
    win.state = &command;
    windefault = &win;
    const auto current = [](const char *what) {
        return calculate(std::string("current(\"") + what + "\")", {}, false).value_or("<failed>");
    };
    EXPECT_EQ(current("line"), "2");
    EXPECT_EQ(current("l"), "2");
    EXPECT_EQ(current("word"), "four");
    EXPECT_EQ(cursor->offset, 16); // asking moves nothing
    cursor->offset = 3;            // the blank after "one"
    EXPECT_EQ(current("word"), "");
    cursor->offset = 0;
    EXPECT_EQ(current("word"), "one");
    EXPECT_EQ(current("line"), "1");
    EXPECT_EQ(current("mode"), "visualcommand");
    // A command line acting for another state has no mode of its own.
    EditState line{};
    line.modename = "Ex";
    line.acton = &command;
    line.pop = &command;
    win.state = &line;
    EXPECT_EQ(current("mode"), "");
    // the column as the display mode counts it, from 1
    win.md = &dmnormal;
    cursor->offset = 16;
    EXPECT_EQ(current("column"), "9");
    // the kind of selection, except while a command line acts
    MarkHandle top(buf, 0), bottom(buf, 3);
    win.seltop = top.get();
    win.selbottom = bottom.get();
    win.seltype = 'r';
    EXPECT_EQ(current("selection"), "");
    win.state = &command;
    EXPECT_EQ(current("selection"), "rectangle");
    win.seltype = 'l';
    EXPECT_EQ(current("selection"), "line");
    win.seltype = 'c';
    EXPECT_EQ(current("selection"), "character");
    win.seltop = win.selbottom = nullptr;
    EXPECT_EQ(current("selection"), "");
    // the buffer the newest tag-stack entry was pushed from
    EXPECT_EQ(current("tagbuffer"), "");
    MarkHandle origin(buf, 0);
    win.tagstack[0].origin = origin.get();
    EXPECT_EQ(current("tagbuffer"), "current text");
    win.tagstack[0].origin = nullptr;
    EXPECT_EQ(current("xyz"), "");
    EXPECT_EQ(current(""), "");

    const auto savedlist = arglist;
    const int savednext = argnext;
    arglist = {"a.c", "b.c", "c.c"};
    argnext = 2; // editing b.c
    EXPECT_EQ(current("next"), "c.c");
    EXPECT_EQ(current("previous"), "a.c");
    argnext = 1;
    EXPECT_EQ(current("next"), "b.c");
    EXPECT_EQ(current("previous"), "");
    argnext = 3;
    EXPECT_EQ(current("next"), "");
    EXPECT_EQ(current("previous"), "b.c");
    arglist = savedlist;
    argnext = savednext;
    windefault = nullptr;
}

} // namespace
