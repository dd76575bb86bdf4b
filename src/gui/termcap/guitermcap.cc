// The termcap interface is not built yet: it reports itself unavailable, and
// choosing it with -G ends start-up with a message.
#include "gui/gui.hh"

namespace {
int termcaptest() { return 0; }
int termcapinit(int, char **) {
    msg(LEVEL_ERROR, "[s]the $1 interface is not available in this build", "termcap");
    return 0;
}
void termcaploop() {}
void termcapterm() {}
bool termcapcreategw(std::string_view, std::string_view) { return false; }
void termcapdestroygw(GuiWin *, bool) {}
} // namespace

constinit const GuiDriver guitermcap = {
    .name = "termcap",
    .description = "Termcap/Terminfo interface with windows & color",
    .exmodeonly = false,
    .scrollsblank = false,
    .trimclear = false,
    .scrollslastrow = true,
    .shiftmanyrows = false,
    .movecost = 3,
    .winoptcount = 0,
    .winoptdescs = nullptr,
    .test = termcaptest,
    .init = termcapinit,
    .loop = termcaploop,
    .term = termcapterm,
    .creategw = termcapcreategw,
    .destroygw = termcapdestroygw,
};
