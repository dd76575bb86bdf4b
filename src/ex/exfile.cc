// File and buffer commands: shell commands and filters, cut buffers and
// files run as ex text, marks, the file's status, switching files and
// buffers, the argument list, the current directory and mkexrc.
#include <algorithm>
#include <array>

#include "buffer/buffer.hh"
#include "calc/calc.hh"
#include "draw/draw.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "gui/gui.hh"
#include "io/io.hh"
#include "main/main.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// Output of programs and the text of sourced files move in pieces this big.
constexpr std::size_t SHELLPIECE = 4096;
constexpr std::size_t SOURCEPIECE = 1024;

// Looks up the offset of a line's first character with a temporary mark. A line below 1, or one
// that marksetline refuses, gives offset 0, so callers get a usable position even in an empty
// buffer.
long linestart(Buffer *buf, long line) {
    Mark m{nullptr, buf, 0};
    if (line >= 1 && marksetline(&m, line))
        return m.offset;
    return 0;
}


// A command's output to the window, without an interface program hook.
CommandResult shelloutput(Window *win, const std::string &command) {
    // The option is borrowed for the run. Its old value goes back just before the final return,
    // which the failed open reaches too, so don't add an early return in between.
    const long refresh = o_num(og::exrefresh);
    o_num(og::exrefresh) = 1;
    // If the open fails, both the reading and the close are skipped and the result is CMD_ERROR,
    // with no message from this function.
    bool ok = ioopen("!" + command, 'r', false, false, 't', IoBang::filter);
    if (ok) {
        std::array<char, SHELLPIECE> piece;
        long n;
        bool aborted = false; // reported by the poll
        // The loop ends in three ways, told apart by n: 0 at the end of the output, negative after
        // a read error, and still positive when the poll asked to stop.
        while ((n = ioread(piece)) > 0 && !(aborted = guipoll(false)))
            drawextext(win, std::string_view(piece.data(), static_cast<std::size_t>(n)));
        // a failing command is reported by the I/O layer
        const bool closed = ioclose();
        // Success needs both a good close and a complete read. An aborted run leaves n positive,
        // so it fails here but gets no second message below.
        ok = closed && n == 0;
        if (closed && n < 0 && !aborted)
            msg(LEVEL_ERROR, "[s]$1 failed", command);
    }
    o_num(og::exrefresh) = refresh;
    return ok ? CMD_DONE : CMD_ERROR;
}

// Filters the range through the command. The range is replaced only when
// the program succeeded, so a failing filter never costs the text.
CommandResult filterrange(ExCommand &xinf, const std::string &command) {
    // The interface's own hook is preferred over the plain prgopen. The choice is kept because the
    // close has to match the way the program was opened.
    const bool guiprg = gui && gui->prgopen;
    const bool opened = guiprg ? gui->prgopen(command, true, true) : prgopen(command, true, true);
    if (!opened) {
        msg(LEVEL_ERROR, "[s]can't run $1", command);
        return CMD_ERROR;
    }
    // Each path after a successful open goes through this once, the failing ones included, so no
    // return leaves the program open.
    auto close = [&] { return guiprg && gui->prgclose ? gui->prgclose() : prgclose(); };
    // The whole range is copied out and written before prggo, and the output is read after it. A
    // short count from prgwrite means that the program did not get all the text, so its result
    // would be useless.
    const std::string input = buftext(*xinf.rangestart, *xinf.rangeend);
    if (prgwrite(input) != static_cast<long>(input.size())) {
        msg(LEVEL_ERROR, "broken pipe");
        (void)close();
        return CMD_ERROR;
    }
    if (!prggo()) {
        (void)close();
        return CMD_ERROR;
    }
    // Output is gathered in memory and the buffer stays untouched until the exit status is known.
    std::string output;
    std::array<char, SHELLPIECE> piece;
    long n;
    bool aborted = false; // reported by the poll
    // As in shelloutput, n stays positive only if the poll stopped the loop, and the piece read
    // last is then dropped.
    while ((n = prgread(piece)) > 0 && !(aborted = guipoll(false)))
        output.append(piece.data(), static_cast<std::size_t>(n));
    // Closing comes before the checks because it yields the exit status, and because the error
    // returns below then have nothing left to clean up.
    const int status = close();
    // Tested ahead of the status, since a program that was cut short may well end with a failing
    // status and would be reported twice.
    if (aborted)
        return CMD_ERROR;
    if (status == 126 || status == 127) { // the shell's "cannot run" and "not found"
        msg(LEVEL_ERROR, "[s]can't run $1", command);
        return CMD_ERROR;
    }
    if (n < 0 || status != 0) {
        msg(LEVEL_ERROR, "[s]$1 failed", command);
        return CMD_ERROR;
    }
    const Mark at = *xinf.rangestart;
    // A command that succeeds without printing anything passes a length of 0 here, so the range is
    // replaced by nothing.
    bufreplace(at, *xinf.rangeend, output.data(), static_cast<long>(output.size()));
    return CMD_DONE;
}

// Saves or discards the window's buffer before it shows another: false
// after "[S]$1 modified, not saved".
bool leavebuffer(Window *win, bool forced) {
    Buffer *cur = exwinbuffer(win);
    // There is nothing to protect when the window has no buffer or the buffer is unmodified. A
    // buffer shown in more than one window may also be left, as its changes stay in view
    // elsewhere.
    if (!cur || !b_bool(cur, ob::modified) || exshowing(cur) > 1)
        return true;
    // Forcing only clears the modified flag; the buffer's text is not touched here.
    if (forced) {
        b_num(cur, ob::modified) = 0;
        return true;
    }
    // With autowrite, a successful save lets the window go. If the save fails, control falls
    // through to the message and the switch is refused.
    if (o_bool(og::autowrite) && bufsave(cur, false, false))
        return true;
    msg(LEVEL_ERROR, "[S]$1 modified, not saved", b_name(cur));
    return false;
}

} // namespace

// ---------------------------------------------------------------- running text

CommandResult ex_at(ExCommand &xinf) {
    if (!xinf.cutbuffer) {
        msg(LEVEL_ERROR, "cut buffer name required");
        return CMD_ERROR;
    }
    // A cut buffer that does not exist and one that holds no characters get the same message.
    Buffer *cb = cutbuffer(xinf.cutbuffer, false);
    if (!cb || b_num(cb, ob::bufchars) == 0) {
        msg(LEVEL_ERROR, "[C]cut buffer $1 empty", xinf.cutbuffer);
        return CMD_ERROR;
    }
    // The two marks span the whole cut buffer, from offset 0 to its character count, and experform
    // runs the text between them as ex commands.
    MarkHandle top(cb, 0), bottom(cb, b_num(cb, ob::bufchars));
    const CommandResult r = experform(xinf.win, top.get(), bottom.get());
    if (r == CMD_MORE) // nothing more will come: say so rather than fail silently
        msg(LEVEL_ERROR, "[C]incomplete command in cut buffer $1", xinf.cutbuffer);
    // CMD_MORE is turned into CMD_ERROR, so the caller is not asked to supply more text for a cut
    // buffer that has none.
    return r == CMD_DONE ? CMD_DONE : CMD_ERROR;
}

// Reads the whole file into a temporary buffer first and only then runs it through experform, so a
// read error means that none of its commands are run. The buffer is freed on each path after its
// allocation.
CommandResult ex_source(ExCommand &xinf) {
    if (xinf.files.size() != 1) {
        msg(LEVEL_ERROR, "[s]$1 requires a file name", xinf.name);
        return CMD_ERROR;
    }
    const std::string &name = xinf.files[0];
    // With "!", a name that dirperm classes as new counts as done, without a message. Without it,
    // the open below fails and the command with it.
    if (xinf.forced && dirperm(name) == DIRPERM_NEW)
        return CMD_DONE;
    // read as it stands: no line-end conversion, nothing beautified
    if (!ioopen(name, 'r', false, false, 'b'))
        return CMD_ERROR;
    Buffer *buf = bufalloc(nullptr, 0, true);
    std::array<char, SOURCEPIECE> piece;
    long n;
    while ((n = ioread(piece)) > 0)
        exappendtext(buf, std::string_view(piece.data(), static_cast<std::size_t>(n)));
    // ioclose stands first in the test so that the file is closed even when the last read failed.
    if (!ioclose() || n < 0) {
        buffree(buf);
        return CMD_ERROR;
    }
    // Saved for each form of the command, not just EX_SAFER, so a change that the sourced text
    // itself makes to this option is undone at the end as well. While it is set, step 9 of exparse
    // refuses commands flagged CF_UNSAFE.
    const long safer = o_num(og::safer);
    if (xinf.ident == EX_SAFER)
        o_num(og::safer) = 1;
    CommandResult r;
    {
        // The inner scope ends both mark handles before buffree destroys the buffer they point
        // into. Keep the marks inside it.
        MarkHandle top(buf, 0), bottom(buf, b_num(buf, ob::bufchars));
        r = experform(xinf.win, top.get(), bottom.get());
    }
    o_num(og::safer) = safer;
    buffree(buf);
    if (r == CMD_MORE) // nothing more will come: say so rather than fail silently
        msg(LEVEL_ERROR, "[s]incomplete command at the end of $1", name);
    return r == CMD_DONE ? CMD_DONE : CMD_ERROR;
}

// Runs a command in one of three ways: as a filter over an addressed range, through shelloutput
// when the interface has no program hook, or directly through that hook with no text passed in or
// read back.
CommandResult ex_bang(ExCommand &xinf) {
    if (!xinf.text || xinf.text->empty()) {
        msg(LEVEL_ERROR, "filter name is missing");
        return CMD_ERROR;
    }
    const std::string &command = *xinf.text;
    // The range marks alone don't prove that a range was typed, since the parser can fill them in
    // by default. addrgiven is what separates a filter from a plain command.
    if (xinf.addrgiven && xinf.rangestart && xinf.rangeend)
        return filterrange(xinf, command);
    if (!gui || !gui->prgopen)
        return shelloutput(xinf.win, command);
    // Pending output is completed and flushed before the program starts; otherwise the program's
    // own output could appear ahead of text written earlier.
    if (ioshowoutput.complete)
        ioshowoutput.complete(xinf.win);
    if (gui->flush)
        gui->flush();
    if (!gui->prgopen(command, false, false))
        return CMD_ERROR;
    // The program is already open at this point, so it has to be closed even though it could not
    // be run.
    if (!prggo()) {
        (void)(gui->prgclose ? gui->prgclose() : prgclose());
        return CMD_ERROR;
    }
    if ((gui->prgclose ? gui->prgclose() : prgclose()) != 0) {
        msg(LEVEL_ERROR, "[s]$1 failed", command);
        return CMD_ERROR;
    }
    return CMD_DONE;
}

// The interface suspends the editor itself when it can; otherwise an
// interactive shell runs as a "!" command would.
CommandResult ex_suspend(ExCommand &xinf) {
    if (gui && gui->suspend) {
        // The hook's result 0 means done and 1 means that it left the job to the code below, which
        // starts a shell. Other values are errors.
        const int r = gui->suspend(xinf.ident == EX_SHELL);
        if (r != 1)
            return r == 0 ? CMD_DONE : CMD_ERROR;
    }
    const char *shell = o_text(og::shell);
    xinf.text = shell ? shell : "/bin/sh";
    // Without addresses ex_bang cannot take its filter branch, so a range left in the record is
    // not fed to the shell.
    xinf.addrgiven = 0;
    return ex_bang(xinf);
}

// ---------------------------------------------------------------- marks and status

CommandResult ex_mark(ExCommand &xinf) {
    const std::string_view name = xinf.arg ? std::string_view(*xinf.arg) : std::string_view();
    // A mark name is exactly one lowercase letter. An empty argument, "A" and "ab" are all
    // refused, which keeps the index below within 0 ("a") to 25 ("z").
    if (name.size() != 1 || name[0] < 'a' || name[0] > 'z') {
        msg(LEVEL_ERROR, "bad mark name");
        return CMD_ERROR;
    }
    const int i = name[0] - 'a';
    // The start of the addressed range wins over the cursor's position when there is one.
    const long offset = xinf.rangestart ? xinf.rangestart->offset : xinf.position.offset;
    // The table owns its marks, so the old one is freed before its slot is overwritten.
    if (namedmark[i])
        markfree(namedmark[i]);
    namedmark[i] = markalloc(xinf.position.buffer, offset);
    return CMD_DONE;
}

CommandResult ex_file(ExCommand &xinf) {
    Buffer *buf = xinf.position.buffer;
    if (xinf.ident == EX_EQUAL) {
        if (xinf.addrgiven >= 2 && xinf.firstline != xinf.lastline)
            msg(LEVEL_INFO, "[ddd]$1,$2 = $3 lines", xinf.firstline, xinf.lastline,
                xinf.lastline - xinf.firstline + 1);
        else
            msg(LEVEL_INFO, "(buflines) lines");
        return CMD_DONE;
    }
    if (!xinf.files.empty()) {
        b_settext(buf, ob::filename, xinf.files[0]);
        // The text was not read from the newly named file, so the buffer no longer counts as
        // edited and the status below shows [NOT EDITED].
        b_num(buf, ob::edited) = 0;
        buftitle(buf, xinf.files[0]);
    }
    const long lines = b_num(buf, ob::buflines);
    if (xinf.win && exwinbuffer(xinf.win) == buf && lines > 0)
        msg(LEVEL_INFO,
            "[dd](filename)(readonly?\" [READONLY]\")(modified?\" [MODIFIED]\")"
            "(!edited?\" [NOT EDITED]\")(newfile?\" [NEW FILE]\") ($1 * 100 / $2)%",
            markline(*xinf.win->cursor), lines);
    else
        msg(LEVEL_INFO, "(filename)(readonly?\" [READONLY]\")(modified?\" [MODIFIED]\")"
                        "(!edited?\" [NOT EDITED]\")(newfile?\" [NEW FILE]\")");
    return CMD_DONE;
}

// ---------------------------------------------------------------- buffers and files

CommandResult ex_buffer(ExCommand &xinf) {
    std::string_view name = xinf.text ? std::string_view(*xinf.text) : std::string_view();
    // Blanks at the end of the command text would otherwise become part of the name that buffind
    // looks for.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    if (!name.empty()) {
        Buffer *buf = buffind(name);
        if (!buf) {
            msg(LEVEL_ERROR, "[S]no buffer named $1", name);
            return CMD_ERROR;
        }
        // The remembered cursor may lie past the end of the text by now, so it is pulled into the
        // range from 0 to the character count.
        const long off = std::clamp(buf->undocursor, 0L, b_num(buf, ob::bufchars));
        if (xinf.newcursor)
            markfree(xinf.newcursor);
        // The command just records the new cursor and does not switch the window itself. The
        // record owns the mark, which is why an earlier one is freed first.
        xinf.newcursor = markalloc(buf, off);
        return CMD_DONE;
    }
    std::string out;
    for (Buffer *b = kovra_buffers; b; b = b->next) {
        if (b_bool(b, ob::internal) && !xinf.forced)
            continue;
        const std::string_view bname = b_name(b);
        std::string line;
        for (Window *w = windows; w; w = w->next) {
            if (exwinbuffer(w) != b)
                continue;
            const std::string id = std::to_string(o_winnum(w, ow::windowid)) + ": ";
            // The window ids stop as soon as ids and name together would pass 195 characters; the
            // remaining windows are left out of the line.
            if (line.size() + id.size() + bname.size() > 195)
                break;
            line += id;
        }
        // Pads the id column to six characters so that names line up: "1: " gets three spaces,
        // while "1: 2: " is already full.
        if (line.size() < 6)
            line.append(6 - line.size(), ' ');
        // An internal buffer shows "-" even if it is modified. Otherwise "*" marks unsaved
        // changes.
        line += b_bool(b, ob::internal) ? '-' : b_bool(b, ob::modified) ? '*' : ' ';
        line += bname;
        if (b_num(b, ob::bufid) && line.size() < 190)
            line += " (" + std::to_string(b_num(b, ob::bufid)) + ")";
        out += line;
        out += '\n';
    }
    drawextext(xinf.win, out);
    return CMD_DONE;
}

namespace {

// The file part of edit, ex, visual and open: the new cursor in the file's
// buffer, or false after a message.
bool editfile(ExCommand &xinf) {
    Window *win = xinf.win;
    const std::string &name = xinf.files[0];
    const char *prev = o_text(og::previousfile);
    long line = prev && name == prev ? o_num(og::previousfileline) : 1;
    Buffer *existing = exbufferoffile(name);
    // Another buffer may already hold this file with unsaved changes. The current buffer is left
    // out here because leavebuffer checks it next.
    if (existing && existing != exwinbuffer(win) && b_bool(existing, ob::modified) && !xinf.forced) {
        msg(LEVEL_ERROR, "[S]$1 modified, not saved", b_name(existing));
        return false;
    }
    if (!leavebuffer(win, xinf.forced))
        return false;
    Buffer *buf = bufload(nullptr, name.c_str(), xinf.forced);
    if (!buf)
        return false;
    const long lines = b_num(buf, ob::buflines);
    // The file may have become shorter since the line was remembered. In an empty buffer line
    // becomes 1 too, and linestart turns that into offset 0.
    if (line < 1 || line > lines)
        line = 1;
    if (xinf.arg && (b_bool(buf, ob::newfile) || b_num(buf, ob::bufchars) > 0)) {
        // A separate record lets the "+" argument be parsed as an address without disturbing xinf.
        // It starts at the chosen line, so a relative address counts from there, and its
        // destructor frees any marks it holds.
        ExCommand addr;
        addr.win = win;
        addr.position = Mark{nullptr, buf, linestart(buf, line)};
        addr.firstline = addr.lastline = line;
        std::size_t pos = 0;
        // An argument that does not parse, leads to another buffer or falls outside 1 to lines is
        // ignored, and the cursor stays on the line chosen above. In an empty buffer no address
        // passes, since lines is 0.
        if (exparseaddress(*xinf.arg, pos, addr) && addr.position.buffer == buf &&
            addr.lastline >= 1 && addr.lastline <= lines)
            line = addr.lastline;
    }
    if (xinf.newcursor)
        markfree(xinf.newcursor);
    xinf.newcursor = markalloc(buf, linestart(buf, line));
    return true;
}

// visual and open: the states above the acted-on one pop when the command
// is done; it and the states below it work full screen or on the bottom row.
void setmode(Window *win, EditState *acting, bool open) {
    for (EditState *s = win->state; s && s != acting; s = s->pop)
        s->flags |= ST_1LINE;
    // Has to be read before the loop, which may clear the flag. It decides afterwards whether the
    // screen needs a full redraw.
    const bool wasopen = (acting->flags & ST_OPEN) != 0;
    for (EditState *s = acting; s; s = s->pop) {
        if (open) {
            // The state flag and the key-map flag change together, so that key maps follow the
            // mode the state is in.
            s->flags |= ST_OPEN;
            s->mapflags |= MAP_OPEN;
        } else {
            s->flags &= static_cast<uint16_t>(~ST_OPEN);
            s->mapflags &= static_cast<uint16_t>(~MAP_OPEN);
        }
    }
    // open mode left whatever it wrote on the screen
    if (wasopen && !open)
        win->di->redraw = DRAW_SCRATCH;
}

} // namespace

CommandResult ex_edit(ExCommand &xinf) {
    Window *win = xinf.win;
    EditState *st = win ? win->state : nullptr;
    // When the command was typed in a state that acts on another one, the state acted on is what
    // counts.
    EditState *acting = st && st->acton ? st->acton : st;
    // A state with another one below it is not the window's main buffer, so changing files or
    // modes there is refused before anything is altered.
    if (acting && acting->pop) {
        msg(LEVEL_ERROR, "[s]$1 only works on window's main buffer", xinf.name);
        return CMD_ERROR;
    }
    const bool modechange = xinf.ident == EX_VISUAL || xinf.ident == EX_OPEN;
    bool open = xinf.ident == EX_OPEN;
    if (modechange) {
        if (gui && gui->exmodeonly) {
            msg(LEVEL_ERROR, "this gui only supports ex mode");
            return CMD_ERROR;
        }
        if (!open && gui && !gui->moveto) {
            msg(LEVEL_WARNING, "using open mode");
            open = true;
        }
    }
    if (!xinf.files.empty()) {
        // The file comes before setmode, so a file that cannot be loaded leaves the window's mode
        // as it was. For visual and open the file is optional.
        if (!editfile(xinf))
            return CMD_ERROR;
    } else if (!modechange) {
        msg(LEVEL_ERROR, "no file name");
        return CMD_ERROR;
    }
    if (modechange && acting)
        setmode(win, acting, open);
    return CMD_DONE;
}

CommandResult ex_next(ExCommand &xinf) {
    const bool wnext = xinf.ident == EX_WNEXT;
    // the split forms open a window on the file instead of switching this one
    const bool split = xinf.ident == EX_SNEXT || xinf.ident == EX_SNEXTP ||
                       xinf.ident == EX_SREWIND || xinf.ident == EX_SLAST;
    if ((xinf.ident == EX_NEXT || xinf.ident == EX_SNEXT || wnext) && !xinf.files.empty()) {
        // The names typed become the new argument list. A moved-from vector has an unspecified
        // content, so it is cleared explicitly before later code can see it.
        arglist = std::move(xinf.files);
        xinf.files.clear();
        argnext = 0;
    }
    long index;
    switch (xinf.ident) {
    case EX_REWIND:
    case EX_SREWIND: index = 0; break;
    case EX_LAST:
    // With an empty list this gives -1, which the range check below turns into "no more files".
    case EX_SLAST: index = static_cast<long>(arglist.size()) - 1; break;
    case EX_PREVIOUS:
    case EX_SNEXTP:
        // argnext is the index after the file opened last. With the third file open it is 3, so
        // the previous one is at 3 - 2 = 1; below 2 there is nothing earlier.
        if (argnext < 2) {
            msg(LEVEL_ERROR, "no more files");
            return CMD_ERROR;
        }
        index = argnext - 2;
        break;
    default: index = argnext; break;
    }
    if (index < 0 || index >= static_cast<long>(arglist.size())) {
        msg(LEVEL_ERROR, "no more files");
        return CMD_ERROR;
    }
    Buffer *cur = exwinbuffer(xinf.win);
    // The current buffer matters only if this window is about to leave it and no other window
    // shows it. wnext goes on to save in any case, and the split forms skip this since the window
    // keeps its buffer.
    if (cur && !split && (wnext || exshowing(cur) == 1)) {
        if (b_bool(cur, ob::modified) && !o_bool(og::autowrite) && !wnext) {
            if (!xinf.forced) {
                msg(LEVEL_ERROR, "modified, not written");
                return CMD_ERROR;
            }
            b_num(cur, ob::modified) = 0;
        }
        if (!bufsave(cur, xinf.forced, wnext)) {
            // After a failed save argnext is set to the wanted file, so that a plain next tries
            // that same file.
            argnext = static_cast<int>(index);
            return CMD_ERROR;
        }
    }
    Buffer *buf = bufload(nullptr, arglist[static_cast<std::size_t>(index)].c_str(), false);
    if (!buf)
        return CMD_ERROR;
    if (split) {
        if (!exnewwindow(xinf.win, buf, ""))
            return CMD_ERROR;
    } else {
        if (xinf.newcursor)
            markfree(xinf.newcursor);
        xinf.newcursor = markalloc(buf, 0);
    }
    // Advanced only after the file is loaded and placed, so a failed load does not skip an entry
    // of the list.
    argnext = static_cast<int>(index) + 1;
    return CMD_DONE;
}

CommandResult ex_cd(ExCommand &xinf) {
    if (xinf.files.size() != 1) {
        msg(LEVEL_ERROR, "directory name required");
        return CMD_ERROR;
    }
    if (!xinf.forced)
        for (Buffer *b = kovra_buffers; b; b = b->next)
            if (!b_bool(b, ob::internal) && b_bool(b, ob::modified)) {
                msg(LEVEL_ERROR, "[S]$1 modified, not saved", b_name(b));
                return CMD_ERROR;
            }
    // Taken before the change but stored only after it succeeds, so a failed cd keeps the earlier
    // previous directory, which "~-" in file names stands for.
    const std::string old = dircwd();
    if (!dirchdir(xinf.files[0])) {
        msg(LEVEL_ERROR, "can't change directory");
        return CMD_ERROR;
    }
    o_settext(og::previousdir, old);
    // relative names may now mean other files
    for (Buffer *b = kovra_buffers; b; b = b->next)
        if (!b_bool(b, ob::internal))
            b_num(b, ob::edited) = 0;
    return CMD_DONE;
}

CommandResult ex_mkexrc(ExCommand &xinf) {
    Buffer *custom = buffind("Kovra custom initialization");
    // Without this buffer there is no customization to write, which counts as success.
    if (!custom)
        return CMD_DONE;
    const char *file = xinf.files.empty() ? EXRCFILE : xinf.files[0].c_str();
    const Mark from{nullptr, custom, 0}, to{nullptr, custom, b_num(custom, ob::bufchars)};
    const bool ok = bufwrite(from, to, file, xinf.forced);
    // A whole buffer written gets the file's name; this one keeps its own,
    // so that the next mkexrc finds it and refuses to overwrite the file.
    if (b_text(custom, ob::filename)) {
        b_settext(custom, ob::filename, std::nullopt);
        buftitle(custom, "Kovra custom initialization");
    }
    return ok ? CMD_DONE : CMD_ERROR;
}
