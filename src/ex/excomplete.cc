// Completion on the ex command line: the command name being typed, the
// option names of set, and the commands that take a command line.
#include <optional>
#include <string>
#include <string_view>

#include "ex/ex.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "message/message.hh"
#include "options/options.hh"

namespace {

// Finds the text that completes a partly typed ex command line. excomplete passes the line to
// complete, which skips blanks, colons and a parenthesised part, then either extends a command
// name that is still being typed or looks up a finished one and decides by its kind. The answer is
// the characters to add, a lone tab where nothing fits, or nullopt where this code offers no
// completion of its own.
bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void skipwhite(std::string_view line, std::size_t &pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ':'))
        ++pos;
}

// The names in the table that begin with word, shown when several do and
// none of them may be picked by typing more.
std::string namecompletion(std::string_view word) {
    std::string common;
    std::string shown;
    int found = 0;
    for (const ExCommandDesc &d : cmdnames) {
        const std::string_view name = d.name;
        if (d.ident == EX_DOALIAS || !name.starts_with(word))
            continue;
        const std::string_view rest = name.substr(word.size());
        if (found++ == 0) {
            // common holds what all matches so far share after the typed word: the rests "ad" and
            // "art" cut it down to "a".
            common = rest;
        } else {
            std::size_t n = 0;
            while (n < common.size() && n < rest.size() && common[n] == rest[n])
                ++n;
            common.resize(n);
        }
        shown += (shown.empty() ? "" : " ") + std::string(name);
    }
    if (found == 0)
        return "\t";
    // A single match also gets a blank, so its argument can be typed at once.
    if (found == 1)
        return common + " ";
    if (common.empty())
        msg(LEVEL_INFO, "[s]$1", shown);
    return common;
}

std::optional<std::string> complete(std::string_view line, std::size_t pos) {
    skipwhite(line, pos);
    if (pos < line.size() && line[pos] == '(') {
        const std::size_t close = line.find(')', pos);
        if (close == std::string_view::npos)
            return std::nullopt;
        pos = close + 1;
        skipwhite(line, pos);
    }
    if (pos >= line.size() || (!isletter(line[pos]) && line[pos] != '!'))
        return "\t";
    if (line[pos] == '!')
        return std::nullopt;
    std::size_t end = pos;
    while (end < line.size() && isletter(line[end]))
        ++end;
    const std::string_view word = line.substr(pos, end - pos);
    // A word that reaches the end of the line is still being typed; anything after it means the
    // name is finished.
    if (end == line.size())
        return namecompletion(word);
    // Asked before the command table, since exlookup takes prefixes and could find a built-in
    // command for an alias's name.
    if (exisalias(word, false))
        return std::nullopt;
    const ExCommandDesc *d = exlookup(word);
    if (!d)
        return "\t";
    switch (d->ident) {
    case EX_SET: {
        std::string shown;
        std::string r = optcomplete(line, line.size(), &shown);
        if (r.empty() && !shown.empty())
            msg(LEVEL_INFO, "[s]$1", shown);
        return r;
    }
    case EX_TAG:
    case EX_STAG:
        return std::nullopt; // tag names complete with the tags layer
    default:
        break;
    }
    // The argument is a command line itself, so it goes through the same steps. The "!" suffix has
    // to be skipped first, or the next call would take it for a command and give up. Each call
    // moves past at least one letter, so the recursion ends.
    if ((d->flags & CF_CMDS) || d->ident == EX_HELP) {
        if (end < line.size() && line[end] == '!')
            ++end;
        return complete(line, end);
    }
    if (!(d->flags & (CF_FILE | CF_FILES | CF_FILTER)) && !(d->flags & CF_DEST))
        return "\t";
    return std::nullopt;
}

} // namespace

std::optional<std::string> excomplete(Window *, const Mark &from, const Mark &to) {
    const std::string line = buftext(from, to);
    return complete(line, 0);
}
