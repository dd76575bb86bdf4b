// The color command's table of roles: the role and the colours each command
// hands the interface, the listing and the errors, the full redraw, and the
// colours written for the custom initialisation buffer. Each sequence runs
// in a process of its own: the table of colours lives as long as the editor.
#include "unit/vi/fixture.hh"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "draw/draw.hh"
#include "ex/ex_cmds.hh"

namespace {

// What the interface's color operation was given, as "font fg/bg".
std::vector<std::string> calls;
bool refuse = false;

bool fcolor(GuiWin *, char font, std::string_view fg, std::string_view bg) {
    calls.push_back(std::string(1, font) + " " + std::string(fg) + "/" + std::string(bg));
    return !refuse;
}
void fscrollbar(GuiWin *, long, long, long) {}

struct Step {
    const char *command;
    const char *call;    // what the interface got; nullptr: not called
    const char *message; // the last message shown; "" none
    bool ok;
};

struct Sequence {
    const char *name;
    bool scrollbar; // the interface has a scroll bar
    std::vector<Step> steps;
    const char *saved; // what colorsave appends afterwards
    const char *interface = "termcap"; // the gui option's value
};

void PrintTo(const Sequence &s, std::ostream *os) { *os << s.name; }

// The differences from what the sequence wants; empty when it all held.
std::string run(const Sequence &seq) {
    vt::session();
    static GuiDriver d = vt::driver();
    d.color = fcolor;
    d.scrollbar = seq.scrollbar ? fscrollbar : nullptr;
    gui = &d;
    o_settext(og::gui, seq.interface);
    vt::Editor ed("one\n");
    std::ostringstream out;
    for (const Step &s : seq.steps) {
        calls.clear();
        vt::record = {};
        refuse = s.call && !s.ok;
        ed.win->di->redraw = DRAW_NORMAL;
        const bool ok = exstring(ed.win, s.command) == CMD_DONE;
        const DrawRedraw redraw = ed.win->di->redraw;
        (void)eventdraw(vt::onegw); // shows the messages
        const std::string call = calls.empty() ? "none" : calls.back();
        if (call != (s.call ? s.call : "none"))
            out << s.command << ": the interface got " << call << ", wanted "
                << (s.call ? s.call : "none") << "\n";
        if (ed.lastmessage() != s.message)
            out << s.command << ": message '" << ed.lastmessage() << "', wanted '" << s.message
                << "'\n";
        if (ok != s.ok)
            out << s.command << ": " << (ok ? "succeeded" : "failed") << "\n";
        if ((redraw == DRAW_SCRATCH) != (ok && s.call != nullptr))
            out << s.command << ": " << (redraw == DRAW_SCRATCH ? "a" : "no") << " full redraw\n";
    }
    Buffer *buf = bufalloc(nullptr, 0, true);
    colorsave(buf);
    if (vt::text(buf) != seq.saved)
        out << "saved:\n" << vt::text(buf) << "wanted:\n" << seq.saved;
    return out.str();
}

class ColorCommand : public testing::TestWithParam<Sequence> {};

TEST_P(ColorCommand, Sequence) {
    // what went wrong is the child's error output
    EXPECT_EXIT(
        {
            const std::string diff = run(GetParam());
            std::fputs(diff.c_str(), stderr);
            std::_Exit(diff.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColorCommand,
    testing::Values(
        Sequence{"roles",
                 false,
                 {
                     {"color", nullptr, "no colors have been set", true},
                     // no role: the whole text is the normal colour
                     {"color red", "n red/", "", true},
                     // the full name or the first letter and a blank
                     {"color bold red on white", "b red/white", "", true},
                     {"color e  light blue  ", "e light blue/", "", true},
                     {"color italic yellow on", "i yellow/", "", true},
                     {"color u green", "u green/", "", true},
                     {"color fixed cyan", "f cyan/", "", true},
                     {"color c magenta on black", "c magenta/black", "", true},
                     // "s" is standout without a scroll bar
                     {"color s brown", "s brown/", "", true},
                     {"color tool black on white", "t black/white", "", true},
                     // a letter without its blank is no role
                     {"color blue", "n blue/", "", true},
                     {"color", nullptr, "color tool black on white", true},
                 },
                 "if gui==\"termcap\"\n"
                 "then color normal blue\n"
                 "then color bold red on white\n"
                 "then color emphasized light blue\n"
                 "then color italic yellow\n"
                 "then color underlined green\n"
                 "then color fixed cyan\n"
                 "then color cursor magenta on black\n"
                 "then color standout brown\n"
                 "then color tool black on white\n"},
        Sequence{"errors",
                 false,
                 {
                     {"color bold", nullptr, "missing foreground color", false},
                     {"color on white", nullptr, "missing foreground color", false},
                     {"color bold on white", nullptr, "missing foreground color", false},
                     {"color scrollbar red", nullptr, "no scrollbar color support", false},
                     // refused by the interface: nothing is kept
                     {"color normal purple", "n purple/", "", false},
                     {"color", nullptr, "no colors have been set", true},
                 },
                 ""},
        Sequence{"scrollbar",
                 true,
                 {
                     {"color s red", "s red/", "", true},
                     {"color standout green", "s green/", "", true},
                     {"color scrollbar white on blue", "s white/blue", "", true},
                     {"color", nullptr, "color scrollbar white on blue", true},
                 },
                 "if gui==\"termcap\"\n"
                 "then color standout green\n"
                 "then color scrollbar white on blue\n"},
        // the colours of the vio interface stay under its own name
        Sequence{"vio",
                 false,
                 {{"color normal white on blue", "n white/blue", "", true}},
                 "if gui==\"vio\"\n"
                 "then color normal white on blue\n",
                 "vio"}),
    [](const testing::TestParamInfo<Sequence> &param) { return std::string(param.param.name); });

} // namespace
