// Characters: the code-point tables, stand-ins, scans across block ends,
// characters at offsets, and the guess of a text's encoding.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "buffer/buffer.hh"
#include "os/os.hh"

namespace chrtab {

const ChrWide *pages[0x1100];

namespace {

// The length of "<U+XXXX>" for a code point: at least four hex digits.
int8_t standinwidth(char32_t code) {
    return static_cast<int8_t>(code > 0xFFFFF ? 10 : code > 0xFFFF ? 9 : 8);
}

ChrClass classof(const OsWide &w) {
    if (w.bits & OSW_SPACE)
        return ChrClass::blank;
    // A combining mark belongs to the word of the character it joins.
    if ((w.bits & OSW_ALNUM) || (w.width == 0 && !(w.bits & OSW_CNTRL)))
        return ChrClass::word;
    return ChrClass::punct;
}

} // namespace

const ChrWide *fill(char32_t code) {
    const char32_t first = code & ~char32_t{0xFF};
    std::array<OsWide, 256> os{};
    const bool known = oslocwide(first, os);
    auto page = std::make_unique<ChrWide[]>(256);
    for (unsigned i = 0; i < 256; ++i) {
        const char32_t c = first + i;
        ChrWide &e = page[i];
        if (!known) {
            // No UTF-8 locale on this system: every code point is a
            // one-cell word character without case, but for the C1 controls.
            const bool c1 = c < 0xA0;
            e = {c1 ? standinwidth(c) : int8_t{1},
                 static_cast<uint8_t>(c1 ? ChrClass::punct : ChrClass::word), 0, c, c};
            continue;
        }
        const OsWide &w = os[i];
        e.width = w.width < 0 ? standinwidth(c) : w.width;
        e.cls = static_cast<uint8_t>(classof(w));
        e.bits = w.bits;
        e.upper = w.upper;
        e.lower = w.lower;
    }
    // Kept for the run, like the locale it was read from.
    pages[code >> 8] = page.release();
    return pages[code >> 8];
}

} // namespace chrtab

void chrappendwide(std::string &out, char32_t code) {
    if (chrisbad(code)) {
        out += static_cast<char>(code - CHR_BAD);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

ChrForm chrcodeform(char32_t code) {
    ChrForm f{};
    f.len = static_cast<uint8_t>(std::snprintf(f.text, sizeof f.text, "<U+%04X>", static_cast<unsigned>(code)));
    f.standin = true;
    return f;
}

ChrForm chrform(Chr c, Enc enc) {
    ChrForm f{};
    const auto put = [&f](const char *fmt, unsigned v) {
        f.len = static_cast<uint8_t>(std::snprintf(f.text, sizeof f.text, fmt, v));
        f.standin = true;
    };
    if (c.code < 0x20 || c.code == 0x7F) {
        f.text[0] = '^';
        f.text[1] = static_cast<char>(c.code ^ 0x40);
        f.len = 2;
        f.standin = true;
    } else if (c.code < 0x80 || enc == Enc::latin1) {
        f.text[0] = static_cast<char>(c.code);
        f.len = 1;
    } else if (chrisbad(c.code)) {
        put("<%02x>", static_cast<unsigned>(c.code - CHR_BAD));
    } else if (const ChrWide &w = chrwideinfo(c.code); w.width > 2) {
        f = chrcodeform(c.code);
    } else {
        std::string bytes;
        chrappend(bytes, c.code, enc);
        std::memcpy(f.text, bytes.data(), bytes.size());
        f.len = static_cast<uint8_t>(bytes.size());
    }
    return f;
}

namespace {

// Up to n bytes of the top scan's text from `off` on: from the window
// while it lasts, then a byte at a time. Returns how many there were.
std::size_t scanbytes(long off, unsigned char *out, std::size_t n) {
    const ScanContext *s = scan__top;
    std::size_t got = 0;
    for (; got < n; ++got) {
        const long o = off + static_cast<long>(got);
        const long inwin = o - s->startoffset;
        if (o < 0)
            break;
        if (inwin >= 0 && inwin < s->end - s->start) {
            out[got] = static_cast<unsigned char>(s->start[inwin]);
            continue;
        }
        if (!s->buffer || o >= b_num(s->buffer, ob::bufchars))
            break;
        const Mark m{nullptr, s->buffer, o};
        out[got] = static_cast<unsigned char>(scanchar(&m));
    }
    return got;
}

long scanoffset(const char *const *cp) {
    return scan__top->startoffset + (*cp - scan__top->start);
}

} // namespace

Chr chrscanslow(const char *const *cp) {
    unsigned char b[4] = {};
    const std::size_t got = scanbytes(scanoffset(cp), b, 4);
    return chrdecodewide(reinterpret_cast<const char *>(b), got);
}

const char *chrscanprevslow(const char **cp) {
    const long off = scanoffset(cp);
    if (off == 0)
        return scanprev(cp);
    // The (at most four) bytes before the pointer, then the pointer's place.
    const long from = std::max(0L, off - 4);
    unsigned char b[4] = {};
    const std::size_t got = scanbytes(from, b, static_cast<std::size_t>(off - from));
    unsigned n = got ? chrbacklen(reinterpret_cast<const char *>(b) + got, got, Enc::utf8) : 1;
    const char *p = *cp;
    while (n-- > 0 && p)
        p = scanprev(cp);
    return p;
}

namespace {

// The bytes around `at`: up to 4 before and 4 from it on, with where `at`
// falls among them.
struct Around {
    unsigned char b[8];
    std::size_t n = 0;    // bytes held
    std::size_t here = 0; // index of at's byte
};

Around around(const Mark &at) {
    Around a;
    Buffer *buf = at.buffer;
    const long chars = b_num(buf, ob::bufchars);
    const long from = std::max(0L, at.offset - 4);
    const long to = std::min(chars, at.offset + 4);
    a.here = static_cast<std::size_t>(at.offset - from);
    if (to <= from)
        return a;
    const Mark m{nullptr, buf, from};
    Scan scan(&m);
    for (const char *p = scan.get(); p && a.n < static_cast<std::size_t>(to - from); p = scan.next())
        a.b[a.n++] = static_cast<unsigned char>(*p);
    return a;
}

} // namespace

Chr chrat(const Mark &at) {
    if (at.offset < 0 || at.offset >= b_num(at.buffer, ob::bufchars))
        return {0, 0};
    const Enc enc = bufenc(at.buffer);
    const Around a = around(at);
    return chrdecode(reinterpret_cast<const char *>(a.b + a.here), a.n - a.here, enc);
}

long chrnext(const Mark &at) {
    if (at.offset < 0 || at.offset >= b_num(at.buffer, ob::bufchars))
        return at.offset + 1;
    return at.offset + chrat(at).len;
}

long chrprev(const Mark &at) {
    if (at.offset <= 0)
        return -1;
    const long chars = b_num(at.buffer, ob::bufchars);
    if (at.offset > chars)
        return chars > 0 ? chrstart(Mark{nullptr, at.buffer, chars - 1}) : -1;
    const Around a = around(at);
    const std::size_t before = std::min<std::size_t>(a.here, a.n);
    return at.offset - chrbacklen(reinterpret_cast<const char *>(a.b + before), before,
                                  bufenc(at.buffer));
}

long chrstart(const Mark &at) {
    if (bufenc(at.buffer) == Enc::latin1 || at.offset <= 0 ||
        at.offset >= b_num(at.buffer, ob::bufchars))
        return at.offset;
    const Around a = around(at);
    // The nearest byte at or before `at` that is no continuation byte starts
    // the character holding `at` when its sequence reaches that far.
    for (std::size_t k = 0; k <= a.here; ++k) {
        const std::size_t i = a.here - k;
        if ((a.b[i] & 0xC0) != 0x80) {
            const Chr c = chrdecode(reinterpret_cast<const char *>(a.b + i), a.n - i, Enc::utf8);
            return c.len > k ? at.offset - static_cast<long>(k) : at.offset;
        }
    }
    return at.offset;
}

namespace {

// The validator is a DFA whose states are shift amounts: the row of a byte
// holds, at bit s, the state that follows state s on that byte, so that one
// step is one table load (which does not wait for the state) and one shift.
enum : unsigned {
    G_ACCEPT = 0,  // between characters
    G_ERROR = 6,   // not UTF-8; no way out
    G_CONT1 = 12,  // one continuation byte due
    G_CONT2 = 18,  // two due
    G_CONT3 = 24,  // three due
    G_E0 = 30,     // after E0: A0-BF, then one more (no overlong forms)
    G_ED = 36,     // after ED: 80-9F, then one more (no surrogates)
    G_F0 = 42,     // after F0: 90-BF, then two more (no overlong forms)
    G_F4 = 48,     // after F4: 80-8F, then two more (nothing above U+10FFFF)
};

constexpr std::array<uint64_t, 256> guessrows() {
    std::array<uint64_t, 256> rows{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto to = [&](unsigned from, unsigned next) { rows[b] |= uint64_t{next} << from; };
        unsigned lead = G_ERROR;
        if (b < 0x80)
            lead = G_ACCEPT;
        else if (b >= 0xC2 && b <= 0xDF)
            lead = G_CONT1;
        else if (b == 0xE0)
            lead = G_E0;
        else if (b == 0xED)
            lead = G_ED;
        else if (b >= 0xE1 && b <= 0xEF)
            lead = G_CONT2;
        else if (b == 0xF0)
            lead = G_F0;
        else if (b >= 0xF1 && b <= 0xF3)
            lead = G_CONT3;
        else if (b == 0xF4)
            lead = G_F4;
        const bool cont = b >= 0x80 && b <= 0xBF;
        to(G_ACCEPT, lead);
        to(G_ERROR, G_ERROR);
        to(G_CONT1, cont ? G_ACCEPT : G_ERROR);
        to(G_CONT2, cont ? G_CONT1 : G_ERROR);
        to(G_CONT3, cont ? G_CONT2 : G_ERROR);
        to(G_E0, b >= 0xA0 && b <= 0xBF ? G_CONT1 : G_ERROR);
        to(G_ED, b >= 0x80 && b <= 0x9F ? G_CONT1 : G_ERROR);
        to(G_F0, b >= 0x90 && b <= 0xBF ? G_CONT2 : G_ERROR);
        to(G_F4, b >= 0x80 && b <= 0x8F ? G_CONT2 : G_ERROR);
    }
    return rows;
}
constexpr std::array<uint64_t, 256> grows = guessrows();

} // namespace

namespace {

// The state after the bytes u[from..to) from `state`.
uint64_t guessrun(uint64_t state, const unsigned char *u, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        state = grows[u[i]] >> (state & 63);
    return state & 63;
}

// Whether u[0..n) is pure ASCII, a word at a time.
bool allascii(const unsigned char *u, std::size_t n) {
    uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, u + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= u[i];
    return !(any & 0x8080808080808080ull);
}

} // namespace

// A piece of text is checked in four lanes at once, each beginning at a
// byte that is no continuation byte: in valid text a character starts
// there, so each lane but the last must end between characters. The lanes
// keep four independent chains of table steps busy instead of one.
void ChrGuess::feed(const char *p, std::size_t n) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n && state_ != G_ERROR;) {
        const std::size_t stop = std::min(n, i + 4096);
        if (state_ == G_ACCEPT && allascii(u + i, stop - i)) {
            i = stop;
            continue;
        }
        multibyte_ = true;
        // Finish a character begun in the piece before.
        for (; i < stop && state_ != G_ACCEPT && state_ != G_ERROR; ++i)
            state_ = guessrun(state_, u, i, i + 1);
        if (state_ == G_ERROR || i >= stop)
            continue;
        constexpr int lanes = 4; // as many as the loop below has chains
        std::size_t begin[lanes + 1];
        begin[0] = i;
        begin[lanes] = stop;
        for (int k = 1; k < lanes; ++k) {
            std::size_t b = std::max(begin[k - 1], i + (stop - i) * k / lanes);
            for (int skipped = 0; b < stop && (u[b] & 0xC0) == 0x80 && skipped < 4; ++skipped)
                ++b;
            if (b < stop && (u[b] & 0xC0) == 0x80) { // five continuation bytes in a row
                state_ = G_ERROR;
                return;
            }
            begin[k] = b;
        }
        std::size_t shortest = stop;
        for (int k = 0; k < lanes; ++k)
            shortest = std::min(shortest, begin[k + 1] - begin[k]);
        // The lanes in locals, so that their chains stay in registers.
        uint64_t s0 = G_ACCEPT, s1 = G_ACCEPT, s2 = G_ACCEPT, s3 = G_ACCEPT;
        const unsigned char *l0 = u + begin[0], *l1 = u + begin[1], *l2 = u + begin[2], *l3 = u + begin[3];
        for (std::size_t j = 0; j < shortest; ++j) {
            s0 = grows[l0[j]] >> (s0 & 63);
            s1 = grows[l1[j]] >> (s1 & 63);
            s2 = grows[l2[j]] >> (s2 & 63);
            s3 = grows[l3[j]] >> (s3 & 63);
        }
        uint64_t st[lanes] = {s0 & 63, s1 & 63, s2 & 63, s3 & 63};
        for (int k = 0; k < lanes; ++k)
            st[k] = guessrun(st[k], u, begin[k] + shortest, begin[k + 1]);
        for (int k = 0; k < lanes - 1; ++k)
            if (st[k] != G_ACCEPT)
                st[lanes - 1] = G_ERROR;
        state_ = st[lanes - 1];
        i = stop;
    }
}

Enc ChrGuess::result() const {
    if (state_ != G_ACCEPT) // invalid, or a sequence cut off at the end
        return Enc::latin1;
    return multibyte_ || ttyutf8() ? Enc::utf8 : Enc::latin1;
}

void chrguessbuf(Buffer *buf) {
    ChrGuess guess;
    const Mark start{nullptr, buf, 0};
    Scan scan(&start);
    for (const char *p = scan.get(); p && !guess.settled();) {
        const long n = scan.right();
        guess.feed(p, static_cast<std::size_t>(n));
        *scan.ptr() += n - 1; // the window's last byte, then on into the next block
        p = scan.next();
    }
    chrguessset(buf, guess);
}

void chrguessset(Buffer *buf, const ChrGuess &guess) {
    b_num(buf, ob::encoding) = guess.result() == Enc::utf8 ? 'u' : 'l';
}
