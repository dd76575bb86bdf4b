// The vio interface is not built yet: it reports itself unavailable, and
// choosing it with -G ends start-up with a message.
#include "gui/gui.hh"

namespace {
int viotest() { return 0; }
int vioinit(int, char **) {
    msg(LEVEL_ERROR, "[s]the $1 interface is not available in this build", "vio");
    return 0;
}
void violoop() {}
void vioterm() {}
bool viocreategw(std::string_view, std::string_view) { return false; }
void viodestroygw(GuiWin *, bool) {}
} // namespace

constinit const GuiDriver guivio = {
    .name = "vio",
    .description = "ANSI console interface with windows & color",
    .exmodeonly = false,
    .scrollsblank = true,
    .trimclear = false,
    .scrollslastrow = false,
    .shiftmanyrows = false,
    .movecost = 8,
    .winoptcount = 0,
    .winoptdescs = nullptr,
    .test = viotest,
    .init = vioinit,
    .loop = violoop,
    .term = vioterm,
    .creategw = viocreategw,
    .destroygw = viodestroygw,
};
