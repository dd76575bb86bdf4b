// The normal display mode: plain text, tabs expanded, control characters as
// a caret and a letter. Every decision of how many cells a character takes
// lives in cellwidth() below and in the walks that use it.
#include <algorithm>
#include <climits>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "buffer/buffer.hh"
#include "display/display_int.hh"
#include "draw/draw.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// How a window lays out a line: its tab stops, and whether tabs show as ^I.
struct Layout {
    long tabstop;
    bool listtabs; // list mode, except on an ex command line
};

Layout layout(const Window *win, Buffer *buf) {
    const bool acton = win && win->state && win->state->acton;
    return {std::max(b_num(buf, ob::tabstop), 1L),
            win && o_winbool(win, ow::list) && !acton};
}

// Cells the character c takes when it starts at column col.
long cellwidth(unsigned char c, long col, const Layout &l) {
    if (c == '\t' && !l.listtabs)
        return l.tabstop - col % l.tabstop;
    if (c < 32 || c == 127)
        return 2;
    return 1;
}

// ---- remembered columns of long lines
//
// Finding a column means walking the line from its start. For a line of
// megabytes that walk would be paid on every keystroke, so the walk leaves
// checkpoints (an offset and its column) every COLSTEP characters, and
// later walks start from the nearest one. The buffer layer reports every
// change (dmnormaladjust): checkpoints before the change stay true, the
// others are dropped.

constexpr long COLSTEP = 256;

struct LineCols {
    Buffer *buf = nullptr; // nullptr: the slot is free
    long start = 0;        // the line's first character
    Layout lay{8, false};  // the layout the columns were measured with
    std::vector<std::pair<long, long>> points; // (offset, column), ascending
    unsigned long used = 0; // when last used, for reusing the oldest slot
};
// Enough lines for every row of several large windows: a drawing with wrap
// off measures each line it shows, and a slot reused within one drawing
// would send every later one back to its line's start.
std::array<LineCols, 256> linecols;
unsigned long usetick = 0;

LineCols &colsof(Buffer *buf, long start, const Layout &l) {
    LineCols *slot = &linecols[0];
    for (LineCols &lc : linecols) {
        if (lc.buf == buf && lc.start == start && lc.lay.tabstop == l.tabstop &&
            lc.lay.listtabs == l.listtabs) {
            lc.used = ++usetick;
            return lc;
        }
        if (lc.used < slot->used)
            slot = &lc;
    }
    slot->buf = buf;
    slot->start = start;
    slot->lay = l;
    slot->points.clear();
    slot->used = ++usetick;
    return *slot;
}

// A walk along one line, from a known (offset, column), leaving
// checkpoints in lc (when given) as it passes new ground.
struct Walk {
    Buffer *buf;
    const Layout &lay;
    LineCols *lc;
    long offset;
    long col;

    // The best start for reaching offset `to` (pick: by offset) or column
    // `want` (by column).
    void startnear(long to, bool bycol) {
        if (!lc || lc->points.empty())
            return;
        const auto &pts = lc->points;
        auto it = bycol ? std::upper_bound(pts.begin(), pts.end(), to,
                                           [](long v, const auto &p) { return v < p.second; })
                        : std::upper_bound(pts.begin(), pts.end(), to,
                                           [](long v, const auto &p) { return v < p.first; });
        if (it != pts.begin()) {
            --it;
            offset = it->first;
            col = it->second;
        }
    }
    // The offset at which the next checkpoint is due (never, without lc).
    long due() const {
        if (!lc)
            return LONG_MAX;
        const long last = lc->points.empty() ? lc->start : lc->points.back().first;
        return std::max(last + COLSTEP, offset + 1);
    }
    // Called when the walk reaches the due offset; the next one is due then.
    long note() {
        if (lc && (lc->points.empty() || lc->points.back().first < offset))
            lc->points.emplace_back(offset, col);
        return due();
    }
};

// Remembered columns only pay for lines longer than a checkpoint step.
LineCols *colcache(Buffer *buf, long start, long to, const Layout &l) {
    return to - start > COLSTEP ? &colsof(buf, start, l) : nullptr;
}

// The column at which the character at `to` starts, `start` being its line's start.
long columnat(Buffer *buf, long start, long to, const Layout &l) {
    Walk w{buf, l, colcache(buf, start, to, l), start, 0};
    w.startnear(to, false);
    if (w.offset >= to)
        return w.col;
    const Mark at{nullptr, buf, w.offset};
    Scan scan(&at);
    long due = w.due();
    for (const char *p = scan.get(); p && w.offset < to; p = scan.next()) {
        w.col += cellwidth(static_cast<unsigned char>(*p), w.col, l);
        if (++w.offset == due)
            due = w.note();
    }
    return w.col;
}

long lastline(Buffer *buf) { return b_num(buf, ob::buflines); }

// ---- the operations

DispData *ninit(Window *) { return nullptr; }
void nterm(DispData *) {}

long nmark2col(Window *win, const Mark &mark, bool cmd) { return dmnormalcolumn(win, mark, cmd); }

Mark nmove(Window *win, const Mark &from, long delta, long wantcol, bool cmd) {
    if (!win) {
        Buffer *buf = from.buffer;
        const long line = std::clamp(markline(from) + delta, 1L, std::max(lastline(buf), 1L));
        return Mark{nullptr, buf, lowline(buf->headblk, line)};
    }
    return Mark{nullptr, from.buffer, dmnormalmove(win, from, delta, wantcol, cmd)};
}

enum class Kind { blank, word, punct };

Kind kindof(unsigned char c) {
    if (kvrisspace(c))
        return Kind::blank;
    if (kvrisalnum(c) || c == '_')
        return Kind::word;
    return Kind::punct;
}

bool nwordmove(Mark &mark, long count, bool backward, bool whitespace) {
    Buffer *buf = mark.buffer;
    const long len = b_num(buf, ob::bufchars);
    long offset = mark.offset;
    if (len == 0)
        return false;
    bool inword = false, inpunct = false;
    if (!backward && whitespace && offset < len) {
        const Kind k = kindof(static_cast<unsigned char>(scanchar(&mark)));
        inword = k == Kind::word;
        inpunct = k == Kind::punct;
    }
    if (backward) {
        if (offset > 0) {
            const Mark at{nullptr, buf, offset - 1};
            Scan scan(&at);
            for (const char *p = scan.get(); p && count > 0 && offset > 0; p = scan.prev()) {
                switch (kindof(static_cast<unsigned char>(*p))) {
                case Kind::blank:
                    count -= inword || inpunct;
                    inword = inpunct = false;
                    break;
                case Kind::word:
                    count -= inpunct;
                    inpunct = false;
                    inword = true;
                    break;
                case Kind::punct:
                    count -= inword;
                    inword = false;
                    inpunct = true;
                    break;
                }
                if (count > 0)
                    --offset;
            }
        }
        if (count > 0 && offset == 0 && (inword || inpunct))
            --count;
    } else {
        const Mark at{nullptr, buf, std::min(offset + 1, len)};
        Scan scan(&at);
        for (const char *p = scan.get(); p && count > 0 && offset < len - 1; p = scan.next()) {
            switch (kindof(static_cast<unsigned char>(*p))) {
            case Kind::blank:
                count -= (inword || inpunct) && !whitespace;
                inword = inpunct = false;
                break;
            case Kind::word:
                count -= (!inword && whitespace) || inpunct;
                inword = true;
                inpunct = false;
                break;
            case Kind::punct:
                count -= (!inpunct && whitespace) || inword;
                inpunct = true;
                inword = false;
                break;
            }
            if (count > 0 || whitespace)
                ++offset;
        }
        if (whitespace && count == 1 && offset >= len - 1) {
            offset = len - 1;
            count = 0;
        }
    }
    if (count > 0)
        return false;
    mark.offset = offset;
    return true;
}

Mark nsetup(Window *win, const Mark &top, long cursor, const Mark &bottom, DispData *) {
    Buffer *buf = top.buffer;
    const long t = displinestart(buf, top.offset);
    const long near = o_num(og::nearscroll);
    const long b = lowline(buf->headblk, markline(bottom) + near);
    if (t <= cursor && (cursor < b || b <= bottom.offset))
        return Mark{nullptr, buf, t};
    if (t > 0 && cursor < t) {
        const long tline = markline(Mark{nullptr, buf, t});
        for (long i = 1; i < near && tline - i >= 1; ++i) {
            const long l = lowline(buf->headblk, tline - i);
            if (l <= cursor)
                return Mark{nullptr, buf, l};
        }
    }
    if (win && win->di)
        win->di->redraw = DRAW_CENTER;
    return Mark{nullptr, buf, displinestart(buf, std::max(cursor - (b - t) / 2, 0L))};
}

// Ordinary characters go to draw in runs of at most this many.
constexpr long RUNMAX = 100;

Mark nimage(Window *win, const Mark &line, DispData *, DrawFunc draw) {
    Buffer *buf = line.buffer;
    const long len = b_num(buf, ob::bufchars);
    const Layout lay = layout(win, buf);
    // The print formatter leaves the cursor at the very end while it prints:
    // a form feed then ends the line and goes to draw itself.
    const bool pagebreaks = win && win->cursor && win->cursor->offset == len;
    long offset = line.offset;
    auto stopped = [&] { return Mark{nullptr, buf, displinenext(buf, line.offset)}; };

    Scan scan(&line);
    const char *p = scan.get();
    long col = 0;
    // drawn from inside a line: tab stops count from the line's start
    if (offset > 0 && p) {
        const char *before = scan.prev();
        const bool atstart = before && *before == '\n';
        p = scan.next();
        if (!atstart)
            col = columnat(buf, displinestart(buf, offset), offset, lay);
    }
    auto ordinary = [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u >= 32 && u != 127;
    };
    for (; p && *p != '\n'; p = scan.next(), ++offset) {
        const auto c = static_cast<unsigned char>(*p);
        if (ordinary(*p)) {
            // a run of ordinary characters, never beyond the scan window it
            // points into
            const long room = std::min(scan.right(), RUNMAX);
            long n = 1;
            while (n < room && ordinary(p[n]))
                ++n;
            if (!draw(p, n, 'n', offset))
                return stopped();
            col += n;
            offset += n - 1;
            *scan.ptr() += n - 1; // inside the window: room counted from it
            continue;
        }
        if (c == '\f' && pagebreaks) {
            (void)draw(p, 1, 'n', offset);
            return Mark{nullptr, buf, offset + 1};
        }
        const long w = cellwidth(c, col, lay);
        bool more;
        if (c == '\t' && !lay.listtabs) {
            more = draw(" ", -w, 'n', offset);
        } else {
            const char caret[2] = {'^', static_cast<char>(c ^ 64)};
            more = draw(caret, 1, 'n', offset) && draw(caret + 1, 1, 'n', offset);
        }
        col += w;
        if (!more)
            return stopped();
    }
    if (!p) {
        (void)draw("\n", 1, 'n', len);
        return Mark{nullptr, buf, len};
    }
    if (lay.listtabs && !draw("$", 1, 'n', offset))
        return Mark{nullptr, buf, offset + 1};
    (void)draw("\n", 1, 'n', offset);
    return Mark{nullptr, buf, offset + 1};
}

// Writes text into row from col on, as far as the row reaches.
void put(std::string &row, long col, std::string_view text) {
    if (col < 0 || col >= static_cast<long>(row.size()))
        return;
    const std::size_t n = std::min(text.size(), row.size() - static_cast<std::size_t>(col));
    row.replace(static_cast<std::size_t>(col), n, text.substr(0, n));
}

// The print header: the file's name, the page number in the middle and
// the date at the right, underlined, then an empty line.
void nheader(Window *win, long page, DispData *, DrawFunc draw) {
    if (!lpval[olp::lpnumber].value || !win || !win->cursor)
        return;
    Buffer *buf = win->cursor->buffer;
    const long width = std::max(lpval[olp::lpcolumns].value, 1L);
    std::string row(static_cast<std::size_t>(width), ' ');
    const std::string num = std::to_string(page);
    const long numlen = static_cast<long>(num.size());
    const long numcol = std::max((width - numlen) / 2, 0L);
    const char *fn = b_text(buf, ob::filename);
    std::string_view name = fn ? fn : b_name(buf);
    // a long name loses its leading characters: one blank stays before the number
    const auto namemax = static_cast<std::size_t>(std::max(numcol - 1, 0L));
    if (name.size() > namemax)
        name.remove_prefix(name.size() - namemax);
    put(row, 0, name);
    put(row, numcol, num);
    // the date ends the row; cut at its end, it keeps one blank after the number
    std::string date = osenvnow();
    const long dateroom = width - (numcol + numlen) - 1;
    if (dateroom > 0) {
        if (static_cast<long>(date.size()) > dateroom)
            date.resize(static_cast<std::size_t>(dateroom));
        put(row, width - static_cast<long>(date.size()), date);
    }
    // every cell carries the header's offset, so each goes alone
    for (const char &c : row)
        (void)draw(&c, 1, 'u', -2);
    (void)draw("\n", 1, 'n', -2);
    (void)draw("\n", 1, 'n', -2);
}

// The blanks and tabs that begin the line starting at start.
long leadingblanks(Buffer *buf, long start) {
    const Mark at{nullptr, buf, start};
    Scan scan(&at);
    long n = 0;
    for (const char *p = scan.get(); p && (*p == ' ' || *p == '\t'); p = scan.next())
        ++n;
    return n;
}

void nindent(Window *win, Mark &line, long delta) {
    if (!win || !win->state || !win->state->cursor)
        return;
    Buffer *buf = line.buffer;
    const Mark &cursor = *win->state->cursor;
    if (cursor.buffer != buf)
        return;
    const long srcline = markline(cursor) + delta;
    if (srcline < 1 || srcline > lastline(buf))
        return;
    long src = lowline(buf->headblk, srcline);
    const long target = displinestart(buf, line.offset);
    if (src == target)
        return;
    const long n = leadingblanks(buf, src);
    long at = line.offset;
    if (n > 0) {
        bufpaste(line, Mark{nullptr, buf, src}, Mark{nullptr, buf, src + n});
        if (src > at)
            src += n;
        // autoindent leaves no blank-only line behind it
        const Mark after{nullptr, buf, src + n};
        if (src < at && scanchar(&after) == '\n') {
            bufreplace(Mark{nullptr, buf, src}, Mark{nullptr, buf, src + n}, nullptr, 0);
            at -= n;
        }
        at += n;
    }
    line.offset = at;
    const long extra = leadingblanks(buf, at);
    if (extra > 0)
        bufreplace(Mark{nullptr, buf, at}, Mark{nullptr, buf, at + extra}, nullptr, 0);
    line.offset = at;
}

std::optional<std::string> ntagatcursor(Window *, const Mark &cursor) {
    Mark end = cursor;
    const Mark *start = wordatcursor(end);
    if (!start)
        return std::nullopt;
    return buftext(*start, end);
}

} // namespace

long dmnormalcolumn(Window *win, const Mark &mark, bool cmd) {
    Buffer *buf = mark.buffer;
    const long len = b_num(buf, ob::bufchars);
    if (len == 0)
        return 0;
    const Layout lay = layout(win, buf);
    const long start = displinestart(buf, mark.offset);
    long col = columnat(buf, start, mark.offset, lay);
    if (cmd) {
        if (mark.offset < len) {
            const int c = scanchar(&mark);
            col += c == '\n' ? 1 : cellwidth(static_cast<unsigned char>(c), col, lay);
        }
        if (col > 0)
            --col;
    }
    return col;
}

long dmnormalmove(Window *win, const Mark &from, long delta, long wantcol, bool cmd) {
    Buffer *buf = from.buffer;
    const long lines = lastline(buf);
    const long line = std::clamp(markline(from) + delta, 1L, std::max(lines, 1L));
    const long start = lowline(buf->headblk, line);
    const long end = lowline(buf->headblk, line + 1); // after the newline, or the length
    const Layout lay = layout(win, buf);
    Walk w{buf, lay, colcache(buf, start, end, lay), start, 0};
    w.startnear(wantcol, true);
    bool atend = false;
    {
        const Mark at{nullptr, buf, w.offset};
        Scan scan(&at);
        const char *p = scan.get();
        long due = w.due();
        for (; p && *p != '\n' && w.col <= wantcol; p = scan.next()) {
            w.col += cellwidth(static_cast<unsigned char>(*p), w.col, lay);
            if (++w.offset == due)
                due = w.note();
        }
        atend = !p || *p == '\n';
    }
    long pos = w.offset;
    if (w.col > 0 && (cmd || !(atend && wantcol >= w.col)))
        --pos;
    return pos;
}

void dmnormaladjust(const Mark &from, const Mark &to, long delta) {
    for (LineCols &lc : linecols) {
        if (lc.buf != from.buffer)
            continue;
        if (to.offset < lc.start) {
            // before the newline that ends the line above: only offsets move
            lc.start += delta;
            for (auto &p : lc.points)
                p.first += delta;
        } else if (from.offset >= lc.start) {
            auto it = std::lower_bound(lc.points.begin(), lc.points.end(), from.offset,
                                       [](const auto &p, long v) { return p.first < v; });
            lc.points.erase(it, lc.points.end());
        } else {
            lc.buf = nullptr;
            lc.points.clear();
        }
    }
}

long displinestart(Buffer *buf, long offset) {
    return lowline(buf->headblk, markline(Mark{nullptr, buf, offset}));
}

long displinenext(Buffer *buf, long offset) {
    return lowline(buf->headblk, markline(Mark{nullptr, buf, offset}) + 1);
}

constinit const DisplayMode dmnormal = {
    .name = "normal",
    .description = "Standard vi",
    .quickmove = true,
    .wordwrap = true,
    .winoptcount = 0,
    .winoptdescs = nullptr,
    .globoptcount = 0,
    .globoptdescs = nullptr,
    .globoptvals = nullptr,
    .init = ninit,
    .term = nterm,
    .mark2col = nmark2col,
    .move = nmove,
    .wordmove = nwordmove,
    .setup = nsetup,
    .image = nimage,
    .header = nheader,
    .indent = nindent,
    .tagatcursor = ntagatcursor,
    .tagload = nullptr,
    .tagnext = nullptr,
};
