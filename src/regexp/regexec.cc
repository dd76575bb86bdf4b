// The matcher's entry points: over buffer text through scans, and over a string.
#include "regexp/regexp.hh"

#include <algorithm>
#include <cstring>

#include "buffer/buffer.hh"
#include "regexp/regexp_int.hh"
#include "session/session.hh"

bool reginterrupted = false;

RegMemo &regmemo() {
    static RegMemo memo;
    return memo;
}

namespace {

// A cursor over buffer text: a scan of its own, plus the offset, which stays
// known when the scan pointer has run off the end of the text.
class RegScanCursor {
public:
    RegScanCursor(Buffer *buf, long offset) : buf_(buf), pos_(offset) {
        const Mark m{nullptr, buf, offset};
        scanalloc(&cp_, &m);
    }
    // Duplicates `o`, which must be the newest scan.
    RegScanCursor(RegScanCursor &o) : buf_(o.buf_), pos_(o.pos_) { scandup(&cp_, &o.cp_); }
    RegScanCursor(const RegScanCursor &) = delete;
    RegScanCursor &operator=(const RegScanCursor &) = delete;
    ~RegScanCursor() { scanfree(&cp_); }

    int ch() const { return cp_ ? static_cast<unsigned char>(*cp_) : -1; }
    int before() {
        if (pos_ == 0)
            return -1;
        if (!cp_) {
            const Mark m{nullptr, buf_, pos_ - 1};
            return scanchar(&m);
        }
        const int c = static_cast<unsigned char>(*scanprev(&cp_));
        scannext(&cp_);
        return c;
    }
    void next() {
        ++pos_;
        if (cp_)
            scannext(&cp_);
    }
    void prev() {
        --pos_;
        if (cp_)
            scanprev(&cp_);
        else
            seek(pos_);
    }
    void seek(long o) {
        pos_ = o;
        const Mark m{nullptr, buf_, o};
        scanseek(&cp_, &m);
    }
    long off() const { return pos_; }
    // Moves to the next `c` among the `n` characters from here, a window
    // of the scan at a time; false when there is none.
    bool find(unsigned char c, long n) {
        while (cp_ && n > 0) {
            const long room = std::min(scanright(&cp_), n);
            if (const void *hit = std::memchr(cp_, c, static_cast<std::size_t>(room))) {
                const long k = static_cast<const char *>(hit) - cp_;
                cp_ += k;
                pos_ += k;
                return true;
            }
            cp_ += room - 1; // the window's last character looked at, then on
            pos_ += room - 1;
            n -= room;
            next();
        }
        return false;
    }

private:
    Buffer *buf_;
    long pos_;
    const char *cp_ = nullptr;
};

// Characters from the cursor to the newline (or end), and sets nextline.
template <class Cur>
long linelength(Regexp &re, Cur &from, long textend) {
    Cur c(from);
    const bool newline = c.find('\n', textend - from.off());
    re.nextline = newline ? c.off() + 1 : textend;
    return c.off() - from.off();
}

template <class Cur>
int run(Regexp &re, Cur &base, long len, bool bol, Buffer *buf) {
    RegMemo &memo = regmemo();
    memo.reset(re.program.size(), base.off(), len);
    reginterrupted = false;
    re.leave = -1;
    RegMatcher<Cur> m(re, memo);
    if (!m.line(base, len, bol))
        return 0;
    re.buffer = buf;
    if (re.leave == -1)
        re.leave = re.substart[0];
    return 1;
}

} // namespace

int regexec(Regexp &re, const Mark &start, bool bol) {
    Buffer *buf = start.buffer;
    RegScanCursor base(buf, start.offset);
    // A global substitute runs many executions in one line; finding the
    // line's end each time would make a long line cost its length squared.
    // Only executions that go on in a line (not at its start) reuse it.
    auto &seen = re.seen;
    long len;
    if (!bol && seen.buffer == buf && seen.changes == buf->changes && start.offset >= seen.from &&
        start.offset <= seen.end) {
        len = seen.end - start.offset;
        re.nextline = seen.next;
    } else {
        len = linelength(re, base, b_num(buf, ob::bufchars));
        seen = {.buffer = buf, .changes = buf->changes, .from = start.offset,
                .end = start.offset + len, .next = re.nextline};
    }
    return run(re, base, len, bol, buf);
}

int regexectext(Regexp &re, std::string_view text, long start, bool bol) {
    RegStrCursor base(text, start);
    const long len = linelength(re, base, static_cast<long>(text.size()));
    return run(re, base, len, bol, nullptr);
}

bool regwordat(Mark *cursor, std::string &word) {
    if (!cursor || !cursor->buffer) {
        regerror("cursor not on word");
        return false;
    }
    const Mark *start = wordatcursor(*cursor);
    if (!start) {
        regerror("cursor not on word");
        return false;
    }
    word = buftext(*start, *cursor);
    return true;
}
