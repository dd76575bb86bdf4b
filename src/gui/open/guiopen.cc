// The line-mode interfaces "open", "script" and "quit".
#include "gui/gui.hh"

namespace {
int linetest() { return 0; }
int lineinit(int argc, char **) { return argc; }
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
    .test = linetest, .init = lineinit, .loop = lineloop, .term = lineterm,
    .creategw = linecreategw, .destroygw = linedestroygw,
};
constinit const GuiDriver guiscript = {
    .name = "script",
    .description = "Reads a script from stdin",
    .exmodeonly = true, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 0,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = linetest, .init = lineinit, .loop = lineloop, .term = lineterm,
    .creategw = linecreategw, .destroygw = linedestroygw,
};
constinit const GuiDriver guiquit = {
    .name = "quit",
    .description = "Quits immediately after processing \"-c cmd\"",
    .exmodeonly = true, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 3,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = linetest, .init = lineinit, .loop = lineloop, .term = lineterm,
    .creategw = linecreategw, .destroygw = linedestroygw,
};
