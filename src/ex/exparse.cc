// The ex parser: one command of text into an ExCommand, file-name
// arguments and their expansion, and command names as help topics.
#include <algorithm>
#include <cstring>

#include "calc/calc.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// peek gives a negative value at the end of the text, and the standard character tests must not be
// handed arbitrary negative numbers. Callers that pass a plain char cast it to unsigned char
// first.
bool isalnumc(int c) { return c >= 0 && std::isalnum(c); }
bool isalphac(int c) { return c >= 0 && std::isalpha(c); }
bool isdigitc(int c) { return c >= '0' && c <= '9'; }
// A command ends at the end of the text, a newline or "|". The terminator is only looked at, not
// consumed; exparse steps over it at its end.
bool atterm(const ExSource &src) {
    const int c = src.peek();
    return c < 0 || c == '\n' || c == '|';
}


// The buffer's file name, or "" when it has none.
std::string filenameof(Buffer *buf) {
    const char *f = buf ? b_text(buf, ob::filename) : nullptr;
    return f ? f : "";
}

// "#" or "#n" at src.pos: the alternate file or that buffer's file name.
std::optional<std::string> hashname(ExSource &src) {
    // buffilenumber needs a NUL-terminated string, which a view into the source is not, hence the
    // copy.
    std::string tmp(src.text.substr(src.pos));
    const char *cp = tmp.c_str();
    const char *start = cp;
    std::optional<std::string> name = buffilenumber(cp);
    // buffilenumber leaves cp on the last character it used. For "#12" that is two steps on, and
    // the extra 1 moves past the "2".
    src.pos += static_cast<std::size_t>(cp - start) + 1;
    // A buffer without a file name counts the same as no buffer at all, so callers have one case
    // to report.
    if (name && name->empty())
        name.reset();
    return name;
}

// Step 15 and 16: a word or the rest-of-line text with its quoting.
std::string quotedtext(ExSource &src, bool ctrlv, bool word) {
    // Two quoting schemes share this loop. With ctrlv a ^V takes the next character literally;
    // without it a backslash does so, but only before a blank or "|". The newline that ends the
    // text is left in the source.
    std::string out;
    for (;;) {
        int c = src.peek();
        if (c < 0 || c == '\n')
            break;
        if (word && (c == ' ' || c == '\t'))
            break;
        if (c == '|') {
            if (word && src.peek(1) == '\n') { // a "|" before the newline belongs to the word
                out += '|';
                ++src.pos;
                continue;
            }
            break;
        }
        ++src.pos;
        if (ctrlv && c == 0x16) {
            // The ^V itself is dropped and whatever follows is kept, even a newline or "|" that
            // would otherwise end the text.
            if (src.peek() >= 0)
                out += static_cast<char>(src.get());
            continue;
        }
        if (!ctrlv && c == '\\') {
            const int n = src.peek();
            if (n < 0 || n == '\n') {
                out += '\\';
                continue;
            }
            if (n == ' ' || n == '\t' || n == '|') {
                out += static_cast<char>(src.get());
                continue;
            }
            // Other escapes keep both characters, so "\d" reaches the handler intact. Taking the
            // pair together also stops the second of two backslashes from starting a new escape.
            out += '\\';
            out += static_cast<char>(src.get());
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The shell command from src.pos to the newline (see exshellcommand).
std::optional<std::string> shellcommand(ExSource &src, const ExCommand &xinf) {
    // The command runs to the newline, not to "|", because a "|" belongs to the shell. find gives
    // npos on a last line without a newline, which min turns into the text's end.
    const std::size_t end = std::min(src.text.find('\n', src.pos), src.text.size());
    const std::string_view line = src.text.substr(src.pos, end - src.pos);
    src.pos = end;
    return exshellcommand(line, xinf.position.buffer, xinf.win ? xinf.win->cursor : nullptr);
}

// File arguments (step 21).
bool filewords(ExSource &src, ExCommand &xinf, uint32_t flags) {
    if ((flags & CF_FILTER) && src.peek() == '!') {
        ++src.pos;
        const std::optional<std::string> cmd = shellcommand(src, xinf);
        if (!cmd)
            return false;
        // The leading "!" tells a command apart from ordinary text. No file name is added in this
        // case, and the rest of the line is used up.
        xinf.text = "!" + *cmd;
        return true;
    }
    bool firstword = true;
    for (;;) {
        src.skipwhite();
        if (atterm(src))
            break;
        std::string word;
        // Noted before the word is gathered, so that an escaped ">" at the front is not mistaken
        // for the append sign in the tests below.
        const bool escaped = src.peek() == '\\' && (src.peek(1) == '!' || src.peek(1) == '>');
        if (escaped)
            ++src.pos; // a leading backslash escapes "!" or ">"
        while (!src.atend()) {
            const int c = src.peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '|')
                break;
            ++src.pos;
            if (c == 0) {
                msg(LEVEL_ERROR, "NUL not allowed in file name");
                return false;
            }
            if (c == '\\') {
                const int n = src.peek();
                // A backslash needs a character after it on the same line.
                if (n < 0 || n == '\n') {
                    msg(LEVEL_ERROR, "oops");
                    return false;
                }
                if (n == ' ' || n == '\t' || n == '\\' || n == '#' || n == '!' || n == '*' ||
                    n == '%') {
                    ++src.pos;
                    // keep it literal through the evaluation in message mode
                    if (n == '\\' || n == '*')
                        word += '\\';
                    word += static_cast<char>(n);
                    continue;
                }
                // Any other backslash is an ordinary character. It is doubled so that one is left
                // after the evaluation, and the character after it is then read as usual.
                word += "\\\\";
                continue;
            }
            if (c == '%' || c == '#') {
                std::optional<std::string> f;
                if (c == '%') {
                    f = filenameof(xinf.position.buffer);
                    if (f->empty())
                        f.reset();
                } else {
                    // hashname expects to start on the "#" itself, which has already been passed.
                    --src.pos;
                    f = hashname(src);
                }
                if (!f) {
                    msg(LEVEL_ERROR, "[c]no value to substitute for $1", c);
                    return false;
                }
                // the name stays literal through the evaluation in message mode
                for (char fc : *f) {
                    if (fc == '\\' || fc == '$' || fc == '(' || fc == ')' || fc == '*' ||
                        fc == '?' || fc == '[')
                        word += '\\';
                    word += fc;
                }
                continue;
            }
            word += static_cast<char>(c);
        }
        // The append sign is valid only at the front of the first word, and only for commands that
        // take it.
        if (!escaped && word.starts_with(">>") && (!firstword || !(flags & CF_APPEND))) {
            msg(LEVEL_ERROR, "bad >>");
            return false;
        }
        if (!escaped && word == ">>") {
            xinf.files.push_back(">>");
            firstword = false;
            continue;
        }
        // ">>name" written together
        if (!escaped && firstword && (flags & CF_APPEND) && word.starts_with(">>")) {
            // The sign is stored as an entry of its own: ">>log" becomes ">>" and "log", the same
            // as when they are typed apart.
            xinf.files.push_back(">>");
            word.erase(0, 2);
        }
        firstword = false;
        // One word may add several names here when it holds wildcards, which is why the limit is
        // checked after the loop and not per word.
        if (!exaddfilearg(xinf.files, word, true))
            return false;
    }
    // ">>" counts as part of the first name
    std::size_t names = xinf.files.size();
    if (names && xinf.files[0] == ">>")
        --names;
    if (names > 1 && !(flags & CF_FILES)) {
        msg(LEVEL_ERROR, "too many files");
        return false;
    }
    // Falls back on the current buffer's file. A lone ">>" counts as no name, so it is followed by
    // that file name.
    if (names == 0 && (flags & CF_DFLFILE) && !xinf.text) {
        std::string f = filenameof(xinf.position.buffer);
        if (f.empty()) {
            msg(LEVEL_ERROR, "no file name");
            return false;
        }
        xinf.files.push_back(f);
    }
    return true;
}

// A "{" block or the rest of the line (step 22, not "!").
CommandResult commandlist(ExSource &src, ExCommand &xinf) {
    // Collects either a block or a single line into xinf.text. CMD_MORE means that the text ran
    // out before the list was complete; exparse then rewinds to the command's start.
    std::string out;
    if (src.peek() == '{') {
        ++src.pos;
        while (!src.atend() && src.peek() != '\n')
            ++src.pos; // the rest of the "{" line is ignored
        if (src.atend())
            return CMD_MORE;
        ++src.pos;
        int depth = 1;
        for (;;) {
            if (src.atend())
                return CMD_MORE;
            // Leading blanks go before the braces are looked for, so an indented "}" is
            // recognized. The stored lines lose their indentation as a result.
            src.skipwhite();
            // the text's last line may lack its newline
            std::size_t end = std::min(src.text.find('\n', src.pos), src.text.size());
            std::string_view line = src.text.substr(src.pos, end - src.pos);
            src.pos = end;
            if (!line.empty() && line.front() == '}') {
                // Only the brace that matches the first "{" ends the block. One of a nested block
                // is stored like any other line, so the nested block stays complete when the text
                // is run.
                if (--depth == 0)
                    break; // the terminating newline is left for the caller
            } else if (!line.empty() && line.back() == '{') {
                ++depth;
            }
            if (!src.atend())
                ++src.pos;
            if (line.empty())
                continue;
            out.append(line);
            out += '\n';
        }
        xinf.text = out;
        return CMD_DONE;
    }
    while (!src.atend() && src.peek() != '\n') {
        const int c = src.get();
        // A backslash before the newline continues the list on the next line, with the newline
        // itself kept in the text. If nothing follows, the command is incomplete.
        if (c == '\\' && src.peek() == '\n') {
            ++src.pos;
            out += '\n';
            if (src.atend())
                return CMD_MORE;
            continue;
        }
        if (c == '\\' && src.atend())
            return CMD_MORE;
        out += static_cast<char>(c);
    }
    if (!out.empty())
        out += '\n';
    xinf.text = out;
    return CMD_DONE;
}

// Print flags (CF_PRINTFLAG), with the window's number and list options.
void printflags(ExSource &src, ExCommand &xinf) {
    // Styles are 1 for "p", 2 for "#", 3 for "l" and 4 for "#" and "l" together. The order typed
    // does not matter: "#l" goes from 2 to 4 and "l#" from 3 to 4, and "p" does not lower a style
    // already set.
    int style = 0;
    bool any = false;
    for (;;) {
        const int c = src.peek();
        if (c == 'p') {
            if (!style)
                style = 1;
        } else if (c == '#') {
            style = (style == 3 || style == 4) ? 4 : 2;
        } else if (c == 'l') {
            style = (style == 2 || style == 4) ? 4 : 3;
        } else {
            break;
        }
        any = true;
        ++src.pos;
        src.skipwhite();
    }
    // exparse may call this twice for one command. Returning here keeps the style found by the
    // first call when the second finds no flags.
    if (!any)
        return;
    // The window's options add to flags that were typed, but do not bring about a style when there
    // were none.
    if (xinf.win && o_winbool(xinf.win, ow::number))
        style = (style == 3 || style == 4) ? 4 : 2;
    if (xinf.win && o_winbool(xinf.win, ow::list))
        style = (style == 2 || style == 4) ? 4 : 3;
    // A sign counts as an offset only with a digit right after it: "+3" gives 3 and "-3" gives -3.
    // Otherwise it stays in the source.
    if ((src.peek() == '+' || src.peek() == '-') && isdigitc(src.peek(1))) {
        const bool neg = src.get() == '-';
        const long n = src.number();
        xinf.printoffset = neg ? -n : n;
    }
    xinf.printstyle = style;
    expflag = style;
}

// The table entry a name or abbreviation selects; -1 for none. `len` gets
// the number of characters matched; `whole` whether they are the whole name.
int matchname(std::string_view typed, std::size_t &len) {
    const auto table = cmdnames;
    int cand = -1;
    len = 0;
    if (typed.empty())
        return -1;
    // The table's last entry is the one exparse uses for aliases. It is left out here and in the
    // search below, so that no typed name can select it.
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
        if (table[i].name[0] == typed[0]) {
            // The first entry with the right first letter wins, so the table's order decides what
            // a one-letter abbreviation means.
            cand = static_cast<int>(i);
            break;
        }
    if (cand < 0)
        return -1;
    len = 1;
    if (!isalnumc(static_cast<unsigned char>(typed[0])))
        if (typed.size() < 2 || !isalnumc(static_cast<unsigned char>(typed[1])))
            return cand;
    while (len < typed.size() && isalnumc(static_cast<unsigned char>(typed[len]))) {
        // The entries sharing the prefix mostly stand together, but not all
        // ("substitute" and "suspend"): the walk goes on past the others.
        int found = -1;
        // cand is the first entry that matches the characters so far, so no earlier entry can
        // match a longer prefix and the search may start there.
        for (std::size_t i = static_cast<std::size_t>(cand); i + 1 < table.size(); ++i) {
            std::string_view n = table[i].name;
            if (n.size() < len || n.substr(0, len) != typed.substr(0, len))
                continue;
            if (n.size() > len && n[len] == typed[len]) {
                found = static_cast<int>(i);
                break;
            }
        }
        // No name goes on with this character. The match so far stands, and exparse judges from
        // len whether the rest is an argument or a bad name.
        if (found < 0)
            break;
        cand = found;
        ++len;
    }
    return cand;
}

// A window prefix, digits and ":": the record moves to that window and its
// cursor. Digits without the ":" are left alone.
bool windowprefix(ExSource &src, ExCommand &xinf) {
    // The digits are read by looking ahead, without moving src.pos, so that a line address such as
    // "12" is still there for the address step.
    std::size_t i = 0;
    long id = 0;
    while (isdigitc(src.peek(i)))
        id = exnumstep(id, static_cast<char>(src.peek(i++)));
    if (i == 0 || src.peek(i) != ':' || id <= 0)
        return true;
    Window *w = windows;
    while (w && o_winnum(w, ow::windowid) != id)
        w = w->next;
    if (!w) {
        msg(LEVEL_ERROR, "bad window");
        return false;
    }
    // Steps over the i digits and the ":".
    src.pos += i + 1;
    xinf.win = w;
    xinf.position = Mark{nullptr, w->cursor->buffer, w->cursor->offset};
    src.skipwhite();
    return true;
}

// A buffer prefix, "(" name ")": the record moves to that buffer at its
// remembered cursor.
bool bufferprefix(ExSource &src, ExCommand &xinf) {
    if (src.peek() != '(')
        return true;
    ++src.pos;
    std::string name;
    while (!src.atend() && src.peek() != ')' && src.peek() != '\n' && src.peek() != '|') {
        // At most 99 characters of the name are kept, but the rest is still consumed, so the parse
        // goes on after the ")".
        if (name.size() < 99)
            name += static_cast<char>(src.peek());
        ++src.pos;
    }
    if (src.peek() == ')')
        ++src.pos;
    Buffer *buf = buffind(name);
    if (!buf) {
        msg(LEVEL_ERROR, "[S]no buffer named $1", name);
        return false;
    }
    long off = buf->undocursor;
    // A remembered cursor at or past the end of the text is replaced by the start of the buffer.
    if (off >= b_num(buf, ob::bufchars))
        off = 0;
    xinf.position = Mark{nullptr, buf, off};
    src.skipwhite();
    return true;
}

// The default range and the range marks (for CF_LINE and CF_RANGE).
void defaultrange(ExCommand &xinf, uint32_t flags) {
    Buffer *buf = xinf.position.buffer;
    if (!xinf.addrgiven) {
        // For commands with both flags the lack of an address has its own meaning, so the range
        // marks stay null and the handler can tell.
        if ((flags & CF_DFLALL) && (flags & CF_DFLTWO))
            return;
        if (flags & CF_DFLALL) {
            xinf.firstline = 1;
            xinf.lastline = b_num(buf, ob::buflines);
        }
    }
    if (xinf.addrgiven < 2 && (flags & CF_DFLTWO) && !(flags & CF_DFLALL))
        xinf.lastline = xinf.firstline + 1;
    const long last = b_num(buf, ob::buflines);
    // a count running past the end stops at the last line, so handlers that
    // step through the lines do not walk on past it
    if (xinf.linecount > 0)
        xinf.lastline = std::min(xinf.firstline + xinf.linecount - 1, std::max(last, xinf.firstline));
    xinf.rangestart = markalloc(buf, exlinestart(buf, xinf.firstline));
    // The end mark is the start of the line after the last one, so the range includes the final
    // newline. At the last line there is no such line and the buffer's end serves instead. The
    // record owns both marks.
    xinf.rangeend = markalloc(buf, xinf.lastline >= last ? b_num(buf, ob::bufchars)
                                                         : exlinestart(buf, xinf.lastline + 1));
}

} // namespace

// Holds the style of the latest print flags parsed. A command without flags leaves it as it was.
int expflag = 0;

// Parses one command in fixed steps, each taking its part from src. On CMD_DONE src stands past
// the terminator and any text lines; on CMD_MORE it is back at the command's start, so the same
// command can be parsed again with more text. On CMD_ERROR it stays where the parse stopped, and
// the record may be partly filled.
CommandResult exparse(Window *win, ExSource &src, ExCommand &xinf) {
    const std::size_t cmdstart = src.pos;

    // step 1
    if (o_num(og::verbose) > 2 && !win) {
        std::size_t e = src.text.find('\n', src.pos);
        msg(LEVEL_INFO, "[S]:$1", src.text.substr(src.pos, e == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : e - src.pos));
    }

    // step 2
    xinf.clear();
    // Clearing the record first frees the marks of an earlier parse, so one record can serve for
    // command after command.
    xinf.win = win;

    // step 3
    while (src.peek() == ':' || src.peek() == ' ' || src.peek() == '\t')
        ++src.pos;
    const bool empty = src.atend() || src.peek() == '\n';

    // step 4
    if (!win) {
        xinf.position = Mark{nullptr, bufdefault, 0};
    } else {
        EditState *st = stateacting(win);
        Mark *cur = st && st->cursor ? st->cursor : win->cursor;
        // The cursor is used only if it lies in the default buffer. Otherwise the command starts
        // at offset 0 of that buffer.
        if (cur && cur->buffer == bufdefault)
            xinf.position = Mark{nullptr, cur->buffer, cur->offset};
        else
            xinf.position = Mark{nullptr, bufdefault, 0};
    }
    if (!xinf.position.buffer) {
        msg(LEVEL_ERROR, "no buffer");
        return CMD_ERROR;
    }

    if (empty && src.history) {
        if (!src.atend())
            ++src.pos;
        Buffer *buf = xinf.position.buffer;
        // An empty line moves on to the next line and prints it, so on the last line there is
        // nowhere to go.
        if (markline(xinf.position) >= b_num(buf, ob::buflines)) {
            msg(LEVEL_ERROR, "no more lines");
            return CMD_ERROR;
        }
        ExSource plus{.text = "+p", .pos = 0};
        const std::size_t keep = src.pos;
        // "+p" is not empty, so this call cannot come back here and the recursion is one level
        // deep.
        CommandResult r = exparse(win, plus, xinf);
        src.pos = keep;
        return r;
    }

    // step 5: window prefix
    if (win) {
        if (!windowprefix(src, xinf))
            return CMD_ERROR;
        // The later steps have to work with the window that the prefix named.
        win = xinf.win;
    }

    // step 6: buffer prefix
    if ((!win || !win->seltop) && !bufferprefix(src, xinf))
        return CMD_ERROR;

    // step 7: addresses
    bool fromselection = false;
    xinf.firstline = xinf.lastline = markline(xinf.position);
    if (win && win->seltop && win->selbottom) {
        // Remembers that the range was not typed. Step 9 can then drop it quietly for a command
        // that takes no addresses.
        fromselection = true;
        xinf.position = Mark{nullptr, win->seltop->buffer, win->seltop->offset};
        xinf.firstline = markline(*win->seltop);
        xinf.lastline = markline(*win->selbottom);
        xinf.addrgiven = 2;
        // The selection is used up by the command. Its marks are freed and the pointers cleared,
        // so that the next command does not take it again.
        markfree(win->seltop);
        markfree(win->selbottom);
        win->seltop = win->selbottom = nullptr;
    } else if (src.peek() == '%') {
        ++src.pos;
        xinf.firstline = 1;
        xinf.lastline = b_num(xinf.position.buffer, ob::buflines);
        xinf.addrgiven = 2;
        src.skipwhite();
    } else if (src.peek() >= 0 && std::strchr("./?'`0123456789$+-,;", src.peek())) {
        int given = 0;
        for (;;) {
            xinf.firstline = xinf.lastline;
            if (!exaddress(src, xinf))
                return CMD_ERROR;
            ++given;
            xinf.addrgiven = given;
            src.skipwhite();
            if (src.peek() == ',') {
                ++src.pos;
                src.skipwhite();
                continue;
            }
            if (src.peek() == ';') {
                ++src.pos;
                // After ";" the position moves to the address just read, and a relative one that
                // follows counts from there. A "," leaves the position alone.
                xinf.position.offset = exlinestart(xinf.position.buffer, xinf.lastline);
                src.skipwhite();
                continue;
            }
            break;
        }
        // After one round firstline still holds the line the parse began at, not the address
        // typed.
        if (given == 1)
            xinf.firstline = xinf.lastline;
        if (xinf.lastline < xinf.firstline) {
            msg(LEVEL_ERROR, "bad range");
            return CMD_ERROR;
        }
    }
    src.skipwhite();

    // step 8: the command name
    int index;
    bool noname = false;   // no name typed: the command ends at its "|"
    std::string aliasname; // an alias name selects the alias entry
    if (const std::size_t alen = exaliaslength(src.text.substr(src.pos), aliasname)) {
        // An alias is handled by the table's last entry, with its own name kept for messages.
        index = static_cast<int>(cmdnames.size()) - 1;
        src.pos += alen;
    } else {
        std::size_t len = 0;
        index = matchname(src.text.substr(src.pos), len);
        const std::string_view typed = src.text.substr(src.pos);
        // run covers the whole alphanumeric word, so a message can show all of what was typed
        // instead of just the part that matched.
        std::size_t run = len;
        while (run < typed.size() && isalnumc(static_cast<unsigned char>(typed[run])))
            ++run;
        if (atterm(src)) {
            noname = true;
            // A buffer prefix alone is enough to mean "go there", even without an address. With
            // neither, the command does nothing and is treated as a comment.
            const bool other = win && win->cursor && xinf.position.buffer != win->cursor->buffer;
            index = exindexof((xinf.addrgiven || other) ? EX_GOTO : EX_COMMENT);
        } else if (index < 0) {
            msg(LEVEL_ERROR, "[s]bad command name $1", typed.substr(0, std::max<std::size_t>(run, 1)));
            return CMD_ERROR;
        } else if (len < typed.size() && isalnumc(static_cast<unsigned char>(typed[len]))) {
            // a character that matched nothing
            const ExCommandDesc &d = cmdnames[static_cast<std::size_t>(index)];
            // Something follows the matched part. It may be an argument if it is not a letter, if
            // the name is already complete, or if it is a "p" or "l" flag on a command that allows
            // flags there. Any other letter makes it a misspelt name.
            const int c = static_cast<unsigned char>(typed[len]);
            const bool whole = std::strlen(d.name) == len;
            const bool flag = (d.flags & CF_PRINTFLAG) && (d.flags & CF_CUTBUF) &&
                              (c == 'p' || c == 'l');
            if (!whole && isalphac(c) && !flag) {
                msg(LEVEL_ERROR, "[s]bad command name $1", typed.substr(0, run));
                return CMD_ERROR;
            }
            src.pos += len;
        } else {
            src.pos += len;
        }
    }
    const ExCommandDesc &desc = cmdnames[static_cast<std::size_t>(index)];
    const uint32_t flags = desc.flags;
    xinf.name = aliasname.empty() ? std::string(desc.name) : aliasname;
    xinf.ident = desc.ident;
    xinf.tableindex = index;

    // step 9: checks
    if (!win && !(flags & CF_INIT)) {
        msg(LEVEL_ERROR, "[s]$1 is illegal during initialization", xinf.name);
        return CMD_ERROR;
    }
    if (o_bool(og::safer) && (flags & CF_UNSAFE)) {
        msg(LEVEL_ERROR, "[s]$1 is unsafe", xinf.name);
        return CMD_ERROR;
    }
    if (xinf.addrgiven && !(flags & (CF_LINE | CF_RANGE))) {
        // Typed addresses are an error for such a command, while a selection that happened to
        // exist is simply ignored.
        if (!fromselection) {
            msg(LEVEL_ERROR, "[s]$1 doesn't use addresses", xinf.name);
            return CMD_ERROR;
        }
        xinf.addrgiven = 0;
        xinf.position = Mark{nullptr, xinf.position.buffer, xinf.position.offset};
    }
    if (xinf.addrgiven && xinf.firstline == 0 && !(flags & CF_ZERO)) {
        msg(LEVEL_ERROR, "[s]$1 doesn't allow address 0", xinf.name);
        return CMD_ERROR;
    }

    // step 10
    if (flags & CF_REPEAT)
        while (src.peek() == static_cast<unsigned char>(desc.name[0])) {
            // Counts repeats of the name's first character on top of the initial 1: a
            // one-character name typed three times gives 3.
            ++src.pos;
            ++xinf.repeat;
        }
    // step 11
    if ((flags & CF_PRINTFLAG) && (flags & CF_CUTBUF))
        printflags(src, xinf);
    // step 12
    if ((flags & CF_BANG) && src.peek() == '!') {
        ++src.pos;
        xinf.forced = true;
    }
    src.skipwhite();

    // step 13: regular expression
    if (flags & CF_REGEXP) {
        const int d = src.peek();
        // Any punctuation except "|" can delimit the pattern, since "|" ends the command.
        const bool delim = d > 0 && d != '|' && std::ispunct(d);
        if (!delim && xinf.ident == EX_SUBSTITUTE) {
            // A substitute without a pattern becomes the EX_AMP command, and no expression is
            // compiled for it here.
            xinf.ident = EX_AMP;
        } else {
            std::string pattern;
            bool closed = false; // the closing delimiter was there
            if (delim) {
                ++src.pos;
                // regbuildtext moves src.pos over the pattern and tells through closed whether a
                // delimiter ended it, which decides below if a replacement can follow.
                pattern = regbuildtext(static_cast<char>(d), src.text, src.pos, &closed);
            }
            Mark cursor = xinf.position;
            xinf.regexp = regcomp(pattern, &cursor);
            if (!xinf.regexp)
                return CMD_ERROR;
            if (flags & CF_REPLACE) {
                std::string rep;
                if (!delim) {
                    // No pattern and no replacement were typed, so the replacement is the "~" of
                    // vi, the previous replacement text. Without magic it needs the backslash to
                    // have that meaning.
                    rep = o_bool(og::magic) ? "~" : "\\~";
                } else if (!closed) {
                    rep.clear();
                } else {
                    while (!src.atend() && src.peek() != d && src.peek() != '\n') {
                        const int c = src.get();
                        // An escaped delimiter loses its backslash: with "/" as delimiter, "a\/b"
                        // becomes "a/b".
                        if (c == '\\' && src.peek() == d) {
                            rep += static_cast<char>(src.get());
                            continue;
                        }
                        rep += static_cast<char>(c);
                        // Other escapes are copied as pairs. In "\\/" the second backslash
                        // therefore does not hide the delimiter after it.
                        if (c == '\\' && !src.atend()) // a newline too: a line break
                            rep += static_cast<char>(src.get());
                    }
                    if (src.peek() == d)
                        ++src.pos;
                }
                xinf.arg = rep;
            }
        }
        src.skipwhite();
    }

    // step 14: destination
    if (flags & CF_DEST) {
        if (atterm(src)) {
            msg(LEVEL_ERROR, "[s]$1 requires destination", xinf.name);
            return CMD_ERROR;
        }
        // The same record is lent to the destination's address, so everything that describes the
        // source range is saved here and put back afterwards.
        const Mark savedpos = xinf.position;
        Window *const savedwin = xinf.win;
        const long savedfirst = xinf.firstline, savedlast = xinf.lastline;
        const int savedgiven = xinf.addrgiven;
        xinf.addrgiven = 0;
        // the destination may lie in another window's or buffer's text
        if ((win && !windowprefix(src, xinf)) || !bufferprefix(src, xinf))
            return CMD_ERROR;
        xinf.win = savedwin;
        // Relative destination addresses count from the position in the buffer the prefixes chose.
        xinf.lastline = markline(xinf.position);
        if (!exaddress(src, xinf))
            return CMD_ERROR;
        Buffer *dbuf = xinf.position.buffer;
        const long dline = xinf.lastline;
        xinf.destination = markalloc(dbuf, dline >= b_num(dbuf, ob::buflines)
                                               ? b_num(dbuf, ob::bufchars)
                                               : exlinestart(dbuf, dline + 1));
        xinf.position = savedpos;
        xinf.firstline = savedfirst;
        xinf.lastline = savedlast;
        xinf.addrgiven = savedgiven;
        xinf.exactoffset = 0;
        src.skipwhite();
    }

    // step 15, 16
    if ((flags & CF_WORD) && !atterm(src) && src.peek() != ' ' && src.peek() != '\t') {
        // The word has to follow at once; after a blank it would have been skipped in an earlier
        // step.
        xinf.arg = quotedtext(src, flags & CF_CTRLV, true);
        src.skipwhite();
    }
    if ((flags & CF_TEXT) && src.peek() != '\n' && !src.atend()) {
        if (src.peek() != '|')
            xinf.text = quotedtext(src, flags & CF_CTRLV, false);
    }

    // step 17: cut buffer
    if (flags & CF_CUTBUF) {
        // For commands that also take print flags, a "p" or "l" joined to the name was already
        // used as a flag in step 11. After a blank the same letter names a cut buffer here.
        const int c = src.peek();
        if (c == '@') {
            ++src.pos;
            // "@" is another way to name cut buffer "1".
            xinf.cutbuffer = '1';
        } else if (c == '"' && src.peek(1) >= 0 && src.peek(1) != '\n') {
            src.pos += 2;
            // The quote and the name are both passed, so the name is the character just behind
            // src.pos. Any character but a newline is accepted in this form.
            xinf.cutbuffer = static_cast<char>(src.text[src.pos - 1]);
        } else if (isalphac(c) || c == '<' || c == '>' || (isdigitc(c) && !(flags & CF_COUNT))) {
            ++src.pos;
            // A bare digit names a cut buffer only if the command takes no count; otherwise it is
            // left for step 18.
            xinf.cutbuffer = static_cast<char>(c);
        }
        src.skipwhite();
    }
    // step 18: count
    if ((flags & CF_COUNT) && isdigitc(src.peek())) {
        xinf.linecount = src.number();
        src.skipwhite();
    }
    // step 19: +command
    if ((flags & CF_PLUSCMD) && src.peek() == '+') {
        ++src.pos;
        std::string cmd;
        while (!atterm(src) && src.peek() != ' ' && src.peek() != '\t')
            cmd += static_cast<char>(src.get());
        // A "+" on its own means the last line, so it is stored as "$".
        xinf.arg = cmd.empty() ? "$" : cmd;
        src.skipwhite();
    }
    // step 20
    if (flags & CF_PRINTFLAG)
        printflags(src, xinf);
    // step 21
    if (flags & (CF_APPEND | CF_FILTER | CF_FILE | CF_FILES)) {
        if (!filewords(src, xinf, flags))
            return CMD_ERROR;
    }
    // step 22
    if ((flags & CF_CMDS) && !noname) {
        if (xinf.ident == EX_BANG) {
            xinf.text = shellcommand(src, xinf);
            if (!xinf.text)
                return CMD_ERROR;
        } else {
            if (commandlist(src, xinf) == CMD_MORE) {
                // Going back to the start lets the caller parse the whole command again once there
                // is more text. The next parse clears what has been filled in so far.
                src.pos = cmdstart;
                return CMD_MORE;
            }
            if (xinf.text && xinf.text->empty())
                xinf.text.reset();
        }
    }
    src.skipwhite();
    // step 23
    if (!atterm(src)) {
        // Whatever no earlier step has taken is an error, not something to skip.
        msg(LEVEL_ERROR, "[s]too many arguments for $1", xinf.name);
        return CMD_ERROR;
    }
    // step 24
    if ((flags & CF_NEEDTEXT) && !xinf.text &&
        (!win || (win->state && (win->state->flags & ST_ONESHOT)))) {
        msg(LEVEL_ERROR, "[s]$1 is illegal in vi mode", xinf.name);
        return CMD_ERROR;
    }
    // step 25
    if ((flags & CF_MODIFY) && b_bool(xinf.position.buffer, ob::locked) &&
        !(xinf.ident == EX_SUBSTITUTE && xinf.text && xinf.text->find('x') != std::string::npos) &&
        !(xinf.ident == EX_BANG && !xinf.addrgiven)) {
        // Two modifying commands get past the lock: a substitute with "x" in its flags, and "!"
        // without addresses, which ex_bang runs without replacing any text.
        msg(LEVEL_ERROR, "[s]buffer $1 is locked", b_name(xinf.position.buffer));
        return CMD_ERROR;
    }
    // step 26: the following lines as text
    if ((flags & CF_LINES) && !xinf.text) {
        // Passes the "|" or newline that ends the command itself, so the lines begin after it.
        if (src.peek() == '|')
            ++src.pos;
        else if (src.peek() == '\n')
            ++src.pos;
        std::string lines;
        bool ended = false;
        while (!src.atend()) {
            std::size_t end = src.text.find('\n', src.pos);
            // Only lines that end in a newline are taken here. What is left over is dealt with
            // below, depending on the source.
            if (end == std::string_view::npos) {
                break;
            }
            std::string_view line = src.text.substr(src.pos, end - src.pos);
            // "." ends the text anywhere. An empty line does so only before any text; after that
            // it is part of the text.
            if (line == "." || (line.empty() && lines.empty())) {
                src.pos = end + 1;
                ended = true;
                break;
            }
            lines.append(line);
            lines += '\n';
            src.pos = end + 1;
        }
        if (!ended && src.frombuffer) {
            // Text from a buffer may still grow, so without an end line the command waits. A
            // string is complete as it stands, and its end closes the text.
            src.pos = cmdstart;
            return CMD_MORE;
        }
        if (!ended && !src.atend()) { // a string's unterminated last line
            lines.append(src.text.substr(src.pos));
            lines += '\n';
            src.pos = src.text.size();
        }
        // With no lines the text stays unset, so a handler can tell "none given" from an argument.
        if (!lines.empty())
            xinf.text = lines;
        // This branch returns early, so the range has to be set here as well as in step 27.
        if (flags & (CF_LINE | CF_RANGE))
            defaultrange(xinf, flags);
        return CMD_DONE;
    }
    // step 27
    if (flags & (CF_LINE | CF_RANGE))
        defaultrange(xinf, flags);
    // step 28
    if (!src.atend())
        ++src.pos;
    return CMD_DONE;
}

// Turns one word into names in files: evaluation, then "~" forms, then wildcards. Returns false
// only if the evaluation fails, with nothing added in that case.
bool exaddfilearg(std::vector<std::string> &files, std::string_view name, bool expand) {
    // A name with a scheme in front, or one the caller wants literal, is added exactly as typed.
    if (!expand || !dirscheme(name).empty()) {
        files.emplace_back(name);
        return true;
    }
    // literal wildcard characters arrive escaped; evaluation drops the escapes
    bool wild = false;
    // Wildcards are looked for before the evaluation, while an escaped "*" can still be told from
    // a real one.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (name[i] == '*' || name[i] == '?' || name[i] == '[')
            wild = true;
    }
    std::optional<std::string_view> value = calculate(name, {}, true);
    if (!value)
        return false;
    // The value is just a view, so it is copied before it is edited and before other calls are
    // made.
    std::string result(*value);
    auto tilde = [&](std::string_view prefix, const char *dir) {
        if (result.starts_with(prefix) &&
            (result.size() == prefix.size() || result[prefix.size()] == '/')) {
            std::string rest = result.substr(prefix.size());
            // Removes the "/" after the prefix, as dirpath joins the two parts. For "~/" nothing
            // remains and the directory itself is the result.
            if (!rest.empty())
                rest.erase(0, 1);
            result = rest.empty() ? std::string(dir ? dir : "") : dirpath(dir ? dir : "", rest);
            return true;
        }
        return false;
    };
    const std::string cwd = dircwd();
    // The chain stops at the first form that matches, so a directory that was put in is not
    // expanded a second time.
    tilde("~+", cwd.c_str()) || tilde("~-", o_text(og::previousdir)) ||
        tilde("~", o_text(og::home));
    if (!wild) {
        // an escaped "*" is a literal one; the evaluation leaves its backslash
        for (std::size_t i = 0; (i = result.find("\\*", i)) != std::string::npos; ++i)
            result.erase(i, 1);
        files.push_back(result);
        return true;
    }
    std::vector<std::string> found;
    std::string first = dirfirst(result, false);
    // Getting the pattern itself back means that nothing matched. It is then added unchanged
    // below, so the word does not vanish.
    if (first != result) {
        found.push_back(first);
        while (std::optional<std::string> n = dirnext())
            found.push_back(*n);
    }
    if (found.empty()) {
        files.push_back(result);
        return true;
    }
    // Only the names from this word are sorted; names added by earlier words keep their places.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

// Gives the help topic for a command. Single punctuation characters have fixed topic words, or ""
// if there is none; anything else is looked up, so an abbreviation yields the full name.
std::string exname(std::string_view name) {
    if (name.size() == 1 && !isalphac(static_cast<unsigned char>(name[0]))) {
        switch (name[0]) {
        case '!': return "BANG";
        case '"': return "QUOTE";
        case '#': return "HASH";
        case '&': return "AMP";
        case '(': return "OPEN";
        case '<': return "LT";
        case '=': return "EQ";
        case '>': return "GT";
        case '@': return "AT";
        case '{': return "OCUR";
        case '~': return "TILDE";
        default: return "";
        }
    }
    const ExCommandDesc *d = exlookup(name);
    return d ? d->name : "";
}

// Expands "!", "%", "#" and "\@" in a shell command and remembers the result as the previous
// command. If a value is lacking, it reports that and returns nothing, leaving the previous
// command as it was.
std::optional<std::string> exshellcommand(std::string_view line, Buffer *buf, const Mark *cursor) {
    const std::string text(line); // buffilenumber reads up to a NUL
    std::string out;
    const auto novalue = [](char c) {
        msg(LEVEL_ERROR, "[c]no value to substitute for $1", c);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // At the end of the text next is NUL, so a final backslash matches none of the escapes and
        // is copied like any other character.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\' && next == '@') {
            ++i;
            if (!cursor) {
                msg(LEVEL_ERROR, "can't use \\@ during initialization");
                return std::nullopt;
            }
            // wordatcursor works on this copy, so the real cursor does not move. Afterwards the
            // copy marks the word's end and the returned mark its start.
            Mark at = *cursor;
            const Mark *word = wordatcursor(at);
            if (!word) {
                msg(LEVEL_ERROR, "cursor not on word");
                return std::nullopt;
            }
            // Inserted text is quoted to suit the place in the command built so far, so that
            // blanks or special characters in it don't reach the shell as syntax.
            out += prgquote(buftext(*word, at), prgplace(out));
        } else if (c == '\\' && (next == '!' || next == '%' || next == '#')) {
            // The backslash is dropped and the character stays literal.
            out += text[++i];
        } else if (c == '!') {
            const char *prev = o_text(og::previouscommand);
            if (!prev || !*prev)
                return novalue('!');
            // The previous command goes in unquoted because it is shell text itself, not a name.
            out += prev;
        } else if (c == '%') {
            const std::string f = filenameof(buf);
            if (f.empty())
                return novalue('%');
            out += prgquote(f, prgplace(out));
        } else if (c == '#') {
            const char *cp = text.c_str() + i;
            const std::optional<std::string> f = buffilenumber(cp);
            // i ends on the last character of "#n", and the loop's own increment steps past it.
            i = static_cast<std::size_t>(cp - text.c_str());
            if (!f || f->empty())
                return novalue('#');
            out += prgquote(*f, prgplace(out));
        } else {
            out += c;
        }
    }
    if (out.empty())
        return std::nullopt; // an empty shell command fails without a message
    // The expanded form is stored. After "ls %" on a file named a.txt, a later "!" brings back "ls
    // a.txt", even if another file is current by then.
    o_settext(og::previouscommand, out);
    return out;
}

ExCommand::~ExCommand() { clear(); }

// Frees the four marks the record owns and puts each field back to its starting value. Pointers
// are nulled, so calling it again, as the destructor does, is harmless.
void ExCommand::clear() {
    for (Mark **m : {&rangestart, &rangeend, &destination, &newcursor})
        if (*m) {
            markfree(*m);
            *m = nullptr;
        }
    win = nullptr;
    position = Mark{};
    firstline = lastline = exactoffset = 0;
    addrgiven = 0;
    name.clear();
    ident = {};
    tableindex = 0;
    // The name itself counts as the first repeat.
    repeat = 1;
    forced = false;
    regexp.reset();
    arg.reset();
    text.reset();
    files.clear();
    cutbuffer = 0;
    // -1 stands for no count typed, which keeps it apart from a typed 0.
    linecount = -1;
    printstyle = 0;
    printoffset = 0;
}
