// The evaluator: an operator-precedence parser that evaluates as it reads.
//
// All operands of one evaluation lie end to end in one result buffer. The
// operand under construction runs from `cur` to the end of the buffer; when
// an operator is pushed, a NUL separator closes its left operand and the
// right operand starts after it:
//
//     "1+2*3" just before the end:   1 \0 2 \0 3
//                                    ^     ^     ^cur
//                                    +     *      (left operands of the stack)
//
// Applying the top operator writes its outcome where its left operand began
// and cuts the buffer there, so the outcome becomes the operand under
// construction. Parentheses add 20 to the depth, which every operator pushed
// inside adds to its precedence.
#include "calc/calc.hh"
#include "calc/calc_int.hh"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"

namespace {

enum class Kind { function, list, boolean, comparison, integer, ternary, unary };

enum Op : unsigned {
    OP_CALL, OP_SEMI, OP_COMMA, OP_OROR, OP_ANDAND, OP_NE, OP_EQEQ, OP_LE, OP_GE,
    OP_SHL, OP_SHR, OP_COLON, OP_QUEST, OP_OR, OP_XOR, OP_AND, OP_EQ, OP_LT, OP_GT,
    OP_PLUS, OP_MINUS, OP_MOD, OP_MUL, OP_DIV, OP_NOT, OP_COMPL, OP_COUNT
};

// One operator. Two-character operators come before their one-character
// prefixes, so the first entry whose text matches is the longest match.
struct OpInfo {
    Op op;              // its index, checked below
    std::string_view text;
    int prec;           // base precedence
    Kind kind;
    char opchar;        // put between texts that are not numbers
};

constexpr std::array<OpInfo, OP_COUNT> opinfo = {{
    {OP_CALL, "", 1, Kind::function, '\0'}, // function calls; never read from the input
    {OP_SEMI, ";", 2, Kind::list, ';'},
    {OP_COMMA, ",", 2, Kind::list, ','},
    {OP_OROR, "||", 4, Kind::boolean, '|'},
    {OP_ANDAND, "&&", 5, Kind::boolean, '&'},
    {OP_NE, "!=", 9, Kind::comparison, '!'},
    {OP_EQEQ, "==", 9, Kind::comparison, '='},
    {OP_LE, "<=", 10, Kind::comparison, '<'},
    {OP_GE, ">=", 10, Kind::comparison, '>'},
    {OP_SHL, "<<", 11, Kind::integer, '<'},
    {OP_SHR, ">>", 11, Kind::integer, '>'},
    {OP_COLON, ":", 3, Kind::ternary, ':'},
    {OP_QUEST, "?", 2, Kind::ternary, '?'},
    {OP_OR, "|", 6, Kind::integer, '|'},
    {OP_XOR, "^", 7, Kind::integer, '^'},
    {OP_AND, "&", 8, Kind::integer, '&'},
    {OP_EQ, "=", 9, Kind::comparison, '='},
    {OP_LT, "<", 10, Kind::comparison, '<'},
    {OP_GT, ">", 10, Kind::comparison, '>'},
    {OP_PLUS, "+", 12, Kind::integer, '+'},
    {OP_MINUS, "-", 12, Kind::integer, '-'},
    {OP_MOD, "%", 13, Kind::integer, '%'},
    {OP_MUL, "*", 13, Kind::integer, '*'},
    {OP_DIV, "/", 13, Kind::integer, '/'},
    {OP_NOT, "!", 14, Kind::unary, '!'},
    {OP_COMPL, "~", 14, Kind::unary, '~'},
}};

consteval bool opinfoinorder() {
    for (std::size_t i = 0; i < opinfo.size(); ++i)
        if (opinfo[i].op != i)
            return false;
    return true;
}
static_assert(opinfoinorder(), "each operator sits at its index");

constexpr std::size_t OPSTACK = 10;    // pending operators
constexpr std::size_t PARENSTACK = 20; // nesting of parentheses and calls
constexpr int DEPTHSTEP = 20;

// An operator waiting for its right operand.
struct Pending {
    std::size_t left; // start of the left operand in the result buffer
    std::size_t sep;  // the separator after it; the right operand follows
    Op op;
    int prec;         // base precedence plus the depth where it was pushed
};

bool iswordchar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_';
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }

// The state of one evaluation. A message issued while it runs may start a
// separate evaluation, which has its own.
struct Eval {
    std::string_view expr;
    std::span<const std::string> args;
    bool msgmode;
    std::size_t pos = 0;            // next character of expr
    std::string buf;                // the result buffer
    std::size_t cur = 0;            // start of the operand under construction
    std::vector<Pending> ops;       // at most OPSTACK
    std::vector<std::size_t> parens; // saved values of cur, at most PARENSTACK
    int depth = 0;

    [[nodiscard]] bool put(std::string_view text);
    [[nodiscard]] bool put(char c) { return put(std::string_view(&c, 1)); }
    [[nodiscard]] bool push(Op op);
    [[nodiscard]] bool apply();
    [[nodiscard]] bool applyfrom(int prec);
    [[nodiscard]] bool open();
    [[nodiscard]] bool close();
    [[nodiscard]] bool call(std::string_view name);
    [[nodiscard]] bool dollar();
    [[nodiscard]] bool backslash();
    [[nodiscard]] bool stringlit();
    [[nodiscard]] bool charlit();
    [[nodiscard]] bool word();
    [[nodiscard]] bool oper();
    [[nodiscard]] bool run();
};

bool toocomplex() {
    msg(LEVEL_ERROR, "expression too complex");
    return false;
}

bool Eval::put(std::string_view text) {
    if (buf.size() + text.size() > CALC_RESULTMAX) {
        msg(LEVEL_ERROR, "result too long");
        return false;
    }
    buf += text;
    return true;
}

// Applies every pending operator whose precedence is at least `prec`.
bool Eval::applyfrom(int prec) {
    while (!ops.empty() && ops.back().prec >= prec)
        if (!apply())
            return false;
    return true;
}

bool Eval::push(Op op) {
    const int prec = opinfo[op].prec + depth;
    if (!applyfrom(prec))
        return false;
    if (ops.size() == OPSTACK)
        return toocomplex();
    const std::size_t sep = buf.size();
    if (!put('\0'))
        return false;
    ops.push_back({.left = cur, .sep = sep, .op = op, .prec = prec});
    cur = buf.size();
    return true;
}

// A shift of v by n bits, left for n > 0 and right (arithmetic) for n < 0;
// false when bits would be lost on the left.
bool shift(int64_t v, int64_t n, int64_t &out) {
    if (n < 0) {
        out = n <= -64 ? (v < 0 ? -1 : 0) : v >> -n;
        return true;
    }
    if (v == 0) {
        out = 0;
        return true;
    }
    if (n >= 64)
        return false;
    out = static_cast<int64_t>(static_cast<uint64_t>(v) << n);
    return out >> n == v;
}

// Integer arithmetic on two number texts in 64 bits; an operand or a result
// that does not fit is an error, never a wrapped value.
bool arithmetic(Op op, std::string_view l, std::string_view r, std::string &out) {
    const std::optional<int64_t> x = calcint(l), y = calcint(r);
    if (!x || !y)
        return calcoverflow();
    const int64_t a = *x, b = *y;
    int64_t v = 0;
    bool overflow = false;
    switch (op) {
    case OP_PLUS: overflow = __builtin_add_overflow(a, b, &v); break;
    case OP_MINUS: overflow = __builtin_sub_overflow(a, b, &v); break;
    case OP_MUL: overflow = __builtin_mul_overflow(a, b, &v); break;
    case OP_DIV:
    case OP_MOD:
        if (b == 0) {
            msg(LEVEL_ERROR, "division by 0");
            return false;
        }
        if (b == -1) // the one quotient that does not fit: the smallest value by -1
            overflow = op == OP_DIV && __builtin_sub_overflow(int64_t{0}, a, &v);
        else
            v = op == OP_DIV ? a / b : a % b;
        break;
    case OP_OR: v = a | b; break;
    case OP_XOR: v = a ^ b; break;
    case OP_AND: v = a & b; break;
    case OP_SHL: overflow = !shift(a, b, v); break;
    case OP_SHR: overflow = b == std::numeric_limits<int64_t>::min() ? !shift(a, -64, v)
                                                                        : !shift(a, -b, v);
        break;
    default: break;
    }
    if (overflow)
        return calcoverflow();
    out = std::to_string(v);
    return true;
}

// "<<" and ">>" on a text: the text left- or right-justified in a field.
bool justify(Op op, std::string_view l, std::string_view r, std::size_t room, std::string &out) {
    if (!calcinteger(r)) {
        msg(LEVEL_WARNING, "<< and >> only partially implemented");
        out = l;
        out += opinfo[op].opchar;
        out += r;
        return true;
    }
    const std::optional<int64_t> width = calcint(r);
    if (width && *width < 0) {
        out.clear();
        return true;
    }
    if (!width || static_cast<uint64_t>(*width) > room) {
        msg(LEVEL_ERROR, "result too long");
        return false;
    }
    const auto w = static_cast<std::size_t>(*width);
    if (l.size() >= w)
        out = op == OP_SHL ? l.substr(0, w) : l.substr(l.size() - w);
    else if (op == OP_SHL)
        out = std::string(l) + std::string(w - l.size(), ' ');
    else
        out = std::string(w - l.size(), ' ') + std::string(l);
    return true;
}

bool compare(Op op, std::string_view l, std::string_view r) {
    int c;
    if (calcnumber(l) && calcnumber(r)) {
        c = calccompare(l, r);
    } else {
        c = l.compare(r);
    }
    switch (op) {
    case OP_NE: return c != 0;
    case OP_LT: return c < 0;
    case OP_LE: return c <= 0;
    case OP_GT: return c > 0;
    case OP_GE: return c >= 0;
    default: return c == 0;
    }
}

bool Eval::apply() {
    const Pending e = ops.back();
    ops.pop_back();
    std::size_t at = e.left;
    const std::string_view all = buf;
    const std::string_view l = all.substr(e.left, e.sep - e.left);
    const std::string_view r = all.substr(e.sep + 1);
    std::string out;
    switch (opinfo[e.op].kind) {
    case Kind::function:
        if (!calcfunction(l, r, out))
            return false;
        break;
    case Kind::list:
        out = l;
        if (e.op == OP_COMMA)
            out += ',';
        out += r;
        break;
    case Kind::boolean:
        out = calcbool(e.op == OP_ANDAND ? calctrue(l) && calctrue(r)
                                         : calctrue(l) || calctrue(r));
        break;
    case Kind::comparison:
        out = calcbool(compare(e.op, l, r));
        break;
    case Kind::integer:
        if (calcnumber(l) && calcnumber(r)) {
            if (!arithmetic(e.op, l, r, out))
                return false;
        } else if (e.op == OP_SHL || e.op == OP_SHR) {
            if (!justify(e.op, l, r, CALC_RESULTMAX - e.left, out))
                return false;
        } else if (e.op == OP_DIV) {
            out = dirpath(l, r);
        } else {
            out = l;
            out += opinfo[e.op].opchar;
            out += r;
        }
        break;
    case Kind::ternary:
        if (e.op == OP_QUEST) {
            if (calctrue(l))
                out = r;
            break;
        }
        if (ops.empty() || ops.back().op != OP_QUEST || ops.back().prec != e.prec - 1) {
            msg(LEVEL_ERROR, "bad operator");
            return false;
        }
        {
            const Pending q = ops.back();
            ops.pop_back();
            at = q.left;
            out = calctrue(all.substr(q.left, q.sep - q.left)) ? l : r;
        }
        break;
    case Kind::unary:
        out = l;
        if (e.op == OP_NOT) {
            out += calcbool(!calctrue(r));
        } else if (calcinteger(r)) {
            const std::optional<int64_t> v = calcint(r);
            if (!v)
                return calcoverflow();
            out += std::to_string(~*v);
        } else {
            out += '~';
            out += r;
        }
        break;
    }
    buf.resize(at);
    cur = at;
    return put(out);
}

bool Eval::open() {
    if (parens.size() == PARENSTACK)
        return toocomplex();
    parens.push_back(cur);
    depth += DEPTHSTEP;
    cur = buf.size();
    ++pos;
    return true;
}

bool Eval::close() {
    if (depth == 0) {
        msg(LEVEL_ERROR, "\\(\\) mismatch");
        return false;
    }
    if (!applyfrom(depth))
        return false;
    depth -= DEPTHSTEP;
    cur = parens.back();
    parens.pop_back();
    ++pos;
    return true;
}

// The word before "(" becomes the left operand of a call entry that binds
// tighter than anything outside the call's parentheses.
bool Eval::call(std::string_view name) {
    if (parens.size() == PARENSTACK || ops.size() == OPSTACK)
        return toocomplex();
    parens.push_back(cur);
    const std::size_t left = buf.size();
    if (!put(name))
        return false;
    const std::size_t sep = buf.size();
    if (!put('\0'))
        return false;
    ops.push_back({.left = left, .sep = sep, .op = OP_CALL, .prec = depth + DEPTHSTEP + 1});
    depth += DEPTHSTEP;
    cur = buf.size();
    ++pos;
    return true;
}

// "$" and a digit: an argument; "$" and a name: an environment variable,
// tried again in upper case. A "$" before anything else is itself.
bool Eval::dollar() {
    ++pos;
    if (pos == expr.size() || !iswordchar(expr[pos]))
        return put('$');
    const std::size_t start = pos;
    if (isdigit(expr[pos])) {
        std::size_t n = 0;
        while (pos < expr.size() && isdigit(expr[pos])) {
            if (n <= args.size())
                n = n * 10 + static_cast<std::size_t>(expr[pos] - '0');
            ++pos;
        }
        if (n < 1 || n > args.size()) {
            msg(LEVEL_ERROR, "[d]args must be \\$1 through \\$$1", args.size());
            return false;
        }
        return put(args[n - 1]);
    }
    while (pos < expr.size() && iswordchar(expr[pos]))
        ++pos;
    std::string name(expr.substr(start, pos - start));
    auto value = osenvget(name.c_str());
    if (!value) {
        for (char &c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        value = osenvget(name.c_str());
    }
    return !value || put(*value);
}

// A backslash quotes a following "$", "(", ")" or backslash; before
// anything else, and as the last character, it is itself. It quotes at the
// very start too, so that the text \(\) mismatch reads "() mismatch".
bool Eval::backslash() {
    const bool quotes = pos + 1 < expr.size() &&
                        std::string_view("$()\\").find(expr[pos + 1]) != std::string_view::npos;
    ++pos;
    if (!quotes)
        return put('\\');
    return put(expr[pos++]);
}

bool Eval::stringlit() {
    ++pos;
    while (pos < expr.size() && expr[pos] != '"') {
        char c = expr[pos++];
        if (c == '\\' && pos < expr.size()) {
            const int e = calcescape(expr[pos++], false);
            if (e < 0)
                continue;
            c = static_cast<char>(e);
        }
        if (!put(c))
            return false;
    }
    if (pos < expr.size())
        ++pos;
    return true;
}

bool Eval::charlit() {
    const std::string_view rest = expr.substr(pos);
    std::size_t len = 0;
    if (rest.size() >= 4 && rest[1] == '\\' && rest[3] == '\'')
        len = 4;
    else if (rest.size() >= 3 && rest[2] == '\'')
        len = 3;
    if (len == 0) {
        msg(LEVEL_ERROR, "[C]bad operator $1", '\'');
        return false;
    }
    std::string text(rest.substr(0, len));
    calcbase10(text);
    pos += len;
    return put(text);
}

// A number in any base, a function call, or the name of an option.
bool Eval::word() {
    const std::size_t start = pos;
    while (pos < expr.size() && iswordchar(expr[pos]))
        ++pos;
    std::string w(expr.substr(start, pos - start));
    switch (calcliteral(w)) {
    case CalcLiteral::number: return put(w);
    case CalcLiteral::overflow: return calcoverflow();
    case CalcLiteral::none: break;
    }
    if (pos < expr.size() && expr[pos] == '(')
        return call(w);
    const auto value = optgetstr(w);
    if (!value) {
        msg(LEVEL_ERROR, "[s]bad option name $1", w);
        return false;
    }
    return put(*value);
}

bool Eval::oper() {
    const std::string_view rest = expr.substr(pos);
    for (const OpInfo &o : std::span(opinfo).subspan(1)) {
        if (rest.starts_with(o.text)) {
            pos += o.text.size();
            return push(o.op);
        }
    }
    msg(LEVEL_ERROR, "[C]bad operator $1", rest.front());
    return false;
}

bool Eval::run() {
    while (pos < expr.size()) {
        const char c = expr[pos];
        bool ok;
        if (msgmode && depth == 0) {
            switch (c) {
            case '$': ok = dollar(); break;
            case '(': ok = open(); break;
            case ')': ok = close(); break;
            case '\\': ok = backslash(); break;
            default: ok = put(c); ++pos; break;
            }
        } else {
            switch (c) {
            case ' ': case '\t': case '\n': ok = true; ++pos; break;
            case '"': ok = stringlit(); break;
            case '\'': ok = charlit(); break;
            case '$': ok = dollar(); break;
            case '\\': ok = backslash(); break;
            case '(': ok = open(); break;
            case ')': ok = close(); break;
            default: ok = iswordchar(c) ? word() : oper(); break;
            }
        }
        if (!ok)
            return false;
    }
    if (depth > 0) {
        msg(LEVEL_ERROR, "\\(\\) mismatch");
        return false;
    }
    return applyfrom(0);
}

} // namespace

std::optional<std::string_view> calculate(std::string_view expr,
                                          std::span<const std::string> args, bool msgmode) {
    // Values are NUL-terminated texts: an expression ends at its first NUL.
    if (const auto nul = expr.find('\0'); nul != std::string_view::npos)
        expr = expr.substr(0, nul);
    Eval ev{.expr = expr, .args = args, .msgmode = msgmode};
    ev.buf.reserve(CALC_RESULTMAX + 1);
    if (!ev.run())
        return std::nullopt;
    static std::string result;
    result = ev.buf;
    return std::string_view(result);
}
