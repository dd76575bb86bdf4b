// The pattern compiler: pattern text into the instruction program of a Regexp.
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
    unsigned char c = 0; // Char: the character; Class, Open, Close: the number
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
};

constexpr uint8_t UP = CT_UPPER, LO = CT_LOWER, DI = CT_DIGIT, XD = CT_XDIGIT, SP = CT_SPACE,
                  PU = CT_PUNCT, CT = CT_CNTRL;

constexpr NamedClass tran[] = {
    {"alnum:]", UP | LO | DI, false, 0},
    {"alpha:]", UP | LO, false, 0},
    {"ascii:]", 0, true, 'a'},
    {"blank:]", 0, true, 'b'},
    {"cntrl:]", CT, false, 0},
    {"digit:]", DI, false, 0},
    {"graph:]", UP | LO | DI | PU, false, 'n'},
    {"lower:]", LO, false, 0},
    {"print:]", 0, true, 'p'},
    {"punct:]", PU, false, 0},
    {"space:]", SP, false, 0},
    {"upper:]", UP, false, 0},
    {"xdigit:]", XD, false, 0},
};
static_assert(std::size(tran) == 13);

bool narrowedout(int c) {
    switch (o_letter(og::nonascii)) {
    case 'm': case 's': return c >= 128 && c <= 159;
    case 'n': return c > 127;
    default: return false;
    }
}

bool namedmember(const NamedClass &nc, int c) {
    const uint8_t bits = kvrct_class[c];
    switch (nc.rule) {
    case 'a': return c <= 127;
    case 'b': return c == '\t' || c == ' ';
    case 'p': return !(bits & CT) && !narrowedout(c);
    case 'n': return (bits & nc.bits) && !narrowedout(c);
    default: return (bits & nc.bits) != 0;
    }
}

struct Compiler {
    std::string_view text; // the pattern
    std::size_t pos = 0;   // next character to read
    bool magic;            // the magic option at compile time
    Regexp &re;
    Mark *cursor;          // for "\@"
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

    // A bracket expression whose text `src` starts just after "[", read from `i`.
    bool makeclass(std::string_view src, std::size_t &i, Token &t) {
        if (re.nclasses >= RE_NCLASS)
            return fail("too many []s");
        auto &bits = re.classes[re.nclasses];
        bits.fill(0);
        const auto at = [&](std::size_t k) {
            return k < src.size() ? static_cast<unsigned char>(src[k]) : -1;
        };
        const auto set = [&](int c) { bits[c >> 3] |= static_cast<uint8_t>(1u << (c & 7)); };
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
                for (int k = 0; k < 256; ++k)
                    if (namedmember(*found, k))
                        set(k);
                i += 2 + std::string_view(found->name).size();
            } else if (at(i + 1) == '-' && at(i + 2) >= 0) {
                const int d = at(i + 2);
                if (c > d)
                    return fail("backwards span in []");
                for (int k = c; k <= d; ++k)
                    set(k);
                i += 3;
            } else {
                set(c);
                ++i;
            }
        }
        ++i; // the closing "]"
        if (complement)
            for (auto &b : bits)
                b = static_cast<uint8_t>(~b);
        t.kind = Tok::Class;
        t.c = re.nclasses++;
        return true;
    }

    bool shortcut(const char *body, Token &t) {
        std::size_t i = 0;
        return makeclass(body, i, t);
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
                t.kind = Tok::Char;
                t.c = static_cast<unsigned char>(c);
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
                return fail("too many \\(s");
            t.kind = Tok::Open;
            t.c = static_cast<unsigned char>(start_cnt);
            end_stk.push_back(start_cnt++);
            break;
        case ')':
            if (end_stk.empty())
                return fail("mismatched \\)");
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
            return regwordat(cursor, t.word);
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
        case 'w': return shortcut("[:alnum:]_]", t);
        case 'W': return shortcut("^[:alnum:]_]", t);
        default: t.c = static_cast<unsigned char>(e); break;
        }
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
        case Tok::Char: re.program += static_cast<char>(item.c); break;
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
            if (ck == Tok::Begin || ck == Tok::Plus) {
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
            return fail("not enough \\)s");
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

std::unique_ptr<Regexp> regcomp(std::string_view pattern, Mark *cursor) {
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
    Compiler comp{.text = text, .magic = o_bool(og::magic), .re = *re, .cursor = cursor};
    if (!comp.compile())
        return nullptr;
    return re;
}
