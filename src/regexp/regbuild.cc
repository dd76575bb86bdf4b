// Copying a delimited pattern out of a command line.
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "session/session.hh"

namespace {

// The command line read through a scan pointer.
struct ScanSource {
    const char *&cp;
    int peek() const { return cp ? static_cast<unsigned char>(*cp) : -1; }
    void next() { scannext(&cp); }
};

// The command line held in a string.
struct TextSource {
    std::string_view text;
    std::size_t &pos;
    int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }
    void next() { ++pos; }
};

template <class Src>
std::string build(char delim, Src src, bool *closed) {
    std::string out;
    const bool magic = o_bool(og::magic);
    if (closed)
        *closed = false;
    // Inside a bracket expression: where in its syntax the copier stands.
    enum { Outside, First, Member, Dash, Named, NamedColon } state = Outside;
    bool member = false; // the previous character was a member that can start a range
    for (int ch = src.peek(); ch >= 0 && ch != '\n'; ch = src.peek()) {
        const char c = static_cast<char>(ch);
        switch (state) {
        case Outside:
            if (c == delim) {
                src.next();
                if (closed)
                    *closed = true;
                return out;
            }
            if (c == '\\') {
                src.next();
                const int n = src.peek();
                if (n < 0 || n == '\n')
                    return out; // a backslash at the end of the line is dropped
                if (n != delim)
                    out += '\\';
                out += static_cast<char>(n);
                src.next();
                continue;
            }
            out += c;
            src.next();
            if (c == '[' && magic) {
                if (src.peek() == '^') {
                    out += '^';
                    src.next();
                }
                state = First;
            }
            continue;
        case First:   // "]" is a member here
        case Member:
        case Dash:
            out += c;
            src.next();
            if (c == '[' && src.peek() == ':') {
                out += ':';
                src.next();
                state = Named;
                member = false;
            } else if (c == ']' && state == Member) {
                state = Outside;
            } else if (c == '-' && state == Member && member) {
                state = Dash;
            } else {
                member = state != Dash; // a range end starts no range
                state = Member;
            }
            continue;
        case Named:
        case NamedColon:
            out += c;
            src.next();
            state = c == ']' && state == NamedColon ? Member : c == ':' ? NamedColon : Named;
            continue;
        }
    }
    return out;
}

} // namespace

std::string regbuild(char delim, const char **refp) {
    return build(delim, ScanSource{*refp}, nullptr);
}

std::string regbuildtext(char delim, std::string_view text, std::size_t &pos, bool *closed) {
    return build(delim, TextSource{text, pos}, closed);
}
