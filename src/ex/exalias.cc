// Aliases: user-defined ex commands whose "!" sequences are replaced by the
// arguments, the range and the "!" they were invoked with.
#include <cctype>
#include <map>
#include <vector>

#include "draw/draw.hh"
#include "ex/ex_cmds.hh"
#include "message/message.hh"
#include "window/window.hh"

namespace {

// Keeps the user's aliases in one map and runs them as ex commands. ex_alias defines, lists and
// removes entries; ex_doalias looks one up, has exaliasexpand replace its "!" sequences, and
// passes the resulting text to exstring. While that text runs, the entry's running count is
// raised, which hides the alias from exaliaslength and keeps ex_alias from changing or erasing it.
// aliassavetext writes the user's own entries back as alias commands.
struct Alias {
    std::string commands; // one or more lines, each ending in a newline
    int running = 0;      // non-zero while the alias runs
    bool save = false;    // the user's: defined while a window exists
};

// Every alias by name; std::string orders the names bytewise.
std::map<std::string, Alias, std::less<>> aliases;

// An empty name is refused as well, although the loop would find nothing wrong with it.
bool alnumname(std::string_view name) {
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c))
            return false;
    return true;
}

// Blanks from column `col` up to the next multiple of 10, at least one.
std::string padtotab(std::size_t col) {
    // A column already on a multiple gets a full step: 3 gives 7 blanks, 10 gives 10, so the name
    // never touches what follows.
    return std::string(10 - col % 10, ' ');
}

// One alias as the listing shows it, in full or short form.
std::string listone(const std::string &name, const Alias &a, bool full, long width) {
    std::string out = name;
    const std::size_t firstnl = a.commands.find('\n');
    // A newline as the last character still makes one line: "a\n" is one line, "a\nb\n" is not.
    const bool oneline = firstnl == std::string::npos || firstnl + 1 == a.commands.size();
    if (oneline) {
        out += padtotab(out.size());
        out += a.commands;
        if (out.empty() || out.back() != '\n')
            out += '\n';
        return out;
    }
    if (full) {
        out += " {\n";
        std::size_t pos = 0;
        while (pos < a.commands.size()) {
            std::size_t nl = a.commands.find('\n', pos);
            // A last line without a newline is still listed; pos then passes the end and stops the
            // loop.
            if (nl == std::string::npos)
                nl = a.commands.size();
            out.append(10, ' ');
            out.append(a.commands, pos, nl - pos);
            out += '\n';
            pos = nl + 1;
        }
        out += "}\n";
        return out;
    }
    out += padtotab(out.size());
    out += "{ ";
    // A width below 16 gives no room instead of a negative length, which would turn into a huge
    // unsigned count. At width 80 up to 64 characters of the first line are shown.
    const long room = std::max(0L, width - 16);
    out.append(a.commands, 0, std::min<std::size_t>(firstnl, static_cast<std::size_t>(room)));
    out += "...\n";
    return out;
}

// The argument words: at most 9, split at white space.
std::vector<std::string_view> splitwords(std::string_view args) {
    // The words are views into args, so the caller's text must outlive them. Text after the ninth
    // word lands in no element; exaliasexpand can still pass it on through "!*" or by appending
    // the arguments.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (words.size() < 9) {
        while (i < args.size() && std::isspace(static_cast<unsigned char>(args[i])))
            ++i;
        if (i >= args.size())
            break;
        const std::size_t start = i;
        while (i < args.size() && !std::isspace(static_cast<unsigned char>(args[i])))
            ++i;
        words.push_back(args.substr(start, i - start));
    }
    return words;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

} // namespace

// The map's transparent comparison lets a string_view be looked up without building a string. A
// running alias counts as absent unless includerunning is set, and the name comes back as a copy
// that doesn't depend on the map entry.
std::optional<std::string> exisalias(std::string_view name, bool includerunning) {
    auto it = aliases.find(name);
    if (it == aliases.end() || (it->second.running && !includerunning))
        return std::nullopt;
    return it->first;
}

// Returns how many characters of text form an alias name, or 0 if they form none; name is written
// only on success.
std::size_t exaliaslength(std::string_view text, std::string &name) {
    std::size_t len = 0;
    while (len < text.size() && len < 19 && std::isalnum(static_cast<unsigned char>(text[len])))
        ++len;
    // The whole alphanumeric run has to be the name. A run of 20 characters is refused here
    // instead of being matched by its first 19.
    if (len == 0 || (len < text.size() && std::isalnum(static_cast<unsigned char>(text[len]))))
        return 0;
    std::optional<std::string> found = exisalias(text.substr(0, len), false);
    if (!found)
        return 0;
    name = *found;
    return len;
}

// Works in two stages: it substitutes every "!" sequence while noting which kinds were used, then
// refuses a call whose "!" suffix, addresses or arguments the alias would silently drop. A nullopt
// result always follows an error message.
std::optional<std::string> exaliasexpand(std::string_view name, std::string_view commands,
                                         const AliasCall &call) {
    const std::string_view all = trimmed(call.args);
    const std::vector<std::string_view> words = splitwords(all);
    bool usedargs = false, usedaddr = false, usedbang = false;
    std::string out;
    auto insert = [&](std::string_view value, bool quote) {
        for (char c : value) {
            // With the "\" modifier, the characters special in patterns get a backslash, so the
            // argument a.b goes in as a\.b.
            if (quote && std::string_view("/\\^$*[.").find(c) != std::string_view::npos)
                out += '\\';
            out += c;
        }
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i] != '!') {
            out += commands[i];
            continue;
        }
        // modifiers in any order: ":" (ignored), one "\", one "(default)"
        bool quote = false;
        std::optional<std::string_view> dflt;
        std::size_t j = i + 1;
        // Leaves j on the selector. In "!\(x)1" the "\" sets quote, "(x)" sets the default to x,
        // and j stops at the "1".
        for (; j < commands.size(); ++j) {
            const char c = commands[j];
            if (c == ':')
                continue;
            // A second "\" is no modifier; it ends the scan and is treated as the selector.
            if (c == '\\' && !quote) {
                quote = true;
                continue;
            }
            if (c == '(' && !dflt) {
                const std::size_t close = commands.find(')', j);
                const std::size_t nl = commands.find('\n', j);
                // The closing parenthesis must stand on the same line, or the default would
                // swallow later commands of the alias.
                if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close)) {
                    msg(LEVEL_ERROR, "[s]malformed !\\(\\) in alias $1", name);
                    return std::nullopt;
                }
                dflt = commands.substr(j + 1, close - j - 1);
                j = close;
                continue;
            }
            break;
        }
        if (j >= commands.size()) { // a "!" at the very end stays as written
            out.append(commands.substr(i));
            break;
        }
        const char sel = commands[j];
        auto word = [&](std::optional<std::string_view> w) {
            // Set even when the word is missing, because what matters is that the alias has a
            // place for arguments. The default goes in without quoting.
            usedargs = true;
            if (w && !w->empty())
                insert(*w, quote);
            else if (dflt)
                out += *dflt;
        };
        switch (sel) {
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            const std::size_t n = static_cast<std::size_t>(sel - '1');
            word(n < words.size() ? std::optional(words[n]) : std::nullopt);
            break;
        }
        case '^':
            word(words.empty() ? std::nullopt : std::optional(words.front()));
            break;
        case '$':
            word(words.empty() ? std::nullopt : std::optional(words.back()));
            break;
        case '*':
            word(all.empty() ? std::nullopt : std::optional(all));
            break;
        case '<':
        case '>':
        case '%':
            // Counts as used even without a range, where the selector simply vanishes from the
            // text.
            usedaddr = true;
            if (call.addrgiven) {
                if (sel == '<')
                    out += std::to_string(call.firstline);
                else if (sel == '>')
                    out += std::to_string(call.lastline);
                else
                    out += std::to_string(call.firstline) + "," + std::to_string(call.lastline);
            }
            break;
        case '?':
            usedbang = true;
            if (call.forced)
                out += '!';
            break;
        case '!':
            out += '!';
            break;
        // "!a" therefore stays "!a" and "!:a" stays "!:a", while "!\a" becomes "\a".
        default:
            // not a selector: the character before it and the character itself
            if (commands[j - 1] == ':')
                out += '!';
            out += commands[j - 1];
            out += sel;
            break;
        }
        // The loop's own increment then steps past the selector.
        i = j;
    }
    // a one-line alias without argument selectors takes its arguments at the end
    const std::size_t firstnl = commands.find('\n');
    const bool oneline = firstnl == std::string_view::npos || firstnl + 1 == commands.size();
    // The alias text "w\n" called with "out" becomes "w out\n": the newline is taken off first so
    // that the arguments land on the command's line.
    if (!usedargs && oneline && !all.empty()) {
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        out += ' ';
        out.append(all);
        out += '\n';
        usedargs = true;
    }
    if (call.forced && !usedbang) {
        msg(LEVEL_ERROR, "[s]the $1 alias doesn't use a ! suffix", name);
        return std::nullopt;
    }
    if (call.addrgiven && !usedaddr) {
        msg(LEVEL_ERROR, "[s]the $1 alias doesn't use addresses", name);
        return std::nullopt;
    }
    // Only an alias of several lines can fail here, since a one-line alias has just had its
    // arguments appended.
    if (!all.empty() && !usedargs) {
        msg(LEVEL_ERROR, "[s]the $1 alias doesn't use arguments", name);
        return std::nullopt;
    }
    return out;
}

// Produces text that defines the same aliases when run as ex commands, one-line aliases on a
// single line and longer ones between braces.
std::string aliassavetext() {
    std::string out;
    for (const auto &[name, a] : aliases) {
        if (!a.save) // part of the start-up configuration
            continue;
        const std::size_t firstnl = a.commands.find('\n');
        if (firstnl == std::string::npos || firstnl + 1 == a.commands.size()) {
            out += "alias " + name + " " + a.commands;
            if (out.back() != '\n')
                out += '\n';
            continue;
        }
        out += "alias " + name + " {\n" + a.commands;
        // The closing brace needs a line of its own, so a missing final newline is supplied.
        if (out.back() != '\n')
            out += '\n';
        out += "}\n";
    }
    return out;
}

CommandResult ex_alias(ExCommand &xinf) {
    const long width = xinf.win ? o_winnum(xinf.win, ow::columns) : 80;
    // Removing an alias that doesn't exist, or giving no name, succeeds without a message.
    if (xinf.ident == EX_UNALIAS) {
        if (!xinf.arg)
            return CMD_DONE;
        auto it = aliases.find(*xinf.arg);
        if (it == aliases.end())
            return CMD_DONE;
        // ex_doalias still holds a reference to a running entry and lowers its count afterwards,
        // so erasing it here would leave that reference dangling.
        if (it->second.running) {
            msg(LEVEL_ERROR, "[s]can't unalias $1 because it is in use", *xinf.arg);
            return CMD_ERROR;
        }
        aliases.erase(it);
        return CMD_DONE;
    }
    if (!xinf.arg) {
        std::string out;
        for (const auto &[name, a] : aliases)
            out += listone(name, a, false, width);
        if (!out.empty())
            drawextext(xinf.win, out);
        return CMD_DONE;
    }
    const std::string &name = *xinf.arg;
    auto it = aliases.find(name);
    // A name alone shows that alias in full, while the listing of all aliases uses the short form.
    if (!xinf.text) {
        if (it == aliases.end()) {
            msg(LEVEL_WARNING, "[S]no alias named $1", name);
            return CMD_DONE;
        }
        drawextext(xinf.win, listone(it->first, it->second, true, width));
        return CMD_DONE;
    }
    if (it != aliases.end() && it->second.running) {
        msg(LEVEL_ERROR, "[s]can't redefine $1 because it is in use", name);
        return CMD_ERROR;
    }
    // Checked before the map is indexed, because indexing creates the entry and a bad name would
    // leave an empty alias behind.
    if (!alnumname(name)) {
        msg(LEVEL_ERROR, "alias names must be alphanumeric");
        return CMD_ERROR;
    }
    Alias &a = aliases[name];
    a.commands = *xinf.text;
    // Set anew by each definition, so redefining a start-up alias from a window makes
    // aliassavetext include it.
    a.save = xinf.win != nullptr;
    return CMD_DONE;
}

CommandResult ex_doalias(ExCommand &xinf) {
    auto it = aliases.find(xinf.name);
    if (it == aliases.end()) { // unaliased by an earlier command on the same line
        msg(LEVEL_ERROR, "[s]bad command name $1", xinf.name);
        return CMD_ERROR;
    }
    const AliasCall call{.args = xinf.text ? std::string_view(*xinf.text) : std::string_view(),
                         .addrgiven = xinf.addrgiven != 0,
                         .firstline = xinf.firstline,
                         .lastline = xinf.lastline,
                         .forced = xinf.forced};
    // The expansion is a string of its own, made before anything runs; on failure the running
    // count hasn't been touched.
    std::optional<std::string> text = exaliasexpand(it->first, it->second.commands, call);
    if (!text)
        return CMD_ERROR;
    Alias &a = it->second; // map nodes stay put; a running alias is never erased
    // A count rather than a flag, so that an inner run that ends doesn't mark an outer one as
    // finished.
    ++a.running;
    const CommandResult r = exstring(xinf.win, *text);
    --a.running;
    return r;
}
