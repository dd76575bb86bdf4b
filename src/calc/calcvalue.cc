// The value tests of the expression language: numbers, truth, and the
// conversion of other bases to decimal.
#include "calc/calc.hh"
#include "calc/calc_int.hh"

#include <limits>

#include "options/options.hh"

namespace {

bool isdigit(char c) { return c >= '0' && c <= '9'; }

// The signed 32-bit reading of a value taken modulo 2^32.
int32_t wrap32(uint32_t v) { return static_cast<int32_t>(v); }

} // namespace

bool calcnumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i == text.size() || !isdigit(text[i]))
        return false;
    if (text[i] == '0')
        return i + 1 == text.size();
    bool dot = false;
    for (; i < text.size(); ++i) {
        if (isdigit(text[i]))
            continue;
        if (text[i] != '.' || dot || i + 1 == text.size())
            return false;
        dot = true;
    }
    return true;
}

bool calcinteger(std::string_view text) {
    return calcnumber(text) && text.find('.') == std::string_view::npos;
}

int32_t calcint(std::string_view number) {
    std::size_t i = 0;
    const bool negative = i < number.size() && number[i] == '-';
    if (negative)
        ++i;
    // Accumulate the magnitude until it passes what 32 bits hold.
    int64_t v = 0;
    constexpr int64_t cap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < number.size() && isdigit(number[i]); ++i) {
        v = v * 10 + (number[i] - '0');
        if (v > cap)
            v = cap;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max())
        v = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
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
    default: return static_cast<unsigned char>(c);
    }
}

bool calcbase10(std::string &text) {
    if (calcnumber(text))
        return true;
    const std::string_view t = text;
    uint32_t v = 0;
    if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
        for (const char c : t.substr(2)) {
            if (isdigit(c))
                v = v * 16 + static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v = v * 16 + static_cast<uint32_t>(c - 'a' + 10);
            else
                return false;
        }
    } else if (t.size() > 1 && t[0] == '0') {
        for (const char c : t.substr(1)) {
            if (c < '0' || c > '7')
                return false;
            v = v * 8 + static_cast<uint32_t>(c - '0');
        }
    } else if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
        v = static_cast<unsigned char>(t[1]);
    } else if (t.size() == 4 && t[0] == '\'' && t[1] == '\\' && t[3] == '\'') {
        v = static_cast<uint32_t>(calcescape(t[2], true));
    } else {
        return false;
    }
    text = std::to_string(wrap32(v));
    return true;
}
