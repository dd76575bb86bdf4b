// The growing-string builder and backslash quoting.
#include <cstring>

#include "buffer/buffer.hh"

namespace {

// The length of the text being built; one text at a time.
std::size_t buildlen = 0;

bool isalnumascii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A null text starts a new, empty one.
void buildstart(char **text) {
    if (!*text) {
        *text = static_cast<char *>(safealloc(32, 1));
        buildlen = 0;
    }
}

} // namespace

// The area holds buildlen + 1 bytes rounded up to a multiple of 32; it is
// replaced by one 32 bytes larger when the next character would fill it.

std::size_t buildCHAR(char **text, char c) {
    buildstart(text);
    if ((buildlen + 1) % 32 == 0) {
        char *bigger = static_cast<char *>(safealloc(buildlen + 1 + 32, 1));
        std::memcpy(bigger, *text, buildlen);
        safefree(*text);
        *text = bigger;
    }
    (*text)[buildlen++] = c;
    (*text)[buildlen] = '\0';
    return buildlen;
}

std::size_t buildstr(char **text, const char *s) {
    buildstart(text);
    for (; *s; ++s)
        buildCHAR(text, *s);
    return buildlen;
}

std::string addquotes(std::string_view chars, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (chars.find(c) != std::string_view::npos ||
            (c == '\\' && i + 1 < text.size() && !isalnumascii(text[i + 1])))
            out += '\\';
        out += c;
    }
    return out;
}

std::string removequotes(std::string_view chars, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '\\' || chars.find(text[i + 1]) != std::string_view::npos))
            ++i;
        out += text[i];
    }
    return out;
}
