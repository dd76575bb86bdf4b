// The pattern compiler: pattern text into the instruction program of a Regexp.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "buffer/buffer.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

// The pattern text remembered for an empty pattern.
std::optional<std::string> previous;

enum class Tok {
    Char,   // an ordinary character
    Any,    // "." or "\."
    Nul,    // "\0"
    Class,  // a bracket expression or a shortcut letter
    Word,   // "\@": the characters of the word at the cursor
    Eol,    // "$" at the end
    WStart, // "\<"
    WEnd,   // "\>"
    Leave,  // "\="
    Open,   // "\("
    Close,  // "\)"
    Star,   // "*" or "\*"
    Plus,   // "\+"
    Quest,  // "\?"
    Range,  // "\{min,max\}"
    Begin,  // nothing yet, for the closure checks
    End,    // end of the pattern
};

struct Token {
    Tok kind = Tok::Begin;
    unsigned char c = 0; // Char: the character (its first byte); Class, Open, Close: the number
    char32_t code = 0;   // Char: the character's code (UTF-8 programs: CHR_BAD + an invalid byte)
    int min = 0;         // Range bounds
    int max = 0;
    std::string word;    // Word: its characters
};

bool isclosure(Tok k) { return k == Tok::Star || k == Tok::Plus || k == Tok::Quest || k == Tok::Range; }

// A named character class of "[:name:]" form; the name includes ":]".
struct NamedClass {
    const char *name;
    uint8_t bits;  // class-table bits of members; 0 with `every`
    bool every;    // every code is a candidate
    char rule;     // 'a' ascii only, 'b' tab and space only, 'n' narrowed by nonascii, 'p' not control
    uint16_t wide; // UTF-8 programs: the wide-character classes of members above ASCII
};

constexpr uint8_t UP = CT_UPPER, LO = CT_LOWER, DI = CT_DIGIT, XD = CT_XDIGIT, SP = CT_SPACE,
                  PU = CT_PUNCT, CT = CT_CNTRL;

constexpr NamedClass tran[] = {
    {"alnum:]", UP | LO | DI, false, 0, OSW_ALNUM},
    {"alpha:]", UP | LO, false, 0, OSW_ALPHA},
    {"ascii:]", 0, true, 'a', 0},
    {"blank:]", 0, true, 'b', 0},
    {"cntrl:]", CT, false, 0, OSW_CNTRL},
    {"digit:]", DI, false, 0, OSW_DIGIT},
    {"graph:]", UP | LO | DI | PU, false, 'n', OSW_GRAPH},
    {"lower:]", LO, false, 0, OSW_LOWER},
    {"print:]", 0, true, 'p', OSW_PRINT},
    {"punct:]", PU, false, 0, OSW_PUNCT},
    {"space:]", SP, false, 0, OSW_SPACE},
    {"upper:]", UP, false, 0, OSW_UPPER},
    {"xdigit:]", XD, false, 0, 0},
};
static_assert(std::size(tran) == 13);

bool narrowedout(int c, char nonascii) {
    switch (nonascii) {
    case 'm': case 's': return c >= 128 && c <= 159;
    case 'n': return c > 127;
    default: return false;
    }
}

bool namedmember(const NamedClass &nc, int c, char nonascii) {
    const uint8_t bits = kvrct_class[c];
    switch (nc.rule) {
    case 'a': return c <= 127;
    case 'b': return c == '\t' || c == ' ';
    case 'p': return !(bits & CT) && !narrowedout(c, nonascii);
    case 'n': return (bits & nc.bits) && !narrowedout(c, nonascii);
    default: return (bits & nc.bits) != 0;
    }
}

struct Compiler {
    std::string_view text; // the pattern
    std::size_t pos = 0;   // next character to read
    bool magic;            // the magic option at compile time
    char nonascii;         // the nonascii option at compile time
    Regexp &re;
    Mark *cursor;          // for "\@", unless re.source.word holds its word already
    int start_cnt = 1;     // number of the next group
    std::vector<int> end_stk; // open groups, innermost last
    bool firstdone = false;   // firstch has been decided

    int peek(std::size_t i = 0) const {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : -1;
    }

    bool fail(const char *message) {
        regerror(message);
        return false;
    }

    // The character at src[i] (at least one byte there) and its length:
    // one byte, or in a UTF-8 program a whole sequence.
    Chr charat(std::string_view src, std::size_t i) const {
        return chrdecode(src.data() + i, src.size() - i, re.utf8 ? Enc::utf8 : Enc::latin1);
    }

    // A bracket expression whose text `src` starts just after "[", read from
    // `i`. With `word`, the word characters above ASCII belong to it too.
    bool makeclass(std::string_view src, std::size_t &i, Token &t, bool word = false) {
        if (re.nclasses >= RE_NCLASS)
            return fail("too many []s");
        auto &bits = re.classes[re.nclasses];
        RegWideClass &wide = re.wide[re.nclasses];
        bits.fill(0);
        wide = RegWideClass{};
        wide.word = word;
        const auto at = [&](std::size_t k) {
            return k < src.size() ? static_cast<unsigned char>(src[k]) : -1;
        };
        const auto set = [&](unsigned c) { bits[c >> 3] |= static_cast<uint8_t>(1u << (c & 7)); };
        // In a UTF-8 program the bitmap holds ASCII and invalid bytes; code
        // points from 0x80 on go to the ranges. An invalid byte's value in
        // a range is that of the byte.
        const auto value = [](char32_t code) { return chrisbad(code) ? code - CHR_BAD : code; };
        const auto addrange = [&](char32_t lo, char32_t hi) {
            for (char32_t k = lo; k <= std::min<char32_t>(hi, re.utf8 ? 0x7F : 0xFF); ++k)
                set(k);
            if (re.utf8 && hi >= 0x80)
                wide.ranges.emplace_back(std::max<char32_t>(lo, 0x80), hi);
        };
        bool complement = false;
        if (at(i) == '^') {
            complement = true;
            ++i;
        }
        bool first = true;
        for (;;) {
            const int c = at(i);
            if (c < 0)
                return fail("] missing");
            if (c == ']' && !first)
                break;
            first = false;
            const Chr a = charat(src, i);
            if (c == '[' && at(i + 1) == ':') {
                const std::string_view rest = src.substr(i + 2);
                const NamedClass *found = nullptr;
                for (const auto &nc : tran)
                    if (rest.starts_with(nc.name)) {
                        found = &nc;
                        break;
                    }
                if (!found)
                    return fail("unknown named character class");
                for (int k = 0; k < (re.utf8 ? 128 : 256); ++k)
                    if (namedmember(*found, k, nonascii))
                        set(static_cast<unsigned>(k));
                if (re.utf8 && !(found->rule && nonascii == 'n'))
                    wide.bits |= found->wide;
                i += 2 + std::string_view(found->name).size();
            } else if (at(i + a.len) == '-' && at(i + a.len + 1) >= 0) {
                const Chr b = charat(src, i + a.len + 1);
                const char32_t lo = value(a.code), hi = value(b.code);
                if (lo > hi)
                    return fail("backwards span in []");
                if (chrisbad(a.code) && chrisbad(b.code)) {
                    for (char32_t k = lo; k <= hi; ++k)
                        set(k);
                } else {
                    addrange(lo, hi);
                }
                i += a.len + 1u + b.len;
            } else {
                if (chrisbad(a.code))
                    set(value(a.code));
                else
                    addrange(a.code, a.code);
                i += a.len;
            }
        }
        ++i; // the closing "]"
        if (complement) {
            for (auto &b : bits)
                b = static_cast<uint8_t>(~b);
            wide.complement = true;
        }
        t.kind = Tok::Class;
        t.c = re.nclasses++;
        return true;
    }

    bool shortcut(const char *body, Token &t, bool word = false) {
        std::size_t i = 0;
        return makeclass(body, i, t, word);
    }

    // An ordinary character token for the character at text[at].
    void chartoken(Token &t, std::size_t at) {
        const Chr ch = charat(text, at);
        t.kind = Tok::Char;
        t.c = static_cast<unsigned char>(text[at]);
        t.code = ch.code;
        pos = at + ch.len;
    }

    // "\{" has been read: the bounds up to "}" or "\}".
    bool range(Token &t) {
        const auto number = [&](long &n) {
            bool any = false;
            n = 0;
            while (peek() >= '0' && peek() <= '9') {
                if (n < 100000)
                    n = n * 10 + (peek() - '0');
                ++pos;
                any = true;
            }
            return any;
        };
        const auto closing = [&] {
            if (peek() == '}') {
                ++pos;
                return true;
            }
            if (peek() == '\\' && peek(1) == '}') {
                pos += 2;
                return true;
            }
            return false;
        };
        long min = 0, max = 0;
        number(min);
        if (closing()) {
            max = min;
        } else if (peek() == ',') {
            ++pos;
            if (!number(max) || max == 0)
                max = RE_UNLIMITED;
            if (!closing())
                return fail("bad characters after \\{");
        } else {
            return fail("bad characters after \\{");
        }
        if (max > RE_UNLIMITED)
            max = RE_UNLIMITED;
        if (max < min || max == 0 || min > 254)
            return fail("invalid range for \\{ \\}");
        t.kind = Tok::Range;
        t.min = static_cast<int>(min);
        t.max = static_cast<int>(max);
        return true;
    }

    bool gettoken(Token &t) {
        t = Token{};
        const int c = peek();
        if (c < 0) {
            t.kind = Tok::End;
            return true;
        }
        ++pos;
        if (c != '\\') {
            if (c == '$' && pos == text.size()) {
                t.kind = Tok::Eol;
            } else if (magic && c == '.') {
                t.kind = Tok::Any;
            } else if (magic && c == '*') {
                t.kind = Tok::Star;
            } else if (magic && c == '[') {
                if (!makeclass(text, pos, t))
                    return false;
            } else {
                chartoken(t, pos - 1);
            }
            return true;
        }
        const int e = peek();
        if (e < 0) { // a backslash at the very end ends the pattern
            t.kind = Tok::End;
            return true;
        }
        ++pos;
        t.kind = Tok::Char;
        switch (e) {
        case '(':
            if (start_cnt > 9)
                return fail("too many \\\\\\(s");
            t.kind = Tok::Open;
            t.c = static_cast<unsigned char>(start_cnt);
            end_stk.push_back(start_cnt++);
            break;
        case ')':
            if (end_stk.empty())
                return fail("mismatched \\\\\\)");
            t.kind = Tok::Close;
            t.c = static_cast<unsigned char>(end_stk.back());
            end_stk.pop_back();
            break;
        case '*':
            if (magic)
                t.c = '*';
            else
                t.kind = Tok::Star;
            break;
        case '.':
            if (magic)
                t.c = '.';
            else
                t.kind = Tok::Any;
            break;
        case '+': t.kind = Tok::Plus; break;
        case '?': t.kind = Tok::Quest; break;
        case '{': return range(t);
        case '<': t.kind = Tok::WStart; break;
        case '>': t.kind = Tok::WEnd; break;
        case '=': t.kind = Tok::Leave; break;
        case '0': t.kind = Tok::Nul; break;
        case '@':
            t.kind = Tok::Word;
            if (re.source.word) {
                t.word = *re.source.word;
                return true;
            }
            if (!regwordat(cursor, t.word))
                return false;
            re.source.word = t.word;
            return true;
        case 'a': t.c = 7; break;
        case 'b': t.c = 8; break;
        case 'e': t.c = 27; break;
        case 'f': t.c = 12; break;
        case 'r': t.c = 13; break;
        case 't': t.c = 9; break;
        case 'n': return fail("\\n doesn't work in regexp");
        case 'd': return shortcut("[:digit:]]", t);
        case 'D': return shortcut("^[:digit:]]", t);
        case 'p': return shortcut("[:print:]]", t);
        case 'P': return shortcut("^[:print:]]", t);
        case 's': return shortcut("[:space:]]", t);
        case 'S': return shortcut("^[:space:]]", t);
        case 'w': return shortcut("[:alnum:]_]", t, true);
        case 'W': return shortcut("^[:alnum:]_]", t, true);
        default: chartoken(t, pos - 1); return true;
        }
        t.code = t.c;
        return true;
    }

    void emitop(uint8_t code) {
        re.program += '\0';
        re.program += static_cast<char>(code);
    }

    // Emits one item, with the closure `clo` in front of it when given, and
    // accounts for it in minlen and firstch.
    void emit(const Token &item, const Token *clo) {
        if (clo) {
            switch (clo->kind) {
            case Tok::Star: emitop(RE_STAR); break;
            case Tok::Plus: emitop(RE_PLUS); break;
            case Tok::Quest: emitop(RE_QUEST); break;
            default:
                emitop(RE_RANGE);
                re.program += static_cast<char>(clo->min);
                re.program += static_cast<char>(clo->max);
                break;
            }
        }
        bool zerowidth = false;
        long len = 1;
        switch (item.kind) {
        case Tok::Char:
            if (!re.utf8 || item.code < 0x80) {
                re.program += static_cast<char>(item.c);
            } else if (chrisbad(item.code)) {
                emitop(RE_BYTE);
                re.program += static_cast<char>(item.c);
            } else {
                chrappend(re.program, item.code, Enc::utf8);
            }
            break;
        case Tok::Any: emitop(RE_ANY); break;
        case Tok::Nul: emitop(RE_NUL); break;
        case Tok::Class: emitop(static_cast<uint8_t>(RE_CLASS + item.c)); break;
        case Tok::Word: re.program += item.word; len = 0; break;
        case Tok::Eol: emitop(RE_EOL); zerowidth = true; break;
        case Tok::WStart: emitop(RE_WSTART); zerowidth = true; break;
        case Tok::WEnd: emitop(RE_WEND); zerowidth = true; break;
        case Tok::Leave: emitop(RE_LEAVE); zerowidth = true; break;
        case Tok::Open: emitop(static_cast<uint8_t>(RE_OPEN + item.c)); zerowidth = true; break;
        case Tok::Close: emitop(static_cast<uint8_t>(RE_CLOSE + item.c)); zerowidth = true; break;
        default: return;
        }
        if (zerowidth)
            return;
        const Tok ck = clo ? clo->kind : Tok::Begin;
        if (ck == Tok::Star || ck == Tok::Quest)
            len = 0;
        else if (ck == Tok::Range)
            len = clo->min;
        re.minlen += len;
        if (!firstdone) {
            firstdone = true;
            // A continuation byte may stand inside a character of UTF-8
            // text, where no match begins: it is no first character there.
            const bool continuation = re.utf8 && (item.c & 0xC0) == 0x80;
            if ((ck == Tok::Begin || ck == Tok::Plus) && !continuation) {
                if (item.kind == Tok::Char)
                    re.firstch = item.c;
                else if (item.kind == Tok::Word)
                    re.firstch = static_cast<unsigned char>(item.word.front());
            }
        }
    }

    bool compile() {
        if (!text.empty() && text.front() == '^') {
            re.anchored = 1;
            pos = 1;
        }
        emitop(RE_OPEN);
        Token held;          // the item held back for a following closure
        bool heldout = true; // held has been emitted (or is Begin)
        bool closed = false; // held already carries a closure
        for (;;) {
            Token t;
            if (!gettoken(t))
                return false;
            if (isclosure(t.kind)) {
                if (held.kind == Tok::Begin || held.kind == Tok::Open)
                    return fail("closure operator follows nothing");
                if (closed)
                    return fail("* or \\+ or \\? doubled up");
                if (held.kind != Tok::Char && held.kind != Tok::Any && held.kind != Tok::Nul &&
                    held.kind != Tok::Class)
                    return fail("closure operators can only follow a normal character or . or []");
                emit(held, &t);
                heldout = closed = true;
                continue;
            }
            if (!heldout)
                emit(held, nullptr);
            if (t.kind == Tok::End)
                break;
            held = std::move(t);
            heldout = closed = false;
        }
        if (!end_stk.empty())
            return fail("not enough \\\\\\)s");
        emitop(RE_CLOSE);
        return true;
    }
};

} // namespace

void regerror(std::string_view text) {
    msg(LEVEL_ERROR, text);
}

const std::string *regprevious() {
    return previous ? &*previous : nullptr;
}

namespace {

// Compiles re.source for one encoding into re's program.
bool compilefor(Regexp &re, bool utf8, Mark *cursor) {
    re.program.clear();
    re.utf8 = utf8;
    re.nclasses = 0;
    re.minlen = 0;
    re.firstch = 0;
    re.anchored = 0;
    Compiler comp{.text = re.source.text, .magic = re.source.magic, .nonascii = re.source.nonascii,
                  .re = re, .cursor = cursor};
    return comp.compile();
}

} // namespace

std::unique_ptr<Regexp> regcomp(std::string_view pattern, Mark *cursor, std::optional<Enc> enc) {
    if (const auto nul = pattern.find('\0'); nul != std::string_view::npos)
        pattern = pattern.substr(0, nul);
    std::string text;
    if (pattern.empty()) {
        if (!previous) {
            regerror("no previous regexp");
            return nullptr;
        }
        text = *previous;
    } else {
        text = pattern;
        if (o_bool(og::saveregexp))
            previous = text;
    }
    auto re = std::make_unique<Regexp>();
    re->substart.fill(-1);
    re->subend.fill(-1);
    re->source.text = std::move(text);
    re->source.magic = o_bool(og::magic);
    re->source.nonascii = o_letter(og::nonascii);
    if (!enc)
        enc = cursor && cursor->buffer ? bufenc(cursor->buffer) : Enc::latin1;
    if (!compilefor(*re, *enc == Enc::utf8, cursor))
        return nullptr;
    return re;
}

bool regrecompile(Regexp &re, Enc enc) {
    const bool utf8 = enc == Enc::utf8;
    if (re.utf8 == utf8)
        return true;
    if (re.source.failed == static_cast<int>(utf8))
        return false;
    Regexp fresh;
    fresh.source = re.source;
    if (!compilefor(fresh, utf8, nullptr)) {
        re.source.failed = utf8;
        return false;
    }
    re.program = std::move(fresh.program);
    re.utf8 = fresh.utf8;
    re.nclasses = fresh.nclasses;
    re.classes = fresh.classes;
    re.wide = std::move(fresh.wide);
    re.minlen = fresh.minlen;
    re.firstch = fresh.firstch;
    re.anchored = fresh.anchored;
    return true;
}
