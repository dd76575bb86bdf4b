// The events of window creation, destruction and focus.
#include "buffer/buffer.hh"
#include "message/message.hh"
#include "vi/vi.hh"
#include "window/window.hh"

bool eventcreate(GuiWin *gw, OptionValue *guivals, std::string_view bufname, int rows,
                 int columns) {
    ++eventcounter;
    const std::string name(bufname);
    Buffer *buf = buffind(name);
    if (!buf)
        buf = bufload(nullptr, name.c_str(), false);
    if (!buf)
        return false;
    (void)winalloc(gw, guivals, buf, rows, columns);
    return true;
}

void eventdestroy(GuiWin *gw) {
    ++eventcounter;
    Window *win = winofgw(gw);
    if (!win)
        return;
    winfree(win, false);
    Buffer *queue = buffind("Kovra message queue");
    if (queue && b_num(queue, ob::bufchars) > 0 && windows) {
        winoptions(windows);
        msgflush();
    }
}

int eventfocus(GuiWin *gw) {
    ++eventcounter;
    Window *win = winofgw(gw);
    if (!win)
        return 0;
    winoptions(win);
    return win->state && win->state->shape ? win->state->shape(win) : 0;
}
