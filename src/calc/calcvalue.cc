// The value tests of the expression language: numbers, truth, and the
// conversion of other bases to decimal.
#include "calc/calc.hh"
#include "calc/calc_int.hh"

#include <limits>

#include "message/message.hh"
#include "options/options.hh"

namespace {

bool isdigit(char c) { return c >= '0' && c <= '9'; }

// The sign and the digits of a number's integer part, leading zeros gone
// ("-0" is 0 and has no sign).
struct IntegerPart {
    // Never true together with empty digits, so zero has a single form and calccompare finds "-0"
    // and "0" equal.
    bool negative;
    std::string_view digits;
};

// Stops at the first character that is no digit, which cuts off a fraction: "-12.7" gives negative
// and "12", and "0" gives no digits at all. The digits are a view into the caller's text. Nothing
// is validated here.
IntegerPart integerpart(std::string_view number) {
    const bool negative = !number.empty() && number.front() == '-';
    if (negative)
        number.remove_prefix(1);
    std::size_t end = 0;
    while (end < number.size() && isdigit(number[end]))
        ++end;
    std::string_view digits = number.substr(0, end);
    while (!digits.empty() && digits.front() == '0')
        digits.remove_prefix(1);
    return {negative && !digits.empty(), digits};
}

} // namespace

bool calcnumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i == text.size() || !isdigit(text[i]))
        return false;
    // A leading 0 must stand alone, after an optional "-". So "0" and "-0" are numbers, but "007"
    // and "0.5" are not, which leaves "007" for calcliteral to read as octal.
    if (text[i] == '0')
        return i + 1 == text.size();
    bool dot = false;
    for (; i < text.size(); ++i) {
        if (isdigit(text[i]))
            continue;
        // Refuses a character that is neither digit nor dot, a second dot as in "1.2.3", and a dot
        // with nothing after it as in "1.".
        if (text[i] != '.' || dot || i + 1 == text.size())
            return false;
        dot = true;
    }
    return true;
}

bool calcinteger(std::string_view text) {
    return calcnumber(text) && text.find('.') == std::string_view::npos;
}

std::optional<int64_t> calcint(std::string_view number) {
    const IntegerPart n = integerpart(number);
    // Accumulated negatively: the most negative value has no positive twin.
    int64_t v = 0;
    // For "42", v goes from 0 to -4 to -42 and is returned as 42. Both steps are checked, as
    // either can leave the range. Text without digits gives 0.
    for (const char c : n.digits)
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_sub_overflow(v, c - '0', &v))
            return std::nullopt;
    if (n.negative)
        return v;
    // "9223372036854775808" reaches this value without overflowing, but it is valid only with a
    // minus sign. Negating it would itself overflow.
    if (v == std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return -v;
}

int calccompare(std::string_view a, std::string_view b) {
    const IntegerPart x = integerpart(a), y = integerpart(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    // Without leading zeros the longer number is the larger, so "100" beats "99". At equal length
    // the order of the texts is the order of the values. Fractions take no part: "1.5" and "1.2"
    // compare equal.
    int c = x.digits.size() != y.digits.size() ? (x.digits.size() < y.digits.size() ? -1 : 1)
                                               : x.digits.compare(y.digits);
    c = c < 0 ? -1 : c > 0;
    // Among negative numbers the larger digits mean the smaller value: for -100 and -99, c is 1
    // and the result -1.
    return x.negative ? -c : c;
}

bool calcoverflow() {
    msg(LEVEL_ERROR, "arithmetic overflow");
    return false;
}

std::string_view calcbool(bool value) {
    const char *t = o_text(value ? og::true_ : og::false_);
    if (t)
        return t;
    return value ? "True" : "False";
}

bool calctrue(std::string_view value) {
    if (value.empty() || value == "0" || value == "false" || value == "no")
        return false;
    // The option's text is compared exactly, in addition to the fixed words: with the option set
    // to "off", "off" is false as well.
    const char *f = o_text(og::false_);
    return !(f && value == f);
}

bool calctrue(const char *value) { return value && calctrue(std::string_view(value)); }

int calcescape(char c, bool charlit) {
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'E': return 27;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case '0': return charlit ? 0 : '0';
    case '\n': return charlit ? '\n' : -1;
    // Any other character stands for itself, which is how an escaped quote or backslash works. The
    // cast keeps bytes above 127 positive, so none can be mistaken for the -1 of a
    // backslash-newline.
    default: return static_cast<unsigned char>(c);
    }
}

CalcLiteral calcliteral(std::string &text) {
    if (calcnumber(text))
        return CalcLiteral::number;
    const std::string_view t = text;
    // Up to 64 bits, read as a signed value: hex(-1) reads back as -1.
    uint64_t v = 0;
    // Kept as a flag, not returned at once, so the remaining characters are still checked: a long
    // text with a wrong digit near its end is none, not overflow.
    bool overflow = false;
    const auto step = [&](unsigned base, unsigned digit) {
        overflow |= __builtin_mul_overflow(v, base, &v) || __builtin_add_overflow(v, digit, &v);
    };
    // "0x" alone is too short for this branch and falls to the octal one, where the "x" makes it
    // none. "0x1f" goes from 0 to 1 to 31. Upper-case digits are refused.
    if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
        for (const char c : t.substr(2)) {
            if (isdigit(c))
                step(16, static_cast<unsigned>(c - '0'));
            else if (c >= 'a' && c <= 'f')
                step(16, static_cast<unsigned>(c - 'a' + 10));
            else
                return CalcLiteral::none;
        }
    } else if (t.size() > 1 && t[0] == '0') {
        for (const char c : t.substr(1)) {
            if (c < '0' || c > '7')
                return CalcLiteral::none;
            step(8, static_cast<unsigned>(c - '0'));
        }
    } else if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
        v = static_cast<unsigned char>(t[1]);
    } else if (t.size() == 4 && t[0] == '\'' && t[1] == '\\' && t[3] == '\'') {
        // With charlit true, calcescape never returns -1, so the cast cannot produce a huge value.
        v = static_cast<uint64_t>(calcescape(t[2], true));
    } else {
        return CalcLiteral::none;
    }
    if (overflow)
        return CalcLiteral::overflow;
    // text changes only here, after every check, because t is a view into it and a failed call
    // must leave it alone.
    text = std::to_string(static_cast<int64_t>(v));
    return CalcLiteral::number;
}

bool calcbase10(std::string &text) { return calcliteral(text) == CalcLiteral::number; }
