// Editing, undo and redo: every change of text goes through bufreplace or
// bufpaste, which take an undo version before the first change of each user
// action. A version is a duplicate header sharing the whole tree of text
// blocks; a change then copies only the blocks it touches. The versions
// reach the file with the next commit, at the end of the command.
#include <algorithm>
#include <cassert>

#include "buffer/buffer.hh"
#include "buffer/buffer_int.hh"

namespace {

// The order of versions in their lists: each version put at the front of
// the undo or redo list gets the next number, stored in its header, so that
// a restart rebuilds both lists in order.
long stamp = 0;

// Stores what v now is: a version of role at the front of its list.
void keep(UndoVersion *v, LowRole role, long line = 0) {
    lowsetversion(v->headblk, role, ++stamp, v->cursor, line);
}

// A version of the buffer's current state, its storage a fresh duplicate.
UndoVersion *takeversion(Buffer *buf) {
    auto *v = new UndoVersion{};
    v->cursor = buf->willdocursor;
    v->lines = b_num(buf, ob::buflines);
    v->chars = b_num(buf, ob::bufchars);
    for (int i = 0; i < 26; ++i) {
        const Mark *m = namedmark[i];
        v->namedmarks[i] = m && m->buffer == buf ? m->offset : -1;
    }
    v->headblk = lowdup(buf->headblk);
    return v;
}

void freelist(UndoVersion *&list) {
    while (UndoVersion *v = list) {
        list = v->next;
        undofree(v);
    }
}

// Keeps the newest max(undolevels, 1) undo versions.
void trim(Buffer *buf) {
    const long keep = std::max(b_num(buf, ob::undolevels), 1L);
    UndoVersion **p = &buf->undo;
    for (long n = 0; *p && n < keep; ++n)
        p = &(*p)->next;
    freelist(*p);
}

// The counter only grows, and the header carries it: an undo version keeps
// the value it had when it was taken, so after a crash the restart can tell
// the current text (the largest value) from its versions, even when the
// change stayed inside one text block or adopted an older version.
void changed(Buffer *buf, long at) {
    if (!b_bool(buf, ob::internal))
        b_num(buf, ob::modified) = 1;
    ++buf->changes;
    lowsetchanges(buf->headblk, buf->changes, at);
}

void assertnoscan([[maybe_unused]] const Buffer *buf) {
#ifndef NDEBUG
    assert(scanlive(buf) == 0 && "a scan of the buffer is alive across an edit");
#endif
}

// The line-level shape of replacing from..to by `length` characters that
// hold `newlines` newlines, the last `tail` characters after the last one;
// taken before the change, for the sets of lines that follow the buffer.
BufLines::Change linechange(const Mark &from, const Mark &to, long length, long newlines, long tail) {
    Buffer *buf = from.buffer;
    const long line = markline(from);
    const bool fromline = from.offset == 0 || bufchar(buf, from.offset - 1) == '\n';
    if (to.offset == from.offset)
        return {line, 0, newlines, fromline ? newlines : 0, -1};
    const long removed = markline(to) - line;
    const bool toline = bufchar(buf, to.offset - 1) == '\n';
    // the line that began at `to` still begins a line right after the new text
    const bool lastlives = toline && (length > 0 ? tail == 0 : fromline);
    return {line, removed, newlines, !fromline || removed == 0 ? 0 : -1,
            removed > 0 && lastlives ? newlines : -1};
}

// The number of newlines in text and the characters after the last one.
std::pair<long, long> textlines(const char *text, long length) {
    long newlines = 0, tail = length;
    for (long i = 0; i < length; ++i)
        if (text[i] == '\n') {
            ++newlines;
            tail = length - i - 1;
        }
    return {newlines, tail};
}

} // namespace

void undorestarted(long highest) { stamp = std::max(stamp, highest); }

void undofree(UndoVersion *v) {
    lowfree(v->headblk);
    delete v;
}

void undofreeall(Buffer *buf) {
    freelist(buf->undo);
    freelist(buf->redo);
    freelist(buf->undoline);
    buf->undolineno = 0;
}

void bufdo(Buffer *buf, bool wipe) {
    if (b_bool(buf, ob::internal))
        return;
    UndoVersion *v = takeversion(buf);
    buf->undocursor = v->cursor;
    v->next = buf->undo;
    buf->undo = v;
    keep(v, LowRole::undo);

    long line = 1;
    (void)lowoffset(v->headblk, buf->willdocursor, nullptr, nullptr, &line);
    if (line != buf->undolineno) {
        freelist(buf->undoline);
        buf->undoline = takeversion(buf);
        buf->undolineno = line;
        keep(buf->undoline, LowRole::line, line);
    }
    if (wipe)
        freelist(buf->redo);
    trim(buf);
}

void bufwilldo(const Mark &mark, bool takeversion) {
    Buffer *buf = mark.buffer;
    if (takeversion && buf->willdoevent != eventcounter) {
        buf->willdo = true;
        buf->willdoevent = eventcounter;
    }
    buf->willdocursor = mark.offset;
}

namespace {

// The undo version that bufwilldo announced, taken before the change.
void takedueversion(Buffer *buf) {
    if (buf->willdo) {
        bufdo(buf, true);
        buf->willdo = false;
    }
}

// What follows a change that replaced from..to and made `lines` more lines
// and `delta` more characters: the totals, the change counter, the marks
// and the sets of lines that follow the buffer.
void afterchange(const Mark &from, const Mark &to, long lines, long delta, const BufLines::Change &shape) {
    Buffer *buf = from.buffer;
    b_num(buf, ob::buflines) += lines;
    b_num(buf, ob::bufchars) += delta;
    changed(buf, from.offset);
    if (bufhooks.muadjust)
        bufhooks.muadjust(from, to, delta);
    markadjust(from, to, delta);
    if (BufLines::following(buf))
        BufLines::changed(buf, shape);
}

} // namespace

void bufreplace(const Mark &from, const Mark &to, const char *text, long length) {
    const Mark f = from, t = to; // the callers' marks may be on the list
    Buffer *buf = f.buffer;
    assertnoscan(buf);
    if (f.offset == t.offset && length == 0)
        return;
    takedueversion(buf);
    BufLines::Change shape{};
    if (BufLines::following(buf)) {
        const auto [newlines, tail] = textlines(text, length);
        shape = linechange(f, t, length, newlines, tail);
    }
    long lines;
    if (f.offset == t.offset)
        lines = lowinsert(buf->headblk, f.offset, text, length);
    else if (length == 0)
        lines = lowdelete(buf->headblk, f.offset, t.offset);
    else
        lines = lowreplace(buf->headblk, f.offset, t.offset, text, length);
    afterchange(f, t, lines, length - (t.offset - f.offset), shape);
}

void bufpaste(const Mark &dest, const Mark &from, const Mark &to) {
    const Mark d = dest, f = from, t = to;
    Buffer *buf = d.buffer;
    assertnoscan(buf);
    if (t.offset <= f.offset)
        return;
    takedueversion(buf);
    BufLines::Change shape{};
    if (BufLines::following(buf)) {
        long tail = 0; // the pasted text's characters after its last newline
        {
            const Mark last = markat(f.buffer, t.offset - 1);
            Scan back(&last);
            for (const char *p = back.get(); p && *p != '\n' && tail < t.offset - f.offset;
                 p = back.prev())
                ++tail;
        }
        shape = linechange(d, d, t.offset - f.offset, markline(t) - markline(f), tail);
    }
    const long lines = lowpaste(buf->headblk, d.offset, f.buffer->headblk, f.offset, t.offset);
    afterchange(d, d, lines, t.offset - f.offset, shape);
}

bool bufendline(Buffer *buf, long offset) {
    if (offset <= 0 || bufchar(buf, offset - 1) == '\n')
        return false;
    const Mark end{nullptr, buf, offset};
    bufreplace(end, end, "\n", 1);
    return true;
}

long bufundo(const Mark &cursor, long n) {
    Buffer *buf = cursor.buffer;
    assertnoscan(buf);
    UndoVersion *ver = nullptr;
    if (n == 0) {
        ver = buf->undoline;
    } else if (b_num(buf, ob::undolevels) == 0) {
        if (buf->redo)
            ver = buf->redo, n = -1;
        else
            ver = buf->undo, n = 1;
    } else {
        ver = n > 0 ? buf->undo : buf->redo;
        for (long i = std::abs(n); ver && i > 1; --i)
            ver = ver->next;
    }
    if (!ver)
        return -1;

    // Save the current state so that this step can be reversed.
    const long levels = b_num(buf, ob::undolevels);
    b_num(buf, ob::undolevels) = std::max(levels + 1, 2L);
    buf->willdocursor = ver->cursor;
    if (n == 0) {
        // The line version leaves its slot first, so that the bookkeeping of
        // bufdo cannot free it; a line version bufdo takes now is dropped.
        buf->undoline = nullptr;
        bufdo(buf, false);
        freelist(buf->undoline);
        buf->undolineno = 0;
    } else {
        bufdo(buf, false);
        UndoVersion *&from = n > 0 ? buf->undo : buf->redo;
        UndoVersion *&onto = n > 0 ? buf->redo : buf->undo;
        while (from != ver) {
            UndoVersion *v = from;
            from = v->next;
            v->next = onto;
            onto = v;
            keep(v, n > 0 ? LowRole::redo : LowRole::undo);
        }
        from = ver->next;
    }
    // a change after this, of the same user action too (a macro's), takes a
    // version of its own
    buf->willdo = false;
    buf->willdoevent = -1;

    const long oldchars = b_num(buf, ob::bufchars);
    // every line gives way to the version's
    const BufLines::Change shape{1, b_num(buf, ob::buflines), ver->lines, oldchars ? -1 : 0, -1};
    lowfree(buf->headblk);
    buf->headblk = ver->headblk;
    lowsetversion(buf->headblk, LowRole::text, buf->changes, ver->cursor, 0);
    buf->undocursor = ver->cursor;
    b_num(buf, ob::buflines) = ver->lines;
    b_num(buf, ob::bufchars) = ver->chars;
    changed(buf, ver->cursor);

    // The recorded cursor may lie past the shorter of the two texts (it
    // belongs to the version, or to the step that restored it); the change
    // is placed inside both, so that no mark is left past the end.
    const long d = ver->chars - oldchars;
    const Mark at = markat(buf, std::min(ver->cursor, std::min(oldchars, ver->chars)));
    if (d < 0)
        markadjust(at, markat(buf, at.offset - d), d);
    else if (d > 0)
        markadjust(at, at, d);

    for (int i = 0; i < 26; ++i) {
        if (ver->namedmarks[i] == -1 || (namedmark[i] && namedmark[i]->buffer != buf))
            continue;
        markfree(namedmark[i]);
        namedmark[i] = markalloc(buf, ver->namedmarks[i]);
    }
    if (bufhooks.muadjust)
        bufhooks.muadjust(markat(buf, 0), markat(buf, ver->chars), 0);
    if (BufLines::following(buf))
        BufLines::changed(buf, shape);
    const long newcursor = ver->cursor;
    delete ver;

    b_num(buf, ob::undolevels) = levels;
    trim(buf);
    if (b_num(buf, ob::bufchars) == 0)
        return 0;
    return std::min(newcursor, b_num(buf, ob::bufchars) - 1);
}
