// The shared search state, the line search of ex addresses, and the vi
// search commands / ? n N ^A.
#include <algorithm>
#include <climits>
#include <string>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "window/window.hh"

// Searches a buffer line by line in either direction, wrapping round its ends when wrapscan is
// set, and drives the vi commands built on that. A typed pattern takes two passes through
// m_search: the first opens the history line, where searchenter compiles the pattern and fills the
// shared state here, and the second runs the search. forward and backward need searchre to be set;
// they move the cursor and leave the match in searchre, from which m_search then makes a selection
// or a line range.
std::unique_ptr<Regexp> searchre;
int searchforward = 1;
int searchhasdelta = 0;
int searchdelta = 0;

long regsearchline(Regexp &re, Buffer *buf, long line, bool forward) {
    const long lines = b_num(buf, ob::buflines);
    guipoll(true);
    long n = line;
    long offset = -1; // start of line n when known without asking the block layer
    for (long tried = 0;; ++tried) {
        if (forward) {
            ++n;
            if (n > lines) {
                if (!o_bool(og::wrapscan)) {
                    msg(LEVEL_ERROR, "no match below");
                    return 0;
                }
                n = 1;
                offset = 0;
            }
        } else {
            --n;
            offset = -1;
            if (n < 1) {
                if (!o_bool(og::wrapscan)) {
                    msg(LEVEL_ERROR, "no match above");
                    return 0;
                }
                n = lines;
            }
        }
        if (n == line || tried >= lines) {
            msg(LEVEL_ERROR, "no match");
            return 0;
        }
        if (offset < 0)
            offset = lowline(buf->headblk, n);
        if (regexec(re, Mark{nullptr, buf, offset}, true))
            return n;
        if (reginterrupted || guipoll(false))
            return 0;
        // Going forward, the failed regexec has already found where the next line starts; going
        // backward, -1 makes the next round look it up.
        offset = forward ? re.nextline : -1;
    }
}

int autoselect = 0;

namespace {

// searchenter accepted the pattern line pushed by the last "/" or "?".
bool entered = false;

// The vi state's cursor, whose buffer is searched.
Mark *searchcursor(Window *win) { return win->state->cursor; }

// The match regexec left in searchre, to restore after trying later ones.
struct Match {
    // Only the whole match and the leave offset are kept, which is all that backward and m_search
    // read afterwards; the groups are not restored.
    long start, end, leave;
};

Match matchof(const Regexp &re) { return {re.substart[0], re.subend[0], re.leave}; }

void restore(Regexp &re, const Match &m) {
    re.substart[0] = m.start;
    re.subend[0] = m.end;
    re.leave = m.leave;
}

// The last match of the line from `from` (a match is already in re) whose
// leave lies before `limit`, trying again from just after each one.
Match lastmatch(Regexp &re, Buffer *buf, long lineend, long limit) {
    Match best = matchof(re);
    // With leave offsets 0, 3 and 6 in a line and limit 6, the tries start at 1 and 4; the second
    // finds 6, which is not below the limit, so the match at 3 is the result.
    while (best.leave + 1 < lineend) {
        if (!regexec(re, Mark{nullptr, buf, best.leave + 1}, false) || re.leave >= limit)
            break;
        best = matchof(re);
    }
    // The last try has usually overwritten re, even when it failed, because the matcher records
    // offsets while it is still trying.
    restore(re, best);
    return best;
}

long startofline(Buffer *buf, long line) {
    return line > b_num(buf, ob::buflines) ? b_num(buf, ob::bufchars) : lowline(buf->headblk, line);
}

} // namespace

CommandResult forward(Window *win) {
    Regexp &re = *searchre;
    Mark *cursor = searchcursor(win);
    Buffer *buf = cursor->buffer;
    const long chars = b_num(buf, ob::bufchars), lines = b_num(buf, ob::buflines);
    long start = cursor->offset + 1;
    if (start >= chars)
        start = 0;
    const Mark first{nullptr, buf, start};
    const long startline = markline(first);
    long line = startline;
    // With the cursor on a newline, the search starts at the beginning of the next line, where an
    // anchored pattern may match.
    bool bol = start == startofline(buf, line);
    bool wrapped = false;
    re.seen.buffer = nullptr;
    guipoll(true);
    for (;;) {
        if (regexec(re, Mark{nullptr, buf, start}, bol))
            break;
        if (reginterrupted || guipoll(false))
            return CMD_ERROR;
        ++line;
        if (wrapped && line > startline) {
            msg(LEVEL_ERROR, "no match");
            return CMD_ERROR;
        }
        if (line > lines) {
            if (!o_bool(og::wrapscan)) {
                msg(LEVEL_ERROR, "no match below");
                return CMD_ERROR;
            }
            line = 1;
            start = 0;
            wrapped = true;
        } else {
            start = re.nextline;
        }
        bol = true;
    }
    // The cursor goes to leave, not substart[0], since a pattern can set a resting place of its
    // own.
    cursor->offset = re.leave;
    if (wrapped)
        msg(LEVEL_PROGRESS, "wrapped");
    return CMD_DONE;
}

CommandResult backward(Window *win) {
    Regexp &re = *searchre;
    Mark *cursor = searchcursor(win);
    Buffer *buf = cursor->buffer;
    const long chars = b_num(buf, ob::bufchars), lines = b_num(buf, ob::buflines);
    const long startline = markline(*cursor);
    long line = startline;
    long begin = startofline(buf, line);
    long lineend = line < lines ? startofline(buf, line + 1) : chars;
    re.seen.buffer = nullptr;
    guipoll(true);
    // regexec finds the leftmost match, so if even that one does not leave the cursor further
    // back, the search goes on to earlier lines.
    if (regexec(re, Mark{nullptr, buf, begin}, true) && re.leave < cursor->offset) {
        cursor->offset = lastmatch(re, buf, lineend, cursor->offset).leave;
        return CMD_DONE;
    }
    bool wrapped = false;
    for (;;) {
        if (reginterrupted || guipoll(false))
            return CMD_ERROR;
        --line;
        if (wrapped && line < startline) {
            msg(LEVEL_ERROR, "no match");
            return CMD_ERROR;
        }
        if (line < 1) {
            if (!o_bool(og::wrapscan)) {
                msg(LEVEL_ERROR, "no match above");
                return CMD_ERROR;
            }
            line = lines;
            lineend = chars;
            wrapped = true;
        } else {
            lineend = begin;
        }
        begin = startofline(buf, line);
        if (regexec(re, Mark{nullptr, buf, begin}, true))
            break;
    }
    // No limit applies here: after wrapping back to the starting line, a match at or after the old
    // cursor position counts too.
    cursor->offset = lastmatch(re, buf, lineend, LONG_MAX).leave;
    if (wrapped)
        msg(LEVEL_PROGRESS, "wrapped");
    return CMD_DONE;
}

CommandResult searchenter(Window *win) {
    // the whole line is the command (inputbeforeenter made it the region)
    const EditState *st = win->state;
    const std::string line = buftext(*st->top, *st->bottom);
    if (line.size() < 2 || (line[0] != '/' && line[0] != '?')) {
        msg(LEVEL_ERROR, "bad search");
        return CMD_ERROR;
    }
    std::size_t pos = 1;
    bool closed = false;
    const std::string pattern = regbuildtext(line[0], line, pos, &closed);
    // An empty pattern keeps the previous searchre. A pattern that fails to compile replaces it
    // with null, so a later n has nothing to search for.
    if (!pattern.empty())
        searchre = regcomp(pattern, win->cursor);
    else if (!searchre)
        msg(LEVEL_ERROR, "no previous RE");
    if (!searchre)
        return CMD_ERROR;
    searchforward = line[0] == '/';
    std::string_view suffix = closed && pos <= line.size() ? std::string_view(line).substr(pos)
                                                           : std::string_view();
    if (!suffix.empty() && (suffix[0] == 'n' || suffix[0] == 'v')) {
        autoselect = suffix[0] == 'v';
        suffix.remove_prefix(1);
    } else {
        autoselect = o_bool(og::autoselect);
    }
    searchhasdelta = 0;
    searchdelta = 0;
    // The sign alone is enough: "/foo/+" sets searchhasdelta with a delta of 0, and "/foo/v-3"
    // turns autoselect on and gives -3.
    if (!suffix.empty() && (suffix[0] == '+' || suffix[0] == '-')) {
        const bool minus = suffix[0] == '-';
        long n = 0;
        // Capping after each digit keeps the value within an int: 99999999999 becomes 1000000000.
        for (std::size_t i = 1; i < suffix.size() && suffix[i] >= '0' && suffix[i] <= '9'; ++i)
            n = std::min(n * 10 + (suffix[i] - '0'), 1000000000L);
        searchhasdelta = 1;
        searchdelta = static_cast<int>(minus ? -n : n);
    }
    entered = true;
    return CMD_DONE;
}

CommandResult m_search(Window *win, ViCommand &vinf) {
    EditState *st = win->state;
    char cmd = vinf.command;
    if ((vinf.tweak & TWEAK_DOTTING) && (cmd == '/' || cmd == '?'))
        cmd = 'n';
    bool forwards;
    bool show = true;
    switch (cmd) {
    case 'n':
        forwards = searchforward != 0;
        break;
    case 'N':
        forwards = searchforward == 0;
        break;
    case 1: {
        // regcomp gets a copy because reading the word for \@ moves the mark past it, and the real
        // cursor must stay put.
        Mark word = *st->cursor;
        searchre = regcomp("\\<\\@\\>", &word);
        if (!searchre)
            return CMD_ERROR;
        searchforward = 1;
        searchhasdelta = 0;
        searchdelta = 0;
        forwards = true;
        break;
    }
    default: // '/' and '?'
        // First pass: clear entered and ask for the pattern line. On the second pass ST_MORE is
        // set, and entered tells whether searchenter accepted a line in between.
        if (!(st->flags & ST_MORE)) {
            entered = false;
            statestratum(win, "Kovra regexp history", cmd, searchenter);
            return CMD_MORE;
        }
        if (!entered)
            return CMD_ERROR; // the pattern line was left without Enter
        entered = false;
        forwards = searchforward != 0;
        show = false;
        break;
    }
    if (!searchre) {
        msg(LEVEL_ERROR, "no previous search");
        return CMD_ERROR;
    }
    if (show && !(st->flags & ST_OPEN))
        msg(LEVEL_PROGRESS, forwards ? "/" : "?");
    const CommandResult r = forwards ? forward(win) : backward(win);
    if (r != CMD_DONE)
        return r;

    Mark *cursor = st->cursor;
    const long start = searchre->substart[0], end = searchre->subend[0];
    if (autoselect) {
        if (win->seltop) {
            ViCommand esc{};
            viinitcmd(esc);
            esc.command = 27;
            (void)v_visible(win, &esc);
        }
        ViCommand sel{};
        viinitcmd(sel);
        if (end > start) {
            // end is exclusive, so a match over 10..14 anchors the selection at 13; the cursor
            // then goes to 10 and the last v_visible call extends the selection to it.
            cursor->offset = end - 1;
            sel.command = searchhasdelta ? 'V' : 'v';
        } else if (searchhasdelta) {
            cursor->offset = std::max(0L, end - 1);
            sel.command = 'V';
        } else {
            msg(LEVEL_INFO, "match is zero-length");
            return CMD_DONE;
        }
        (void)v_visible(win, &sel);
        if (searchhasdelta && searchdelta != 0) {
            cursor->offset = dispmove(win, searchdelta, 0).offset;
            vinf.tweak |= TWEAK_FRONT;
        } else {
            cursor->offset = start;
        }
        (void)v_visible(win, nullptr);
    } else if (searchhasdelta) {
        // whole lines, the match's line among them
        vinf.tweak |= TWEAK_LINE | TWEAK_INCL;
        // A delta of 0 leaves the cursor on the match, but the line flags set above still apply.
        if (searchdelta != 0) {
            cursor->offset = dispmove(win, searchdelta, 0).offset;
            vinf.tweak |= TWEAK_FRONT;
        }
    }
    return CMD_DONE;
}
