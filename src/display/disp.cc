// The dispatchers through which everything outside the display modes
// reaches them.
#include <string>

#include "buffer/buffer.hh"
#include "display/display_int.hh"
#include "draw/draw.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// A new mode is added here. Its place matters, since dispset takes the first name that fits an
// abbreviation.
const DisplayMode *const modelist[] = {&dmnormal};

// What dispoptions last registered.
OptionValue *globregistered = nullptr;
DispData *winregistered = nullptr;
// The cells to remove when the window data changes. They are remembered because the arguments of
// the next dispoptions call describe only the new group, not the size of the old one.
std::span<OptionValue> winregspan;

// The mode that measures the top state's cursor: the normal mode while an
// ex command line acts on another state.
const DisplayMode *cursormode(const Window *win) {
    return win->state && win->state->acton ? &dmnormal : win->md;
}

} // namespace

const std::span<const DisplayMode *const> allmodes{modelist};

void displist(Window *win) {
    for (const DisplayMode *m : allmodes) {
        std::string line = "  ";
        line += m == win->md ? '*' : ' ';
        line += m->name;
        // Two spaces, the mark and a name of up to six letters fill nine columns, so the
        // descriptions line up. A longer name pushes its own description to the right.
        if (line.size() < 9)
            line.resize(9, ' ');
        line += ' ';
        line += m->description;
        line += '\n';
        drawextext(win, line);
    }
}

bool dispset(Window *win, std::string_view text) {
    // Without a space, find returns npos and the whole text is the name. A text that is empty or
    // starts with a space gives an empty name and so the normal mode.
    std::string_view name = text.substr(0, text.find(' '));
    if (name.empty()) {
        text = "normal";
        name = text;
    }
    const DisplayMode *found = nullptr;
    for (const DisplayMode *m : allmodes)
        if (std::string_view(m->name).starts_with(name)) {
            found = m;
            break;
        }
    if (!found) {
        msg(LEVEL_ERROR, "[s]bad display mode $1", text);
        return false;
    }
    // The old mode ends its data before the new one starts, and only once the lookup has
    // succeeded. mi is then cleared, so init does not find the ended data in the window.
    if (win->md)
        win->md->term(win->mi);
    win->mi = nullptr;
    OptionValue &display = win->winopts[ow::display];
    display.text = std::string(text);
    display.flags |= OPT_ALLOCATED;
    // Set before init runs, so the new mode finds itself as the window's mode and its name already
    // in the display option.
    win->md = found;
    win->mi = found->init(win);
    return true;
}

void dispsetbuf(Window *win) {
    // The window must already have a cursor, since the cursor's buffer is what supplies the mode
    // name.
    const char *mode = b_text(win->cursor->buffer, ob::bufdisplay);
    if (!dispset(win, mode ? mode : ""))
        (void)dispset(win, "");
}

void dispinit(bool start) {
    for (const DisplayMode *m : allmodes) {
        if (m->globoptcount == 0)
            continue;
        const std::span<OptionValue> vals(m->globoptvals, static_cast<std::size_t>(m->globoptcount));
        // init runs before optinsert, so a mode can fill its value cells before they are
        // registered. There is no window yet, so its result is dropped.
        if (start) {
            (void)m->init(nullptr);
            optinsert(m->name, std::span(m->globoptdescs, vals.size()), vals);
        } else {
            optdelete(vals);
        }
    }
}

void dispoptions(const DisplayMode *md, DispData *mi) {
    // A mode without global options counts as nullptr. Calling with both arguments null therefore
    // removes whatever is registered and adds nothing.
    OptionValue *glob = md && md->globoptcount > 0 ? md->globoptvals : nullptr;
    if (glob != globregistered) {
        if (globregistered)
            optdelete(std::span(globregistered, 1));
        if (glob)
            optinsert(md->name,
                      std::span(md->globoptdescs, static_cast<std::size_t>(md->globoptcount)),
                      std::span(glob, static_cast<std::size_t>(md->globoptcount)));
        globregistered = glob;
    }
    if (mi != winregistered) {
        if (!winregspan.empty())
            optdelete(winregspan);
        // Emptied before the test below, so that a mode without window options leaves no old span
        // to be removed a second time.
        winregspan = {};
        if (md && mi && md->winoptcount > 0 && mi->winopts) {
            winregspan = std::span(mi->winopts, static_cast<std::size_t>(md->winoptcount));
            optinsert("windisp",
                      std::span(md->winoptdescs, static_cast<std::size_t>(md->winoptcount)),
                      winregspan);
        }
        // Recorded even when nothing was inserted, so repeated calls for the same window data do
        // no work.
        winregistered = mi;
    }
}

bool dispcmd(const Window *win) {
    const EditState *st = win->state;
    return st && !st->acton && !(st->flags & (ST_INPUT | ST_ONCE));
}

Mark dispmove(Window *win, long delta, long wantcol) {
    return cursormode(win)->move(win, *win->state->cursor, delta, wantcol, dispcmd(win));
}

long dispmark2col(Window *win) {
    const EditState *st = win->state;
    return cursormode(win)->mark2col(win, *st->cursor, !st->pop);
}

void dispindent(Window *win, Mark &line, long delta) {
    EditState *st = win->state;
    // The cursor's buffer must be the line's buffer, because indent measures from the cursor's
    // line and copies to this one.
    if (!win->md->indent || !st || !win->cursor || line.buffer != win->cursor->buffer ||
        !b_bool(line.buffer, ob::autoindent))
        return;
    win->md->indent(win, line, delta);
    // The bottom only ever moves forward, up to the cursor. Offsets may be compared directly only
    // for marks of one buffer.
    if (st->bottom && st->cursor && st->bottom->offset < st->cursor->offset)
        st->bottom->offset = st->cursor->offset;
}

void dispadjust(const Mark &from, const Mark &to, long delta) { dmnormaladjust(from, to, delta); }

long dispbufmove(const Mark &from, long delta, long wantcol, bool cmd) {
    // The null window tells the normal mode that there are no window options to measure with.
    return dmnormalmove(nullptr, from, delta, wantcol, cmd);
}
