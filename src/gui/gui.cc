/*
 * Passes drawing, scrolling, polling and bell requests to the running interface and records in
 * each window's guicol and guirow where drawing stands. Drawing advances the column, while
 * scrolling, shifting and clearing measure the room left from that position, so guimoveto has to
 * set it first, above all after guireset. Interfaces may leave entries null; the wrappers that
 * test for this use simpler calls, return false or do nothing.
 */
#include "gui/gui.hh"

#include <algorithm>
#include <string>

#include "buffer/buffer.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "window/window.hh"

static const GuiDriver *const guilist[] = {&guitermcap, &guivio, &guiopen, &guiscript, &guiquit};
const std::span<const GuiDriver *const> allguis{guilist};

const GuiDriver *chosengui = nullptr;
const GuiDriver *gui = nullptr;

// Wrapper state: the bell may ring once between re-armings, and guipoll
// counts calls between real polls.
static bool bellarmed = true;
static long pollcounter = 0;

void guimoveto(Window *win, int column, int row) {
    gui->moveto(win->gw, column, row);
    win->guicol = column;
    win->guirow = row;
}

void guidraw(Window *win, char font, std::string_view text) {
    gui->draw(win->gw, font, text);
    // Counts one cell a byte, so multibyte text belongs in guidrawutf8, whose caller supplies the
    // cell count.
    win->guicol += static_cast<int>(text.size());
}

void guidrawutf8(Window *win, char font, std::string_view text, int cells) {
    if (gui->drawutf8)
        gui->drawutf8(win->gw, font, text, cells);
    else
        gui->draw(win->gw, font, guilatin1(text));
    win->guicol += cells;
}

std::string guilatin1(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const Chr ch = chrdecode(text.data() + i, text.size() - i, Enc::utf8);
        i += ch.len;
        // Codes 0x80 to 0x9f are excluded because Latin-1 has control characters there; U+00E9
        // goes out as the single byte 0xe9.
        if (ch.code < 0x80 || (ch.code >= 0xa0 && ch.code <= 0xff))
            out += static_cast<char>(ch.code);
        else if (!chrisbad(ch.code))
            out.append(static_cast<std::size_t>(std::clamp(chrwidth(ch, Enc::utf8), 0, 2)), '?');
        else
            out += '?';
    }
    return out;
}

// The request must stay strictly inside the window: a scroll as large as the
// rows below the cursor is refused and the caller redraws instead.
bool guiscroll(Window *win, int quantity, bool notlast) {
    const int magnitude = quantity < 0 ? -quantity : quantity;
    if (!gui->scroll || magnitude >= winrows(win) - win->guirow)
        return false;
    return gui->scroll(win->gw, quantity, notlast);
}

bool guishift(Window *win, int quantity, int rows) {
    const int magnitude = quantity < 0 ? -quantity : quantity;
    // With 80 columns and guicol 70, a shift of 9 is passed on and one of 10 is refused.
    if (!gui->shift || magnitude >= wincolumns(win) - win->guicol)
        return false;
    return gui->shift(win->gw, quantity, rows);
}

void guiclrtoeol(Window *win) {
    if (win->guicol >= wincolumns(win))
        return;
    if (gui->clrtoeol && gui->clrtoeol(win->gw))
        return;
    static constexpr std::string_view blanks = "          ";
    gui->moveto(win->gw, win->guicol, win->guirow);
    int left = wincolumns(win) - win->guicol;
    // With 25 cells left this draws ten twice and leaves five; stopping at 10 gives the last draw
    // 1 to 10 blanks. Calling the interface directly keeps guicol unchanged, so the final moveto
    // can return to it.
    for (; left > 10; left -= 10)
        gui->draw(win->gw, 'n', blanks);
    gui->draw(win->gw, 'n', blanks.substr(0, static_cast<std::size_t>(left)));
    gui->moveto(win->gw, win->guicol, win->guirow);
}

void guireset() {
    if (gui && gui->reset)
        gui->reset();
    // No cell has position -1, so a stale position can't pass for a current one.
    for (Window *w = windows; w; w = w->next)
        w->guicol = w->guirow = -1;
}

bool guipoll(bool reset) {
    // A hang-up or SIGTERM ends the program from here, where long work polls.
    if (const char *why = sigendpending())
        msgfatal("[s]$1: session file kept", why);
    if (reset) {
        pollcounter = 0;
        return gui && gui->poll ? gui->poll(true) : false;
    }
    if (!gui || !gui->poll)
        return false;
    // At a pollfrequency of 20, 19 calls return false at once and the twentieth asks the
    // interface.
    if (++pollcounter < o_num(og::pollfrequency))
        return false;
    pollcounter = 0;
    if (!gui->poll(false))
        return false;
    msg(LEVEL_ERROR, "aborted");
    return true;
}

// A null window rings nothing and re-arms the bell.
void guibeep(Window *win) {
    if (!win) {
        bellarmed = true;
        return;
    }
    if (gui && gui->beep && bellarmed) {
        gui->beep(win->gw);
        bellarmed = false;
    }
}
