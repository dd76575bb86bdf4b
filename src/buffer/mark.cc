// Marks: positions listed on their buffer and moved by every edit, and the
// word-at-cursor finder.
#include "buffer/buffer.hh"
#include "buffer/buffer_int.hh"

Mark *namedmark[26];

Mark *markalloc(Buffer *buf, long offset) {
    Mark *m = new Mark{buf->marks, buf, offset};
    buf->marks = m;
    return m;
}

namespace {

void unlist(Mark *mark) {
    for (Mark **p = &mark->buffer->marks; *p; p = &(*p)->next) {
        if (*p == mark) {
            *p = mark->next;
            break;
        }
    }
    mark->next = nullptr;
}

bool iswordchar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
}

} // namespace

void markfree(Mark *mark) {
    if (!mark)
        return;
    unlist(mark);
    for (Mark *&n : namedmark)
        if (n == mark)
            n = nullptr;
    delete mark;
}

// A mark inside the replaced range moves in proportion to its place in it,
// so one at the range's end ends at the end of the replacement:
//
//    from       mark     to                 from   mark'  to+delta
//     |----------x--------|        -->        |------x------|
void markadjust(const Mark &from, const Mark &to, long delta) {
    if (delta == 0)
        return;
    const long f = from.offset, t = to.offset;
    for (Mark *m = from.buffer->marks; m; m = m->next) {
        if (m->offset > t)
            m->offset += delta;
        else if (m->offset > f)
            m->offset += (m->offset - f) * delta / (t - f);
    }
}

long markline(const Mark &mark) {
    long line = 1;
    (void)lowoffset(mark.buffer->headblk, mark.offset, nullptr, nullptr, &line);
    return line;
}

Mark *marksetline(Mark *mark, long line) {
    if (line < 1 || line > b_num(mark->buffer, ob::buflines))
        return nullptr;
    mark->offset = lowline(mark->buffer->headblk, line);
    return mark;
}

void marksetbuffer(Mark *mark, Buffer *buf) {
    if (mark->buffer == buf)
        return;
    unlist(mark);
    mark->buffer = buf;
    mark->next = buf->marks;
    buf->marks = mark;
}

const Mark *wordatcursor(Mark &cursor) {
    static Mark start;
    Buffer *buf = cursor.buffer;
    // Latin-1 words are ASCII letters, digits and "_"; UTF-8 words take the
    // letters of every script.
    const Enc enc = bufenc(buf);
    const auto isword = [enc](const Chr &c) {
        return enc == Enc::latin1 ? iswordchar(static_cast<int>(c.code)) : chrisword(c.code, enc);
    };
    const Chr here = chrat(cursor);
    if (!here.len || !isword(here))
        return nullptr;
    // One scan each way, not a lookup per character: a word can be huge.
    long s = cursor.offset, e = cursor.offset + here.len;
    {
        Scan back(&cursor);
        for (const char *p = chrscanprev(back.ptr(), enc); p && isword(chrscan(back.ptr(), enc));
             p = chrscanprev(back.ptr(), enc))
            s = back.mark()->offset;
    }
    {
        Scan ahead(&cursor);
        for (const char *p = chrscannext(ahead.ptr(), enc); p; p = chrscannext(ahead.ptr(), enc)) {
            const Chr c = chrscan(ahead.ptr(), enc);
            if (!isword(c))
                break;
            e = ahead.mark()->offset + c.len;
        }
    }
    start = Mark{nullptr, buf, s};
    cursor.offset = e;
    return &start;
}
