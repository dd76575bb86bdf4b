// The ex executor: running parsed commands from buffer text and strings,
// and printing lines in the print styles.
#include "display/display.hh"
#include "draw/draw.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "window/window.hh"

// Runs ex commands taken from buffer text or from a string, and prints buffer lines to a window.
// experform and exstring parse one command at a time with exparse and hand it to exexecute, which
// calls the handler from the command table and then applies the cursor, print and configuration
// results. Handlers can lead back here, so file-level counters track the depth: executing marks
// commands run inside another command, globaldepth those run under a global command, and nesting
// limits runs of text within text.
int globaldepth = 0;

namespace {

// Commands run by other commands' handlers belong to the outer command's
// undo version.
int executing = 0;

// Text that runs itself (a cut buffer holding "@a", a script sourcing
// itself) stops at this depth instead of exhausting the stack.
constexpr int MAXNESTING = 100;
// Shared by experform and exstring, so a buffer run that leads to a string run counts as two
// levels.
int nesting = 0;

struct NestingScope {
    NestingScope() { ++nesting; }
    ~NestingScope() { --nesting; }
    NestingScope(const NestingScope &) = delete;
    NestingScope &operator=(const NestingScope &) = delete;
    [[nodiscard]] bool toodeep() const {
        // The constructor has already counted this level, so 100 nested runs pass and the 101st is
        // refused. The destructor takes the level off again on the refused path too.
        if (nesting <= MAXNESTING)
            return false;
        msg(LEVEL_ERROR, "commands nested too deeply");
        return true;
    }
};

// Gives the offset where the mark's line begins, or 0 when the line cannot be found, as may happen
// in an empty buffer.
long startofline(const Mark &m) {
    Mark l{nullptr, m.buffer, 0};
    const long line = markline(m);
    if (line >= 1 && marksetline(&l, line))
        return l.offset;
    return 0;
}

// Rebuilds "Kovra custom initialization" after a configuration command.
void rebuildcustom() {
    Buffer *buf = bufalloc("Kovra custom initialization", 0, true);
    Mark from{nullptr, buf, 0}, to{nullptr, buf, b_num(buf, ob::bufchars)};
    // The old text goes first, so settings from an earlier rebuild do not stay beside the new
    // ones.
    bufreplace(from, to, nullptr, 0);
    optsave(buf);
    mapsave(buf);
    exsaveconfig(buf); // digraphs, aliases and colours
    if (gui && gui->savesettings)
        gui->savesettings(buf, windefault ? windefault->gw : nullptr);
}

// The end of a top-level command is a commit point: what a crash leaves
// is the state after the last command that completed.
struct CommitAtEnd {
    // Read before exexecute raises executing, so a command started by another command's handler
    // sees a nonzero count and leaves the commit to the outer one.
    const bool toplevel = executing == 0;
    CommitAtEnd() = default;
    CommitAtEnd(const CommitAtEnd &) = delete;
    CommitAtEnd &operator=(const CommitAtEnd &) = delete;
    ~CommitAtEnd() {
        if (toplevel)
            sessync();
    }
};

} // namespace

// Runs one parsed command: undo bookkeeping, handler, then the results the handler left in xinf.
// Any handler result other than CMD_DONE comes back as CMD_ERROR, with the cursor move, printing
// and configuration rebuild skipped.
CommandResult exexecute(ExCommand &xinf) {
    const ExCommandDesc &desc = cmdnames[static_cast<std::size_t>(xinf.tableindex)];
    Window *win = xinf.win;
    const CommitAtEnd commit;

    if (!desc.handler) {
        msg(LEVEL_ERROR, "[s]$1 is not available yet", xinf.name);
        return CMD_ERROR;
    }

    // undo bookkeeping: each top-level command of a window is one user action
    if (!globaldepth) {
        // A command run from another's handler leaves eventcounter alone, so its changes share the
        // outer command's number. Under a global command this whole block is skipped; the global
        // command itself passes through it before globaldepth is raised.
        if (win && !executing)
            ++eventcounter;
        if (win && win->cursor)
            bufwilldo(*win->cursor, false);
        // The mark handed over is the first that applies: the destination, the window's cursor if
        // it is in the edited buffer, the range end, then the start position.
        if (desc.flags & CF_MODIFY) {
            if (xinf.destination)
                bufwilldo(*xinf.destination, true);
            else if (win && win->cursor && win->cursor->buffer == xinf.position.buffer)
                bufwilldo(*win->cursor, true);
            else if (xinf.rangeend)
                bufwilldo(*xinf.rangeend, true);
            else
                bufwilldo(xinf.position, true);
        }
    }
    if (desc.flags & CF_EXIT)
        bufmsgtype = LEVEL_INFO;

    // Saved because the command may address a buffer other than the one on screen; the default is
    // put back after the handler if it has changed.
    Buffer *prevdefault = bufdefault;
    EditState *acting = win ? stateacting(win) : nullptr;
    if (win && acting && acting->cursor && xinf.position.buffer != acting->cursor->buffer)
        bufoptions(xinf.position.buffer);

    const bool global = xinf.ident == EX_GLOBAL || xinf.ident == EX_VGLOBAL;
    if (global)
        ++globaldepth;
    ++executing;
    const CommandResult r = desc.handler(xinf);
    --executing;
    if (global)
        --globaldepth;
    if (bufdefault != prevdefault && prevdefault && (!win || winexists(win)))
        bufoptions(prevdefault);
    if (r != CMD_DONE)
        return CMD_ERROR;

    // The handler may have closed the window, so win must not be dereferenced until this check has
    // passed.
    if (win && !winexists(win))
        return CMD_DONE;
    if (!win)
        goto config;

    // Fetched again because the handler may have changed the window's state.
    acting = stateacting(win);
    if (xinf.newcursor && acting && acting->cursor) {
        Mark *cur = acting->cursor;
        // A cursor in another buffer is accepted only from commands flagged CF_SWITCH; otherwise
        // the mark is freed and the window stays where it was.
        if (xinf.newcursor->buffer != cur->buffer && !(desc.flags & CF_SWITCH)) {
            markfree(xinf.newcursor);
            xinf.newcursor = nullptr;
        } else {
            if (xinf.newcursor->buffer != cur->buffer) {
                // Must come before marksetbuffer, while the cursor still gives the old file name
                // and line.
                optprevfile(b_text(cur->buffer, ob::filename), markline(*cur));
                if (gui && gui->settitle)
                    gui->settitle(win->gw, b_name(xinf.newcursor->buffer));
                marksetbuffer(cur, xinf.newcursor->buffer);
                bufoptions(xinf.newcursor->buffer);
                dispsetbuf(win);
            }
            cur->offset = xinf.newcursor->offset;
            // Top and bottom follow the cursor into its buffer and collapse onto its offset, so
            // neither is left pointing into the old buffer.
            for (Mark *m : {acting->top, acting->bottom})
                if (m) {
                    marksetbuffer(m, cur->buffer);
                    m->offset = cur->offset;
                }
            markfree(xinf.newcursor);
            xinf.newcursor = nullptr;
            win->wantcol = 0;
        }
    }
    if (win->cursor) {
        Buffer *buf = win->cursor->buffer;
        const long chars = b_num(buf, ob::bufchars);
        // A command may have shortened the buffer. With 10 characters in lines of 4 and 6, a
        // cursor at 12 moves to 4, the start of the last line; in an empty buffer it goes to 0.
        if (win->cursor->offset >= chars) {
            win->cursor->offset = chars;
            if (chars > 0) {
                Mark last{nullptr, buf, chars - 1};
                win->cursor->offset = startofline(last);
            }
        }
        if (xinf.printstyle) {
            // printoffset counts lines from the cursor. A result outside the buffer prints
            // nothing, and the temporary mark leaves the cursor in place.
            long line = markline(*win->cursor) + xinf.printoffset;
            const long lines = b_num(buf, ob::buflines);
            if (line >= 1 && line <= lines) {
                Mark m{nullptr, buf, 0};
                marksetline(&m, line);
                (void)exprintlines(win, &m, 1, xinf.printstyle);
            }
        }
    }
config:
    if (desc.flags & CF_CONFIG)
        rebuildcustom();
    return CMD_DONE;
}

// Runs the text between top and bottom, moving top past each completed command. After a parse
// failure or an incomplete command top is not advanced, and exparse's result is returned
// unchanged, so a caller can tell CMD_MORE from an error.
CommandResult experform(Window *win, Mark *top, Mark *bottom) {
    const NestingScope scope;
    if (scope.toodeep())
        return CMD_ERROR;
    Buffer *buf = top->buffer;
    const bool history = std::string_view(b_name(buf)) == "Kovra ex history";
    for (;;) {
        if (top->offset >= bottom->offset)
            return CMD_DONE;
        const long base = top->offset;
        // A differing count after a command means the copied text may be stale; the inner loop
        // then stops and the rest is copied afresh from top to bottom.
        const long changes = buf->changes;
        const std::string text = buftext(*top, *bottom);
        ExSource src{.text = text, .pos = 0, .frombuffer = true, .history = history};
        // commands run from this copy until one changes the script's buffer
        while (!src.atend()) {
            ExCommand xinf;
            const CommandResult r = exparse(win, src, xinf);
            if (r != CMD_DONE)
                return r;
            // Turns the position in the copy into a buffer offset: a copy taken at 40 and parsed
            // up to 12 gives 52.
            const long noted = base + static_cast<long>(src.pos);
            if (exexecute(xinf) != CMD_DONE)
                return CMD_ERROR;
            top->offset = noted;
            // a long script reaches the poll between commands too
            if (guipoll(false))
                return CMD_ERROR;
            if (buf->changes != changes)
                break;
        }
        if (src.atend() && buf->changes == changes)
            return CMD_DONE;
    }
}

// Runs a whole string, stopping at the first failure. The text is not copied, so it must stay
// valid until the last command has finished.
CommandResult exstring(Window *win, std::string_view text) {
    const NestingScope scope;
    if (scope.toodeep())
        return CMD_ERROR;
    ExFlowScope level; // the text's own loop state; the caller's flags come back
    ExSource src{.text = text, .pos = 0};
    while (!src.atend()) {
        ExCommand xinf;
        const CommandResult r = exparse(win, src, xinf);
        if (r == CMD_MORE) // nothing more will come: say so rather than fail silently
            msg(LEVEL_ERROR, "incomplete command");
        if (r != CMD_DONE)
            return CMD_ERROR;
        if (exexecute(xinf) != CMD_DONE)
            return CMD_ERROR;
    }
    return CMD_DONE;
}

// Runs the text between the state's own top and bottom marks; experform moves that top mark
// forward as commands complete.
CommandResult exenter(Window *win) {
    EditState *st = win->state;
    if (!st || !st->top || !st->bottom)
        return CMD_ERROR;
    return experform(win, st->top, st->bottom);
}

// Prints up to count lines from the mark's line and returns the offset where the last printed line
// starts. Style 0 prints nothing and returns the mark's offset; styles 2 and 4 add line numbers, 3
// and 4 show tabs and line ends visibly.
long exprintlines(Window *win, const Mark *mark, long count, int style) {
    if (style == 0)
        return mark->offset;
    Buffer *buf = mark->buffer;
    // At least 1, since the tab loop divides by it.
    const long tabstop = std::max<long>(1, b_num(buf, ob::tabstop));
    const bool list = style == 3 || style == 4;
    const bool number = style == 2 || style == 4;
    const bool utf8 = bufenc(buf) == Enc::utf8;
    long line = markline(*mark);
    Mark start{nullptr, buf, startofline(*mark)};
    long lastprinted = start.offset;
    const long chars = b_num(buf, ob::bufchars);
    std::string out;
    for (long i = 0; i < count && start.offset < chars; ++i, ++line) {
        if (guipoll(false))
            break;
        lastprinted = start.offset;
        out.clear();
        if (number) {
            std::string n = std::to_string(line);
            // Keeps the number column 6 wide: 42 gets four leading spaces, and 1000005 becomes
            // 000005.
            if (n.size() > 6)
                n.erase(0, n.size() - 6); // the last 6 digits, zeros kept
            out.append(6 - n.size(), ' ');
            out += n;
            out += "  ";
        }
        // Counted from the start of the text, not the number prefix, so tabs expand alike with or
        // without line numbers.
        long col = 0;
        Scan scan(&start);
        const char *cp = scan.get();
        long off = start.offset;
        while (cp && *cp != '\n') {
            const unsigned char c = static_cast<unsigned char>(*cp);
            if (c >= 128 && utf8) {
                // a whole character: itself, or the stand-in of an invalid
                // byte and of a character that cannot be shown
                const Chr ch = chrscan(scan.ptr(), Enc::utf8);
                const ChrForm form = chrform(ch, Enc::utf8);
                out.append(form.text, form.len);
                col += chrwidth(ch, Enc::utf8);
                // A character advances the offset by its length in bytes but the column by its
                // display width.
                off += ch.len;
                cp = chrscannext(scan.ptr(), Enc::utf8);
                continue;
            }
            if (c == '\t' && !list) {
                // Writes at least one space: with a tabstop of 8, a tab at column 3 gives 5 spaces
                // and one at column 8 gives 8.
                do {
                    out += ' ';
                    ++col;
                } while (col % tabstop);
            } else if (c < 32 || c == 127) {
                out += '^';
                // Flipping this bit gives the caret letter: 1 becomes ^A, 127 becomes ^?, and in
                // list style a tab (9) becomes ^I.
                out += static_cast<char>(c ^ 0x40);
                col += 2;
            } else if (c >= 128 && list) {
                // Reached only when the buffer is not UTF-8; byte 0xe9 prints as \xe9.
                static const char hex[] = "0123456789abcdef";
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
                col += 4;
            } else {
                out += static_cast<char>(c);
                ++col;
            }
            cp = scan.next();
            ++off;
        }
        if (list)
            out += '$';
        out += '\n';
        (utf8 ? drawextextutf8 : drawextext)(win, out);
        // off stands on the newline, so the next line starts one past it. After a last line
        // without a newline this lands beyond chars and ends the loop.
        start.offset = off + 1;
    }
    return lastprinted;
}
