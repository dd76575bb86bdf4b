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

// Matches `text` as a whole buffer, from `start` to the end of its line.
// The string form of regexec, used where text is not in a buffer.
[[nodiscard]] int regexectext(Regexp &re, std::string_view text, long start, bool bol);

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
            runs.resize(progsize, Run{0, 0, 0});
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
// current character, -1 at the end of the text), before() (the previous one,
// -1 at the start), next(), prev(), seek(offset), off(), and a constructor
// from another cursor that duplicates it (the copy is used and dropped while
// the original waits).
template <class Cur>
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
        // Without ignorecase a known first character is looked for a block
        // at a time instead of trying each position.
        const bool skip = re_.firstch && !re_.anchored && !ic_;
        for (long s = start; s <= last; ++s) {
            if (last - s < re_.minlen)
                return false;
            if (skip) {
                if (!base.find(re_.firstch, last - s - re_.minlen + 1))
                    return false;
                s = base.off();
            }
            if (!re_.firstch || (base.ch() >= 0 && same(re_.firstch, base.ch()))) {
                Cur d(base);
                if (match(0, d))
                    return true;
                if (reginterrupted)
                    return false;
            }
            if (re_.anchored)
                return false;
            base.next();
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

    bool itemok(std::size_t pc, int ch) const {
        if (ch < 0 || ch == '\n')
            return false;
        const uint8_t b = at(pc);
        if (b != 0)
            return same(b, ch);
        const uint8_t op = at(pc + 1);
        if (op == RE_ANY)
            return true;
        if (op == RE_NUL)
            return ch == 0;
        const auto &bits = re_.classes[op - RE_CLASS];
        return (bits[ch >> 3] >> (ch & 7)) & 1;
    }

    bool match(std::size_t pc, Cur &c) {
        for (;;) {
            if (poll())
                return false;
            const uint8_t b = at(pc);
            if (b != 0) {
                const int ch = c.ch();
                if (ch < 0 || ch == '\n' || !same(b, ch))
                    return false;
                c.next();
                ++pc;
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
                if (regisword(c.before()))
                    return false;
                break;
            case RE_WEND:
                if (regisword(c.ch()))
                    return false;
                break;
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
                } else { // ".", "\0" or a bracket expression
                    if (!itemok(pc, c.ch()))
                        return false;
                    c.next();
                }
                break;
            }
            pc += 2;
        }
    }

    // A closure at pc over the single item after it, then the rest.
    bool closure(std::size_t pc, Cur &c) {
        const uint8_t op = at(pc + 1);
        std::size_t item = pc + 2;
        long min = 0, max = RE_UNLIMITED;
        if (op == RE_PLUS) {
            min = 1;
        } else if (op == RE_QUEST) {
            max = 1;
        } else if (op == RE_RANGE) {
            min = at(pc + 2);
            max = at(pc + 3);
            item += 2;
        }
        const std::size_t rest = item + (at(item) == 0 ? 2 : 1);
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
        long top = -1; // the highest count worth trying, when a run is known
        long n = 0;
        while (unlimited || n < max) {
            if (haverun && c.off() == run.lo) {
                top = run.lo + min - 1 - start;
                n = run.hi - start;
                break;
            }
            if (!itemok(item, c.ch()))
                break;
            c.next();
            ++n;
        }
        const long end = start + n;
        if (top < 0 || top > n)
            top = n;
        if (top >= min) {
            if (start + top != c.off())
                c.seek(start + top);
            const bool plainnext = at(rest) != 0;
            for (long k = top;; --k) {
                if (!plainnext || (c.ch() >= 0 && same(at(rest), c.ch()))) {
                    Cur d(c);
                    if (match(rest, d))
                        return true;
                    if (reginterrupted)
                        return false;
                }
                if (k == min)
                    break;
                c.prev();
            }
        }
        if (unlimited) {
            if (haverun && end >= run.lo && start <= run.hi) {
                run.lo = std::min(run.lo, start);
                run.hi = std::max(run.hi, end);
            } else {
                run = RegMemo::Run{memo_.gen, start, end};
            }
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
