// Configuration and control flow: conditionals and loops, messages,
// options, digraphs, the argument list, the version, the commands that leave
// windows and the editor, and the custom initialisation buffer.
#include <algorithm>
#include <cctype>
#include <set>

#include "buildinfo.hh"
#include "buffer/buffer.hh"
#include "calc/calc.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "gui/gui.hh"
#include "main/main.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "window/window.hh"

// Runs the ex commands for control flow, messages, settings, the argument list and leaving.
// Results pass between commands through shared state: ex_if and try set exthenflag, which then and
// else read, and ex_while stores the condition that ex_do loops on. Commands that run other
// commands hand their text to exstring. The leaving commands ask mayleave about each window, which
// may write or refuse, and let a window go only after it agrees.
bool exthenflag = false;
// Empty when no while is waiting; ex_do refuses to run then, and clears it once its loop ends.
std::optional<std::string> exdotest;

namespace {

// The buffer and change count of the last refused leave: repeating the same
// command with nothing changed goes through.
Buffer *morebuf = nullptr;
long morechgs = 0;

// The text of a CF_CMDS argument without its final newline.
std::string_view cmdtext(const ExCommand &xinf) {
    // The result is a view into xinf.text and is valid only as long as that string is left alone.
    std::string_view t = xinf.text ? std::string_view(*xinf.text) : std::string_view();
    while (!t.empty() && t.back() == '\n')
        t.remove_suffix(1);
    return t;
}

// The same text where the command needs one: nullopt after the message.
std::optional<std::string_view> neededtext(const ExCommand &xinf) {
    const std::string_view t = cmdtext(xinf);
    if (t.empty()) {
        msg(LEVEL_ERROR, "missing rhs");
        return std::nullopt;
    }
    return t;
}


// The leaving logic of close, quit, wquit and xit for one window: true when
// the window may go. `file` is the file name given to wquit or xit.
bool mayleave(Window *win, ExIdent what, bool forced, const std::string *file) {
    Buffer *buf = exwinbuffer(win);
    if (!buf)
        return true;
    const bool modified = b_bool(buf, ob::modified);
    // wquit writes in any case, xit only when the buffer has changed. A failed write keeps the
    // window.
    if (what == EX_WQUIT || (what == EX_XIT && modified)) {
        bool ok;
        if (file) {
            const Mark from{nullptr, buf, 0}, to{nullptr, buf, b_num(buf, ob::bufchars)};
            ok = bufwrite(from, to, file->c_str(), forced);
        } else {
            ok = bufsave(buf, forced, true);
        }
        if (!ok)
            return false;
    }
    // Another window on the same buffer would keep its changes reachable, so only the last one is
    // held back.
    if (what == EX_QUIT && b_bool(buf, ob::modified) && exshowing(buf) == 1) {
        if (!forced) {
            msg(LEVEL_ERROR, "[S]$1 modified, not saved", b_name(buf));
            return false;
        }
        // Marks the changes as given up, so that later checks of this buffer no longer count it as
        // modified.
        b_num(buf, ob::modified) = 0;
    }
    // These checks run only for the last window. A quit refused with "more files" goes through
    // when repeated, because buffer and change count still match; one edit in between brings the
    // checks back. close is checked each time, unless it is forced in a temporary session.
    if ((buf != morebuf || buf->changes != morechgs || what == EX_CLOSE) && wincount(nullptr) == 1 &&
        !(what == EX_CLOSE && forced && o_bool(og::tempsession))) {
        // Recorded before the checks, since a refusal returns straight out of them.
        morebuf = buf;
        morechgs = buf->changes;
        const bool discard = what == EX_QUIT && forced;
        for (Buffer *b = kovra_buffers; b; b = b->next) {
            // The window's own buffer was dealt with above for the other commands, but close has
            // neither written nor questioned it, so it is examined here.
            if (b_bool(b, ob::internal) || !b_bool(b, ob::modified) || (b == buf && what != EX_CLOSE))
                continue;
            if (!discard) {
                msg(LEVEL_ERROR, "check other buffers");
                return false;
            }
            b_num(b, ob::modified) = 0;
        }
        // argnext is the index of the next argument, so a value below the list's size means some
        // haven't been reached.
        if (!discard && argnext < static_cast<int>(arglist.size())) {
            msg(LEVEL_WARNING, "more files");
            return false;
        }
    }
    if (what == EX_CLOSE)
        b_num(buf, ob::retain) = 1;
    return true;
}

// Every state of the window pops, so the window closes.
void popall(Window *win) {
    // Only sets flags; the window and its states still exist when this returns.
    for (EditState *st = win->state; st; st = st->pop)
        st->flags |= ST_POP;
}

} // namespace

// ---------------------------------------------------------------- control flow

CommandResult ex_if(ExCommand &xinf) {
    const std::optional<std::string_view> text = neededtext(xinf);
    if (!text)
        return CMD_ERROR;
    const bool eval = xinf.ident == EX_EVAL;
    std::optional<std::string_view> value = calculate(*text, {}, eval);
    if (!value)
        return CMD_ERROR;
    // if runs nothing itself and only records the outcome for a later then or else.
    if (!eval) {
        exthenflag = calctrue(*value);
        return CMD_DONE;
    }
    const std::string commands(*value); // calculate's area is reused by the commands
    return exstring(xinf.win, commands);
}

CommandResult ex_then(ExCommand &xinf) {
    if (!xinf.text)
        return CMD_DONE;
    if (xinf.ident == EX_TRY) {
        // The earlier setting is kept and put back afterwards, so a try inside another try doesn't
        // turn messages on again too soon.
        const int hidden = msghide(1);
        const CommandResult r = exstring(xinf.win, *xinf.text);
        msghide(hidden);
        // Set after the commands have run, so an if among them can't overwrite the outcome. try
        // itself reports success either way.
        exthenflag = r == CMD_DONE;
        return CMD_DONE;
    }
    // then needs the flag true, else needs it false; the other one is skipped without an error.
    if (exthenflag != (xinf.ident == EX_THEN))
        return CMD_DONE;
    return exstring(xinf.win, *xinf.text);
}

CommandResult ex_while(ExCommand &xinf) {
    const std::optional<std::string_view> text = neededtext(xinf);
    if (!text)
        return CMD_ERROR;
    // Stored as text and not evaluated yet, because ex_do has to compute it afresh before each
    // pass.
    exdotest = std::string(*text);
    return CMD_DONE;
}

CommandResult ex_do(ExCommand &xinf) {
    if (!exdotest) {
        msg(LEVEL_ERROR, "missing :while");
        return CMD_ERROR;
    }
    // A copy, since the body may contain its own while and do, which replace and then clear
    // exdotest.
    const std::string test = *exdotest;
    CommandResult result = CMD_DONE;
    bool evalfailed = false;
    for (;;) {
        std::optional<std::string_view> value = calculate(test, {}, false);
        if (!value) {
            evalfailed = true;
            break;
        }
        if (!calctrue(*value))
            break;
        if (xinf.text) {
            // A failing body doesn't end the loop; the result of the last pass is what do returns.
            result = exstring(xinf.win, *xinf.text);
        } else {
            drawextext(xinf.win, std::string(*value) + "\n");
            result = CMD_DONE;
        }
        // Polled after each pass, so a loop whose condition stays true can still be stopped by the
        // interface.
        if (guipoll(false))
            break;
    }
    // Cleared on every way out of the loop, including a failed evaluation, so the next do needs a
    // while of its own.
    exdotest.reset();
    return evalfailed ? CMD_ERROR : result;
}

// ---------------------------------------------------------------- output and messages

CommandResult ex_echo(ExCommand &xinf) {
    if (xinf.ident == EX_ECHO) {
        drawextext(xinf.win, (xinf.text ? *xinf.text : std::string()) + "\n");
        return CMD_DONE;
    }
    std::optional<std::string_view> value = calculate(cmdtext(xinf), {}, false);
    if (!value)
        return CMD_ERROR;
    drawextext(xinf.win, std::string(*value) + "\n");
    return CMD_DONE;
}

CommandResult ex_message(ExCommand &xinf) {
    const bool error = xinf.ident == EX_ERROR;
    if (!xinf.text || xinf.text->empty())
        return error ? CMD_ERROR : CMD_DONE;
    std::string text = *xinf.text;
    if (text.front() == '[') // not an argument-type prefix
        text.front() = '{';
    const MessageLevel level = error ? LEVEL_ERROR
                               : xinf.ident == EX_WARNING ? LEVEL_WARNING
                                                          : LEVEL_INFO;
    msg(level, text);
    // error fails even though its message was shown, which lets a surrounding try see it as a
    // failure.
    return error ? CMD_ERROR : CMD_DONE;
}

// ---------------------------------------------------------------- options and digraphs

CommandResult ex_set(ExCommand &xinf) {
    if (xinf.ident == EX_SET) {
        std::string out;
        const bool ok = optset(xinf.forced, xinf.text ? *xinf.text : std::string(), out, 5000);
        // Output is shown even if optset failed, so what it listed before the failure isn't lost.
        if (!out.empty())
            drawextext(xinf.win, out);
        return ok ? CMD_DONE : CMD_ERROR;
    }
    // let name = expression
    const std::string_view text = cmdtext(xinf);
    // Splits the text by hand: "x = 1+2" gives the name x and the expression "1+2". A missing
    // name, "=" or expression all end in the same message.
    std::size_t i = 0;
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])))
        ++i;
    const std::string_view name = text.substr(0, i);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (name.empty() || i >= text.size() || text[i] != '=') {
        msg(LEVEL_ERROR, "missing rhs");
        return CMD_ERROR;
    }
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i >= text.size()) {
        msg(LEVEL_ERROR, "missing rhs");
        return CMD_ERROR;
    }
    std::optional<std::string_view> value = calculate(text.substr(i), {}, false);
    if (!value)
        return CMD_ERROR;
    // Copied out of calculate's area before optputstr gets it, as eval does in ex_if.
    const std::string copy(*value);
    return optputstr(name, copy, xinf.forced) ? CMD_DONE : CMD_ERROR;
}

CommandResult ex_digraph(ExCommand &xinf) {
    if (!xinf.text || xinf.text->empty()) {
        const int columns = xinf.win ? static_cast<int>(o_winnum(xinf.win, ow::columns)) : 80;
        const std::string out = diglist(xinf.forced, columns);
        if (!out.empty())
            drawextext(xinf.win, out);
        return CMD_DONE;
    }
    return digdefine(xinf.win, xinf.forced, *xinf.text) ? CMD_DONE : CMD_ERROR;
}

// display NAME switches the window's display mode, normal and display
// without a name return to or list them.
CommandResult ex_display(ExCommand &xinf) {
    Window *win = xinf.win;
    if (!win) {
        msg(LEVEL_ERROR, "[s]$1 needs a window", xinf.name);
        return CMD_ERROR;
    }
    // Stays empty for normal, and dispset then gets an empty name; display without a name lists
    // the modes instead.
    std::string_view name;
    if (xinf.ident == EX_DISPLAY && xinf.text)
        name = *xinf.text;
    if (xinf.ident == EX_DISPLAY && name.empty()) {
        displist(win);
        return CMD_DONE;
    }
    if (!dispset(win, name))
        return CMD_ERROR;
    // Taking the maximum keeps a stronger redraw that was already requested.
    win->di->redraw = std::max(win->di->redraw, DRAW_CHANGED);
    return CMD_DONE;
}

void exsaveconfig(Buffer *buf) {
    // The colours go last, because colorsave's text begins with an if line that its then lines
    // depend on.
    exappendtext(buf, digsavetext());
    exappendtext(buf, aliassavetext());
    colorsave(buf);
}

// ---------------------------------------------------------------- arguments and version

CommandResult ex_args(ExCommand &xinf) {
    if (!xinf.files.empty()) {
        arglist = std::move(xinf.files);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        xinf.files.clear();
        argnext = 0;
        return CMD_DONE;
    }
    const long width = xinf.win ? o_winnum(xinf.win, ow::columns) : 80;
    std::string out;
    long col = 0;
    for (std::size_t i = 0; i < arglist.size(); ++i) {
        // argnext is one past the current argument; right after a new list is set it is 0 and no
        // name gets brackets.
        const bool current = static_cast<int>(i) + 1 == argnext;
        const std::string name = current ? "[" + arglist[i] + "]" : arglist[i];
        if (i > 0) {
            // Keeps 4 columns spare: at width 80 a name of 10 characters still fits at column 66
            // but wraps at 67. The first name never wraps.
            if (col + static_cast<long>(name.size()) + 4 > width) {
                out += '\n';
                col = 0;
            } else {
                out += ' ';
                ++col;
            }
        }
        out += name;
        col += static_cast<long>(name.size());
    }
    out += '\n';
    drawextext(xinf.win, out);
    return CMD_DONE;
}

CommandResult ex_version(ExCommand &) {
    msg(LEVEL_INFO, "[s]kovra $1", o_text(og::version) ? o_text(og::version) : KOVRA_VERSION_TEXT);
    msg(LEVEL_INFO, "[s]$1", "kovra is a modal, screen-oriented text editor for character terminals");
#ifndef NDEBUG
    msg(LEVEL_INFO, "[s]$1", "This version of kovra is intended to be used only by its developers");
#endif
    msg(LEVEL_INFO, "[s]Ported to (os) by $1", KOVRA_CREDIT);
    return CMD_DONE;
}

// ---------------------------------------------------------------- leaving

CommandResult ex_xit(ExCommand &xinf) {
    Window *win = xinf.win;
    if (!win)
        return CMD_DONE;
    const std::string *file = xinf.files.empty() ? nullptr : &xinf.files[0];
    // Writing a file other than the buffer's own is what write may not do
    // under safer either.
    const Buffer *buf = exwinbuffer(win);
    const char *own = buf ? b_text(buf, ob::filename) : nullptr;
    // A buffer without a file name has nothing to compare with, so under safer any given name is
    // refused.
    if (file && o_bool(og::safer) && (!own || *file != own)) {
        msg(LEVEL_ERROR, "[s]$1 is unsafe", xinf.name);
        return CMD_ERROR;
    }
    if (!mayleave(win, xinf.ident, xinf.forced, file))
        return CMD_ERROR;
    popall(win);
    return CMD_DONE;
}

CommandResult ex_qall(ExCommand &xinf) {
    if (xinf.ident == EX_PRESERVE)
        o_num(og::tempsession) = 0;
    const ExIdent as = xinf.ident == EX_ONLY ? EX_CLOSE : EX_QUIT;
    // preserve ignores a "!", so modified buffers can still refuse and aren't discarded.
    const bool forced = xinf.ident == EX_PRESERVE ? false : xinf.forced;
    Window *current = xinf.win;
    bool ok = true;
    // Windows already decided on. The walk restarts from the head after each removal, and without
    // this set a refusing window would be asked, and would complain, again.
    std::set<Window *> refused;
    for (bool again = true; again;) {
        again = false;
        for (Window *w = windows; w; w = w->next) {
            if (w == current || refused.count(w))
                continue;
            if (!mayleave(w, as, forced, nullptr)) {
                refused.insert(w);
                ok = false;
                continue;
            }
            if (gui && gui->destroygw) {
                gui->destroygw(w->gw, false);
                again = true; // the list changed: walk it again
                // The window's entry may be gone after destroygw, so w->next must not be read.
                break;
            }
            refused.insert(w);
        }
    }
    // The window running the command comes last and is only flagged to close, since it is still in
    // use here; only keeps it open.
    if (current && xinf.ident != EX_ONLY) {
        if (mayleave(current, as, forced, nullptr))
            popall(current);
        else
            ok = false;
    }
    // A single refusal makes the command fail, though windows that agreed earlier have already
    // gone.
    return ok ? CMD_DONE : CMD_ERROR;
}
