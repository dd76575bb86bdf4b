// Windows of the termcap interface: horizontal bands stacked down the
// screen, each at least 4 rows high, the upper ones ending in an underlined
// separator row.
#include <algorithm>
#include <vector>

#include "ex/ex.hh"
#include "gui/termcap/termcap_int.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace tcap {

// Shares the screen's rows among the windows on the twins list, which runs from top to bottom.
// chgsize works out newtop and newheight for the listed windows, then apply puts them in force and
// sends the resize or expose events. Unless forced, the window being changed is left out of that
// last step, so creategw and tabcmd copy its new values and send its events themselves. A window
// going away is unlinked before chgsize runs, which hands its rows to the rest.
void exposeall(TermWindow *tw) {
    eventexpose(gwof(tw), 0, 0, tw->height - 1, ttycolumns() - 1);
}

namespace {

// Puts the window's new place and size in force: a new size resizes it, a
// new place only repaints it, a forced one is repainted even in place.
void apply(TermWindow *tw, bool force) {
    const bool moved = tw->newtop != tw->top;
    const Window *win = winofgw(gwof(tw));
    // Also compares the window's own options, so that a change in the terminal's width alone
    // counts as a resize.
    const bool resized = tw->newheight != tw->height ||
                         (win && (o_winnum(win, ow::lines) != tw->newheight ||
                                 o_winnum(win, ow::columns) != ttycolumns()));
    tw->top = tw->newtop;
    tw->height = tw->newheight;
    if (resized) {
        if (tw->next)
            drawborder(tw);
        else
            clearlastrow();
        eventresize(gwof(tw), tw->height, ttycolumns());
    } else if (moved || force) {
        drawborder(tw);
        exposeall(tw);
    }
}

} // namespace

void clearlastrow() {
    endcurrentfont();
    normalstart(nullptr);
    sendgoto(caps.CM, 0, ttyrows() - 1);
    send(caps.CE, ttycolumns());
    physx = 0;
    physy = ttyrows() - 1;
}

// Without force, tw's own top and height are left untouched: the caller must copy newtop and
// newheight and redraw. tw is dereferenced only when it is on the list.
void chgsize(TermWindow *tw, int height, bool force) {
    std::vector<TermWindow *> list;
    for (TermWindow *w = twins; w; w = w->next)
        list.push_back(w);
    // tw is off the list when it is going away: the others share its rows.
    const bool listed = std::find(list.begin(), list.end(), tw) != list.end();
    const int room = ttyrows();
    const int others = static_cast<int>(list.size()) - (listed ? 1 : 0);
    // Keeps MINHEIGHT rows for each other window: with a minimum of 4, 24 rows and three windows,
    // a request for 24 becomes 16.
    height = std::min(height, room - MINHEIGHT * others);
    if (!force && listed && height == tw->height)
        return;
    // The last window takes what the others leave; when tw is last, the one
    // above it does.
    TermWindow *filler = nullptr;
    if (!list.empty()) {
        filler = list.back();
        if (filler == tw)
            filler = list.size() > 1 ? list[list.size() - 2] : nullptr;
    }
    // The rows the others have now and will have; the ratio scales them. With 24 rows split 8, 8,
    // 8 and the first going to 12, the second gets 8 * 12 / 16 = 6 and the last the remaining 6.
    // When tw is off the list both equal room, so the scaled heights stay and the filler takes the
    // freed rows.
    const int before = room - (listed ? tw->height : 0);
    const int after = room - (listed ? height : 0);
    int used = 0;
    for (TermWindow *w : list) {
        if (w == tw)
            w->newheight = height;
        else if (w == filler)
            continue;
        else if (force)
            w->newheight = MINHEIGHT;
        else
            w->newheight = std::max(MINHEIGHT, before > 0 ? w->height * after / before : MINHEIGHT);
        used += w->newheight;
    }
    if (filler) {
        filler->newheight = room - used;
        // Short of rows: the scaled windows give them back.
        for (TermWindow *w : list) {
            // Heights 4, 16, 4 with the first going to 12 scale the second to 16 * 12 / 20 = 9 and
            // leave the last 3; one row given back makes them 8 and 4.
            if (filler->newheight >= MINHEIGHT)
                break;
            if (w == tw || w == filler)
                continue;
            const int take = std::min(MINHEIGHT - filler->newheight, w->newheight - MINHEIGHT);
            if (take > 0) {
                w->newheight -= take;
                filler->newheight += take;
            }
        }
    }
    int top = 0;
    for (TermWindow *w : list) {
        w->newtop = top;
        top += w->newheight;
    }
    for (TermWindow *w : list)
        if (w != tw || force)
            apply(w, force);
}

void drawborder(TermWindow *tw) {
    if (!tw->next)
        return;
    const int col = tw->column, row = tw->row;
    // Borrows the window's cursor to place the separator, then puts it back.
    tw->column = 0;
    tw->row = tw->height - 1;
    draw(gwof(tw), 'u', std::string(static_cast<std::size_t>(ttycolumns()), '_'));
    tw->column = col;
    tw->row = row;
}

bool creategw(std::string_view name, std::string_view attributes) {
    // With 24 rows a sixth window fits (24 / 6 = 4), a seventh does not (24 / 7 = 3).
    if (ttyrows() / (nwindows + 1) <= 3)
        return false;
    auto *tw = new TermWindow{};
    tw->fonts = fgcolored ? defcolors : attrfonts();
    tw->next = twins;
    twins = tw;
    ++nwindows;
    chgsize(tw, ttyrows() / nwindows, false);
    tw->top = tw->newtop;
    tw->height = tw->newheight;
    drawborder(tw);
    if (!eventcreate(gwof(tw), nullptr, name, tw->height, ttycolumns())) {
        // tw was pushed on the front, so this unlinks it; chgsize then returns its rows to the
        // others.
        twins = tw->next;
        --nwindows;
        if (twins)
            chgsize(tw, 0, false);
        delete tw;
        return false;
    }
    current = tw;
    if (!attributes.empty()) {
        Window *win = winofgw(gwof(tw));
        winoptions(win);
        (void)exstring(win, attributes);
    }
    return true;
}

void destroygw(GuiWin *gw, bool) {
    TermWindow *tw = twof(gw);
    for (TermWindow **p = &twins; *p; p = &(*p)->next)
        if (*p == tw) {
            *p = tw->next;
            break;
        }
    --nwindows;
    if (current == tw)
        current = twins;
    if (twins)
        chgsize(tw, 0, false);
    else
        clearlastrow();
    eventdestroy(gw);
    delete tw;
}

void focusgw(GuiWin *gw) { current = twof(gw); }

bool tabcmd(GuiWin *gw, char key, long count) {
    TermWindow *tw = twof(gw);
    if (nwindows < 2)
        return false;
    const int by = count > 0 ? static_cast<int>(count) : 1;
    int height = tw->height;
    switch (key) {
    case '+': height += by; break;
    case '-': height = std::max(MINHEIGHT, height - by); break;
    case '=': height = count > 3 ? static_cast<int>(count) : height + by; break;
    case '\\': height = ttyrows(); break;
    default: return false;
    }
    const int oldheight = tw->height, oldtop = tw->top;
    chgsize(tw, height, false);
    // The request may have been cut back to the old height: nothing is redrawn, but the key still
    // counts as handled.
    if (height == oldheight || (tw->newheight == oldheight && tw->newtop == oldtop))
        return true;
    tw->top = tw->newtop;
    tw->height = tw->newheight;
    drawborder(tw);
    if (tw->height != oldheight)
        eventresize(gw, tw->height, ttycolumns());
    else
        exposeall(tw);
    return true;
}

} // namespace tcap
