// scan: reading buffer text (or a string) one character at a time through a
// pointer into the cached copy of one text block.
#include <cassert>
#include <cstring>
#ifndef NDEBUG
#include <unordered_map>
#endif

#include "message/message.hh"
#include "session/session_int.hh"

// Walks text by moving a caller's char pointer within one contiguous piece, and steps to a
// neighbouring piece only when that one is used up. The contexts form a stack: scanalloc,
// scanstring and scandup push one, and the stepping functions work on the top one, so scans must
// be freed newest first. For buffer text, scanseek finds the block holding an offset and keeps it
// locked in the cache, which keeps the pointer valid. A string is its own single piece, with no
// buffer and no lock.
ScanContext *scan__top = nullptr;
Mark scan__markbuf = {};

namespace {

ScanContext *recycle = nullptr;           // finished contexts, linked through below
const ScanBufferOps *bufops = nullptr;    // installed by the buffer layer

#ifndef NDEBUG
std::unordered_map<const Buffer *, int> live; // scans per buffer
void count(const Buffer *buf, int delta) {
    if (buf && (live[buf] += delta) == 0)
        live.erase(buf);
}
#else
void count(const Buffer *, int) {}
#endif

ScanContext *push(const char **cp) {
    ScanContext *s = recycle;
    if (s)
        recycle = s->below;
    else
        s = new ScanContext;
    *s = ScanContext{};
    s->below = scan__top;
    s->cursor = cp;
    scan__top = s;
    return s;
}

void release(ScanContext *s) {
    if (s->locked)
        sesunlock(s->locked, false);
    // Block 0 marks the context as holding nothing, so the next seek locks afresh and a context
    // above does not borrow its range.
    s->block = 0;
    s->locked = nullptr;
}

} // namespace

void scanbufferops(const ScanBufferOps *ops) { bufops = ops; }

const char *scanseek(const char **cp, const Mark *mark) {
    ScanContext *s = scan__top;
    const long off = mark->offset;
    if (!mark->buffer) {
        *cp = off >= 0 && off < s->end - s->start ? s->start + off : nullptr;
        return *cp;
    }
    if (!bufops) {
        msg(LEVEL_ERROR, "scanning a buffer needs the buffer layer");
        return *cp = nullptr;
    }
    const BlockNo head = bufops->headblk(mark->buffer);
    // An offset equal to the length is already outside. Failing here leaves the context's block,
    // lock and count as they were, for scanfree to settle.
    if (off < 0 || off >= lowlength(head))
        return *cp = nullptr;
    if (s->buffer != mark->buffer) {
        count(s->buffer, -1);
        count(mark->buffer, 1);
    }
    s->buffer = mark->buffer;
    s->head = head;

    BlockNo blk;
    long pos, left;
    const ScanContext *b = s->below;
    // The scan below often stands in the same block; its range then answers without a lowoffset
    // lookup. The head must match too, since the range was worked out for that head.
    if (b && b->buffer == mark->buffer && b->head == head && b->block != 0 && off >= b->startoffset &&
        off < b->startoffset + (b->end - b->start)) {
        blk = b->block;
        pos = off - b->startoffset;
        left = (b->end - b->start) - pos;
    } else {
        uint16_t inoff, l;
        blk = lowoffset(head, off, &inoff, &l, nullptr);
        pos = inoff;
        left = l;
    }
    // Staying in the same block keeps the lock already held.
    if (blk != s->block) {
        release(s);
        s->locked = seslock(blk, BLK_TEXT);
        s->block = blk;
    }
    s->start = reinterpret_cast<const char *>(sesdata(s->locked));
    s->end = s->start + pos + left;
    // Ties start to a buffer offset: with off 130 and pos 30, start stands for offset 100.
    s->startoffset = off - pos;
    return *cp = s->start + pos;
}

const char *scanalloc(const char **cp, const Mark *mark) {
    push(cp);
    *cp = nullptr;
    return scanseek(cp, mark);
}

const char *scanstring(const char **cp, const char *text) {
    ScanContext *s = push(cp);
    s->start = text;
    s->end = text + std::strlen(text);
    return *cp = text;
}

const char *scandup(const char **cp, const char *const *other) {
    ScanContext *top = scan__top;
    ScanContext *s = push(cp);
    *s = *top;
    // The copy overwrote the links push had set, so they are put back.
    s->below = top;
    s->cursor = cp;
    // The copied lock belongs to the other scan; this one takes its own, as each is released
    // separately.
    if (s->block != 0)
        s->locked = seslock(s->block, BLK_TEXT);
    count(s->buffer, 1);
    return *cp = *other;
}

void scanfree(const char **cp) {
    ScanContext *s = scan__top;
    assert(s && s->cursor == cp && "scans are freed newest first");
    (void)cp;
    release(s);
    count(s->buffer, -1);
    scan__top = s->below;
    s->below = recycle;
    recycle = s;
}

const char *scan__next(const char **cp) {
    ScanContext *s = scan__top;
    if (*cp + 1 < s->end)
        return ++*cp;
    // A piece of 50 characters starting at offset 100 leads on to offset 150. For a string this is
    // its length, which scanseek answers with null.
    const Mark next{nullptr, s->buffer, s->startoffset + (s->end - s->start)};
    return scanseek(cp, &next);
}

const char *scan__prev(const char **cp) {
    ScanContext *s = scan__top;
    if (*cp > s->start)
        return --*cp;
    if (s->startoffset == 0) {
        release(s);
        return *cp = nullptr;
    }
    const Mark prev{nullptr, s->buffer, s->startoffset - 1};
    return scanseek(cp, &prev);
}

int scanchar(const Mark *mark) {
    if (!mark->buffer || !bufops)
        return 0;
    const BlockNo head = bufops->headblk(mark->buffer);
    if (mark->offset < 0 || mark->offset >= lowlength(head))
        return 0;
    uint16_t inoff;
    const BlockNo blk = lowoffset(head, mark->offset, &inoff, nullptr, nullptr);
    BlockLock b(blk, BLK_TEXT);
    return b.data()[inoff];
}

#ifndef NDEBUG
int scanlive(const Buffer *buf) {
    // Looking up with find avoids adding an entry for a buffer without scans.
    const auto it = live.find(buf);
    return it == live.end() ? 0 : it->second;
}
#endif
