// Copying a delimited pattern out of a command line.
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "session/session.hh"

std::string regbuild(char delim, const char **refp) {
    std::string out;
    const char *&cp = *refp;
    const bool magic = o_bool(og::magic);
    // Inside a bracket expression: where in its syntax the copier stands.
    enum { Outside, First, Member, Dash, Named, NamedColon } state = Outside;
    bool member = false; // the previous character was a member that can start a range
    while (cp && *cp != '\n') {
        const char c = *cp;
        switch (state) {
        case Outside:
            if (c == delim) {
                scannext(&cp);
                return out;
            }
            if (c == '\\') {
                const char *n = scannext(&cp);
                if (!n || *n == '\n')
                    return out; // a backslash at the end of the line is dropped
                if (*n != delim)
                    out += '\\';
                out += *n;
                scannext(&cp);
                continue;
            }
            out += c;
            scannext(&cp);
            if (c == '[' && magic) {
                if (cp && *cp == '^') {
                    out += '^';
                    scannext(&cp);
                }
                state = First;
            }
            continue;
        case First:   // "]" is a member here
        case Member:
        case Dash:
            out += c;
            scannext(&cp);
            if (c == '[' && cp && *cp == ':') {
                out += ':';
                scannext(&cp);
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
            scannext(&cp);
            state = c == ']' && state == NamedColon ? Member : c == ':' ? NamedColon : Named;
            continue;
        }
    }
    return out;
}
