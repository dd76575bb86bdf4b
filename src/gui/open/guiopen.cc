// The line-mode interfaces "open", "script" and "quit".
#include "gui/gui.hh"

namespace {

// Set when the command line holds a first command ("+..." or "-c..."): the
// quit interface then reports nothing of its own.
bool anycmd = false;

// The open interface needs the terminal layer, which is not built yet.
int opentest() { return 0; }
int scripttest() { return 1; }

int scriptinit(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '+' || (argv[i][0] == '-' && argv[i][1] == 'c')) {
            anycmd = true;
            break;
        }
    return argc;
}
int lineinit(int argc, char **argv) { return scriptinit(argc, argv); }
void lineloop() {}
void lineterm() {}
bool linecreategw(std::string_view, std::string_view) { return false; }
void linedestroygw(GuiWin *, bool) {}
} // namespace

constinit const GuiDriver guiopen = {
    .name = "open",
    .description = "Generic interface with limited capabilities",
    .exmodeonly = false, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 3,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = opentest, .init = lineinit, .loop = lineloop, .term = lineterm,
    .creategw = linecreategw, .destroygw = linedestroygw,
};
constinit const GuiDriver guiscript = {
    .name = "script",
    .description = "Reads a script from stdin",
    .exmodeonly = true, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 0,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = scripttest, .init = scriptinit, .loop = lineloop, .term = lineterm,
    .creategw = linecreategw, .destroygw = linedestroygw,
};
constinit const GuiDriver guiquit = {
    .name = "quit",
    .description = "Quits immediately after processing \"-c cmd\"",
    .exmodeonly = true, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 3,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = scripttest, .init = scriptinit, .loop = lineloop, .term = lineterm,
    .creategw = linecreategw, .destroygw = linedestroygw,
};
