// The normal display mode: plain text, tabs expanded, control characters as
// a caret and a letter. Every decision of how many cells a character takes
// lives in cellwidth() below and in the walks that use it. In a "utf-8"
// buffer a character is a UTF-8 sequence of the cells its width gives: a
// combining mark (width 0) joins the character before it, a character that
// cannot be shown and an invalid byte take the cells of their stand-ins
// ("<U+0085>", "<e9>"), and with wrap on a character of two cells that
// would begin in a row's last column begins the next row, a ">" filling
// that cell.
#include <algorithm>
#include <climits>
#include <array>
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

// How a window lays out a line: its tab stops, whether tabs show as ^I,
// its characters, and the rows a wrapping window breaks it into.
struct Layout {
    long tabstop;
    bool listtabs; // list mode, except on an ex command line
    Enc enc;
    long rowcols = 0; // "utf-8" with wrap on: the cells of a row; else 0
    long lead = 0;    // with rowcols: the cells before the text on a line's first row
    bool operator==(const Layout &) const = default;
};

Layout layout(const Window *win, Buffer *buf) {
    const bool acton = win && win->state && win->state->acton;
    Layout l{std::max(b_num(buf, ob::tabstop), 1L), win && o_winbool(win, ow::list) && !acton,
             bufenc(buf)};
    if (win && !acton && l.enc == Enc::utf8 && o_winbool(win, ow::wrap)) {
        l.rowcols = win->di ? win->di->columns : wincolumns(win);
        l.lead = o_winbool(win, ow::number) ? 8 : 0;
    }
    return l;
}

// Cells the byte c takes at column col, as one character of its own.
long bytewidth(unsigned char c, long col, const Layout &l) {
    if (c == '\t' && !l.listtabs)
        return l.tabstop - col % l.tabstop;
    if (c < 32 || c == 127)
        return 2;
    return 1;
}

// The stand-in of a character of no width at a line's start, where it has
// nothing to join.
std::string loneform(Chr c) {
    const ChrForm f = chrcodeform(c.code);
    return std::string(f.text, f.len);
}

// A character w cells wide starting at column col leaves the row's last
// cell as a filler and starts on the next row.
bool fillerbefore(int w, long col, const Layout &l) {
    return w == 2 && l.rowcols > 1 && (col + l.lead) % l.rowcols == l.rowcols - 1;
}

// Cells the character c takes when it starts at column col; with a filler
// before a character of two cells, 3.
long cellwidth(Chr c, long col, const Layout &l) {
    if (c.code < 0x80 || l.enc == Enc::latin1)
        return bytewidth(static_cast<unsigned char>(c.code), col, l);
    const int w = chrwidth(c, l.enc);
    if (w == 0 && col == 0)
        return static_cast<long>(loneform(c).size());
    if (fillerbefore(w, col, l))
        return 3;
    return w;
}

// A character that shows as itself in the cells its width gives.
bool showsitself(Chr c, long w) { return !chrisbad(c.code) && w == chrwidth(c, Enc::utf8); }

// The character at the scan's pointer.
Chr chrhere(Scan &scan, Enc enc) { return chrscan(scan.ptr(), enc); }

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
long linecolsheld = 0; // slots holding a line: none while nothing was drawn (scripts)

LineCols &colsof(Buffer *buf, long start, const Layout &l) {
    LineCols *slot = &linecols[0];
    for (LineCols &lc : linecols) {
        if (lc.buf == buf && lc.start == start && lc.lay == l) {
            lc.used = ++usetick;
            return lc;
        }
        if (lc.used < slot->used)
            slot = &lc;
    }
    if (!slot->buf)
        ++linecolsheld;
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

    // Steps over the character at the scan's pointer p; the result is the
    // scan's next character (nullptr at the end). w: the cells it took.
    const char *step(Scan &scan, const char *p, long &w) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80 || lay.enc == Enc::latin1) {
            w = bytewidth(b, col, lay);
            col += w;
            ++offset;
            return scan.next();
        }
        const Chr c = chrscan(scan.ptr(), lay.enc);
        w = cellwidth(c, col, lay);
        col += w;
        offset += c.len;
        return chrscannext(scan.ptr(), lay.enc);
    }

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
    long width = 0;
    for (const char *p = scan.get(); p && w.offset < to;) {
        p = w.step(scan, p, width);
        if (w.offset >= due)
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

// The start of the character that holds the byte at offset, moved back
// over characters that join the one before them.
long charstart(Buffer *buf, long offset) {
    if (bufenc(buf) == Enc::latin1)
        return offset;
    Mark m{nullptr, buf, chrstart(Mark{nullptr, buf, offset})};
    while (dispjoins(m))
        m.offset = chrprev(m);
    return m.offset;
}

bool nwordmove(Mark &mark, long count, bool backward, bool whitespace) {
    Buffer *buf = mark.buffer;
    const Enc enc = bufenc(buf);
    const long len = b_num(buf, ob::bufchars);
    long offset = mark.offset;
    if (len == 0)
        return false;
    bool inword = false, inpunct = false;
    if (!backward && whitespace && offset < len) {
        const ChrClass k = chrclass(chrat(mark).code, enc);
        inword = k == ChrClass::word;
        inpunct = k == ChrClass::punct;
    }
    if (backward) {
        if (offset > 0) {
            long pos = chrprev(Mark{nullptr, buf, offset}); // the character scanned
            const Mark at{nullptr, buf, pos};
            Scan scan(&at);
            for (const char *p = scan.get(); p && count > 0 && offset > 0;) {
                switch (chrclass(chrhere(scan, enc).code, enc)) {
                case ChrClass::blank:
                    count -= inword || inpunct;
                    inword = inpunct = false;
                    break;
                case ChrClass::word:
                    count -= inpunct;
                    inpunct = false;
                    inword = true;
                    break;
                case ChrClass::punct:
                    count -= inword;
                    inword = false;
                    inpunct = true;
                    break;
                }
                if (count > 0)
                    offset = pos;
                if (pos == 0)
                    break;
                p = chrscanprev(scan.ptr(), enc);
                if (p)
                    pos -= chrhere(scan, enc).len;
            }
        }
        if (count > 0 && offset == 0 && (inword || inpunct))
            --count;
    } else {
        long next = offset < len ? chrnext(mark) : len; // the character scanned
        const Mark at{nullptr, buf, next};
        Scan scan(&at);
        for (const char *p = scan.get(); p && count > 0 && next < len;) {
            const Chr c = chrhere(scan, enc);
            switch (chrclass(c.code, enc)) {
            case ChrClass::blank:
                count -= (inword || inpunct) && !whitespace;
                inword = inpunct = false;
                break;
            case ChrClass::word:
                count -= (!inword && whitespace) || inpunct;
                inword = true;
                inpunct = false;
                break;
            case ChrClass::punct:
                count -= (!inpunct && whitespace) || inword;
                inpunct = true;
                inword = false;
                break;
            }
            if (count > 0 || whitespace)
                offset = next;
            next += c.len;
            p = enc == Enc::latin1 ? scan.next() : chrscannext(scan.ptr(), enc);
        }
        const long last = chrprev(Mark{nullptr, buf, len});
        if (whitespace && count == 1 && offset >= last) {
            offset = last;
            count = 0;
        }
    }
    if (count > 0)
        return false;
    // a mark that joins the character before it is no place to stop
    mark.offset = offset < len ? charstart(buf, offset) : offset;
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

// Draws a "utf-8" line from the scan's pointer p, at column col and buffer
// offset `offset`, up to its newline or the end of the text; the result is
// the scan's pointer there. When the walk ends early, offset becomes -1
// (draw wanted no more) or -2 - the offset after a page break.
const char *utf8line(const Layout &lay, DrawFunc draw, Scan &scan, const char *p, long &col,
                     long &offset, bool pagebreaks) {
    while (p && *p != '\n') {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c != 127) {
            // a run of ASCII and of characters that show as themselves,
            // never beyond the scan window it points into
            const long room = std::min(scan.right(), RUNMAX);
            long n = 0, cells = 0;
            while (n < room) {
                const auto b = static_cast<unsigned char>(p[n]);
                if (b < 0x80) {
                    if (b < 32 || b == 127)
                        break;
                    ++n, ++cells;
                    continue;
                }
                // what cellwidth and showsitself would say, with one
                // look at the character's width
                const Chr ch = chrdecodewide(p + n, static_cast<std::size_t>(room - n));
                if (chrisbad(ch.code))
                    break;
                const int w = chrwideinfo(ch.code).width;
                if (w > 2 || (w == 0 && col + cells == 0) || fillerbefore(w, col + cells, lay))
                    break;
                n += ch.len;
                cells += w;
            }
            if (n > 0) {
                if (!draw(p, n, 'n', offset)) {
                    offset = -1;
                    return p;
                }
                col += cells;
                offset += n;
                *scan.ptr() += n - 1; // inside the window: room counted from it
                p = scan.next();
                continue;
            }
        }
        // one character on its own
        const Chr ch = chrhere(scan, Enc::utf8);
        if (ch.code == '\f' && pagebreaks) {
            (void)draw(p, 1, 'n', offset);
            offset = -2 - (offset + 1);
            return p;
        }
        const long w = cellwidth(ch, col, lay);
        bool more = true;
        if (ch.code == '\t' && !lay.listtabs) {
            more = draw(" ", -w, 'n', offset);
        } else if (showsitself(ch, w) || (w == 3 && chrwidth(ch, Enc::utf8) == 2)) {
            // cut by the end of the scan window, or after the ">" that
            // fills a row's last cell
            std::string bytes;
            chrappend(bytes, ch.code, Enc::utf8);
            if (w == 3)
                more = draw(">", 1, 'n', -1);
            more = more && draw(bytes.data(), static_cast<long>(bytes.size()), 'n', offset);
        } else {
            // a control, an invalid byte, a character that cannot be shown or
            // a mark with nothing to join: its stand-in, every cell at its offset
            const ChrForm form = chrform(ch, Enc::utf8);
            const std::string text =
                form.standin ? std::string(form.text, form.len) : loneform(ch);
            for (std::size_t i = 0; more && i < text.size(); ++i)
                more = draw(text.data() + i, 1, 'n', offset);
        }
        col += w;
        offset += ch.len;
        if (!more) {
            offset = -1;
            return p;
        }
        p = chrscannext(scan.ptr(), Enc::utf8);
    }
    return p;
}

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
    if (lay.enc == Enc::utf8) {
        p = utf8line(lay, draw, scan, p, col, offset, pagebreaks);
        if (offset < 0)
            return offset == -1 ? stopped() : Mark{nullptr, buf, -offset - 2};
    }
    auto ordinary = [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u >= 32 && u != 127;
    };
    for (; lay.enc == Enc::latin1 && p && *p != '\n'; p = scan.next(), ++offset) {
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
        const long w = bytewidth(c, col, lay);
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
    const long col = columnat(buf, start, mark.offset, lay);
    if (!cmd && lay.rowcols == 0)
        return col;
    if (mark.offset >= len)
        return cmd && col > 0 ? col - 1 : col;
    const Chr c = chrat(mark);
    if (c.code == '\n')
        return col;
    const long w = cellwidth(c, col, lay);
    if (lay.enc == Enc::utf8 && c.code >= 0x80) {
        // a character of several cells is at its first, past the filler
        // that fills a row's last cell before a character of two
        return w == 3 && chrwidth(c, lay.enc) == 2 ? col + 1 : col;
    }
    // in command state the cursor sits on a tab's or a control's last cell
    return cmd ? col + w - 1 : col;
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
    long last = -1; // the last character walked that takes cells
    {
        const Mark at{nullptr, buf, w.offset};
        Scan scan(&at);
        const char *p = scan.get();
        long due = w.due();
        long width = 0;
        while (p && *p != '\n' && w.col <= wantcol) {
            const long here = w.offset;
            p = w.step(scan, p, width);
            if (width > 0)
                last = here;
            if (w.offset >= due)
                due = w.note();
        }
        atend = !p || *p == '\n';
    }
    long pos = w.offset;
    if (w.col > 0 && (cmd || !(atend && wantcol >= w.col)))
        pos = last >= 0 ? last : chrprev(Mark{nullptr, buf, pos});
    return pos;
}

void dmnormaladjust(const Mark &from, const Mark &to, long delta) {
    if (linecolsheld == 0)
        return;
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
            --linecolsheld;
        }
    }
}

bool dispjoins(const Mark &at) {
    Buffer *buf = at.buffer;
    if (bufenc(buf) == Enc::latin1 || at.offset <= 0 || at.offset >= b_num(buf, ob::bufchars))
        return false;
    const Chr c = chrat(at);
    if (c.code < 0x80 || chrisbad(c.code) || chrwidth(c, Enc::utf8) != 0)
        return false;
    const Mark before{nullptr, buf, at.offset - 1};
    return scanchar(&before) != '\n';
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
