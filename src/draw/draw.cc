// The full-screen image of a window and its update: the display mode draws
// the visible text into the new image cell by cell (drawchar, fillcell);
// the update compares it with the image believed to be on the screen and
// sends the interface only what differs, turning moved lines into scrolls
// and moved characters into shifts.
#include "draw/draw.hh"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw_int.hh"
#include "gui/gui.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// Columns the line number takes, "%6ld  ".
constexpr long NUMBERCELLS = 8;

// One drawing in progress. The mode's image reaches it only through
// drawchar, which has no other way to find its window.
struct Drawing {
    Window *win = nullptr;
    DrawInfo *di = nullptr;
    Buffer *buf = nullptr;
    long len = 0;        // the buffer's length
    long cursor = 0;     // the cursor's offset
    int cols = 0;        // columns
    int text = 0;        // text rows: every row but the status row
    long capacity = 0;   // text x cols
    bool wrap = true;    // long lines continue on the next row
    bool cmd = false;    // the vi command state governs the cursor
    bool utf8 = false;   // the buffer's characters are UTF-8
    bool utf8cells = false; // and nonascii lets them show as themselves
    long lastcell = -1;  // the current line's last visible cell, for combining marks
    long skip = 0;       // the first visible column while wrap is off
    int limit = 0;       // the cursor must end above this row
    long cell0 = 0;      // cell of the current screen line's column 0 (wrap off: its row's start)
    long linecell0 = 0;  // the cell where the current buffer line began
    long col = 0;        // column in the current line, line number included
    long scrolls = 0;    // rows the image scrolled up while drawing
    int lines = 0;       // newline entries in use
    long first = -1;     // start of the first line drawn
    bool pastfirst = false; // the first line drawn scrolled out of sight
    bool cursorrow = false; // a row was added only to show the cursor
    long hidden = 0;     // rows of the first line the last drawing kept out of sight
    long kept = 0;       // of them, the rows this drawing keeps hidden
    long firstrows = 0;  // the rows the first line then takes
    std::string number;  // the line number, "" when the line shows none
    long lineno = 0;     // the number of the line being drawn, once known
    long cursorline = 0; // start of the cursor's line
    bool numberdone = false;
    bool widthset = false; // the current line's width is recorded
    // highlighting
    bool selection = false;
    long seltop = 0, selbottom = 0, selleft = 0, selright = 0;
    char seltype = 'c';
    long prevoffset = -3; // offset of the last cell drawn, and its decision
    bool prevhigh = false;

    bool found() const { return di->cursrow >= 0; }
    long firstvisible() const { return wrap ? 0 : skip; }
};
Drawing d;

// ---- filling the new image

// Scrolls the text rows of the new image up by n rows.
void scrollimage(long n) {
    DrawInfo *di = d.di;
    const long keep = std::max(d.text - n, 0L);
    const auto cols = static_cast<std::size_t>(d.cols);
    const auto from = static_cast<std::size_t>(n) * cols, count = static_cast<std::size_t>(keep) * cols;
    if (keep > 0) {
        std::memmove(di->newchar.data(), di->newchar.data() + from, count * sizeof(Cell));
        std::memmove(di->newfont.data(), di->newfont.data() + from, count);
        std::memmove(di->celloffset.data(), di->celloffset.data() + from, count * sizeof(long));
    }
    const auto cleared = static_cast<std::size_t>(d.text - keep) * cols;
    std::fill_n(di->newchar.begin() + static_cast<long>(count), cleared, ' ');
    std::fill_n(di->newfont.begin() + static_cast<long>(count), cleared, 'n');
    std::fill_n(di->celloffset.begin() + static_cast<long>(count), cleared, -1L);
    // the rows that leave hand their pending insertions to the first that stays
    int gone = 0;
    for (long r = 0; r < std::min<long>(n, d.text); ++r)
        gone += di->newrow[static_cast<std::size_t>(r)].insrows;
    for (long r = 0; r < d.text; ++r)
        di->newrow[static_cast<std::size_t>(r)] =
            r + n < d.text ? di->newrow[static_cast<std::size_t>(r + n)] : DrawRow{d.len, 0, 0, 0};
    if (keep > 0)
        di->newrow[0].insrows += gone;
    for (int i = 0; i < d.lines; ++i)
        di->newline[static_cast<std::size_t>(i)].firstrow -= static_cast<int>(n);
    while (d.lines >= 2 && di->newline[1].firstrow <= 0) {
        if (di->newline[0].start == d.first)
            d.pastfirst = true;
        std::copy(di->newline.begin() + 1, di->newline.begin() + d.lines, di->newline.begin());
        --d.lines;
    }
    if (di->cursrow >= 0)
        di->cursrow -= static_cast<int>(n);
    d.scrolls += n;
    d.cell0 -= n * d.cols;
    d.linecell0 -= n * d.cols;
    d.lastcell = d.lastcell >= n * d.cols ? d.lastcell - n * d.cols : -1;
}

// One cell of the current line at column d.col; false when nothing more of
// the line is wanted.
bool fillcell(Cell c, char font, long offset) {
    DrawInfo *di = d.di;
    long cell;
    bool visible;
    if (d.wrap) {
        cell = d.cell0 + d.col;
        visible = cell >= 0;
    } else {
        if (d.col >= d.skip + d.cols) {
            ++d.col; // beyond the right edge: the rest of the line is not wanted
            return false;
        }
        cell = d.cell0 + (d.col - d.skip);
        visible = d.col >= d.skip;
    }
    // the cursor's own cells always find room, its last one included
    if (visible && cell >= d.capacity) {
        if (d.found() && di->cursrow < d.limit && (offset != d.cursor || !d.cmd)) {
            ++d.col;
            return false;
        }
        scrollimage(1);
        cell -= d.cols;
    }
    // the cursor shows on the last cell of its character in command state,
    // on the first elsewhere
    if (offset == d.cursor && offset >= 0 && visible && (d.cmd || !d.found()))
        di->cursrow = static_cast<int>(cell / d.cols);
    if (visible) {
        const auto i = static_cast<std::size_t>(cell);
        di->newchar[i] = c;
        di->newfont[i] = font;
        di->celloffset[i] = offset;
    }
    d.lastcell = visible ? cell : -1;
    ++d.col;
    return true;
}

bool numberhere();

// A character of two cells. With wrap on it never starts in a row's last
// column: a ">" fills that cell and the character begins the next row. With
// wrap off, one cut by an edge of the window shows as a filler cell, '<' at
// the left edge and '>' at the right.
bool fillwide(Cell c, char font, long offset) {
    if (d.wrap) {
        if (d.col % d.cols == d.cols - 1 && !fillcell('>', 'n', -1))
            return false;
        return fillcell(c | CELL_WIDE, font, offset) && fillcell(CELL_NEXT, font, offset);
    }
    if (d.col == d.skip - 1) {
        ++d.col;
        return numberhere() && fillcell('<', font, offset);
    }
    if (d.col == d.skip + d.cols - 1) {
        (void)fillcell('>', font, offset);
        ++d.col;
        return false;
    }
    return fillcell(c | CELL_WIDE, font, offset) && fillcell(CELL_NEXT, font, offset);
}

// A drawing starts the table of clusters afresh once it grew past this.
constexpr std::size_t CLUSTERS_KEPT = 4096;

// The cells of the screen's image that hold a cluster become unknown (they
// are drawn again), and the table starts empty.
void forgetclusters(DrawInfo *di) {
    for (std::size_t i = 0; i < di->curchar.size(); ++i)
        if (di->curchar[i] & CELL_CLUSTER)
            di->curchar[i] = ' ', di->curfont[i] = '?';
    di->clusters.clear();
    di->clusterof.clear();
}

// A combining mark joins the last cell of its line; when none is in view
// (hidden at the left), it does not show.
bool joincell(Chr ch, long offset) {
    DrawInfo *di = d.di;
    if (d.lastcell < 0)
        return true;
    joinmark(di, static_cast<std::size_t>(d.lastcell), ch.code);
    if (offset == d.cursor)
        di->cursrow = static_cast<int>(d.lastcell / d.cols);
    return true;
}

// The line number goes first, at the line's first visible column.
bool numberhere() {
    if (d.number.empty() || d.numberdone || d.col != d.firstvisible())
        return true;
    d.numberdone = true;
    for (const char c : d.number)
        if (!fillcell(static_cast<unsigned char>(c), 'n', -1))
            return false;
    return true;
}

bool highlighted(long offset, char c) {
    const Window *win = d.win;
    if (!d.selection)
        return offset == win->matchpos;
    if (offset == d.prevoffset)
        return d.prevhigh;
    const long textcol = d.col - (d.number.empty() ? 0 : NUMBERCELLS);
    bool high = offset >= d.seltop && offset <= d.selbottom && textcol >= d.selleft &&
                textcol <= d.selright && !(c == '\n' && d.seltype == 'r');
    d.prevoffset = offset;
    d.prevhigh = high;
    return high;
}

bool newlinecell(char font, long offset) {
    DrawInfo *di = d.di;
    if (d.lines > 0 && !d.widthset)
        di->newline[static_cast<std::size_t>(d.lines - 1)].width = d.col;
    d.widthset = true;
    if (d.col < d.firstvisible())
        d.col = d.firstvisible();
    if (!numberhere())
        return false;
    const long used = d.col - d.firstvisible();
    const bool atboundary = used > 0 && used % d.cols == 0;
    const bool nothing = used == 0;
    if (atboundary && offset == d.cursor && d.wrap) {
        // a row of its own for the cursor: the image then depends on it
        d.cursorrow = true;
        if (!fillcell(' ', font, offset))
            return false;
    } else if (nothing && !fillcell(' ', font, offset)) {
        return false;
    }
    const long pad = d.wrap ? (d.cols - (d.col % d.cols)) % d.cols
                            : std::max(d.skip + d.cols - d.col, 0L);
    // the rest of the row, inside the image, in one go: the new image's
    // text rows start blank, so only the font and the offset change
    const long cell = d.wrap ? d.cell0 + d.col : d.cell0 + (d.col - d.skip);
    if (pad > 0 && cell >= 0 && cell + pad <= d.capacity && d.col >= d.firstvisible()) {
        const auto at = static_cast<long>(cell);
        std::fill_n(di->newfont.begin() + at, pad, font);
        std::fill_n(di->celloffset.begin() + at, pad, offset);
        if (offset == d.cursor && (d.cmd || !d.found()))
            di->cursrow = static_cast<int>(cell / d.cols);
        d.col += pad;
    } else {
        for (long i = 0; i < pad; ++i)
            if (!fillcell(' ', font, offset))
                return false;
    }
    // the column restarts at 0 on the next row
    d.cell0 += d.wrap ? d.col : d.cols;
    d.col = 0;
    return true;
}

bool putcell(unsigned char c, char font, long offset) {
    if (c == '\v' || c == '\f')
        return newlinecell(font, offset) && putcell('\n', font, offset);
    if (c >= 128) {
        switch (o_letter(og::nonascii)) {
        case 'a': break;
        case 'm': if (c < 160) c = '.'; break;
        case 'n': c = '.'; break;
        case 's':
            c &= 0x7f;
            if (c < 32 || c == 127)
                c = '.';
            break;
        default: break;
        }
    }
    if (!numberhere())
        return false;
    if (highlighted(offset, static_cast<char>(c)))
        font = static_cast<char>(kvrtoupper(static_cast<unsigned char>(font)));
    if (c == '\n')
        return newlinecell(font, offset);
    return fillcell(c, font, offset);
}

// A character of a "utf-8" buffer above ASCII that can be shown; where
// nonascii says the terminal shows none, each of its cells is a '.'.
bool pututf8(Chr ch, char font, long offset) {
    const int w = chrwidth(ch, Enc::utf8);
    if (!d.utf8cells) {
        for (int i = 0; i < w; ++i)
            if (!putcell('.', font, offset))
                return false;
        return true;
    }
    if (w == 0)
        return joincell(ch, offset);
    if (!numberhere())
        return false;
    if (highlighted(offset, 'x'))
        font = static_cast<char>(kvrtoupper(static_cast<unsigned char>(font)));
    const Cell c = CELL_CHAR | ch.code;
    return w == 2 ? fillwide(c, font, offset) : fillcell(c, font, offset);
}

// Stores the longest start of text whose cells need none of putcell's and
// pututf8's cases: printable ASCII and, where the terminal shows a "utf-8"
// buffer's characters, characters of one or two cells that show as
// themselves; the line number already out, no selection, no highlighted
// cell, every cell inside the image (with wrap off, inside the row's
// visible columns; with wrap on, no character of two cells in a row's last
// column). Returns the bytes stored.
long fastrun(const char *text, long count, char font, long offset) {
    if (d.selection || (!d.number.empty() && !d.numberdone) || offset < 0)
        return 0;
    if (!d.wrap && d.col < d.skip)
        return 0;
    const long first = d.cell0 + d.col - (d.wrap ? 0 : d.skip);
    if (first < 0)
        return 0;
    const long match = d.win->matchpos;
    const long end = match >= offset && match < offset + count ? match - offset : count;
    const long limit = d.wrap ? d.capacity : std::min(d.capacity, d.cell0 + d.cols);
    DrawInfo *di = d.di;
    Cell *cells = di->newchar.data();
    char *fonts = di->newfont.data();
    long *offsets = di->celloffset.data();
    long cell = first, i = 0;
    while (i < end) {
        // printable ASCII as one copy
        long n = 0;
        const long room = std::min(end - i, limit - cell);
        while (n < room && static_cast<unsigned char>(text[i + n]) >= 32 &&
               static_cast<unsigned char>(text[i + n]) < 127)
            ++n;
        if (n > 0) {
            const auto at = static_cast<std::size_t>(cell);
            for (long k = 0; k < n; ++k) {
                cells[at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(text[i + k]);
                offsets[at + static_cast<std::size_t>(k)] = offset + i + k;
            }
            std::fill_n(fonts + at, n, font);
            if (d.cursor >= offset + i && d.cursor < offset + i + n)
                di->cursrow = static_cast<int>((cell + d.cursor - offset - i) / d.cols);
            cell += n;
            i += n;
            continue;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        Cell c = b;
        int w = 1, len = 1;
        if (b >= 0x80 && d.utf8cells) {
            const Chr ch = chrdecodewide(text + i, static_cast<std::size_t>(end - i));
            if (chrisbad(ch.code))
                break;
            w = chrwidth(ch, Enc::utf8);
            if (w == 2 ? d.wrap && cell % d.cols == d.cols - 1 : w != 1)
                break;
            c = CELL_CHAR | ch.code | (w == 2 ? CELL_WIDE : 0);
            len = ch.len;
        } else if (b < 32 || b >= 127) {
            break;
        }
        if (cell + w > limit)
            break;
        const auto at = static_cast<std::size_t>(cell);
        cells[at] = c;
        fonts[at] = font;
        offsets[at] = offset + i;
        if (w == 2) {
            cells[at + 1] = CELL_NEXT;
            fonts[at + 1] = font;
            offsets[at + 1] = offset + i;
        }
        if (offset + i == d.cursor)
            di->cursrow = static_cast<int>(cell / d.cols); // both cells share the row
        cell += w;
        i += len;
    }
    if (i > 0) {
        d.lastcell = cell - 1;
        d.col += cell - first;
    }
    return i;
}

// The DrawFunc a mode's image draws through.
bool drawchar(const char *text, long count, char font, long offset) {
    if (count < 0) {
        for (long i = 0; i < -count; ++i)
            if (!putcell(static_cast<unsigned char>(text[0]), font, offset))
                return false;
        return true;
    }
    if (!d.utf8 || offset < 0) {
        for (long i = 0; i < count; ++i) {
            if (offset >= 0)
                i += fastrun(text + i, count - i, font, offset + i);
            if (i < count && !putcell(static_cast<unsigned char>(text[i]), font, offset < 0 ? offset : offset + i))
                return false;
        }
        return true;
    }
    // the characters of a "utf-8" buffer, at the offsets of their first bytes
    for (long i = 0; i < count;) {
        i += fastrun(text + i, count - i, font, offset + i);
        if (i == count)
            break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            if (!putcell(static_cast<unsigned char>(text[i]), font, offset + i))
                return false;
            ++i;
            continue;
        }
        const Chr ch = chrdecode(text + i, static_cast<std::size_t>(count - i), Enc::utf8);
        if (standin(ch)) {
            // what a mode passed that cannot be shown: its stand-in
            const ChrForm form = chrform(ch, Enc::utf8);
            for (int k = 0; k < form.len; ++k)
                if (!putcell(static_cast<unsigned char>(form.text[k]), font, offset + i))
                    return false;
        } else if (!pututf8(ch, font, offset + i)) {
            return false;
        }
        i += ch.len;
    }
    return true;
}

// ---- the lines of one drawing

void openline(long start) {
    DrawInfo *di = d.di;
    if (d.lines == static_cast<int>(di->newline.size())) {
        std::copy(di->newline.begin() + 1, di->newline.end(), di->newline.begin());
        --d.lines;
    }
    di->newline[static_cast<std::size_t>(d.lines++)] = {
        start, 0, static_cast<int>(d.cell0 >= 0 ? d.cell0 / d.cols : -((-d.cell0 + d.cols - 1) / d.cols))};
}

// Rows of the new image taken by the cells [from, to) of the current image
// numbering, clipped to the text rows.
void recordrows(long fromcell, long tocell, long lineoffset) {
    const long r0 = std::max(fromcell, 0L) / d.cols;
    const long r1 = std::min((tocell + d.cols - 1) / d.cols, static_cast<long>(d.text));
    for (long r = r0; r < r1; ++r)
        d.di->newrow[static_cast<std::size_t>(r)].lineoffset = lineoffset;
}

// Whether the mode draws a line exactly as wide as its columns say: then
// rows that would only scroll out of sight need not be drawn at all.
bool measurable(const Window *win) { return win->md->image == dmnormal.image; }

// Whether the line at start runs on for more than n characters: a search
// for its newline that stops at the first one, as most lines are short.
bool runslonger(long start, long n) {
    const Mark at{nullptr, d.buf, start};
    Scan scan(&at);
    for (long seen = 0; scan.get() && seen <= n;) {
        const long chunk = std::min(scan.right(), n + 1 - seen);
        if (std::memchr(scan.get(), '\n', static_cast<std::size_t>(chunk)))
            return false;
        seen += chunk;
        const Mark on{nullptr, d.buf, start + seen};
        if (!scan.seek(&on))
            return false;
    }
    return true;
}

// Where the line at start begins drawing, skipping whatever the image
// would scroll out of sight before the line shows; returns the offset to
// hand to the mode's image and sets d.col for it.
long skipahead(long start) {
    Window *win = d.win;
    const long nc = d.number.empty() ? 0 : NUMBERCELLS;
    if (!measurable(win))
        return start;
    if (!d.wrap) {
        // the columns left of the window need not be walked
        if (d.skip == 0)
            return start;
        const Mark m = win->md->move(win, Mark{nullptr, d.buf, start}, 0, d.skip, false);
        if (m.offset <= start)
            return start;
        d.col = win->md->mark2col(win, m, false);
        return m.offset;
    }
    if (d.found())
        return start;
    const long r0 = d.cell0 / d.cols;
    const long room = (d.text - r0) * d.cols - nc; // cells left for the text
    long k = 0;
    if (start == d.cursorline) {
        const long cc = nc + win->md->mark2col(win, Mark{nullptr, d.buf, d.cursor}, false);
        k = r0 + cc / d.cols - (d.text - 1);
    } else if (runslonger(start, room)) {
        // every character takes a cell at least: the line runs past the
        // image; how far its newline's column says
        const long next = displinenext(d.buf, start);
        const Mark nl{nullptr, d.buf, next > start ? next - 1 : start};
        const long cells = nc + win->md->mark2col(win, nl, false);
        k = r0 + std::max((cells + d.cols - 1) / d.cols, 1L) - d.text;
    }
    if (k > 0)
        scrollimage(k);
    // the line's column 0 is at d.cell0 (negative when scrolled); its first
    // visible cell:
    const long v = -d.cell0;
    if (v - nc <= 0)
        return start;
    const Mark m = win->md->move(win, Mark{nullptr, d.buf, start}, 0, v - nc, false);
    if (m.offset <= start)
        return start;
    d.col = nc + win->md->mark2col(win, m, false);
    return m.offset;
}

// The first line keeps out of sight the rows the last drawing hid, as far
// as the cursor's row stays in view: a drawing that follows an edit or a
// move does not move the view.
void keephidden(long start) {
    Window *win = d.win;
    long n = d.hidden;
    if (start == d.cursorline) {
        const long nc = d.number.empty() ? 0 : NUMBERCELLS;
        n = std::min(n, (nc + win->md->mark2col(win, Mark{nullptr, d.buf, d.cursor}, d.cmd)) / d.cols);
    }
    if (n > 0)
        scrollimage(n);
    d.kept = std::max(n, 0L);
}

// Draws one text line starting at offset start; the result is the start
// of the next.
long drawlineonce(long start) {
    Window *win = d.win;
    DrawInfo *di = d.di;
    d.col = 0;
    d.lastcell = -1;
    d.numberdone = d.widthset = false;
    d.number.clear();
    if (d.first < 0)
        d.first = start;
    if (o_winbool(win, ow::number)) {
        // six digits: a larger number shows its last six, zeros kept
        const long line = d.lineno > 0 ? d.lineno : markline(Mark{nullptr, d.buf, start});
        const std::string n = std::to_string(line % 1000000);
        d.number = std::string(6 - n.size(), line >= 1000000 ? '0' : ' ') + n + "  ";
        d.lineno = line;
    }
    openline(start);
    d.linecell0 = d.cell0;
    const bool keeping = d.hidden > 0 && measurable(win);
    if (keeping)
        keephidden(start);
    d.hidden = 0;
    const long from = skipahead(start);
    if (from > start && d.wrap)
        d.numberdone = true; // the line's first row is out of sight
    const Mark after = win->md->image(win, Mark{nullptr, d.buf, from}, win->mi, drawchar);
    if (!d.widthset)
        di->newline[static_cast<std::size_t>(d.lines - 1)].width = d.col;
    // A line ends with its newline at the start of the next row; one whose
    // walk stopped early ends with the row it stopped in. The cells followed
    // the scrolls made while the line was drawn.
    if (d.col > 0)
        d.cell0 += d.wrap ? (d.col + d.cols - 1) / d.cols * d.cols : d.cols;
    d.col = 0;
    if (keeping)
        d.firstrows = (d.cell0 - d.linecell0) / d.cols;
    recordrows(d.linecell0, d.cell0, start);
    if (!d.found() && d.cursor < after.offset)
        di->cursrow = static_cast<int>(
            std::clamp(d.cell0 / d.cols - 1, 0L, static_cast<long>(d.text - 1)));
    if (d.lineno > 0)
        ++d.lineno;
    return after.offset;
}

// The first line keeps hidden the rows the last drawing hid; when an edit
// made it so short that it would go as a whole, its last row stays in view.
// Nothing of it showed then, and nothing was drawn before it: it is drawn
// again from the same state.
long drawline(long start) {
    if (d.hidden <= 0 || !measurable(d.win))
        return drawlineonce(start);
    const Drawing before = d;
    const long next = drawlineonce(start);
    if (d.kept == 0 || d.kept < d.firstrows)
        return next;
    const long rows = d.firstrows;
    d = before;
    d.hidden = rows - 1;
    return drawlineonce(start);
}

// A row past the end of the buffer: "~", or blank on the window's first row.
void drawtilde() {
    DrawInfo *di = d.di;
    d.col = d.firstvisible();
    d.number.clear();
    const bool firstrow = d.cell0 == 0 && d.scrolls == 0;
    (void)fillcell(firstrow ? ' ' : '~', 'n', -1);
    if (!d.found())
        di->cursrow = static_cast<int>(d.cell0 / d.cols);
    recordrows(d.cell0, d.cell0 + d.cols, d.len);
    d.cell0 += d.cols;
}

// Fills the text rows from the line at top on, until they are full and
// hold the cursor; the result is the offset after the last line drawn.
long fillimage(long top) {
    DrawInfo *di = d.di;
    di->cursrow = -1;
    std::fill_n(di->newchar.begin(), d.capacity, ' ');
    std::fill_n(di->newfont.begin(), d.capacity, 'n');
    std::fill_n(di->celloffset.begin(), d.capacity, -1L);
    for (long r = 0; r < d.text; ++r)
        di->newrow[static_cast<std::size_t>(r)].lineoffset = d.len;
    long off = top;
    for (;;) {
        const bool full = d.cell0 >= d.capacity;
        if (full && d.found() && !(di->cursrow >= d.limit && off < d.len))
            break;
        if (off >= d.len)
            drawtilde();
        else
            off = drawline(off);
    }
    return off;
}

// ---- comparing the images and updating the screen

bool blanknormal(Cell c, char f) { return c == ' ' && f == 'n'; }

bool iswide(Cell c) { return (c & CELL_WIDE) != 0; }

// A terminal keeps a character of two cells whole: drawing over either half
// takes the other with it, and one shifted in half is gone. Cells of the
// screen's image that lost their other half, and (with `changing`) cells
// whose other half is about to be drawn over, become unknown: they are
// drawn again.
void orphans(Cell *cc, char *cf, const Cell *nc, const char *nf, long cols) {
    for (long x = 0; x < cols; ++x) {
        const bool changes = nc && (nc[x] != cc[x] || nf[x] != cf[x]);
        if (cc[x] == CELL_NEXT && x > 0 && (changes || !iswide(cc[x - 1])))
            cc[x - 1] = ' ', cf[x - 1] = '?', cc[x] = ' ', cf[x] = '?';
        else if (cc[x] == CELL_NEXT && x == 0)
            cc[x] = ' ', cf[x] = '?';
        else if (iswide(cc[x]) && (x + 1 == cols || cc[x + 1] != CELL_NEXT || changes))
            cc[x] = ' ', cf[x] = '?';
    }
}

// The bytes that show the cells [from, from + n) of an image.
void celltext(std::string &out, const DrawInfo *di, const Cell *cells, long n) {
    out.clear();
    for (long k = 0; k < n; ++k) {
        const Cell c = cells[k];
        if (cellisbyte(c))
            out += static_cast<char>(c);
        else
            out += drawcelltext(di, c);
    }
}

// How a cell goes to the interface: an ASCII byte either way, a byte from
// 0x80 on as a byte, a character of a "utf-8" buffer as UTF-8.
enum class Kind { ascii, byte, utf8 };

Kind kindof(Cell c) { return c < 0x80 ? Kind::ascii : cellisbyte(c) ? Kind::byte : Kind::utf8; }

// Whether cell c can go in one request with a run of that kind (ascii: so
// far only ASCII); the run's kind afterwards.
bool joinsrun(Kind &run, Cell c) {
    const Kind k = kindof(c);
    if (k == Kind::ascii || k == run)
        return true;
    if (run != Kind::ascii)
        return false;
    run = k;
    return true;
}

// Sends n cells of one font that joinsrun let go together.
void sendcells(Window *win, char font, const Cell *cells, long n) {
    static std::string text;
    celltext(text, win->di, cells, n);
    if (std::none_of(cells, cells + n, [](Cell c) { return kindof(c) == Kind::utf8; }))
        guidraw(win, font, text);
    else
        guidrawutf8(win, font, text, static_cast<int>(n));
}

std::size_t at(const DrawInfo *di, long row, long col) {
    return static_cast<std::size_t>(row * di->columns + col);
}

// Lines of the new image matched with lines of the screen's image; -1: none.
std::vector<int> matches;

// Whether row rn of the new image shows what row ro of the screen shows.
bool samerow(const DrawInfo *di, int rn, int ro) {
    const int text = di->rows - 1;
    if (rn < 0 || ro < 0 || rn >= text || ro >= text)
        return false;
    const auto cols = static_cast<std::size_t>(di->columns);
    return std::memcmp(&di->newchar[at(di, rn, 0)], &di->curchar[at(di, ro, 0)], cols) == 0 &&
           std::memcmp(&di->newfont[at(di, rn, 0)], &di->curfont[at(di, ro, 0)], cols) == 0;
}

// The new lines [0, top) matched from the top, [bottom, ...) from the bottom.
struct Split {
    int top, bottom;
};

// Where the lines that keep their offsets end and the lines that keep their
// distance from the end begin. The top run is new [0, topnew) for old
// [top0, ...); the bottom run starts at new line bottomnew, for old line
// bottomnew + shift. Lines of equal lengths keep both around an edit (a
// deleted line of the same length as its neighbours), so both runs claim
// the lines between: then the split that matches most lines with the rows
// they showed tells where the edit was. Otherwise the bottom run wins.
Split splitruns(const DrawInfo *di, int top0, int topnew, int bottomnew, int shift) {
    const auto &nl = di->newline;
    const auto &cl = di->curline;
    Split best{std::max(0, std::min({topnew, bottomnew, bottomnew + shift - top0})), bottomnew};
    if (topnew <= bottomnew && top0 + topnew <= bottomnew + shift)
        return best; // the runs do not meet
    int bottomend = bottomnew; // the bottom run's extent
    while (bottomend < d.lines && matches[static_cast<std::size_t>(bottomend)] >= 0)
        ++bottomend;
    // the first new line of the bottom run when the top run ends before k
    auto bottomfor = [&](int k) { return std::min(std::max({bottomnew, k, k + top0 - shift}), bottomend); };
    std::vector<char> sametop(static_cast<std::size_t>(topnew)), samebottom(static_cast<std::size_t>(bottomend));
    for (int a = 0; a < topnew; ++a)
        sametop[static_cast<std::size_t>(a)] = samerow(di, nl[static_cast<std::size_t>(a)].firstrow,
                                                       cl[static_cast<std::size_t>(top0 + a)].firstrow);
    for (int a = bottomnew; a < bottomend; ++a)
        samebottom[static_cast<std::size_t>(a)] = samerow(di, nl[static_cast<std::size_t>(a)].firstrow,
                                                          cl[static_cast<std::size_t>(a + shift)].firstrow);
    auto score = [&](int k) {
        return std::count(sametop.begin(), sametop.begin() + k, 1) +
               std::count(samebottom.begin() + bottomfor(k), samebottom.end(), 1);
    };
    auto bestscore = score(best.top);
    for (int k = 0; k <= topnew; ++k)
        if (const auto n = score(k); n > bestscore)
            bestscore = n, best = Split{k, bottomfor(k)};
    return best;
}

// Which rows to insert or delete so that lines already on the screen move
// to their new rows; and how much wider each matched line became.
void compareimage(Window *win, bool samebuf) {
    DrawInfo *di = win->di;
    const int text = di->rows - 1;
    if (di->redraw == DRAW_SCRATCH) {
        for (DrawRow &r : di->newrow)
            r.insrows = 0, r.shift = 0, r.widthchange = 0;
        // a message drawn since (the new size after a resize) is known
        const std::size_t forget = di->keepmsg ? at(di, text, 0) : di->curchar.size();
        std::fill_n(di->curchar.begin(), forget, ' ');
        std::fill_n(di->curfont.begin(), forget, '?');
        return;
    }
    const int nnew = d.lines, nold = samebuf ? di->drawnlines : 0;
    const auto &nl = di->newline;
    const auto &cl = di->curline;
    matches.assign(static_cast<std::size_t>(nnew), -1);
    // From the bottom: lines after an edit keep their distance from the end
    // of the buffer. These matches come first: a line that now starts where
    // a deleted or inserted one did is another line, not that one edited.
    const long now = d.len, then = di->drawnchars;
    int bottomnew = nnew, bottomold = nold; // the first lines matched from the bottom
    for (int a = nnew - 1; a >= 0; --a) {
        const long dist = now - nl[static_cast<std::size_t>(a)].start;
        int b = nold - 1;
        while (b >= 0 && then - cl[static_cast<std::size_t>(b)].start != dist)
            --b;
        if (b < 0)
            continue;
        for (; a >= 0 && b >= 0 &&
               then - cl[static_cast<std::size_t>(b)].start == now - nl[static_cast<std::size_t>(a)].start;
             --a, --b)
            matches[static_cast<std::size_t>(a)] = b;
        bottomnew = a + 1;
        bottomold = b + 1;
        break;
    }
    // From the top: lines before an edit keep their offsets; the edited
    // line itself is the last of them.
    int top0 = 0; // the old line that the new first line is
    if (nnew > 0)
        while (top0 < nold && cl[static_cast<std::size_t>(top0)].start != nl[0].start)
            ++top0;
    int topnew = 0; // the new lines [0, topnew) keep their offsets
    while (topnew < nnew && top0 + topnew < nold &&
           cl[static_cast<std::size_t>(top0 + topnew)].start == nl[static_cast<std::size_t>(topnew)].start)
        ++topnew;
    const Split s = splitruns(di, top0, topnew, bottomnew, bottomold - bottomnew);
    for (int a = bottomnew; a < s.bottom; ++a)
        matches[static_cast<std::size_t>(a)] = -1;
    for (int i = 0; i < s.top; ++i)
        matches[static_cast<std::size_t>(i)] = top0 + i;
    // rows of a matched line change width with it; other rows do not shift
    int a = 0;
    for (int r = 0; r < text; ++r) {
        DrawRow &row = di->newrow[static_cast<std::size_t>(r)];
        while (a < nnew && nl[static_cast<std::size_t>(a)].start != row.lineoffset)
            ++a;
        if (row.lineoffset >= d.len || a >= nnew || matches[static_cast<std::size_t>(a)] < 0) {
            row.shift = 0;
            row.widthchange = 0;
            if (a >= nnew)
                a = 0;
            continue;
        }
        row.widthchange = nl[static_cast<std::size_t>(a)].width -
                          cl[static_cast<std::size_t>(matches[static_cast<std::size_t>(a)])].width;
    }
    long total = 0;
    for (int k = 0; k < nnew; ++k) {
        const int m = matches[static_cast<std::size_t>(k)];
        if (m < 0)
            continue;
        const long change = nl[static_cast<std::size_t>(k)].firstrow - cl[static_cast<std::size_t>(m)].firstrow - total;
        if (change == 0)
            continue;
        const long row = std::max(change > 0 ? cl[static_cast<std::size_t>(m)].firstrow + total
                                             : static_cast<long>(nl[static_cast<std::size_t>(k)].firstrow),
                                  0L);
        if (row < text)
            di->newrow[static_cast<std::size_t>(row)].insrows += static_cast<int>(change);
        total += change;
    }
}

// The screen's image follows a scroll of q rows at row r within [r, bottom).
void mirrorscroll(DrawInfo *di, long r, long q, long bottom) {
    const char freedfont = gui->scrollsblank ? 'n' : '?';
    const long cols = di->columns;
    auto moverow = [&](long to, long from) {
        std::copy_n(di->curchar.begin() + static_cast<long>(at(di, from, 0)), cols,
                    di->curchar.begin() + static_cast<long>(at(di, to, 0)));
        std::copy_n(di->curfont.begin() + static_cast<long>(at(di, from, 0)), cols,
                    di->curfont.begin() + static_cast<long>(at(di, to, 0)));
    };
    auto freerow = [&](long row) {
        std::fill_n(di->curchar.begin() + static_cast<long>(at(di, row, 0)), cols, ' ');
        std::fill_n(di->curfont.begin() + static_cast<long>(at(di, row, 0)), cols, freedfont);
    };
    if (q > 0) {
        for (long row = bottom - 1; row >= r + q; --row)
            moverow(row, row - q);
        for (long row = r; row < std::min(r + q, bottom); ++row)
            freerow(row);
    } else {
        for (long row = r; row < bottom + q; ++row)
            moverow(row, row - q);
        for (long row = std::max(bottom + q, r); row < bottom; ++row)
            freerow(row);
    }
}

// The screen's image follows a shift of row r's cells from column c by q.
void mirrorshift(DrawInfo *di, long r, long c, long q) {
    const char freedfont = gui->scrollsblank ? 'n' : '?';
    Cell *ch = di->curchar.data() + at(di, r, 0);
    char *fo = di->curfont.data() + at(di, r, 0);
    const long cols = di->columns;
    if (q > 0) {
        for (long x = cols - 1; x >= c + q; --x)
            ch[x] = ch[x - q], fo[x] = fo[x - q];
        for (long x = c; x < std::min(c + q, cols); ++x)
            ch[x] = ' ', fo[x] = freedfont;
    } else {
        for (long x = c; x < cols + q; ++x)
            ch[x] = ch[x - q], fo[x] = fo[x - q];
        for (long x = std::max(cols + q, c); x < cols; ++x)
            ch[x] = ' ', fo[x] = freedfont;
    }
    orphans(ch, fo, nullptr, nullptr, cols);
}

// How many more of row r's cells shifting them from column x by q puts
// where the new image wants them, up to column end.
long shiftgain(const DrawInfo *di, long r, long x, long q, long end) {
    const std::size_t base = at(di, r, 0);
    if (di->curchar[base + static_cast<std::size_t>(x)] == CELL_NEXT)
        return 0; // it would cut a character in two
    long gained = 0;
    for (long k = std::max(x, x + q); k < end && k - q < di->columns; ++k) {
        const std::size_t now = base + static_cast<std::size_t>(k);
        const std::size_t from = base + static_cast<std::size_t>(k - q);
        const bool after = di->newchar[now] == di->curchar[from] && di->newfont[now] == di->curfont[from];
        const bool before = di->newchar[now] == di->curchar[now] && di->newfont[now] == di->curfont[now];
        gained += after - before;
    }
    return gained;
}

// Whether the shift puts enough cells in place to be worth the request.
bool shiftpays(const DrawInfo *di, long r, long x, long q, long end) {
    return shiftgain(di, r, x, q, end) >= 4;
}

// The column after the last cell of row r's new image that is not a blank
// in the normal font.
long newrowend(const DrawInfo *di, long r) {
    const std::size_t base = at(di, r, 0);
    long end = di->columns;
    while (end > 0 && blanknormal(di->newchar[base + static_cast<std::size_t>(end - 1)],
                                  di->newfont[base + static_cast<std::size_t>(end - 1)]))
        --end;
    return end;
}

// Sends what differs in row r, drawing no further than column last - 1.
void updaterow(Window *win, long r, long last) {
    DrawInfo *di = win->di;
    const long cols = di->columns;
    const std::size_t base = at(di, r, 0);
    const Cell *nc = di->newchar.data() + base;
    const char *nf = di->newfont.data() + base;
    Cell *cc = di->curchar.data() + base;
    char *cf = di->curfont.data() + base;
    auto same = [&](long x) { return nc[x] == cc[x] && nf[x] == cf[x]; };
    DrawRow &row = di->newrow[static_cast<std::size_t>(r)];
    if (std::memcmp(nc, cc, static_cast<std::size_t>(cols) * sizeof(Cell)) == 0 &&
        std::memcmp(nf, cf, static_cast<std::size_t>(cols)) == 0)
        return; // most rows did not change
    // A status row that a scroll brought in from below the window is not
    // known at all: cleared first, it needs only its fields drawn, not the
    // blanks before them.
    if (r == di->rows - 1 && gui->clrtoeol && std::all_of(cf, cf + cols, [](char f) { return f == '?'; })) {
        guimoveto(win, 0, static_cast<int>(r));
        guiclrtoeol(win);
        std::fill(cc, cc + cols, ' ');
        std::fill(cf, cf + cols, 'n');
    }
    orphans(cc, cf, nc, nf, cols);
    long end = cols;
    while (end > 0 && blanknormal(nc[end - 1], nf[end - 1]))
        --end;
    const long drawend = std::min(end, last);
    for (long x = 0; x < drawend;) {
        if (same(x)) {
            ++x;
            continue;
        }
        if (nc[x] == CELL_NEXT && x > 0)
            --x; // a character is drawn from its first cell
        if (win->guicol != x || win->guirow != r)
            guimoveto(win, static_cast<int>(x), static_cast<int>(r));
        if (row.widthchange != 0) {
            const long q = row.widthchange;
            row.widthchange = 0;
            if (shiftpays(di, r, x, q, end) && guishift(win, static_cast<int>(q), 1)) {
                mirrorshift(di, r, x, q);
                // the line's later rows move as a whole
                for (long k = r + 1; k < di->rows - 1 &&
                                     di->newrow[static_cast<std::size_t>(k)].lineoffset == row.lineoffset;
                     ++k) {
                    DrawRow &later = di->newrow[static_cast<std::size_t>(k)];
                    later.shift += later.widthchange;
                    later.widthchange = 0;
                }
                continue;
            }
        }
        const char font = nf[x];
        Kind run = kindof(nc[x]);
        long lastchanged = x, gap = 0;
        for (long k = x + 1; k < drawend && nf[k] == font && joinsrun(run, nc[k]); ++k) {
            if (same(k)) {
                if (++gap >= gui->movecost)
                    break;
            } else {
                gap = 0;
                lastchanged = k;
            }
        }
        if (iswide(nc[lastchanged])) {
            // the second cell goes with the first, where the row lets it
            if (lastchanged + 1 < last)
                ++lastchanged;
            else if (lastchanged == x)
                break;
            else
                --lastchanged;
        }
        const long n = lastchanged - x + 1;
        sendcells(win, font, nc + x, n);
        std::copy_n(nc + x, n, cc + x);
        std::copy_n(nf + x, n, cf + x);
        x = lastchanged + 1;
    }
    long k = end;
    while (k < cols && blanknormal(cc[k], cf[k]))
        ++k;
    if (k < cols) {
        const long from = gui->trimclear ? k : end;
        guimoveto(win, static_cast<int>(from), static_cast<int>(r));
        guiclrtoeol(win);
        std::fill(cc + from, cc + cols, ' ');
        std::fill(cf + from, cf + cols, 'n');
    }
}

// Writes text into the new status row from column col on, inside the row.
void putstatus(DrawInfo *di, long col, std::string_view text, char font) {
    const std::size_t base = at(di, di->rows - 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const long x = col + static_cast<long>(i);
        if (x < 0 || x >= di->columns)
            continue;
        di->newchar[base + static_cast<std::size_t>(x)] = static_cast<unsigned char>(text[i]);
        di->newfont[base + static_cast<std::size_t>(x)] = font;
    }
}

std::string padded(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, std::min(text.size(), width)));
    s.resize(width, ' ');
    return s;
}

// The status row: a message kept until the text scrolls, and the ruler,
// mode, pending command and state fields the options ask for.
void genlastrow(Window *win, long textcol) {
    DrawInfo *di = win->di;
    const long cols = di->columns, status = di->rows - 1;
    const std::size_t base = at(di, status, 0);
    Buffer *buf = win->cursor->buffer;
    bool scrolls = false;
    for (long r = 0; r < status; ++r)
        scrolls = scrolls || di->newrow[static_cast<std::size_t>(r)].insrows != 0;
    if (!di->keepmsg && scrolls) {
        std::fill_n(di->newchar.begin() + static_cast<long>(base), cols, ' ');
        std::fill_n(di->newfont.begin() + static_cast<long>(base), cols, 'n');
        if (o_bool(og::showname))
            putstatus(di, 0, b_name(buf), 'n');
    } else {
        for (long x = 0; x < cols; ++x) {
            const std::size_t i = base + static_cast<std::size_t>(x);
            const bool known = di->curfont[i] != '?';
            di->newchar[i] = known ? di->curchar[i] : ' ';
            di->newfont[i] = known ? di->curfont[i] : 'n';
        }
        di->keepmsg = false;
    }
    std::fill_n(di->celloffset.begin() + static_cast<long>(base), cols, -1L);
    if (di->redraw != DRAW_NORMAL) {
        guimoveto(win, 0, static_cast<int>(status));
        guiclrtoeol(win);
        std::fill_n(di->curchar.begin() + static_cast<long>(base), cols, ' ');
        std::fill_n(di->curfont.begin() + static_cast<long>(base), cols, 'n');
    }
    di->newrow[static_cast<std::size_t>(status)] = DrawRow{b_num(buf, ob::bufchars), 0, 0, 0};
    const EditState *st = win->state;
    const std::string_view mode = st && st->modename ? st->modename : "";
    // a key recording shows its cut buffer's letter instead
    const char modified = maplrnchar(b_bool(buf, ob::modified) ? '*' : ',');
    const long line = markline(*win->cursor);
    if (gui->statusline &&
        gui->statusline(win->gw, win->cmdchars, line, textcol + 1, modified, dispcmd(win), mode))
        return;
    if (o_winbool(win, ow::showmode))
        putstatus(di, cols - 10, padded(mode, 7), 'E');
    const bool ruler = o_winbool(win, ow::ruler);
    if (ruler && b_num(buf, ob::bufchars) > 0) {
        const std::string n = std::to_string(line), c = std::to_string(textcol + 1);
        const std::string text =
            " " + std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n + modified + padded(c, std::max<std::size_t>(c.size(), 4));
        putstatus(di, cols - 10 - static_cast<long>(text.size()), text, 'n');
    } else {
        // an empty buffer has no position: the ruler the row kept goes
        if (ruler)
            putstatus(di, cols - 22, std::string(12, ' '), 'n');
        putstatus(di, cols - 15, std::string(1, modified == ',' ? ' ' : modified), 'n');
    }
    if (o_winbool(win, ow::showcmd))
        putstatus(di, cols - 29, padded(win->cmdchars, CMDCHARS_MAX), 'n');
    if (o_winbool(win, ow::showstack) && st) {
        const std::string stack = "   " + std::to_string(st->top ? st->top->offset : 0) + "/" +
                                  std::to_string(st->cursor ? st->cursor->offset : 0) + "/" +
                                  std::to_string(st->bottom ? st->bottom->offset : 0);
        putstatus(di, cols - 20 - static_cast<long>(stack.size()), stack, 'n');
    }
}

// Without a change of text or view the image is the one on the screen:
// finding the cursor's cell in it is enough.
bool quickfind(Window *win, long textcol) {
    DrawInfo *di = win->di;
    Buffer *buf = win->cursor->buffer;
    const long cursor = win->cursor->offset;
    if (!o_bool(og::optimize) || !win->md->quickmove || di->redraw != DRAW_NORMAL ||
        di->drawstate != DRAW_VISUAL || di->drawnbuf != buf || buf->changes != di->drawnchanges ||
        b_num(buf, ob::bufchars) != di->drawnchars || cursor < di->topline ||
        cursor >= di->bottomline || win->seltop || win->matchpos != di->drawnmatch)
        return false;
    long col = textcol + (o_winbool(win, ow::number) ? NUMBERCELLS : 0);
    col = o_winbool(win, ow::wrap) ? col % di->columns : col - di->skipcols;
    if (col < 0 || col >= di->columns)
        return false;
    long row = 0;
    while (row < di->rows - 1 && di->celloffset[at(di, row, col)] != cursor)
        ++row;
    if (row == di->rows - 1)
        return false;
    // a cursor on a newline that ends a full row gets a row of its own
    if (col == di->columns - 1 && o_winbool(win, ow::wrap) &&
        (cursor == b_num(buf, ob::bufchars) || scanchar(win->cursor) == '\n'))
        return false;
    di->cursrow = static_cast<int>(row);
    di->curscol = static_cast<int>(col);
    return true;
}

// The quick path: only the cursor and the status row's changed cells go out.
bool drawquick(Window *win, long textcol) {
    if (!quickfind(win, textcol))
        return false;
    DrawInfo *di = win->di;
    genlastrow(win, textcol);
    // the last column of the status row is never written
    updaterow(win, di->rows - 1, di->columns - 1);
    guimoveto(win, di->curscol, di->cursrow);
    return true;
}

void scrollbar(Window *win) {
    DrawInfo *di = win->di;
    if (!gui->scrollbar)
        return;
    Buffer *buf = win->cursor->buffer;
    const long len = b_num(buf, ob::bufchars);
    if (win->md->move == dmnormal.move) {
        const long first = markline(Mark{nullptr, buf, di->topline});
        const long last = markline(Mark{nullptr, buf, std::max(di->bottomline - 1, 0L)});
        gui->scrollbar(win->gw, first - 1, last - 1, b_num(buf, ob::buflines));
    } else {
        gui->scrollbar(win->gw, di->topline, di->bottomline, len);
    }
    if (gui->flush)
        gui->flush();
}

} // namespace

// Images hold this many clusters at most; a mark that would make one more
// is not shown.
constexpr std::size_t CLUSTERS_MAX = 1 << 16;

std::optional<Cell> clustercell(DrawInfo *di, const std::string &text) {
    if (const auto it = di->clusterof.find(text); it != di->clusterof.end())
        return CELL_CLUSTER | it->second;
    if (di->clusters.size() >= CLUSTERS_MAX)
        return std::nullopt;
    const auto index = static_cast<Cell>(di->clusters.size());
    di->clusters.push_back(text);
    di->clusterof.emplace(text, index);
    return CELL_CLUSTER | index;
}

void joinmark(DrawInfo *di, std::size_t i, char32_t mark) {
    const auto cols = static_cast<std::size_t>(di->columns);
    if (di->newchar[i] == CELL_NEXT && i % cols > 0)
        --i;
    const Cell base = di->newchar[i];
    std::string text = drawcelltext(di, base);
    chrappend(text, mark, Enc::utf8);
    if (const std::optional<Cell> c = clustercell(di, text))
        di->newchar[i] = *c | (base & CELL_WIDE);
}

std::string drawcelltext(const DrawInfo *di, Cell c) {
    std::string out;
    if (cellisbyte(c))
        out += static_cast<char>(c);
    else if (c & CELL_CLUSTER)
        out = di->clusters[c & CELL_INDEX];
    else if (c & CELL_CHAR)
        chrappend(out, c & CELL_INDEX, Enc::utf8);
    return out;
}

DrawInfo *drawalloc(int rows, int columns) {
    DrawInfo *di = new DrawInfo{};
    const auto cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    di->newrow.assign(static_cast<std::size_t>(rows), DrawRow{});
    di->newline.assign(static_cast<std::size_t>(rows) + 1, DrawLine{});
    di->curline.assign(static_cast<std::size_t>(rows), DrawLine{});
    di->newchar.assign(cells, ' ');
    di->newfont.assign(cells, 'n');
    di->curchar.assign(cells, ' ');
    di->curfont.assign(cells, '?');
    di->celloffset.assign(cells, -1);
    di->rows = rows;
    di->columns = columns;
    di->cursrow = -1;
    di->redraw = DRAW_SCRATCH;
    di->drawnmatch = MATCHPOS_NONE;
    return di;
}

void drawfree(DrawInfo *di) {
    if (!di)
        return;
    if (di->openline)
        markfree(di->openline);
    delete di;
}

void updateimage(Window *win) {
    DrawInfo *di = win->di;
    const long text = di->rows - 1;
    const long bottom = gui->scrollslastrow ? di->rows : di->rows - 1;
    bool scrolling = true;
    for (long r = 0; r < di->rows; ++r) {
        DrawRow &row = di->newrow[static_cast<std::size_t>(r)];
        if (r < text && row.insrows != 0 && scrolling) {
            guimoveto(win, 0, static_cast<int>(r));
            if (guiscroll(win, row.insrows, true))
                mirrorscroll(di, r, row.insrows, bottom);
            else
                scrolling = false; // a refused scroll: later rows are redrawn
        }
        row.insrows = 0;
        if (r < text && row.shift != 0) {
            long n = 1;
            if (gui->shiftmanyrows)
                while (r + n < text && di->newrow[static_cast<std::size_t>(r + n)].shift == row.shift)
                    ++n;
            // rows whose text the shift takes wholly out of view are only
            // cleared: shifting them would put nothing in place
            long gain = 0;
            for (long k = r; k < r + n; ++k)
                gain += shiftgain(di, k, 0, row.shift, newrowend(di, k));
            if (gain >= 4) {
                guimoveto(win, 0, static_cast<int>(r));
                if (guishift(win, static_cast<int>(row.shift), static_cast<int>(n)))
                    for (long k = r; k < r + n; ++k)
                        mirrorshift(di, k, 0, row.shift);
            }
            for (long k = r; k < r + n; ++k)
                di->newrow[static_cast<std::size_t>(k)].shift = 0;
        }
        updaterow(win, r, di->columns);
        row.widthchange = 0;
    }
}

namespace {

// The cursor's column and whether the window shows the buffer it showed.
struct Start {
    bool cmd;
    long textcol;
    bool samebuf;
};

// Where a drawing or a layout starts; a window that shows another buffer
// than before centres the cursor's line.
Start startof(Window *win) {
    DrawInfo *di = win->di;
    Buffer *buf = win->cursor->buffer;
    const bool cmd = dispcmd(win);
    const Start s{cmd, win->md->mark2col(win, *win->cursor, cmd), di->drawnbuf == buf};
    if (!s.samebuf) {
        const Mark top = win->md->move(win, *win->cursor, -(winrows(win) / 2), 0, cmd);
        di->topline = top.offset;
        di->bottomline = b_num(buf, ob::bufchars);
        di->redraw = DRAW_CENTER;
        di->drawnbuf = buf;
    }
    return s;
}

// Builds the new image's text rows from the buffer, and with them the
// layout the commands that work on what the window shows read (topline,
// bottomline, the rows' lines, the cursor's cell); sends nothing. The
// result is what the next drawing must do.
DrawRedraw buildimage(Window *win, const Start &s) {
    DrawInfo *di = win->di;
    Buffer *buf = win->cursor->buffer;
    const long cursor = win->cursor->offset;
    const Mark top = win->md->setup(win, Mark{nullptr, buf, di->topline}, cursor,
                                    Mark{nullptr, buf, di->bottomline}, win->mi);

    d = Drawing{};
    d.win = win;
    d.di = di;
    d.buf = buf;
    d.len = b_num(buf, ob::bufchars);
    d.cursor = cursor;
    d.cols = di->columns;
    d.text = di->rows - 1;
    d.capacity = static_cast<long>(d.text) * d.cols;
    d.wrap = o_winbool(win, ow::wrap);
    d.cmd = s.cmd;
    d.utf8 = bufenc(buf) == Enc::utf8;
    d.utf8cells = d.utf8 && o_letter(og::nonascii) != 'n' && o_letter(og::nonascii) != 's';
    if (di->clusters.size() > CLUSTERS_KEPT)
        forgetclusters(di);
    d.cursorline = displinestart(buf, cursor);
    if (win->seltop && win->selbottom) {
        d.selection = true;
        d.seltop = win->seltop->offset;
        d.selbottom = win->selbottom->offset;
        d.selleft = win->selleft;
        d.selright = win->selright;
        d.seltype = win->seltype;
    }
    const long nc = o_winbool(win, ow::number) ? NUMBERCELLS : 0;
    long cc = s.textcol + nc;
    if (d.wrap) {
        for (DrawRow &r : di->newrow)
            r.shift = r.insrows = 0, r.widthchange = 0;
        cc %= d.cols;
        di->skipcols = 0;
    } else {
        const long ss = std::max(o_winnum(win, ow::sidescroll), 1L);
        long first = di->skipcols;
        if (cc >= first + d.cols)
            first += ((cc - first - d.cols) / ss + 1) * ss;
        if (cc - nc < first)
            first -= (first - (cc - nc) + ss - 1) / ss * ss;
        // a step wider than the room beside the line number may overshoot back
        if (cc >= first + d.cols)
            first = cc - d.cols + 1;
        first = std::max(first, 0L);
        for (DrawRow &r : di->newrow) {
            r.shift = di->skipcols - first;
            r.insrows = 0;
            r.widthchange = 0;
        }
        di->skipcols = first;
        cc -= first;
    }
    d.skip = di->skipcols;
    di->curscol = static_cast<int>(cc);
    d.limit = di->redraw == DRAW_CENTER ? di->rows / 2 : di->rows;
    di->topline = top.offset;
    // a first line shown in part stays so
    if (s.samebuf && d.wrap && di->redraw != DRAW_CENTER && di->firstlaid.start == top.offset &&
        di->firstlaid.firstrow < 0)
        d.hidden = -di->firstlaid.firstrow;
    di->bottomline = fillimage(top.offset);
    di->topline = d.lines > 0 ? di->newline[0].start : top.offset;
    di->firstlaid = d.lines > 0 ? di->newline[0] : DrawLine{-1, 0, 0};
    return d.pastfirst || d.cursorrow ? DRAW_CHANGED : DRAW_NORMAL;
}

} // namespace

void drawimage(Window *win) {
    DrawInfo *di = win->di;
    Buffer *buf = win->cursor->buffer;
    const Start s = startof(win);
    if (drawquick(win, s.textcol))
        return;
    const DrawRedraw after = buildimage(win, s);
    compareimage(win, s.samebuf);
    genlastrow(win, s.textcol);
    updateimage(win);
    di->drawnlines = std::min(d.lines, di->rows);
    std::copy_n(di->newline.begin(), di->drawnlines, di->curline.begin());
    di->drawnchars = b_num(buf, ob::bufchars);
    di->drawnchanges = buf->changes;
    di->drawnmatch = win->matchpos;
    di->redraw = after;
    di->drawstate = DRAW_VISUAL;
    scrollbar(win);
    guimoveto(win, di->curscol, di->cursrow);
}

void drawlayout(Window *win) {
    DrawInfo *di = win->di;
    // what the screen shows is not known well enough to be compared with
    // later: a drawing now
    if (di->drawnbuf != win->cursor->buffer || di->redraw == DRAW_SCRATCH ||
        di->drawstate != DRAW_VISUAL) {
        drawimage(win);
        return;
    }
    const Start s = startof(win);
    if (quickfind(win, s.textcol))
        return;
    // the screen still shows the last drawing: the next one compares with it
    di->redraw = std::max(buildimage(win, s), DRAW_CHANGED);
}

void drawexpose(Window *win, int top, int left, int bottom, int right) {
    if (!gui || !gui->moveto)
        return;
    DrawInfo *di = win->di;
    for (int r = top; r <= bottom; ++r) {
        const std::size_t base = at(di, r, 0);
        Cell *cc = di->curchar.data() + base;
        char *cf = di->curfont.data() + base;
        orphans(cc, cf, nullptr, nullptr, di->columns);
        // a cell whose content is not known is painted blank
        for (int x = left; x <= right; ++x)
            if (cf[x] == '?')
                cc[x] = ' ', cf[x] = 'n';
        int trimmed = di->columns;
        while (trimmed > left && blanknormal(cc[trimmed - 1], cf[trimmed - 1]))
            --trimmed;
        const int from = left > 0 && cc[left] == CELL_NEXT ? left - 1 : left;
        guimoveto(win, from, r);
        const int limit = std::min(right + 1, trimmed);
        for (int x = from; x < limit;) {
            int e = x + 1;
            Kind run = kindof(cc[x]);
            while (e < limit && cf[e] == cf[x] && joinsrun(run, cc[e]))
                ++e;
            if (iswide(cc[e - 1]) && e < di->columns)
                ++e;
            sendcells(win, cf[x], cc + x, e - x);
            x = e;
        }
        if (right + 1 > trimmed)
            guiclrtoeol(win);
    }
    if (di->cursrow >= 0)
        guimoveto(win, di->curscol, di->cursrow);
    if (gui->scrollbar && win->cursor)
        scrollbar(win);
    else if (gui->flush)
        gui->flush();
}

void drawmsg(Window *win, bool wait, std::string_view text) {
    DrawInfo *di = win->di;
    if (di->drawstate == DRAW_VISUAL && gui && gui->moveto) {
        const std::string row = padded(text, static_cast<std::size_t>(di->columns));
        const std::size_t base = at(di, di->rows - 1, 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            di->newchar[base + i] = di->curchar[base + i] = static_cast<unsigned char>(row[i]);
        std::fill_n(di->newfont.begin() + static_cast<long>(base), di->columns, 'n');
        std::fill_n(di->curfont.begin() + static_cast<long>(base), di->columns, 'n');
        drawexpose(win, di->rows - 1, 0, di->rows - 1, di->columns - 1);
        di->keepmsg = true;
        if (wait && di->redraw != DRAW_SCRATCH)
            di->drawstate = DRAW_VMSG;
        return;
    }
    drawextext(win, text);
    drawextext(win, "\n");
}
