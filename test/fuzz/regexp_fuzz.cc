// libFuzzer target: compile a fuzzed pattern and run it over fuzzed text.
// Input: one byte of option bits, the pattern, a NUL, the text. Every compile
// must end in a program or an error; every match must end, and a match must
// lie inside its line. With the UTF-8 bit the text is taken as UTF-8: a
// match then also begins and ends on character boundaries, and the same
// program also meets the text as Latin-1 (made again for it, and back).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "buffer/buffer.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

std::string_view current; // the text being matched, for the replacement builder

std::string part(const Regexp &, long from, long to) {
    return std::string(current.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Whether offset o of the text is a character start (or the end).
bool boundary(std::string_view text, long o) {
    long i = 0;
    while (i < o)
        i += chrdecode(text.data() + i, text.size() - static_cast<std::size_t>(i), Enc::utf8).len;
    return i == o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    static const bool once = [] {
        msghide(1);
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;
    const std::string_view in(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::size_t nul = in.find('\0');
    const std::string_view pattern = in.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
    if (pattern.size() > 512 || text.size() > 8192)
        return 0;
    optglob[og::magic].value = data[0] & 1;
    optglob[og::ignorecase].value = (data[0] >> 1) & 1;
    optglob[og::saveregexp].value = (data[0] >> 2) & 1;
    optglob[og::nonascii].value = "amns"[(data[0] >> 3) & 3];
    const Enc enc = (data[0] >> 5) & 1 ? Enc::utf8 : Enc::latin1;

    auto re = regcomp(pattern, nullptr, enc);
    if (!re || text.empty())
        return 0;
    current = text;
    const long len = static_cast<long>(text.size());
    for (long start = 0; start < len;) {
        const bool found = regexectext(*re, text, start, true, enc) != 0;
        const long next = re->nextline;
        check(next > start && next <= len);
        if (found) {
            check(re->substart[0] >= start && re->substart[0] <= re->subend[0]);
            check(re->subend[0] < next || (re->subend[0] == next && next == len));
            check(re->leave >= start && re->leave <= re->subend[0]);
            if (enc == Enc::utf8)
                check(boundary(text, re->substart[0]) && boundary(text, re->subend[0]));
            const auto out = regsubbuild(*re, "<\\u&\\U\\1\\E~\\2\\l\\r>", part);
            (void)out;
            // A second attempt later in the same line, without the line start.
            if (re->subend[0] + 1 < next)
                (void)regexectext(*re, text, re->subend[0] + 1, false, enc);
        }
        // The other encoding once, then back.
        if (start == 0) {
            const Enc other = enc == Enc::utf8 ? Enc::latin1 : Enc::utf8;
            (void)regexectext(*re, text, start, true, other);
            check(re->nextline == next);
        }
        start = next;
    }
    return 0;
}
