// Line-oriented output of ex commands and messages. Line-mode interfaces
// receive the text through their textline operation; the full-screen image
// form of this output comes with the screen-drawing layer.
#include <cstdio>

#include "draw/draw.hh"
#include "gui/gui.hh"
#include "vi/vi.hh"
#include "window/window.hh"

void drawextext(Window *win, std::string_view text) {
    if (!win || eventcounter <= 1 || !gui || !gui->textline) {
        // the terminal is not in raw mode here: a newline alone ends a line
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    gui->textline(win->gw, text);
}

void drawmsg(Window *win, bool, std::string_view text) {
    drawextext(win, text);
    drawextext(win, "\n");
}

void drawopencomplete(Window *) {}
