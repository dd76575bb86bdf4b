// The substitute, "&" and "~" ex commands.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "buffer/buffer.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// One substitution in progress, and between commands the previous one.
struct Substitution {
    std::shared_ptr<Regexp> regexp; // the pattern (shared with the remembered one)
    std::string replacement;        // after "~" expansion
    int printmode = 0;              // print style of changed lines, 0 none
    bool global = false;            // "g": every match in a line
    bool execute = false;           // "x": run the replacement as ex commands
    bool confirm = false;           // "c": ask before each change
    long instance = 0;              // only the instance-th match of each line; 0 none
    Window *window = nullptr;       // the window the command runs in
    MarkHandle cursor;              // where the search goes on
    MarkHandle end;                 // end of the line range
    long perline = 0;               // matches so far in the current line
    long linefirst = -1;            // start of the current line's first match
    long printat = -1;              // offset in a changed line still to print, or -1
    long changedlines = 0;          // lines changed
    long substitutions = 0;         // substitutions made
    long lastat = -1;               // start of the last substitution
    bool reprompt = false;          // a new ex command line follows the confirmation
    // Replacements of the current line not yet made (batched mode only).
    struct Pending {
        long from, to;    // the matched text, in the line as it still stands
        std::string text; // its replacement
    };
    bool batched = false;           // replacements of a line are made together
    std::vector<Pending> pending;   // in text order, all in one line
    long pendingend = 0;            // offset of that line's newline (or the end)
    long pendingbytes = 0;          // replacement text held in pending
};

// A line's replacements wait for at most this many matches or bytes of
// replacement text; a long line is changed in pieces.
constexpr std::size_t PENDING_MAX = 4096;
constexpr long PENDING_BYTES = 256 * 1024;

// The remembered substitution: pattern, replacement and flags.
struct Remembered {
    std::shared_ptr<Regexp> regexp;
    int printmode = 0;
    bool global = false, execute = false, confirm = false;
    long instance = 0;
};
std::optional<Remembered> prev;

void printline(Substitution &sub, long offset) {
    const Mark at{nullptr, sub.cursor->buffer, offset};
    exprintlines(sub.window, &at, 1, sub.printmode);
}

// Where a mark at `m` ends up when the pending replacements are made one
// after another, each moving the marks as a single replacement does.
long markafter(const std::vector<Substitution::Pending> &pending, long m) {
    long shift = 0;
    for (const auto &p : pending) {
        const long f = p.from + shift, t = p.to + shift;
        const long delta = static_cast<long>(p.text.size()) - (p.to - p.from);
        if (delta == 0)
            continue;
        if (m > t)
            m += delta;
        else if (m > f)
            m += (m - f) * delta / (t - f);
        shift += delta;
    }
    return m;
}

// Makes the pending replacements of a line as one change of the text from
// the first match to the end of the last. Every mark ends where making them
// one by one would have left it. Returns how far the line's end moved.
long flush(Substitution &sub) {
    if (sub.pending.empty())
        return 0;
    Buffer *buf = sub.cursor->buffer;
    const long from = sub.pending.front().from, to = sub.pending.back().to;
    std::string text;
    long shift = 0;
    for (std::size_t i = 0; i < sub.pending.size(); ++i) {
        const auto &p = sub.pending[i];
        if (i > 0 && sub.pending[i - 1].to < p.from)
            text += buftext(Mark{nullptr, buf, sub.pending[i - 1].to}, Mark{nullptr, buf, p.from});
        sub.lastat = p.from + shift;
        text += p.text;
        shift += static_cast<long>(p.text.size()) - (p.to - p.from);
    }
    std::vector<std::pair<Mark *, long>> inside; // marks the single change would move otherwise
    if (sub.pending.size() > 1)
        for (Mark *m = buf->marks; m; m = m->next)
            if (m->offset > from && m->offset <= to)
                inside.emplace_back(m, markafter(sub.pending, m->offset));
    sub.pending.clear();
    sub.pendingbytes = 0;
    // The search may go on in this line after the change: the line's end
    // only moves, as no match holds its newline.
    auto &seen = sub.regexp->seen;
    const bool keepseen = seen.buffer == buf && seen.changes == buf->changes && seen.end == sub.pendingend;
    bufreplace(Mark{nullptr, buf, from}, Mark{nullptr, buf, to}, text.data(), static_cast<long>(text.size()));
    for (const auto &[m, at] : inside)
        m->offset = at;
    if (keepseen) {
        seen.changes = buf->changes;
        seen.from = to + shift;
        seen.end += shift;
        seen.next += shift;
    } else {
        seen.buffer = nullptr;
    }
    sub.pendingend += shift;
    return shift;
}

// Pending replacements wait only while the search stays in their line.
void flushleft(Substitution &sub) {
    if (!sub.pending.empty() && sub.cursor->offset > sub.pendingend)
        flush(sub);
}

// Finds the next match to act on; false at the end of the range or after
// an interrupt.
bool findnext(Substitution &sub) {
    Regexp &re = *sub.regexp;
    Buffer *buf = sub.cursor->buffer;
    flushleft(sub);
    if (sub.printat >= 0 && sub.printmode) {
        printline(sub, sub.printat);
        sub.printat = -1;
    }
    while (sub.cursor->offset < sub.end->offset) {
        if (guipoll(false))
            return false;
        const bool found = regexec(re, *sub.cursor, sub.perline == 0) != 0;
        if (reginterrupted)
            return false;
        if (found && (sub.global || sub.perline < sub.instance)) {
            if (sub.perline++ == 0)
                sub.linefirst = re.substart[0];
            if (sub.global) {
                sub.cursor->offset = re.subend[0];
                if (re.minlen == 0) {
                    const Mark at{nullptr, buf, sub.cursor->offset};
                    const bool newline = scanchar(&at) == '\n';
                    sub.cursor->offset = chrnext(at);
                    if (newline) {
                        // The line is done with this match: count it, and
                        // print it once its last replacement is made (no
                        // replacement in the line moves its first match).
                        sub.perline = 0;
                        sub.printat = sub.linefirst;
                        ++sub.changedlines;
                    }
                }
                return true;
            }
            if (sub.perline == sub.instance) {
                sub.printat = sub.cursor->offset;
                ++sub.changedlines;
                sub.cursor->offset = re.nextline;
                sub.perline = 0;
                return true;
            }
            sub.cursor->offset = re.subend[0];
            if (re.minlen == 0) {
                sub.cursor->offset = chrnext(*sub.cursor);
                const Mark at{nullptr, buf, sub.cursor->offset};
                if (sub.cursor->offset >= b_num(buf, ob::bufchars) || scanchar(&at) != '\n')
                    continue;
            } else {
                continue;
            }
        }
        // The line is done.
        const long moved = flush(sub);
        if (sub.global && sub.perline > 0) {
            ++sub.changedlines;
            if (sub.printmode)
                printline(sub, sub.printat >= 0 ? sub.printat : sub.cursor->offset);
            sub.printat = -1;
        }
        sub.cursor->offset = re.nextline + moved;
        sub.perline = 0;
    }
    flush(sub);
    if (sub.printat >= 0 && sub.printmode) {
        printline(sub, sub.printat);
        sub.printat = -1;
    }
    return false;
}

// One substitution at the last match; false when the replacement failed.
bool dosubst(Substitution &sub) {
    Regexp &re = *sub.regexp;
    const long at = re.substart[0];
    if (sub.batched) {
        auto text = regsub(re, sub.replacement, false);
        if (!text)
            return false;
        sub.pendingend = re.seen.end;
        sub.pendingbytes += static_cast<long>(text->size());
        sub.pending.push_back({re.substart[0], re.subend[0], std::move(*text)});
        ++sub.substitutions;
        if (sub.pending.size() >= PENDING_MAX || sub.pendingbytes >= PENDING_BYTES)
            flush(sub);
        return true;
    }
    const auto text = regsub(re, sub.replacement, !sub.execute);
    if (!text)
        return false;
    if (sub.execute) {
        // "x" commands see the cursor of the state the command line acts for
        EditState *acting = stateacting(sub.window);
        Mark *vc = acting ? acting->cursor : nullptr;
        const long saved = vc ? vc->offset : 0;
        if (vc && vc->buffer == sub.cursor->buffer)
            vc->offset = sub.cursor->offset;
        // Text the commands insert where the search goes on in the line (a
        // "~" among them substitutes there again) is not searched: the
        // search goes on with the text that followed, which this mark follows.
        Buffer *buf = sub.cursor->buffer;
        const long cursor = sub.cursor->offset;
        const bool inline_ = sub.perline > 0 && cursor < b_num(buf, ob::bufchars);
        MarkHandle after(buf, std::min(cursor + 1, b_num(buf, ob::bufchars)));
        const CommandResult r = exstring(sub.window, *text);
        if (vc)
            vc->offset = saved;
        if (inline_)
            sub.cursor->offset = std::max(sub.cursor->offset, after.get()->offset - 1);
        if (r == CMD_ERROR)
            return false;
    }
    sub.lastat = at;
    ++sub.substitutions;
    return true;
}

// Replaces the matches from sub.cursor up to sub.end; false after an error
// (the replacements made before it stay).
bool replaceall(Substitution &sub) {
    while (findnext(sub))
        if (!dosubst(sub)) {
            flush(sub);
            return false;
        }
    return true;
}

// ---- the confirmation state of the c flag

// Shows the match as the window's selection, the cursor on its start.
void showmatch(Substitution &sub) {
    Window *win = sub.window;
    const Regexp &re = *sub.regexp;
    EditState *st = win->state;
    for (EditState *s = st; s; s = s->pop)
        if (s->info == &sub) {
            st = s;
            break;
        }
    st->top->offset = re.substart[0];
    st->bottom->offset = re.subend[0];
    Mark *cur = win->cursor;
    if (re.subend[0] > re.substart[0]) {
        cur->offset = chrprev(Mark{nullptr, cur->buffer, re.subend[0]});
        ViCommand v{};
        viinitcmd(v);
        v.command = 'v';
        (void)v_visible(win, &v);
        cur->offset = re.substart[0];
        (void)v_visible(win, nullptr);
    } else {
        cur->offset = re.substart[0];
    }
}

void endselection(Window *win) {
    if (!win->seltop)
        return;
    ViCommand esc{};
    viinitcmd(esc);
    esc.command = 27;
    (void)v_visible(win, &esc);
}

// One key: n or N says no, Escape or ^C quits, anything else says yes.
CommandResult confirmparse(int key, void *info) {
    Substitution &sub = *static_cast<Substitution *>(info);
    Window *win = sub.window;
    endselection(win);
    const bool quit = key == 27 || key == 3;
    if (!quit) {
        if (key != 'n' && key != 'N' && !dosubst(sub)) {
            flush(sub);
            return CMD_ERROR;
        }
        if (findnext(sub)) {
            showmatch(sub);
            return CMD_MORE;
        }
    }
    flush(sub);
    const long report = o_num(og::report);
    if (report != 0 && sub.changedlines >= report)
        msg(LEVEL_INFO, "[dd]$1 substitutions on $2 lines", sub.substitutions, sub.changedlines);
    if (sub.substitutions > 0)
        win->cursor->offset = std::min(sub.lastat, std::max(0L, b_num(win->cursor->buffer, ob::bufchars) - 1));
    if (sub.reprompt) {
        statepop(win); // frees sub
        statestratum(win, "Kovra ex history", ':', exenter);
        win->state->flags &= static_cast<uint16_t>(~ST_ONESHOT);
    } else {
        win->state->flags |= ST_POP;
    }
    return CMD_DONE;
}

CommandResult confirmperform(Window *) { return CMD_DONE; }

CursorShape confirmshape(Window *win) {
    for (EditState *s = win->state; s; s = s->pop)
        if (s->parse == confirmparse)
            return s->top->offset == s->bottom->offset ? CURSOR_INSERT : CURSOR_REPLACE;
    return CURSOR_REPLACE;
}

void freeconfirm(void *info) { delete static_cast<Substitution *>(info); }

// The confirmation state goes beneath the ex command line the command came
// from (on top when it came from elsewhere); the window then works on its
// bottom row until the substitution is done, and a new ex line follows it.
void pushconfirm(Substitution &&from) {
    Window *win = from.window;
    auto *sub = new Substitution(std::move(from));
    EditState *top = win->state;
    EditState *below = top && top->enter ? top->pop : top;
    EditState *st = new EditState{};
    st->pop = below;
    st->flags = static_cast<uint16_t>((below ? below->flags : 0) & ~ST_ONCE);
    st->cursor = win->cursor;
    st->top = markalloc(win->cursor->buffer, sub->regexp->substart[0]);
    st->bottom = markalloc(win->cursor->buffer, sub->regexp->subend[0]);
    st->parse = confirmparse;
    st->perform = confirmperform;
    st->shape = confirmshape;
    st->info = sub;
    st->freeinfo = freeconfirm;
    st->modename = "Yes/No";
    if (top && top->enter)
        top->pop = st;
    else
        win->state = st;
    if (!(st->flags & ST_ONESHOT)) {
        EditState *acting = win->state->acton ? win->state->acton : win->state;
        for (EditState *s = win->state; s && s != acting; s = s->pop)
            s->flags |= ST_1LINE;
        for (EditState *s = acting; s; s = s->pop)
            s->flags |= ST_OPEN;
        sub->reprompt = true;
    }
    showmatch(*sub);
}

// The program holds "\<".
bool testsbefore(const Regexp &re) {
    const std::string &p = re.program;
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] != '\0') {
            ++i;
            continue;
        }
        const auto op = static_cast<uint8_t>(p[i + 1]);
        if (op == RE_WSTART)
            return true;
        i += op == RE_RANGE ? 4 : op == RE_BYTE ? 3 : 2;
    }
    return false;
}

} // namespace

CommandResult ex_substitute(ExCommand &xinf) {
    const bool magic = o_bool(og::magic);
    Substitution sub;
    std::optional<Remembered> old = std::move(prev);
    prev.reset();
    if (old && o_bool(og::edcompatible) && !xinf.forced) {
        sub.global = old->global;
        sub.execute = old->execute;
        sub.confirm = old->confirm;
        sub.instance = old->instance;
        sub.printmode = xinf.printstyle ? xinf.printstyle : old->printmode;
    } else {
        sub.printmode = xinf.printstyle;
    }

    std::string_view replacement;
    if (xinf.ident == EX_AMP || (xinf.ident == EX_SUBSTITUTE && !xinf.regexp)) {
        if (!old || !old->regexp) {
            msg(LEVEL_ERROR, "no previous regular expression");
            return CMD_ERROR;
        }
        sub.regexp = old->regexp;
        replacement = magic ? "~" : "\\~";
    } else if (xinf.ident == EX_TILDE) {
        auto re = regcomp("", xinf.win ? xinf.win->cursor : nullptr);
        if (!re)
            return CMD_ERROR;
        sub.regexp = std::move(re);
        replacement = magic ? "~" : "\\~";
    } else {
        sub.regexp = std::move(xinf.regexp);
        replacement = xinf.arg ? std::string_view(*xinf.arg) : std::string_view();
    }
    const auto tilde = regtilde(replacement);
    if (tilde)
        sub.replacement = *tilde;

    // The flags, and a count.
    long count = 0;
    const std::string_view flags = xinf.text ? std::string_view(*xinf.text) : std::string_view();
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const char c = flags[i];
        const auto digits = [&](long &n) {
            n = 0;
            while (i < flags.size() && flags[i] >= '0' && flags[i] <= '9') {
                if (n < 1000000000)
                    n = n * 10 + (flags[i] - '0');
                ++i;
            }
            --i;
        };
        switch (c) {
        case ' ': case '\t': break;
        case 'g': sub.global = !sub.global; break;
        case 'c': sub.confirm = !sub.confirm; break;
        case 'x': sub.execute = !sub.execute; break;
        case 'p': sub.printmode = sub.printmode == 1 ? 0 : 1; break;
        case '#': sub.printmode = sub.printmode == 2 ? 0 : 2; break;
        case 'l': sub.printmode = sub.printmode == 3 ? 0 : 3; break;
        case '.':
            if (i + 1 < flags.size() && flags[i + 1] >= '0' && flags[i + 1] <= '9') {
                ++i;
                digits(sub.instance);
                break;
            }
            [[fallthrough]];
        default:
            if (c >= '0' && c <= '9') {
                digits(count);
                break;
            }
            msg(LEVEL_ERROR, "[C]unsupported flag '$1'", c);
            return CMD_ERROR;
        }
    }
    if (sub.instance && sub.global) {
        msg(LEVEL_ERROR, "[d]can't mix instance number .$1 and g flag", sub.instance);
        return CMD_ERROR;
    }
    Buffer *buf = xinf.position.buffer;
    if (sub.confirm) {
        if (!xinf.win) {
            msg(LEVEL_ERROR, "the c flag is only available from a window");
            return CMD_ERROR;
        }
        if (xinf.win->cursor->buffer != buf) {
            msg(LEVEL_ERROR, "the c flag only works on the window's main edit buffer");
            return CMD_ERROR;
        }
        sub.printmode = 0;
    }
    if (!xinf.rangestart || !xinf.rangeend) {
        msg(LEVEL_ERROR, "[s]$1 needs a line range", xinf.name);
        return CMD_ERROR;
    }
    long endoffset = xinf.rangeend->offset;
    if (count > 0) {
        const long lines = b_num(buf, ob::buflines);
        xinf.lastline = xinf.firstline + count - 1;
        endoffset = xinf.lastline >= lines ? b_num(buf, ob::bufchars)
                                           : lowline(buf->headblk, xinf.lastline + 1);
        if (xinf.lastline > lines)
            xinf.lastline = lines;
    }
    // With gdefault every match is the default and "g" turns it back to
    // the first; an instance number keeps its own meaning.
    if (!sub.instance && o_bool(og::gdefault) && !o_bool(og::edcompatible))
        sub.global = !sub.global;
    if (!sub.instance && !sub.global)
        sub.instance = 1;
    if (o_bool(og::saveregexp))
        prev = Remembered{.regexp = sub.regexp, .printmode = sub.printmode, .global = sub.global,
                          .execute = sub.execute, .confirm = sub.confirm,
                          .instance = sub.instance};
    if (!tilde)
        return CMD_ERROR;

    xinf.printstyle = 0;
    bufoptions(buf);
    sub.window = xinf.win;
    sub.cursor = MarkHandle(buf, xinf.rangestart->offset);
    sub.end = MarkHandle(buf, endoffset);

    if (sub.confirm) {
        // Confirming each change needs a window that can ask the user; the
        // line-mode interfaces have none.
        if (!gui || !gui->moveto) {
            msg(LEVEL_ERROR, "the c flag needs an interactive window");
            return CMD_ERROR;
        }
        sub.regexp->seen.buffer = nullptr;
        guipoll(true);
        if (!findnext(sub))
            return CMD_DONE;
        pushconfirm(std::move(sub));
        return CMD_DONE;
    }

    // A line's replacements are made together, one change of the text per
    // line instead of one per match, unless the replacement runs as
    // commands or the pattern tests the character before its start ("\<"),
    // which one by one is the previous replacement's last character.
    sub.batched = !sub.execute && !testsbefore(*sub.regexp);
    sub.regexp->seen.buffer = nullptr;
    guipoll(true);
    if (!sub.execute) {
        if (!replaceall(sub))
            return CMD_ERROR;
    } else {
        // Commands may insert lines anywhere: as with global, the lines are
        // chosen first, and each that still exists is searched by itself.
        BufLines lines(buf, xinf.firstline);
        for (long line = xinf.firstline; line <= xinf.lastline; ++line)
            lines.add(true);
        lines.done();
        for (long line; (line = lines.next()) != 0 && line <= b_num(buf, ob::buflines);) {
            sub.cursor.get()->offset = lowline(buf->headblk, line);
            sub.end.get()->offset = line < b_num(buf, ob::buflines) ? lowline(buf->headblk, line + 1)
                                                                    : b_num(buf, ob::bufchars);
            sub.perline = 0;
            if (!replaceall(sub))
                return CMD_ERROR;
        }
    }
    flush(sub);
    const long report = o_num(og::report);
    if (report == 0)
        return CMD_DONE;
    if (sub.substitutions == 0)
        msg(LEVEL_WARNING, "substitution failed");
    else if (sub.changedlines >= report)
        msg(LEVEL_INFO, "[dd]$1 substitutions on $2 lines", sub.substitutions, sub.changedlines);
    if (sub.substitutions > 0) {
        if (xinf.newcursor)
            markfree(xinf.newcursor);
        xinf.newcursor = markalloc(buf, sub.lastat);
    }
    return CMD_DONE;
}
