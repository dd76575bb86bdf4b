// Window commands: opening windows on files, new buffers and command output
// (split, new, snew, sall), running commands in every buffer (all), and
// listing and switching windows (window).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "buffer/buffer.hh"
#include "draw/draw.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "gui/gui.hh"
#include "main/main.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

bool buffershere(const Buffer *buf) {
    for (const Buffer *b = kovra_buffers; b; b = b->next)
        if (b == buf)
            return true;
    return false;
}

// A new untitled buffer holding the output of the filter argument ("!" and
// a command), marked unmodified; nullptr when the command could not be read.
Buffer *commandoutput(const std::string &filter) {
    Buffer *buf = bufalloc(nullptr, 0, false);
    Mark at{nullptr, buf, 0};
    if (!bufread(at, filter.c_str(), true)) {
        buffree(buf);
        return nullptr;
    }
    (void)bufendline(buf, b_num(buf, ob::bufchars)); // as read gives it
    b_num(buf, ob::modified) = 0;
    return buf;
}

// One place of a state: its buffer and offset, kept while the state's
// marks stand elsewhere for a while.
struct Place {
    Buffer *buffer;
    long offset;
};

Place placeof(const Mark *m) { return m ? Place{m->buffer, m->offset} : Place{nullptr, 0}; }

void putback(Mark *m, const Place &p) {
    if (!m || !p.buffer || !buffershere(p.buffer))
        return;
    marksetbuffer(m, p.buffer);
    m->offset = std::clamp(p.offset, 0L, b_num(p.buffer, ob::bufchars));
}

// The window that "window" names with its word, or nullptr after a message
// for an unknown buffer name (silently for no such window).
Window *namedwindow(Window *win, const std::string &word, bool &badbuffer) {
    badbuffer = false;
    if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long id = 0;
        for (const char c : word)
            id = exnumstep(id, c);
        for (Window *w = windows; w; w = w->next)
            if (o_winnum(w, ow::windowid) == id)
                return w;
        return nullptr;
    }
    // the list is newest first: "+" is the window in front of this one
    Window *newer = nullptr;
    for (Window *w = windows; w && w != win; w = w->next)
        newer = w;
    if (word == "+" || word == "++") {
        if (newer || word == "+")
            return newer;
        Window *oldest = windows;
        while (oldest && oldest->next)
            oldest = oldest->next;
        return oldest;
    }
    if (word == "-")
        return win->next;
    if (word == "--")
        return win->next ? win->next : windows;
    Buffer *buf = buffind(word);
    if (!buf) {
        msg(LEVEL_ERROR, "[S]no buffer named $1", word);
        badbuffer = true;
        return nullptr;
    }
    if (Window *after = winofbuf(win, buf))
        return after;
    return winofbuf(nullptr, buf);
}

} // namespace

bool exnewwindow(Window *win, Buffer *buf, std::string_view attributes) {
    const Window *newest = windows;
    if (!gui || !gui->creategw || !gui->creategw(b_name(buf), attributes)) {
        msg(LEVEL_ERROR, "can't create another window");
        return false;
    }
    // The new window (the newest) has the keyboard, but the command's own
    // window still has states to finish (its command line pops) and gets
    // the options back until then; the keys after the command, typed ahead
    // or not, go to the new window.
    if (winexists(win)) {
        (void)eventfocus(win->gw);
        if (windows && windows != newest && windows != win)
            eventfocusnext(windows->gw);
    }
    return true;
}

CommandResult ex_split(ExCommand &xinf) {
    Buffer *buf;
    bool made = false; // the buffer exists for this window only
    if (xinf.ident == EX_NEW) {
        buf = bufalloc(nullptr, 0, false);
        made = true;
    } else if (!xinf.files.empty()) {
        made = !exbufferoffile(xinf.files[0]);
        buf = bufload(nullptr, xinf.files[0].c_str(), false);
        if (!buf)
            return CMD_ERROR;
    } else if (xinf.text && xinf.text->starts_with("!")) {
        buf = commandoutput(*xinf.text);
        if (!buf)
            return CMD_ERROR;
        made = true;
    } else {
        buf = xinf.position.buffer;
    }
    // A window on the same buffer opens at the command's line, unless a
    // "+command" says where.
    std::string attributes = xinf.arg ? *xinf.arg : std::string();
    if (!xinf.arg && !made && buf == xinf.position.buffer && xinf.firstline > 0)
        attributes = std::to_string(xinf.firstline);
    if (!exnewwindow(xinf.win, buf, attributes)) {
        if (made && buffershere(buf) && !exshowing(buf))
            buffree(buf);
        return CMD_ERROR;
    }
    return CMD_DONE;
}

CommandResult ex_sall(ExCommand &xinf) {
    for (const std::string &name : arglist) {
        Buffer *buf = bufload(nullptr, name.c_str(), false);
        if (!buf)
            return CMD_ERROR;
        if (!exshowing(buf) && !exnewwindow(xinf.win, buf, ""))
            return CMD_ERROR;
    }
    return CMD_DONE;
}

CommandResult ex_all(ExCommand &xinf) {
    if (!xinf.text || xinf.text->empty()) {
        msg(LEVEL_ERROR, "missing rhs");
        return CMD_ERROR;
    }
    Window *win = xinf.win;
    EditState *acting = stateacting(win);
    if (!acting || !acting->cursor)
        return CMD_ERROR;
    const Place cursor = placeof(acting->cursor), top = placeof(acting->top),
                bottom = placeof(acting->bottom);
    std::vector<Buffer *> all;
    for (Buffer *b = kovra_buffers; b; b = b->next)
        if (xinf.forced || !b_bool(b, ob::internal))
            all.push_back(b);
    const std::string commands = *xinf.text;
    CommandResult r = CMD_DONE;
    for (Buffer *b : all) {
        if (!buffershere(b)) // gone with an earlier buffer's commands
            continue;
        bufoptions(b);
        marksetbuffer(acting->cursor, b);
        acting->cursor->offset = 0;
        r = exstring(win, commands);
        if (r != CMD_DONE || !winexists(win) || !win->state)
            break;
    }
    if (winexists(win) && win->state && stateacting(win) == acting) {
        putback(acting->cursor, cursor);
        putback(acting->top, top);
        putback(acting->bottom, bottom);
        bufoptions(acting->cursor->buffer);
    }
    return r;
}

CommandResult ex_window(ExCommand &xinf) {
    Window *win = xinf.win;
    if (!xinf.arg) {
        std::string out;
        for (Window *w = windows; w; w = w->next) {
            char id[32];
            std::snprintf(id, sizeof id, "%6ld: ", o_winnum(w, ow::windowid));
            out += id;
            out += w->cursor ? b_name(w->cursor->buffer) : "";
            out += '\n';
        }
        drawextext(win, out);
        return CMD_DONE;
    }
    bool badbuffer;
    Window *target = namedwindow(win, *xinf.arg, badbuffer);
    if (!target) {
        if (!badbuffer)
            msg(LEVEL_ERROR, "no such window");
        return CMD_ERROR;
    }
    // The command line this ran from finishes in its own window; the keys
    // after it go to the chosen one, typed ahead or not.
    if (gui && gui->focusgw) {
        gui->focusgw(target->gw);
        eventfocusnext(target->gw);
    } else {
        (void)eventfocus(target->gw);
    }
    return CMD_DONE;
}
