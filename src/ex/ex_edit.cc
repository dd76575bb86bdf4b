// The ex commands that change or show buffer text line by line.
#include <algorithm>
#include <cstring>

#include "calc/calc.hh"
#include "draw/draw.hh"
#include "ex/ex_int.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// Finds the line number of the offset and sets a scratch mark to that line; if either step fails
// the result is 0, the start of the buffer.
long linestartof(Buffer *buf, long offset) {
    Mark m{nullptr, buf, offset};
    const long line = markline(m);
    if (line < 1 || !marksetline(&m, line))
        return 0;
    return m.offset;
}


// The caller owns the mark. Handlers hand it over by storing it in xinf.newcursor and must free it
// themselves on a path that doesn't.
Mark *newmark(Buffer *buf, long offset) { return markalloc(buf, offset); }

// False without a window, so the handlers can ask during initialisation too.
bool windownumber(const ExCommand &xinf) { return xinf.win && o_winbool(xinf.win, ow::number); }
bool windowlist(const ExCommand &xinf) { return xinf.win && o_winbool(xinf.win, ow::list); }

} // namespace

// All three commands insert at a line start: append below the range, insert above it, and change
// in place of the range, which is cut first.
CommandResult ex_append(ExCommand &xinf) {
    Buffer *buf = xinf.rangestart->buffer;
    long at;
    if (xinf.ident == EX_CHANGE) {
        Mark from = *xinf.rangestart, to = *xinf.rangeend;
        cutyank(0, from, to, 'L', true);
        at = xinf.rangestart->offset;
    } else if (xinf.ident == EX_APPEND) {
        // rangeend is the start of the line after lastline, so the new text lands below the
        // addressed lines.
        at = xinf.rangeend->offset;
    } else {
        at = xinf.rangestart->offset;
    }
    if (xinf.text && !xinf.text->empty()) {
        Mark m{nullptr, buf, at};
        bufreplace(m, m, xinf.text->data(), static_cast<long>(xinf.text->size()));
        // The cursor goes on the last inserted character, not behind it: "ab\n" inserted at 10
        // gives 12, which is still in the last new line.
        xinf.newcursor = newmark(buf, at + static_cast<long>(xinf.text->size()) - 1);
    } else {
        xinf.newcursor = newmark(buf, at);
    }
    return CMD_DONE;
}

// Delete and yank share this handler; only EX_DELETE makes cutyank remove the lines as well.
CommandResult ex_delete(ExCommand &xinf) {
    const char c = xinf.cutbuffer;
    // Name 0 means that none was given and skips the test. The cast is needed because isalnum is
    // undefined for negative char values.
    if (c && !std::isalnum(static_cast<unsigned char>(c)) && c != '^' && c != '<' && c != '>') {
        msg(LEVEL_ERROR, "bad cut buffer");
        return CMD_ERROR;
    }
    cutyank(c, *xinf.rangestart, *xinf.rangeend, 'L', xinf.ident == EX_DELETE);
    return CMD_DONE;
}

// The lines are selected first; then the commands run on each selected line
// that still exists, in order. Lines the commands insert are never visited.
CommandResult ex_global(ExCommand &xinf) {
    Window *win = xinf.win;
    EditState *top = win ? win->state : nullptr;
    // Follows acton one step to the state whose text is being edited. A state that acts on yet
    // another one, or that has no cursor, is refused.
    EditState *acted = top ? (top->acton ? top->acton : top) : nullptr;
    if (!acted || acted->acton || !acted->cursor) {
        msg(LEVEL_ERROR, "[s]$1 only works on main buffer", xinf.name);
        return CMD_ERROR;
    }
    // "!" and vglobal both invert, and together they still invert once: a forced vglobal selects
    // the same lines as a plain one.
    const bool invert = xinf.ident == EX_VGLOBAL || xinf.forced;
    const std::string cmds = xinf.text ? *xinf.text : "p\n";
    Mark *cur = acted->cursor;
    // A plain copy of buffer and offset, because the commands below move the window's own cursor
    // from line to line.
    const Mark saved{nullptr, cur->buffer, cur->offset};
    Buffer *buf = xinf.rangestart->buffer;
    // The commands run through the window's cursor, so it must be in the addressed buffer, which
    // need not be the one it was in.
    if (cur->buffer != buf) {
        marksetbuffer(cur, buf);
        cur->offset = xinf.rangestart->offset;
    }
    BufLines selection(buf, xinf.firstline);
    reginterrupted = false;
    for (long at = xinf.rangestart->offset; at < xinf.rangeend->offset;) {
        const Mark line{nullptr, buf, at};
        const bool match = regexec(*xinf.regexp, line, true) != 0;
        // An interrupted search ends here before any command has run, so the text is unchanged.
        if (reginterrupted) {
            xinf.newcursor = newmark(cur->buffer, cur->offset);
            return CMD_DONE;
        }
        selection.add(match != invert);
        // regexec leaves the start of the following line in nextline. If that doesn't lie beyond
        // the current line, the offset jumps to the end of the buffer, so the loop can't hang.
        const long next = std::min(xinf.regexp->nextline, b_num(buf, ob::bufchars));
        at = next > at ? next : b_num(buf, ob::bufchars);
    }
    selection.done();
    CommandResult result = CMD_DONE;
    // The selection yields 0 when it is used up. The line count is read afresh each time because
    // the commands may have deleted lines.
    for (long line; (line = selection.next()) != 0 && line <= b_num(buf, ob::buflines);) {
        // The previous round's commands may have taken the cursor to another buffer.
        if (cur->buffer != buf)
            marksetbuffer(cur, buf);
        cur->offset = exlinestart(buf, line);
        if (exstring(win, cmds) != CMD_DONE) {
            result = CMD_ERROR;
            break;
        }
        // A stop requested by the user ends the loop but is no failure: result stays CMD_DONE.
        if (guipoll(false))
            break;
    }
    // Records where the last command left the cursor before the window's cursor is put back. The
    // old offset is clamped since the commands may have shortened that buffer.
    xinf.newcursor = newmark(cur->buffer, cur->offset);
    if (cur->buffer != saved.buffer)
        marksetbuffer(cur, saved.buffer);
    cur->offset = std::min(saved.offset, b_num(saved.buffer, ob::bufchars));
    return result;
}

// Builds the joined text in out and inserts it before the old text. At each step, finished text
// ends at oldat, and the old text still to be read starts at oldat + consumed.
CommandResult ex_join(ExCommand &xinf) {
    Buffer *buf = xinf.rangestart->buffer;
    if (xinf.lastline > b_num(buf, ob::buflines)) {
        msg(LEVEL_ERROR, "nothing to join with this line");
        return CMD_ERROR;
    }
    long joins = xinf.lastline - xinf.firstline;
    const char *ends = o_text(og::sentenceend);
    if (!ends || !*ends)
        ends = ".!?";
    const long gap = std::clamp(o_num(og::sentencegap), 0L, 3L);
    // The range is read and joined a piece at a time, the joined text going
    // in front of the old text, which is deleted at the end: memory stays
    // flat whatever the size of the range.
    constexpr long piece = 65536;
    const Mark from = *xinf.rangestart;
    const long total = xinf.rangeend->offset - from.offset;
    const bool atbufend = xinf.rangeend->offset >= b_num(buf, ob::bufchars);
    long oldat = from.offset; // where the old text starts now
    long consumed = 0;        // old characters read so far
    long produced = 0;        // joined characters made so far
    std::string out;
    char last = ' ';
    long lastjoin = from.offset;
    bool pending = false; // a newline was joined; blanks after it are skipped
    // Chooses the blanks for one join: none before ")" or after a blank, the sentence gap after a
    // sentence end, otherwise one. A nextc of -1 means that the next character isn't known.
    const auto joinblanks = [&](int nextc) {
        long blanks;
        if (nextc == ')' || last == ' ' || last == '\t')
            blanks = 0;
        else if (std::strchr(ends, last))
            blanks = gap;
        else
            blanks = 1;
        out.append(static_cast<std::size_t>(blanks), ' ');
        produced += blanks;
        // Keeps empty lines from adding up: joining "a", "" and "b" puts one blank at the first
        // newline, none at the second, and gives "a b".
        if (blanks)
            last = ' ';
        pending = false;
    };
    // Inserting moves the old text back by the size of out, so oldat must follow or later reads
    // and the final deletion would hit the wrong text.
    const auto flush = [&] {
        const Mark at{nullptr, buf, oldat};
        bufreplace(at, at, out.data(), static_cast<long>(out.size()));
        oldat += static_cast<long>(out.size());
        out.clear();
    };
    while (consumed < total) {
        if (guipoll(false)) { // the joins made so far stay, the rest is as it was
            if (pending)
                joinblanks(-1);
            // Only the old text already read is deleted; what follows it was never copied and must
            // remain.
            flush();
            bufreplace(Mark{nullptr, buf, oldat}, Mark{nullptr, buf, oldat + consumed}, nullptr, 0);
            return CMD_ERROR;
        }
        const long n = std::min(piece, total - consumed);
        const std::string text = buftext(Mark{nullptr, buf, oldat + consumed},
                                         Mark{nullptr, buf, oldat + consumed + n});
        for (std::size_t k = 0; k < text.size(); ++k) {
            const char c = text[k];
            const long index = consumed + static_cast<long>(k);
            if (pending) {
                if (c == ' ' || c == '\t')
                    continue;
                joinblanks(static_cast<unsigned char>(c));
            }
            if (c == '\n' && joins > 0) {
                // The newline that ends the buffer is kept even if joins are left to make.
                if (index + 1 >= total && atbufend) {
                    out += c;
                    ++produced;
                    continue;
                }
                // Taken before the blanks are added, so the cursor ends where the last removed
                // newline was.
                lastjoin = from.offset + produced;
                --joins;
                pending = !xinf.forced; // a forced join adds and skips no blanks
                continue;
            }
            // A closing quote or parenthesis doesn't hide the sentence end before it: after `Go."`
            // last is still ".", so the next join uses the sentence gap.
            if (c == '"' || c == ')') {
                if (last == ' ' || last == '\t')
                    last = c;
            } else {
                last = c;
            }
            out += c;
            ++produced;
        }
        consumed += n;
        if (static_cast<long>(out.size()) >= piece)
            flush();
    }
    if (pending)
        joinblanks(-1);
    flush();
    // The old text is still there in full behind the joined text and goes in one deletion.
    const Mark oldfrom{nullptr, buf, oldat};
    const Mark oldto{nullptr, buf, oldat + total};
    bufreplace(oldfrom, oldto, nullptr, 0);
    xinf.newcursor = newmark(buf, lastjoin);
    const long lines = xinf.lastline - xinf.firstline + 1;
    if (o_num(og::report) && lines >= o_num(og::report))
        msg(LEVEL_INFO, "[d]$1 lines joined", lines);
    return CMD_DONE;
}

// Copy and move both paste first; move then deletes the source, whose offsets must be corrected if
// the paste went in front of it.
CommandResult ex_move(ExCommand &xinf) {
    Buffer *src = xinf.rangestart->buffer;
    Mark *dest = xinf.destination;
    long s = xinf.rangestart->offset, e = xinf.rangeend->offset;
    const long len = e - s;
    // Only a destination strictly inside the range is refused; its two ends are allowed.
    if (dest->buffer == src && dest->offset > s && dest->offset < e) {
        msg(LEVEL_ERROR, "destination can't be inside source");
        return CMD_ERROR;
    }
    const long d = dest->offset;
    bufpaste(*dest, *xinf.rangestart, *xinf.rangeend);
    // With the source at 20 to 30 and the destination at 5, the pasted 10 characters push the
    // source to 30 to 40. Without this the deletion would remove the wrong text.
    if (dest->buffer == src && d <= s) {
        s += len;
        e += len;
    }
    Mark *cursor = nullptr;
    // Worked out before the source is deleted, while d + len - 1 is still the last character of
    // the new copy; the cursor goes to the start of that line.
    if (len > 0)
        cursor = newmark(dest->buffer, linestartof(dest->buffer, d + len - 1));
    if (xinf.ident == EX_MOVE) {
        const Mark from{nullptr, src, s}, to{nullptr, src, e};
        // the executor started a version only in the destination's buffer
        if (dest->buffer != src)
            bufwilldo(from, true);
        bufreplace(from, to, nullptr, 0);
    }
    // newcursor is set only for the buffer the command applies to; for another buffer the mark has
    // no owner and is freed.
    if (cursor && cursor->buffer == xinf.position.buffer)
        xinf.newcursor = cursor;
    else if (cursor)
        markfree(cursor);
    return CMD_DONE;
}

CommandResult ex_print(ExCommand &xinf) {
    const int flags = xinf.printstyle;
    // Print flags, the command itself and the window's options add up: "number" in a window with
    // list set prints in style 4.
    const bool number = flags == 2 || flags == 4 || xinf.ident == EX_NUMBER || windownumber(xinf);
    const bool list = flags == 3 || flags == 4 || xinf.ident == EX_LIST || windowlist(xinf);
    const int style = number && list ? 4 : number ? 2 : list ? 3 : 1;
    const long last = exprintlines(xinf.win, xinf.rangestart, xinf.lastline - xinf.firstline + 1,
                                   style);
    // The flags have been served here, so they are cleared to keep the lines from being printed
    // again.
    xinf.printstyle = 0;
    xinf.newcursor = newmark(xinf.rangestart->buffer, last);
    return CMD_DONE;
}

CommandResult ex_put(ExCommand &xinf) {
    const Mark at{nullptr, xinf.rangestart->buffer, xinf.rangestart->offset};
    // Address 0 is passed on as a case of its own through lastline.
    const Mark *r = cutput(xinf.cutbuffer, xinf.win, at, xinf.lastline != 0, false, true);
    if (!r)
        return CMD_ERROR;
    xinf.newcursor = newmark(r->buffer, r->offset);
    return CMD_DONE;
}

// Takes either a shell command, kept with its leading "!", or exactly one file name, and reads
// below the range.
CommandResult ex_read(ExCommand &xinf) {
    std::string name;
    const bool filter = xinf.text && xinf.text->starts_with("!");
    if (filter) {
        name = *xinf.text;
    } else if (xinf.files.size() == 1) {
        name = xinf.files[0];
    } else {
        msg(LEVEL_ERROR, "filename required");
        return CMD_ERROR;
    }
    Buffer *buf = xinf.rangeend->buffer;
    const long from = xinf.rangeend->offset;
    // bufread moves this mark to the end of what it read, which is how the end is known below.
    Mark *at = newmark(buf, from);
    if (!bufread(*at, name.c_str(), filter)) {
        markfree(at);
        return CMD_ERROR;
    }
    // a last line without its newline gets one, not to run into the next line
    if (const long end = at->offset; end > from && bufendline(buf, end))
        at->offset = end + 1;
    // Steps back one character to reach the last line read: 10 characters read at 50 leave the
    // mark at 60, and 59 lies in that line. In a one-line state the cursor stays behind the text.
    if (!(xinf.win && xinf.win->state && (xinf.win->state->flags & ST_1LINE)) && at->offset > 0)
        at->offset = linestartof(buf, at->offset - 1);
    xinf.newcursor = at;
    return CMD_DONE;
}

// Measures each line's indentation in columns, adds the signed amount and writes the indentation
// anew, so mixed blanks and tabs are normalised. An interruption leaves the lines before it
// shifted.
CommandResult exshiftlines(Buffer *buf, long first, long last, bool right, bool forced, long repeat) {
    const long tabstop = std::max<long>(1, b_num(buf, ob::tabstop));
    long amount = b_num(buf, ob::shiftwidth) * repeat;
    if (!right)
        amount = -amount;
    const bool autotab = b_bool(buf, ob::autotab);
    for (long line = first; line <= last; ++line) {
        if (guipoll(false))
            return CMD_ERROR;
        const long start = exlinestart(buf, line);
        long col = 0, end = start;
        {
            Mark m{nullptr, buf, start};
            Scan scan(&m);
            const char *cp = scan.get();
            // A tab advances to the next tab stop: with tabstop 8, column 3 becomes 8. end stops
            // at the first character that is kept.
            for (; cp && (*cp == ' ' || *cp == '\t'); cp = scan.next(), ++end)
                col = *cp == ' ' ? col + 1 : (col / tabstop + 1) * tabstop;
            // Skips empty lines unless forced. A line holding only blanks has end beyond start and
            // is shifted like the others.
            if ((!cp || *cp == '\n') && end == start && !forced)
                continue;
        }
        const long newcol = std::max(0L, col + amount);
        std::string ws;
        long c = 0;
        // With tabstop 8, column 12 becomes one tab and four blanks, or twelve blanks without
        // autotab.
        if (autotab)
            for (; c + tabstop <= newcol; c += tabstop)
                ws += '\t';
        ws.append(static_cast<std::size_t>(newcol - c), ' ');
        const Mark from{nullptr, buf, start}, to{nullptr, buf, end};
        bufreplace(from, to, ws.data(), static_cast<long>(ws.size()));
    }
    const long lines = last - first + 1;
    if (o_num(og::report) && lines >= o_num(og::report))
        msg(LEVEL_INFO, "[ds]$1 lines $2ed", lines, right ? ">" : "<");
    return CMD_DONE;
}

CommandResult ex_shift(ExCommand &xinf) {
    return exshiftlines(xinf.rangestart->buffer, xinf.firstline, xinf.lastline, xinf.ident == EX_SHIFTR,
                        xinf.forced, xinf.repeat);
}

// Redo is an undo by a negative count. The window's cursor is set directly, so newcursor stays
// unset, and a window is required.
CommandResult ex_undo(ExCommand &xinf) {
    long n = 1;
    if (xinf.arg) {
        if (!calcnumber(*xinf.arg) || (n = std::atol(xinf.arg->c_str())) <= 0) {
            msg(LEVEL_ERROR, "bad undo level");
            return CMD_ERROR;
        }
    }
    Mark *cursor = xinf.win->cursor;
    // A negative result means that there is no such version; otherwise it is the offset for the
    // cursor.
    const long r = bufundo(*cursor, xinf.ident == EX_UNDO ? n : -n);
    if (r < 0) {
        msg(LEVEL_ERROR, "[s]nothing to $1", xinf.name);
        return CMD_ERROR;
    }
    cursor->offset = r;
    return CMD_DONE;
}

CommandResult ex_write(ExCommand &xinf) {
    Buffer *buf = xinf.rangestart->buffer;
    const char *own = b_text(buf, ob::filename);
    std::string target;
    bool filter = false;
    if (xinf.text && xinf.text->starts_with("!")) {
        target = *xinf.text;
        filter = true;
    } else if (!xinf.files.empty()) {
        // ">>" with a name appends to that file; alone it appends to the buffer's own file, if it
        // has one.
        if (xinf.files[0] == ">>")
            target = xinf.files.size() > 1 ? ">>" + xinf.files[1] : (own ? std::string(">>") + own : "");
        else
            target = xinf.files[0];
    } else if (own) {
        target = own;
    }
    if (target.empty() || target == ">>") {
        msg(LEVEL_ERROR, "no file name");
        return CMD_ERROR;
    }
    if (!filter) {
        // The name is remembered without ">>" and the blanks after it, and only if it differs from
        // the buffer's own. This happens before writing, so a failed write remembers it too.
        std::string plain = target;
        if (plain.starts_with(">>")) {
            plain.erase(0, 2);
            plain.erase(0, plain.find_first_not_of(" \t") == std::string::npos
                               ? plain.size()
                               : plain.find_first_not_of(" \t"));
        }
        if (!own || plain != own)
            optprevfile(plain.c_str(), 1);
    }
    if (!bufwrite(*xinf.rangestart, *xinf.rangeend, target.c_str(), xinf.forced, filter))
        return CMD_ERROR;
    return CMD_DONE;
}

CommandResult ex_z(ExCommand &xinf) {
    Buffer *buf = xinf.rangestart->buffer;
    int style = 1;
    if (windownumber(xinf))
        style = 2;
    if (windowlist(xinf))
        style = style == 2 ? 4 : 3;
    char kind = '+';
    long size = o_num(og::window);
    bool sizegiven = false;
    if (xinf.text) {
        long n = 0;
        // The characters may come in any order; a later kind replaces an earlier one, and digits
        // build one number even across blanks.
        for (char c : *xinf.text) {
            if (c == ' ' || c == '\t' || c == 'p')
                continue;
            if (c == '#')
                style = style == 3 || style == 4 ? 4 : 2;
            else if (c == 'l')
                style = style == 2 || style == 4 ? 4 : 3;
            else if (std::strchr("+-.=^", c))
                kind = c;
            else if (c >= '0' && c <= '9') {
                n = exnumstep(n, c);
                sizegiven = true;
            } else {
                msg(LEVEL_ERROR, "bad argument to :z");
                return CMD_ERROR;
            }
        }
        if (sizegiven)
            size = n;
    }
    if (size < 1)
        size = 1;
    const long line = xinf.firstline;
    long first;
    switch (kind) {
    case '-': first = line - size + 1; break;
    case '.': first = line - size / 2; break;
    case '=':
        size = std::max(1L, size - 2);
        first = line - size / 2;
        break;
    case '^': first = line - 2 * size + 1; break;
    default: first = line; break;
    }
    if (first < 1) {
        size -= 1 - first;
        first = 1;
    }
    const long lines = b_num(buf, ob::buflines);
    if (first + size - 1 > lines)
        size = lines - first + 1;
    if (size < 1)
        size = kind == '=' ? 0 : 1;
    Mark m{nullptr, buf, exlinestart(buf, first)};
    xinf.newcursor = newmark(buf, m.offset);
    if (kind != '=') {
        xinf.newcursor->offset = exprintlines(xinf.win, &m, size, style);
        return CMD_DONE;
    }
    // "=" prints the lines before, a rule, the line itself, another rule and the lines after. The
    // cursor goes to the framed line, not to the last one printed.
    const std::string sep(79, '-');
    if (line > first)
        (void)exprintlines(xinf.win, &m, line - first, style);
    drawextext(xinf.win, sep + "\n");
    Mark l{nullptr, buf, exlinestart(buf, line)};
    (void)exprintlines(xinf.win, &l, 1, style);
    drawextext(xinf.win, sep + "\n");
    if (first + size - 1 > line) {
        Mark after{nullptr, buf, exlinestart(buf, line + 1)};
        (void)exprintlines(xinf.win, &after, first + size - 1 - line, style);
    }
    xinf.newcursor->offset = l.offset;
    return CMD_DONE;
}

// The comment entry, and goto: both need nothing but the cursor.
CommandResult ex_comment(ExCommand &xinf) {
    switch (xinf.ident) {
    case EX_COMMENT: return CMD_DONE;
    case EX_GOTO: {
        Buffer *buf = xinf.position.buffer;
        const long line = std::max(1L, xinf.lastline);
        xinf.newcursor = newmark(buf, exlinestart(buf, line));
        return CMD_DONE;
    }
    default:
        msg(LEVEL_ERROR, "[s]$1 is not available yet", xinf.name);
        return CMD_ERROR;
    }
}
