// Replacement texts: building one from the last match, and "~" expansion.
#include <optional>
#include <string>

#include "buffer/buffer.hh"
#include "session/session.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

// Turns replacement templates into the text that takes the place of a match. regtilde expands "~"
// from the previous template; regsubbuild walks a template and copies matched groups through a
// callback, changing case on the way. regsub feeds it text from the matched buffer and, when
// asked, edits the buffer and adjusts the offsets in the Regexp to fit. regtilde returns a view
// into one of the two strings kept here, so a caller must finish with it before calling regtilde
// again.
std::optional<std::string> prev; // the previous replacement, for "~"
std::string willfree;            // regtilde's result while saveregexp is off

} // namespace

std::optional<std::string> regsubbuild(const Regexp &re, std::string_view text,
                                       std::string (*part)(const Regexp &re, long from, long to)) {
    const bool magic = o_bool(og::magic);
    const Enc enc = re.utf8 ? Enc::utf8 : Enc::latin1;
    std::string out;
    char mode = 0;    // 'U' or 'L' for the rest, 'u' or 'l' for one character, 0 off
    // Characters subject to the case mode, whole ones in UTF-8 text; what
    // follows the end of a one-character mode goes in as it is.
    const auto put = [&](std::string_view chars) {
        // With mode 'u' and "hello", the loop converts "h" alone, clears mode and leaves "ello" to
        // the append below. Modes 'U' and 'L' go round until chars is used up.
        std::size_t i = 0;
        while (mode != 0 && i < chars.size()) {
            const bool up = mode == 'U' || mode == 'u';
            const bool one = mode == 'u' || mode == 'l';
            std::size_t run = 0; // one-byte characters from i on, converted by the table
            while (i + run < chars.size() && (!one || run == 0) &&
                   (enc == Enc::latin1 || static_cast<unsigned char>(chars[i + run]) < 0x80))
                ++run;
            if (run > 0) {
                const auto &table = up ? kvrct_upper : kvrct_lower;
                const std::size_t at = out.size();
                out.resize(at + run);
                for (std::size_t k = 0; k < run; ++k)
                    out[at + k] = static_cast<char>(table[static_cast<unsigned char>(chars[i + k])]);
                i += run;
            } else {
                const Chr c = chrdecode(chars.data() + i, chars.size() - i, enc);
                chrappend(out, up ? chrupper(c.code, enc) : chrlower(c.code, enc), enc);
                i += c.len;
            }
            if (one)
                mode = 0;
        }
        out.append(chars.substr(i));
    };
    const auto group = [&](int g) {
        const long from = re.substart[g], to = re.subend[g];
        if (from >= 0 && to > from)
            put(part(re, from, to));
    };
    // The length of the character at text[i].
    const auto charlen = [&](std::size_t i) {
        return chrdecode(text.data() + i, text.size() - i, enc).len;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            switch (e) {
            case '&':
                if (magic)
                    out += '&';
                else
                    group(0);
                break;
            case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                if (re.substart[e - '0'] < 0) {
                    msg(LEVEL_ERROR, R"([d]too few \\\(\\\)s to use \\$1)", e - '0');
                    return std::nullopt;
                }
                group(e - '0');
                break;
            case '0': out += '\0'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'f': out += '\f'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'U': case 'L': case 'u': case 'l': mode = e; break;
            case 'E': case 'e': mode = 0; break;
            default: { // the whole character, as it is
                const std::size_t n = charlen(i);
                out.append(text.data() + i, n);
                i += n - 1;
                break;
            }
            }
        } else if (c == '&' && magic) {
            group(0);
        } else if (c == '\r') {
            // A bare carriage return in the template stands for a line break; a real one has to be
            // written as \r.
            out += '\n';
        } else {
            // A run of ordinary characters at once.
            std::size_t n = 1;
            while (i + n < text.size() && text[i + n] != '\\' && text[i + n] != '\r' &&
                   !(text[i + n] == '&' && magic))
                ++n;
            put(text.substr(i, n));
            i += n - 1;
        }
    }
    return out;
}

std::optional<std::string> regsub(Regexp &re, std::string_view text, bool replace) {
    const auto part = [](const Regexp &r, long from, long to) {
        return buftext(Mark{nullptr, r.buffer, from}, Mark{nullptr, r.buffer, to});
    };
    auto out = regsubbuild(re, text, part);
    if (!out || !replace)
        return out;
    Buffer *buf = re.buffer;
    // A match never holds a newline, so without one in the replacement the
    // examined line only moves its end, and the next execution in it need
    // not look for the end again.
    auto &seen = re.seen;
    const bool keepseen = seen.buffer == buf && seen.changes == buf->changes &&
                          re.substart[0] >= seen.from && re.subend[0] <= seen.end &&
                          out->find('\n') == std::string::npos;
    // Replacing 3 characters by 5 gives delta 2, so a seen.end of 40 becomes 42 and seen.next
    // moves along by the same 2.
    const long delta = static_cast<long>(out->size()) - (re.subend[0] - re.substart[0]);
    bufreplace(Mark{nullptr, buf, re.substart[0]}, Mark{nullptr, buf, re.subend[0]}, out->data(),
               static_cast<long>(out->size()));
    if (keepseen) {
        seen.changes = buf->changes;
        seen.end += delta;
        seen.next += delta;
    } else {
        seen.buffer = nullptr;
    }
    re.subend[0] = re.substart[0] + static_cast<long>(out->size());
    // A pattern that can match nothing could match again at the same spot, so the end moves one
    // whole character on, but not over a newline or past the end of the buffer.
    if (re.minlen == 0 && re.subend[0] < b_num(buf, ob::bufchars)) {
        const Mark at{nullptr, buf, re.subend[0]};
        if (scanchar(&at) != '\n')
            re.subend[0] = chrnext(at);
    }
    return out;
}

std::optional<std::string_view> regtilde(std::string_view text) {
    const bool magic = o_bool(og::magic);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // With magic, \~ is no tilde here: the branch for escapes copies both characters, and
        // regsubbuild later drops the backslash.
        const bool tilde = magic ? c == '~' : c == '\\' && i + 1 < text.size() && text[i + 1] == '~';
        if (tilde) {
            if (!prev) {
                msg(LEVEL_ERROR, "no previous text to substitute for ~");
                return std::nullopt;
            }
            out += *prev;
            if (!magic)
                ++i;
        } else if (c == '\\' && i + 1 < text.size()) {
            out += c;
            out += text[++i];
        } else {
            out += c;
        }
    }
    if (o_bool(og::saveregexp)) {
        // The expanded text is stored, so tildes accumulate: after "foo", "~bar" yields "foobar"
        // and the next "~" stands for that. With saveregexp off, prev keeps its value.
        prev = std::move(out);
        return std::string_view(*prev);
    }
    willfree = std::move(out);
    return std::string_view(willfree);
}
