// Cut buffers: one-character names mapped onto internal buffers, text copied
// in as characters, whole lines or rectangles and pasted back in that shape.
#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "buffer/buffer.hh"
#include "buffer/buffer_int.hh"
#include "gui/gui.hh"

namespace {

constexpr long LARGECOL = INT32_MAX; // the wanted column of a line's end
int previous = -1;                   // the name looked up last; -1 none yet

Window *defaultwin() { return bufhooks.defaultwin ? bufhooks.defaultwin() : nullptr; }

// ---- the normal mode's line geometry, used while no display mode is plugged in

int width(int c, long col, long tabstop) {
    if (c == '\t')
        return static_cast<int>(tabstop - col % tabstop);
    if (c < 32 || c == 127)
        return 2;
    return 1;
}

// Lines are walked with one scan each, not a lookup per character: a
// line can be megabytes long.
long linestart(Buffer *buf, long offset) {
    offset = std::clamp(offset, 0L, b_num(buf, ob::bufchars));
    if (offset == 0)
        return 0;
    const Mark before = markat(buf, offset - 1);
    Scan scan(&before);
    for (const char *p = scan.get(); p && *p != '\n'; p = scan.prev())
        if (--offset == 0)
            break;
    return offset;
}

// The offset of the newline that ends the line holding offset, or the
// buffer's length.
long lineend(Buffer *buf, long offset) {
    const long len = b_num(buf, ob::bufchars);
    if (offset >= len)
        return len;
    const Mark here = markat(buf, offset);
    Scan scan(&here);
    for (const char *p = scan.get(); p && *p != '\n'; p = scan.next())
        ++offset;
    return offset;
}

long normalmove(const Mark &from, long delta, long wantcol, bool cmd) {
    Buffer *buf = from.buffer;
    const long len = b_num(buf, ob::bufchars);
    if (len == 0)
        return 0;
    long start = linestart(buf, from.offset);
    for (; delta > 0; --delta) {
        const long o = lineend(buf, start);
        if (o + 1 >= len)
            break;
        start = o + 1;
    }
    for (; delta < 0 && start > 0; ++delta)
        start = linestart(buf, start - 1);
    const long ts = std::max(b_num(buf, ob::tabstop), 1L);
    long pos = start, col = 0;
    if (pos < len) {
        const Mark first = markat(buf, pos);
        Scan scan(&first);
        for (const char *p = scan.get(); p && *p != '\n'; p = scan.next(), ++pos) {
            const int w = width(static_cast<unsigned char>(*p), col, ts);
            if (col + w > wantcol)
                break;
            col += w;
        }
    }
    if (cmd && pos > start && (pos >= len || bufchar(buf, pos) == '\n'))
        --pos;
    return std::min(pos, len - (cmd ? 1 : 0));
}

long normalmark2col(const Mark &mark, bool cmd) {
    Buffer *buf = mark.buffer;
    if (b_num(buf, ob::bufchars) == 0)
        return 0;
    const long ts = std::max(b_num(buf, ob::tabstop), 1L);
    long col = 0;
    const long end = mark.offset + (cmd ? 1 : 0);
    for (long o = linestart(buf, mark.offset); o < end; ++o) {
        const int c = bufchar(buf, o);
        col += c == '\n' || c < 0 ? 1 : width(c, col, ts);
    }
    if (cmd && col > 0)
        --col;
    return col;
}

long move(Window *win, const Mark &from, long delta, long wantcol, bool cmd) {
    if (bufhooks.move)
        return bufhooks.move(win, from, delta, wantcol, cmd);
    return normalmove(from, delta, wantcol, cmd);
}

long mark2col(Window *win, const Mark &mark, bool cmd) {
    if (bufhooks.mark2col)
        return bufhooks.mark2col(win, mark, cmd);
    return normalmark2col(mark, cmd);
}

// The window whose display mode measures lines of buf: the default window
// when it shows buf, else none (the normal mode).
Window *modewin(Buffer *buf) {
    Window *win = defaultwin();
    if (win && bufhooks.defaultcursor && bufhooks.defaultcursor(buf) >= 0)
        return win;
    return nullptr;
}

// The buffer names of the numbered and named cut buffers, made once: the
// numbered buffers are looked up and renamed for every deletion.
const std::string &named(std::size_t i) {
    static const std::array<std::string, 36> names = [] {
        std::array<std::string, 36> n;
        for (std::size_t k = 0; k < n.size(); ++k)
            n[k] = std::string("Kovra cut buffer ") + "123456789abcdefghijklmnopqrstuvwxyz"[k];
        return n;
    }();
    return names[i];
}
const std::string &numname(int digit) { return named(static_cast<std::size_t>(digit - 1)); }

// The buffer name of a cut buffer name, empty for none.
const std::string &cutname(int name) {
    static const std::string clipboard = "Kovra clipboard", input = "Kovra previous input", none;
    if (name == 0)
        return named(0);
    if (name >= 'A' && name <= 'Z')
        name += 'a' - 'A';
    if (name >= '1' && name <= '9')
        return named(static_cast<std::size_t>(name - '1'));
    if (name >= 'a' && name <= 'z')
        return named(static_cast<std::size_t>(name - 'a' + 9));
    if (name == '<' || name == '>' || name == '^')
        return clipboard;
    if (name == '.')
        return input;
    return none;
}


void clearbuf(Buffer *cb) {
    if (b_num(cb, ob::bufchars) > 0)
        bufreplace(markat(cb, 0), markat(cb, b_num(cb, ob::bufchars)), nullptr, 0);
}

void append(Buffer *cb, const Mark &from, const Mark &to) {
    if (from.offset < to.offset)
        bufpaste(markat(cb, b_num(cb, ob::bufchars)), from, to);
}

// partiallastline says whether a newline had to be added to end the text.
void endwithnewline(Buffer *cb) {
    b_num(cb, ob::partiallastline) = bufendline(cb, b_num(cb, ob::bufchars));
}

// The numbered buffers age by renaming: the first of 9..2 that is missing
// or unused (no marks point into it) is dropped, and those below move up.
// One walk of the buffer list finds them all; the buffer list keeps them
// next to each other, in order, so renaming moves none of them in it. The
// dropped one's record comes back as a new, empty buffer 1: the aging
// makes and frees no buffer (and, once all nine exist, renames none).
// The text of a buffer with what describes it, moved as one.
struct Text {
    BlockNo head;
    long changes, undocursor, lines, chars, putstyle, partial, encoding;
};
Text textof(Buffer *b) {
    return {b->headblk, b->changes, b->undocursor, b_num(b, ob::buflines), b_num(b, ob::bufchars),
            b_num(b, ob::putstyle), b_num(b, ob::partiallastline), b_num(b, ob::encoding)};
}
void settext(Buffer *b, const Text &t, int digit) {
    b->headblk = t.head;
    b->changes = t.changes;
    b->undocursor = t.undocursor;
    b_num(b, ob::buflines) = t.lines;
    b_num(b, ob::bufchars) = t.chars;
    b_num(b, ob::putstyle) = t.putstyle;
    b_num(b, ob::partiallastline) = t.partial;
    b_num(b, ob::encoding) = t.encoding;
    lowtitle(t.head, numname(digit));
}

// The usual case of the aging: all nine buffers there and none in use (no
// mark points into any, so no window shows one). Renaming each buffer would
// move every text up one number; moving the texts down one buffer instead
// comes to the same, and only the stored headers are renamed. The oldest
// text goes; its storage, emptied, becomes buffer 1's.
bool shifttexts(Buffer *const numbered[10]) {
    for (int n = 1; n <= 9; ++n)
        if (!numbered[n] || numbered[n]->marks)
            return false;
    Text oldest = textof(numbered[9]);
    for (int j = 9; j >= 2; --j)
        settext(numbered[j], textof(numbered[j - 1]), j);
    if (oldest.chars > 0)
        (void)lowdelete(oldest.head, 0, oldest.chars);
    oldest = {oldest.head, oldest.changes + 1, 0, 0, 0, 'c', 0, b_num(bufdefopts, ob::encoding)};
    settext(numbered[1], oldest, 1);
    return true;
}

void rotate() {
    Buffer *numbered[10] = {};
    const std::string_view prefix(numname(1).data(), numname(1).size() - 1);
    // The list is sorted by name: the walk ends past the last of them.
    for (Buffer *b = kovra_buffers; b; b = b->next) {
        const std::string_view name = b_name(b);
        if (name.size() == prefix.size() + 1 && name.back() >= '1' && name.back() <= '9' &&
            name.starts_with(prefix))
            numbered[name.back() - '0'] = b;
        else if (name > numname(9))
            break;
    }
    if (shifttexts(numbered))
        return;
    int k = 1;
    Buffer *dropped = nullptr;
    for (int n = 9; n >= 2; --n) {
        Buffer *b = numbered[n];
        if (!b || !b->marks) {
            dropped = b;
            k = n;
            break;
        }
    }
    for (int j = k; j >= 2; --j)
        if (Buffer *b = numbered[j - 1])
            buftitle(b, cutname('0' + j));
    if (dropped)
        bufrenew(dropped, cutname('1'));
}

// Collects the rectangle between from and to, lines bottom-up, each piece
// inserted at the same place so that they end in top-down order.
void yankrect(Buffer *cb, Mark &from, Mark &to, bool del) {
    char type = 0;
    long left = 0, right = LARGECOL;
    if (bufhooks.selection)
        (void)bufhooks.selection(&type, &left, &right);
    Window *win = defaultwin();
    Buffer *buf = from.buffer;
    const long at = b_num(cb, ob::bufchars);
    Mark m = markat(buf, move(win, to, -1, LARGECOL, true));
    while (m.offset > from.offset) {
        // whole characters: one that begins left of the rectangle stays out,
        // one that begins inside it goes with all its cells
        Mark l = markat(buf, move(win, m, 0, left, false));
        if (mark2col(win, l, false) < left)
            l.offset = chrnext(l);
        Mark r = markat(buf, move(win, m, 0, right, false));
        if (bufchar(buf, r.offset) != '\n')
            r.offset = chrnext(r);
        // The line above is found before this line's piece goes: the
        // deletion shifts everything after it, m included.
        const long prev = move(win, m, -1, LARGECOL, true);
        const long next = prev == m.offset ? from.offset : prev;
        const Mark ins = markat(cb, at);
        bufreplace(ins, ins, "\n", 1);
        if (l.offset < r.offset) {
            bufpaste(ins, l, r);
            if (del)
                bufreplace(l, r, nullptr, 0);
        }
        m.offset = next;
    }
}

} // namespace

bool cutknown(char c) {
    if (c == '"' || c == '@')
        return previous >= 0;
    return !cutname(static_cast<unsigned char>(c)).empty();
}

Buffer *cutbuffer(char name, bool create) {
    int n = static_cast<unsigned char>(name);
    if (n == '"' || n == '@') {
        if (previous < 0) {
            msg(LEVEL_ERROR, "no previous cut buffer");
            return nullptr;
        }
        n = previous;
    }
    const std::string &bname = cutname(n);
    if (bname.empty()) {
        msg(LEVEL_ERROR, "[C]bad cutbuf $1", name);
        return nullptr;
    }
    previous = n;
    Buffer *buf = bufexact(bname);
    if (!buf && create)
        buf = bufalloc(bname.c_str(), 0, true);
    if (buf) {
        b_num(buf, ob::internal) = 1;
        b_num(buf, ob::locked) = 0;
        b_num(buf, ob::bufid) = 0;
    }
    return buf;
}

void cutyank(char name, Mark &from, Mark &to, char shape, bool del) {
    if (name == 0)
        rotate();
    Buffer *src = from.buffer;
    if (shape == 'c') {
        Window *win = modewin(src);
        if (move(win, from, 0, 0, true) == from.offset &&
            (to.offset >= b_num(src, ob::bufchars) || move(win, to, 0, 0, true) == to.offset))
            shape = 'L';
    }
    Buffer *cb = cutbuffer(name, true);
    if (!cb)
        return;
    if (src == cb) {
        if (name != 0)
            msg(LEVEL_ERROR, "can't yank a buffer into itself");
        return;
    }
    const bool appending = name >= 'A' && name <= 'Z';
    long prevlines = 0;
    if (!appending) {
        clearbuf(cb);
        b_num(cb, ob::putstyle) = shape == 'L' ? 'l' : shape;
    } else {
        const long len = b_num(cb, ob::bufchars);
        if (b_bool(cb, ob::partiallastline) && shape == 'c' && len > 0)
            bufreplace(markat(cb, len - 1), markat(cb, len), nullptr, 0);
        prevlines = b_num(cb, ob::buflines);
    }

    switch (shape) {
    case 'c':
    case 'L':
        append(cb, from, to);
        if (del && from.offset < to.offset)
            bufreplace(from, to, nullptr, 0);
        break;
    case 'l': {
        const Mark start = markat(src, normalmove(from, 0, 0, true));
        --to.offset;
        const Mark end = markat(src, normalmove(to, 0, LARGECOL, true) + 1);
        append(cb, start, end);
        if (del && start.offset < end.offset)
            bufreplace(start, end, nullptr, 0);
        break;
    }
    case 'r':
        yankrect(cb, from, to, del);
        break;
    default:
        break;
    }

    if ((name == '>' || name == '^') && gui && gui->clipopen && gui->clipopen(true)) {
        if (b_num(cb, ob::bufchars) > 0)
            gui->clipwrite(buftext(markat(cb, 0), markat(cb, b_num(cb, ob::bufchars))));
        gui->clipclose();
    }
    endwithnewline(cb);

    const long report = o_num(og::report);
    if (report == 0 || name == '.')
        return;
    if ((name == '>' || name == '^') && bufhooks.selection) {
        char type;
        long l, r;
        if (bufhooks.selection(&type, &l, &r))
            return;
    }
    const long k = b_num(cb, ob::buflines) - prevlines;
    if (b_bool(cb, ob::partiallastline) ? k > report : k >= report) {
        if (del)
            msg(LEVEL_INFO, "[d]$1 lines deleted", k);
        else if (appending)
            msg(LEVEL_INFO, "[d]$1 more lines yanked", k);
        else
            msg(LEVEL_INFO, "[d]$1 lines yanked", k);
    }
}

const Mark *cutput(char name, Window *win, const Mark &at, bool after, bool endchar,
                   bool endline) {
    static Mark result;
    if (name == 0 && previous >= '1' && previous <= '8')
        name = static_cast<char>(previous + 1);
    else if (name == 0 && previous == '9')
        name = '9';
    Buffer *cb = cutbuffer(name, true);
    if (!cb)
        return nullptr;
    result = markat(at.buffer, at.offset);
    if (at.buffer == cb) {
        if (std::string_view(b_name(cb)) == "Kovra cut buffer 1")
            return &result;
        msg(LEVEL_ERROR, "can't paste a buffer into itself");
        return nullptr;
    }
    if ((name == '<' || name == '^') && gui && gui->clipopen && gui->clipopen(false)) {
        clearbuf(cb);
        std::array<char, 1000> piece;
        for (int got; (got = gui->clipread(piece.data(), static_cast<int>(piece.size()))) > 0;) {
            const Mark end = markat(cb, b_num(cb, ob::bufchars));
            bufreplace(end, end, piece.data(), got);
        }
        gui->clipclose();
        b_num(cb, ob::putstyle) = 'c';
        endwithnewline(cb);
    }
    const long cblen = b_num(cb, ob::bufchars);
    if (cblen == 0) {
        if (name == '.')
            return &result;
        msg(LEVEL_ERROR, "[C]cut buffer $1 empty", name ? name : '1');
        return nullptr;
    }

    Buffer *dst = at.buffer;
    const long dstlen = b_num(dst, ob::bufchars);
    switch (b_letter(cb, ob::putstyle)) {
    case 'l': {
        long ins = after ? move(win, at, 0, LARGECOL, false) + 1 : move(win, at, 0, 0, false);
        ins = std::clamp(ins, 0L, dstlen);
        bufpaste(markat(dst, ins), markat(cb, 0), markat(cb, cblen));
        result.offset = ins;
        if (endline)
            result.offset = move(win, markat(dst, ins + cblen), -1, 0, true);
        for (int c; (c = bufchar(dst, result.offset)) == ' ' || c == '\t';)
            ++result.offset;
        break;
    }
    case 'r': {
        // after the cursor: the column where the character after it begins
        long col = mark2col(win, at, false);
        if (after)
            col = at.offset < dstlen && bufchar(dst, at.offset) != '\n'
                      ? mark2col(win, markat(dst, chrnext(at)), false)
                      : mark2col(win, at, true) + 1;
        // Insertion points may be a line's end (its newline): in command
        // state a put after the last character would land before it.
        const bool cmd = false;
        long ins = move(win, at, 0, col, cmd);
        long from = 0;
        while (from < cblen && ins < b_num(dst, ob::bufchars)) {
            const long nl = lineend(cb, from);
            if (nl > from)
                bufpaste(markat(dst, ins), markat(cb, from), markat(cb, nl));
            from = nl + 1;
            const long here = linestart(dst, ins);
            const long next = move(win, markat(dst, ins), 1, col, cmd);
            if (linestart(dst, next) <= here)
                break;
            ins = next;
        }
        if (endline)
            result.offset = ins;
        break;
    }
    default: {
        long ins = at.offset;
        if (after && ins < dstlen && bufchar(dst, ins) != '\n')
            ++ins;
        const long n = cblen - (b_bool(cb, ob::partiallastline) ? 1 : 0);
        bufpaste(markat(dst, ins), markat(cb, 0), markat(cb, n));
        result.offset = endchar && n > 0 ? ins + n - 1 : ins;
        break;
    }
    }
    const long report = o_num(og::report);
    if (report != 0 && name != '.' && b_num(cb, ob::buflines) >= report)
        msg(LEVEL_INFO, "[d]$1 lines pasted", b_num(cb, ob::buflines));
    return &result;
}

char *cutmemory(char name) {
    if (name == '<' || name == '^')
        return nullptr;
    Buffer *cb = cutbuffer(name, false);
    if (!cb || b_num(cb, ob::bufchars) == 0)
        return nullptr;
    long n = b_num(cb, ob::bufchars);
    if (b_letter(cb, ob::putstyle) == 'c' && b_bool(cb, ob::partiallastline))
        --n;
    return bufmemory(markat(cb, 0), markat(cb, n));
}
