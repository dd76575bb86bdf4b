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
    // UTF-8 text: the character here (ch() >= 0), skipping n bytes, one
    // character back, and the code of the character before (-1 at the start).
    Chr chr() const { return chrscan(&cp_, Enc::utf8); }
    void skip(unsigned n) {
        while (n-- > 0)
            next();
    }
    void back() {
        unsigned char b[4];
        const std::size_t got = lastbytes(b);
        const unsigned n = chrbacklen(reinterpret_cast<const char *>(b) + got, got, Enc::utf8);
        if (cp_ && cp_ - scan__top->start >= static_cast<long>(n)) {
            cp_ -= n;
            pos_ -= n;
        } else {
            seek(pos_ - static_cast<long>(n));
        }
    }
    long beforechr() {
        if (pos_ == 0)
            return -1;
        if (cp_ && cp_ > scan__top->start && static_cast<unsigned char>(cp_[-1]) < 0x80)
            return static_cast<unsigned char>(cp_[-1]);
        unsigned char b[4];
        const std::size_t got = lastbytes(b);
        const char *end = reinterpret_cast<const char *>(b) + got;
        const unsigned n = chrbacklen(end, got, Enc::utf8);
        return chrdecode(end - n, n, Enc::utf8).code;
    }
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

    // The (at most 4) bytes before the cursor, from the window when it
    // holds them; how many there were.
    std::size_t lastbytes(unsigned char out[4]) const {
        const std::size_t got = static_cast<std::size_t>(std::min(pos_, 4L));
        if (cp_ && cp_ - scan__top->start >= static_cast<long>(got)) {
            std::memcpy(out, cp_ - got, got);
        } else {
            for (std::size_t i = 0; i < got; ++i) {
                const Mark m{nullptr, buf_, pos_ - static_cast<long>(got - i)};
                out[i] = static_cast<unsigned char>(scanchar(&m));
            }
        }
        return got;
    }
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
    bool found;
    if (re.utf8) {
        RegMatcher<Cur, true> m(re, memo);
        found = m.line(base, len, bol);
    } else {
        RegMatcher<Cur, false> m(re, memo);
        found = m.line(base, len, bol);
    }
    if (!found)
        return 0;
    re.buffer = buf;
    if (re.leave == -1)
        re.leave = re.substart[0];
    return 1;
}

} // namespace

int regexec(Regexp &re, const Mark &start, bool bol) {
    Buffer *buf = start.buffer;
    const Enc enc = bufenc(buf);
    const bool programok = re.utf8 == (enc == Enc::utf8) || regrecompile(re, enc);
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
    return programok ? run(re, base, len, bol, buf) : 0;
}

int regexectext(Regexp &re, std::string_view text, long start, bool bol, Enc enc) {
    const bool programok = regrecompile(re, enc);
    RegStrCursor base(text, start);
    const long len = linelength(re, base, static_cast<long>(text.size()));
    return programok ? run(re, base, len, bol, nullptr) : 0;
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
