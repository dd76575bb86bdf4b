// The line-mode interfaces "open", "script" and "quit".
#include <cstdio>

#include "buffer/buffer.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// Set when the command line holds a first command ("+..." or "-c..."): the
// quit interface then reports nothing of its own.
bool anycmd = false;

// The terminal's erase key, which arrives alone as a backspace.
char ttyerasekey = '\b';
// How long the map layer asked the next read to wait.
MapWait lastwait = MAPWAIT_NONE;

int linetest() { return 1; }
// Keys typed at a terminal: with standard input from a file or pipe the
// script interface is the one chosen, though -G open still reads keys there.
int opentest() { return ttyisterminalin() ? 1 : 0; }

int scriptinit(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '+' || (argv[i][0] == '-' && argv[i][1] == 'c')) {
            anycmd = true;
            break;
        }
    return argc;
}

// Standard input need not be a terminal: keys then come as they are from a
// file or pipe, and its end is a hang-up.
int openinit(int argc, char **argv) {
    ttyinit();
    ttyraw(&ttyerasekey);
    return scriptinit(argc, argv);
}

void scriptterm() {}

// The handle of the one window; these interfaces never have two.
GuiWin *const onewindow = reinterpret_cast<GuiWin *>(1);
GuiWin *current = nullptr;

bool creategw(std::string_view name, std::string_view attributes) {
    if (current)
        return false;
    current = onewindow;
    if (!eventcreate(current, nullptr, name, 24, 80)) {
        current = nullptr;
        return false;
    }
    if (!attributes.empty()) {
        winoptions(winofgw(current));
        (void)exstring(winofgw(current), attributes);
    }
    return true;
}

void destroygw(GuiWin *gw, bool) {
    eventdestroy(gw);
    current = nullptr;
}

// Script output is the text as it is, for files and pipes.
void textline(GuiWin *, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// On the terminal nothing in a text may act as a terminal command.
void opentextline(GuiWin *, std::string_view text) {
    std::string out;
    ttylinecells(out, text);
    ttywrite(out);
}

// UTF-8 text: as it is on a UTF-8 terminal; on any other the characters of
// Latin-1 as bytes, the others as stand-ins.
void opentextlineutf8(GuiWin *gw, std::string_view text) {
    if (!ttyutf8()) {
        opentextline(gw, guilatin1(text));
        return;
    }
    std::string out;
    ttyutf8linecells(out, text);
    ttywrite(out);
}

void beep(GuiWin *) { ttywrite("\a"); }
// Scripts run silently: a bell would land in redirected output.
void scriptbeep(GuiWin *) {}

// Other messages are swallowed: scripts run silently. Errors are left to the
// message layer, which prints them on the error stream, and make the exit
// status 1 unless exitcode was set explicitly, however late they come.
bool scriptmsg(GuiWin *, MessageLevel level, std::string_view) {
    if (level < LEVEL_ERROR)
        return true;
    if (!optexplicit(optglob[og::exitcode]))
        o_num(og::exitcode) = 1;
    return false;
}

void scriptloop() {
    Buffer *buf = bufalloc(nullptr, 0, true);
    std::string piece;
    piece.resize(1024);
    for (;;) {
        const std::size_t n = std::fread(piece.data(), 1, piece.size(), stdin);
        if (n == 0)
            break;
        const Mark end{nullptr, buf, b_num(buf, ob::bufchars)};
        bufreplace(end, end, piece.data(), static_cast<long>(n));
    }
    if (current)
        (void)eventfocus(current);
    Mark *top = markalloc(buf, 0);
    Mark *bottom = markalloc(buf, b_num(buf, ob::bufchars));
    // nothing more will come: say so rather than drop the command silently
    if (experform(windefault, top, bottom) == CMD_MORE)
        msg(LEVEL_ERROR, "incomplete command at the end of the script");
    markfree(top);
    markfree(bottom);
    // Scripts run silently: errors were printed as they came, and what the
    // commands reported besides ("wrote ...") is dropped rather than printed
    // after the script's own output at the end.
    if (Buffer *queue = buffind("Kovra message queue")) {
        const Mark from{nullptr, queue, 0};
        const Mark to{nullptr, queue, b_num(queue, ob::bufchars)};
        bufreplace(from, to, nullptr, 0);
    }
    if (current)
        gui->destroygw(current, true);
}

void openloop() {
    char keys[10];
    while (current) {
        (void)eventdraw(current);
        const int n = ttykeys(keys, sizeof keys, lastwait != MAPWAIT_NONE ? 2 : -1, ttyerasekey);
        if (n < 0)
            continue;
        // An empty read is the expired wait: the map layer then takes the
        // keys it held back (a lone Escape).
        lastwait = eventkeys(current, std::string_view(keys, static_cast<std::size_t>(n)));
    }
}

void openterm() {
    if (gui != &guiopen && chosengui != &guiopen)
        return;
    ttynormal();
    ttywrite("\n");
}

bool oprgopen(std::string_view command, bool willwrite, bool willread) {
    ttynormal();
    if (prgopen(command, willwrite, willread))
        return true;
    ttyraw(&ttyerasekey);
    return false;
}

int oprgclose() {
    const int status = prgclose();
    ttyraw(&ttyerasekey);
    return status;
}

void quitloop() {
    if (!anycmd)
        msg(LEVEL_INFO, "session=(session)");
    if (current)
        gui->destroygw(current, true);
}
} // namespace

constinit const GuiDriver guiopen = {
    .name = "open",
    .description = "Generic interface with limited capabilities",
    .exmodeonly = false, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 3,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = opentest, .init = openinit, .loop = openloop, .term = openterm,
    .creategw = creategw, .destroygw = destroygw, .textline = opentextline,
    .textlineutf8 = opentextlineutf8, .beep = beep,
    .prgopen = oprgopen, .prgclose = oprgclose,
};
constinit const GuiDriver guiscript = {
    .name = "script",
    .description = "Reads a script from stdin",
    .exmodeonly = true, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 0,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = linetest, .init = scriptinit, .loop = scriptloop, .term = scriptterm,
    .creategw = creategw, .destroygw = destroygw, .textline = textline,
    .textlineutf8 = textline, .beep = scriptbeep,
    .msg = scriptmsg,
};
constinit const GuiDriver guiquit = {
    .name = "quit",
    .description = "Quits immediately after processing \"-c cmd\"",
    .exmodeonly = true, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 3,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = linetest, .init = scriptinit, .loop = quitloop, .term = scriptterm,
    .creategw = creategw, .destroygw = destroygw, .textline = textline,
    .textlineutf8 = textline, .beep = scriptbeep,
    .msg = scriptmsg,
};
