// Private to the regexp module: the matcher, written once over a text cursor
// so that it runs both over buffer text (through scans) and over a string.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer/buffer.hh"
#include "gui/gui.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"

// The characters of the word at `cursor` for "\@", leaving the cursor after
// the word; false after reporting "cursor not on word".
[[nodiscard]] bool regwordat(Mark *cursor, std::string &word);

// Set when an interrupt from the user stopped the last regexec; callers that
// loop over lines stop too.
extern bool reginterrupted;

// Matches `text` as a whole buffer of encoding `enc`, from `start` to the
// end of its line. The string form of regexec, used where text is not in a
// buffer.
[[nodiscard]] int regexectext(Regexp &re, std::string_view text, long start, bool bol,
                              Enc enc = Enc::latin1);

// Makes re's program the one for `enc`, compiling its pattern again when
// it was made for the other encoding. False when that compile fails: the
// error is reported the first time only.
[[nodiscard]] bool regrecompile(Regexp &re, Enc enc);

inline bool regisword(int c) { return c >= 0 && (kvrisalnum(static_cast<unsigned char>(c)) || c == '_'); }

// A cursor over a string: the text cursor of regexectext.
struct RegStrCursor {
    std::string_view text; // the whole text
    long pos;              // offset of the current character

    RegStrCursor(std::string_view t, long p) : text(t), pos(p) {}
    int ch() const { return pos < static_cast<long>(text.size()) ? static_cast<unsigned char>(text[pos]) : -1; }
    int before() const { return pos > 0 ? static_cast<unsigned char>(text[pos - 1]) : -1; }
    void next() { ++pos; }
    void prev() { --pos; }
    void seek(long o) { pos = o; }
    long off() const { return pos; }
    // UTF-8 text: the character here (ch() >= 0), skipping n bytes, one
    // character back, and the code of the character before (-1 at the start).
    Chr chr() const { return chrdecodewide(text.data() + pos, text.size() - static_cast<std::size_t>(pos)); }
    void skip(unsigned n) { pos += n; }
    void back() { pos -= chrbacklen(text.data() + pos, static_cast<std::size_t>(pos), Enc::utf8); }
    long beforechr() const {
        if (pos == 0)
            return -1;
        const unsigned n = chrbacklen(text.data() + pos, static_cast<std::size_t>(pos), Enc::utf8);
        return chrdecode(text.data() + pos - n, n, Enc::utf8).code;
    }
    // Moves to the next `c` among the `n` characters from here; false when
    // there is none (the cursor is then past them or at the end).
    bool find(unsigned char c, long n) {
        const long size = static_cast<long>(text.size());
        if (pos >= size)
            return false;
        const long end = pos + std::min(n, size - pos);
        const void *hit = std::memchr(text.data() + pos, c, static_cast<std::size_t>(end - pos));
        pos = hit ? static_cast<long>(static_cast<const char *>(hit) - text.data()) : end;
        return hit != nullptr;
    }
};

// Remembered failures of closures during one regexec, so that pathological
// patterns cost time proportional to the line instead of exploding.
struct RegMemo {
    // A closure without an upper limit that failed when entered anywhere in
    // lo..hi: its item matched from lo up to hi, where the run ended.
    struct Run {
        unsigned gen; // valid only when equal to the current generation
        long lo;
        long hi;
        long chars;   // the characters from lo to hi
    };
    // A closure with an upper limit: the entry offsets at which it failed,
    // one bit per offset of the line from `origin` on.
    struct Failed {
        unsigned gen;                // valid only when equal to the current generation
        std::vector<uint64_t> bits;  // bit o - origin: entering at o fails
    };
    std::vector<Run> runs;      // indexed by the closure's program position
    std::vector<Failed> failed; // indexed by the closure's program position
    unsigned gen = 0;           // bumped at each regexec
    long steps = 0;             // instructions executed in this regexec
    long origin = 0;            // where this regexec's line part begins
    long span = 0;              // offsets from origin that a closure can be entered at

    void reset(std::size_t progsize, long from, long len) {
        if (runs.size() < progsize) {
            runs.resize(progsize, Run{0, 0, 0, 0});
            failed.resize(progsize);
        }
        if (++gen == 0) { // wrapped: forget every entry for real
            for (auto &r : runs)
                r.gen = 0;
            for (auto &f : failed)
                f.gen = 0;
            gen = 1;
        }
        steps = 0;
        origin = from;
        span = len + 1;
    }

    // The bit of a limited closure at pc entered at offset o, made ready for
    // this regexec on first use.
    std::pair<uint64_t *, uint64_t> failbit(std::size_t pc, long o) {
        Failed &f = failed[pc];
        if (f.gen != gen) {
            f.gen = gen;
            f.bits.assign(static_cast<std::size_t>(span + 63) / 64, 0);
        }
        const auto i = static_cast<std::size_t>(o - origin);
        return {&f.bits[i / 64], uint64_t{1} << (i % 64)};
    }
};

RegMemo &regmemo();

// The backtracking matcher over a cursor type Cur, which offers ch() (the
// current byte, -1 at the end of the text), before() (the previous one,
// -1 at the start), next(), prev(), seek(offset), off(), and a constructor
// from another cursor that duplicates it (the copy is used and dropped while
// the original waits). With U the program and the text are UTF-8 and the
// cursor offers chr(), skip(n), back() and beforechr() as well: items then
// match whole characters; without it, bytes.
template <class Cur, bool U>
class RegMatcher {
public:
    RegMatcher(Regexp &re, RegMemo &memo)
        : re_(re), p_(re.program), memo_(memo), ic_(o_bool(og::ignorecase)) {}

    bool same(unsigned b, int ch) const {
        return static_cast<int>(b) == ch ||
               (ic_ && kvrct_lower[b] == kvrct_lower[static_cast<unsigned char>(ch)]);
    }

    // One attempt at the cursor's position.
    bool attempt(Cur &c) { return match(0, c); }

    // The leftmost match from `base` in a line of `len` characters before its
    // newline (or the end of the text).
    bool line(Cur &base, long len, bool bol) {
        if (re_.anchored && !bol)
            return false;
        const long start = base.off(), last = start + len; // last: the newline
        // A first character is a byte: with ignorecase it tells nothing
        // about UTF-8 text, where other cases may have other bytes.
        const unsigned char first = U && ic_ ? 0 : re_.firstch;
        // Without ignorecase a known first character is looked for a block
        // at a time instead of trying each position.
        const bool skip = first && !re_.anchored && !ic_;
        for (long s = start; s <= last; s = base.off()) {
            if (last - s < re_.minlen)
                return false;
            if (skip) {
                if (!base.find(first, last - s - re_.minlen + 1))
                    return false;
                s = base.off();
            }
            if (!first || (base.ch() >= 0 && same(first, base.ch()))) {
                Cur d(base);
                if (match(0, d))
                    return true;
                if (reginterrupted)
                    return false;
            }
            if (re_.anchored)
                return false;
            step(base);
        }
        return false;
    }

private:
    Regexp &re_;
    const std::string &p_;
    RegMemo &memo_;
    bool ic_;

    uint8_t at(std::size_t pc) const { return static_cast<uint8_t>(p_[pc]); }

    bool poll() {
        if ((++memo_.steps & 0xfff) == 0 && guipoll(false))
            reginterrupted = true;
        return reginterrupted;
    }

    // On by one character of the text (one byte without U).
    static void step(Cur &c) {
        if constexpr (U) {
            const int b = c.ch();
            if (b >= 0x80) {
                c.skip(c.chr().len);
                return;
            }
        }
        c.next();
    }
    static void back(Cur &c) {
        if constexpr (U)
            c.back();
        else
            c.prev();
    }
    // The character of the text at the cursor, whose first byte b is known.
    static Chr textchr(Cur &c, int b) {
        if constexpr (U)
            return b < 0x80 ? Chr{static_cast<char32_t>(b), 1} : c.chr();
        return Chr{static_cast<char32_t>(b), 1};
    }
    bool isword(long code) const {
        if constexpr (U)
            return code >= 0 && chrisword(static_cast<char32_t>(code), Enc::utf8);
        return regisword(static_cast<int>(code));
    }

    // The ordinary character of the program at pc: one byte, or in a UTF-8
    // program a whole (always valid) sequence.
    Chr progchr(std::size_t pc) const {
        if constexpr (U)
            if (at(pc) >= 0x80)
                return chrdecodewide(p_.data() + pc, p_.size() - pc);
        return Chr{at(pc), 1};
    }
    // The bytes of the item at pc.
    std::size_t itemsize(std::size_t pc) const {
        if (at(pc) != 0)
            return progchr(pc).len;
        return at(pc + 1) == RE_BYTE ? 3 : 2;
    }

    // Bytes of text the ordinary character at pc matches at the cursor, or 0.
    unsigned literal(std::size_t pc, Cur &c) const {
        const int b = c.ch();
        if (b < 0 || b == '\n')
            return 0;
        const unsigned char pb = at(pc);
        if constexpr (U) {
            if (!ic_) {
                if (pb < 0x80 || b != pb)
                    return pb == b ? 1 : 0;
                const Chr t = c.chr();
                return t.code == progchr(pc).code ? t.len : 0;
            }
            const Chr t = textchr(c, b), p = progchr(pc);
            return t.code == p.code || chrlower(t.code, Enc::utf8) == chrlower(p.code, Enc::utf8)
                       ? t.len
                       : 0;
        }
        return same(pb, b) ? 1 : 0;
    }

    // Bytes of text the item at pc (an ordinary character, ".", "\0", an
    // invalid byte or a bracket expression) matches at the cursor, or 0.
    unsigned item(std::size_t pc, Cur &c) const {
        if (at(pc) != 0)
            return literal(pc, c);
        const int b = c.ch();
        if (b < 0 || b == '\n')
            return 0;
        const uint8_t op = at(pc + 1);
        if (op == RE_NUL)
            return b == 0 ? 1 : 0;
        if constexpr (!U) {
            if (op == RE_ANY)
                return 1;
            const auto &bits = re_.classes[op - RE_CLASS];
            return (bits[b >> 3] >> (b & 7)) & 1;
        } else {
            if (b < 0x80) {
                if (op == RE_ANY)
                    return 1;
                if (op == RE_BYTE)
                    return 0;
                const auto &bits = re_.classes[op - RE_CLASS];
                return (bits[b >> 3] >> (b & 7)) & 1;
            }
            const Chr t = c.chr();
            if (op == RE_ANY)
                return t.len;
            if (op == RE_BYTE)
                return t.code == CHR_BAD + at(pc + 2) ? 1 : 0;
            const unsigned k = op - RE_CLASS;
            if (chrisbad(t.code)) {
                const unsigned v = t.code - CHR_BAD;
                return (re_.classes[k][v >> 3] >> (v & 7)) & 1;
            }
            return widemember(re_.wide[k], t.code) ? t.len : 0;
        }
    }

    static bool widemember(const RegWideClass &w, char32_t code) {
        bool in = (w.bits && (chrwideinfo(code).bits & w.bits)) ||
                  (w.word && chrisword(code, Enc::utf8));
        for (std::size_t i = 0; !in && i < w.ranges.size(); ++i)
            in = code >= w.ranges[i].first && code <= w.ranges[i].second;
        return in != w.complement;
    }

    bool match(std::size_t pc, Cur &c) {
        for (;;) {
            if (poll())
                return false;
            const uint8_t b = at(pc);
            if (b != 0) {
                const unsigned n = literal(pc, c);
                if (!n)
                    return false;
                if (n == 1)
                    c.next();
                else if constexpr (U)
                    c.skip(n);
                pc += U && b >= 0x80 ? progchr(pc).len : 1;
                continue;
            }
            const uint8_t op = at(pc + 1);
            switch (op) {
            case RE_EOL: {
                const int ch = c.ch();
                if (ch >= 0 && ch != '\n')
                    return false;
                break;
            }
            case RE_WSTART:
                if constexpr (U) {
                    if (isword(c.beforechr()))
                        return false;
                } else if (regisword(c.before())) {
                    return false;
                }
                break;
            case RE_WEND: {
                const int ch = c.ch();
                if (ch >= 0 && isword(textchr(c, ch).code))
                    return false;
                break;
            }
            case RE_LEAVE:
                re_.leave = c.off();
                break;
            case RE_STAR: case RE_PLUS: case RE_QUEST: case RE_RANGE:
                return closure(pc, c);
            default:
                if (op >= RE_CLOSE) {
                    re_.subend[op - RE_CLOSE] = c.off();
                    if (op == RE_CLOSE)
                        return true;
                } else if (op >= RE_OPEN) {
                    re_.substart[op - RE_OPEN] = c.off();
                } else { // ".", "\0", an invalid byte or a bracket expression
                    const unsigned n = item(pc, c);
                    if (!n)
                        return false;
                    if (n == 1)
                        c.next();
                    else if constexpr (U)
                        c.skip(n);
                    if (op == RE_BYTE)
                        ++pc;
                }
                break;
            }
            pc += 2;
        }
    }

    // Whether the rest of the program could start at the cursor, judged by
    // its first item when that is an ordinary character.
    bool maystart(std::size_t rest, Cur &c) const {
        if (at(rest) == 0)
            return true;
        if constexpr (U)
            if (ic_)
                return literal(rest, c) != 0;
        return c.ch() >= 0 && same(at(rest), c.ch());
    }

    // A closure at pc over the single item after it, then the rest. Counts
    // are characters; positions are offsets (the same without U).
    bool closure(std::size_t pc, Cur &c) {
        const uint8_t op = at(pc + 1);
        std::size_t item0 = pc + 2;
        long min = 0, max = RE_UNLIMITED;
        if (op == RE_PLUS) {
            min = 1;
        } else if (op == RE_QUEST) {
            max = 1;
        } else if (op == RE_RANGE) {
            min = at(pc + 2);
            max = at(pc + 3);
            item0 += 2;
        }
        const std::size_t rest = item0 + itemsize(item0);
        const bool unlimited = max == RE_UNLIMITED;
        const long start = c.off();
        RegMemo::Run &run = memo_.runs[pc];
        const bool haverun = unlimited && run.gen == memo_.gen;
        const bool usebounded = !unlimited && memo_.steps > 10000 && start >= memo_.origin &&
                                start - memo_.origin < memo_.span;
        if (haverun && start >= run.lo && start <= run.hi)
            return false;
        std::pair<uint64_t *, uint64_t> bit{nullptr, 0};
        if (usebounded) {
            bit = memo_.failbit(pc, start);
            if (*bit.first & bit.second)
                return false;
        }

        // Advance greedily; a known run lets the walk jump to its end.
        long top = -1;   // the highest count worth trying, when a run is known
        long n = 0;
        long atlo = -1;  // the count at the run's start, when the walk reached it
        while (unlimited || n < max) {
            if (haverun && c.off() == run.lo) {
                atlo = n;
                top = n + min - 1;
                n += run.chars;
                break;
            }
            const unsigned len = item(item0, c);
            if (!len)
                break;
            if (len == 1)
                c.next();
            else if constexpr (U)
                c.skip(len);
            ++n;
        }
        const long end = atlo >= 0 ? run.hi : c.off();
        if (top < 0 || top > n)
            top = n;
        if (top >= min) {
            if (atlo >= 0) {
                // From the run's start: the top is at most min - 1 items on,
                // or the one before it, or the run's end.
                if (top == n)
                    c.seek(end);
                else if (top < atlo)
                    back(c);
                else
                    for (long k = atlo; k < top; ++k)
                        step(c);
            }
            for (long k = top;; --k) {
                if (maystart(rest, c)) {
                    Cur d(c);
                    if (match(rest, d))
                        return true;
                    if (reginterrupted)
                        return false;
                }
                if (k == min)
                    break;
                back(c);
            }
        }
        if (unlimited) {
            // A walk that reached the known run joins it: it begins here now.
            if (atlo >= 0)
                run = RegMemo::Run{memo_.gen, start, run.hi, n};
            else
                run = RegMemo::Run{memo_.gen, start, end, n};
        } else if (usebounded) {
            *bit.first |= bit.second;
        }
        return false;
    }
};

// The replacement built from `text` for the last match of `re`; `part`
// gives the matched text between two offsets. nullopt after reporting a
// group that has no recorded start.
[[nodiscard]] std::optional<std::string> regsubbuild(
    const Regexp &re, std::string_view text, std::string (*part)(const Regexp &re, long from, long to));
