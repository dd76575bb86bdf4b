// Message translations: entries of "Kovra messages" that replace the terse
// texts the program writes, and the names start-up loads them from.
//
// An entry is a line that begins with the terse text and ":", followed by
// any number of lines that begin with white space:
//
//     no match:nothing
//        found
//
// turns "no match" into "nothing found".
#include "message/message.hh"
#include "message/message_int.hh"

#include "options/options.hh"
#include "os/os.hh"

namespace {

// The text of "Kovra messages" as the buffer layer last handed it over.
std::optional<std::string> translations;

bool isblank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The translation that starts at `at` (just after the ":"): white space runs
// become one blank, the white space right after the ":" goes, and a newline
// before a non-blank character (or the end) ends it.
std::string entry(std::string_view text, std::size_t at) {
    while (at < text.size() && isblank(text[at]) &&
           !(text[at] == '\n' && (at + 1 == text.size() || !isblank(text[at + 1]))))
        ++at;
    std::string out;
    bool inblank = false;
    for (; at < text.size() && out.size() < MSG_TEXTMAX; ++at) {
        const char c = text[at];
        if (c == '\n' && (at + 1 == text.size() || !isblank(text[at + 1])))
            break;
        if (isblank(c)) {
            if (!inblank)
                out += ' ';
            inblank = true;
        } else {
            out += c;
            inblank = false;
        }
    }
    return out;
}

} // namespace

std::string msglookup(std::string_view terse) {
    if (terse.size() > MSG_TEXTMAX)
        terse = terse.substr(0, MSG_TEXTMAX);
    if (o_bool(og::terse) || !translations)
        return std::string(terse);
    const std::string_view text = *translations;
    for (std::size_t line = 0; line < text.size();) {
        const std::string_view rest = text.substr(line);
        if (rest.starts_with(terse) && rest.size() > terse.size() && rest[terse.size()] == ':')
            return entry(text, line + terse.size() + 1);
        const auto nl = rest.find('\n');
        if (nl == std::string_view::npos)
            break;
        line += nl + 1;
    }
    return std::string(terse);
}

std::string msgtranslate(std::string_view terse) { return msglookup(terse); }

void msgsettranslations(std::optional<std::string> text) { translations = std::move(text); }

std::vector<std::string> msglanguagefiles() {
    std::optional<std::string> value;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = osenvget(name);
        if (value && !value->empty())
            break;
        value.reset();
    }
    std::vector<std::string> names;
    const auto add = [&names](std::string_view language) {
        std::string name = dirpath(language, "kovra.msg");
        if (names.empty() || names.back() != name)
            names.push_back(std::move(name));
    };
    if (value) {
        std::string_view v = *value;
        const std::string_view language = v.substr(0, v.find_first_of("_.@"));
        if (!language.empty() && language != "C" && language != "POSIX") {
            add(v);
            v = v.substr(0, v.find('@'));
            add(v);
            v = v.substr(0, v.find('.'));
            add(v);
            add(language);
        }
    }
    names.push_back("kovra.msg");
    return names;
}
