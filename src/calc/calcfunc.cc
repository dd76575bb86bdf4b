// The built-in functions of the expression language, called as name(text).
// Functions whose layer this program does not have fail with one message
// naming the function.
#include "calc/calc.hh"
#include "calc/calc_int.hh"

#include <array>
#include <cstdio>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "ex/ex_cmds.hh"
#include "io/io.hh"
#include "main/main.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

using Func = bool (*)(std::string_view name, std::string_view arg, std::string &out);

// One entry of the function table.
struct CalcFunc {
    const char *name; // compared exactly with the word before "("
    Func call;        // computes the result into out; false after an error
};

// The names that `feature` answers true for besides the display modes.
constexpr std::array<std::string_view, 8> featurelist = {
    "http", "ftp", "showtag", "lpr", "alias", "mkexrc", "complete", "ram"};
// Whole names only: f_feature compares with ==, so an abbreviation such as "norm", which dispset
// would accept for "normal", is answered false.
constexpr std::array<std::string_view, 6> displaymodes = {
    "hex", "html", "man", "tex", "syntax", "normal"};

// Only ASCII letters and digits count, whatever the locale. A byte above 127 therefore ends the
// scan in extension, and a name whose last part holds one has no extension.
bool isalnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The extension of a file name: from the "." reached by scanning back over
// letters and digits, or empty.
std::string_view extension(std::string_view name) {
    // For "a.tar.gz" the scan stops behind the last ".", and ".gz" is returned. "notes.c~" stops
    // at once on "~" and has none. A "/" stops it too, so the dot in "a.b/c" is not taken for an
    // extension.
    std::size_t i = name.size();
    while (i > 0 && isalnum(name[i - 1]))
        --i;
    // The test of i comes first because a name made only of letters and digits ends the scan at 0,
    // where there is no character before it. The dot is part of the result, and a name ending in
    // "." gives just ".".
    if (i > 0 && name[i - 1] == '.')
        return name.substr(i - 1);
    return {};
}

// Guards calcint, which does not check its text and would read "abc" as 0. Empty text, "1.5" and
// "0x10" are refused here, with a message that carries the name the function was called by.
bool needsnumber(std::string_view name, std::string_view arg) {
    if (calcinteger(arg))
        return true;
    msg(LEVEL_ERROR, "[S]$1 requires a numeric argument", name);
    return false;
}

// Splits "list,text" at its first comma.
bool twoargs(std::string_view name, std::string_view arg, std::string_view &list,
             std::string_view &text) {
    // Only the first comma separates, so later ones belong to the text: "a,b,c" gives the list "a"
    // and the text "b,c". Either part may be empty. Both results are views into arg and last no
    // longer than it does.
    const auto comma = arg.find(',');
    if (comma == std::string_view::npos) {
        msg(LEVEL_ERROR, "[S]$1 requires two arguments", name);
        return false;
    }
    list = arg.substr(0, comma);
    text = arg.substr(comma + 1);
    return true;
}

// A function whose layer is missing from this program.
bool notsupported(std::string_view name) {
    msg(LEVEL_ERROR, "[S]$1 is not supported", name);
    return false;
}

// Has the signature of Func so that a table entry can name it. The function is then known by name,
// but each call fails with "not supported" instead of "unknown function".
bool unsupported(std::string_view name, std::string_view, std::string &) {
    return notsupported(name);
}

// Counts bytes, not characters: a letter that takes two bytes in UTF-8 counts as 2.
bool f_strlen(std::string_view, std::string_view arg, std::string &out) {
    out = std::to_string(arg.size());
    return true;
}

// Changes only the ASCII letters. Every other byte is copied as it is, which keeps multi-byte
// UTF-8 characters whole.
bool f_tolower(std::string_view, std::string_view arg, std::string &out) {
    out = arg;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return true;
}

bool f_toupper(std::string_view, std::string_view arg, std::string &out) {
    out = arg;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return true;
}

bool f_isnumber(std::string_view, std::string_view arg, std::string &out) {
    out = calcbool(calcnumber(arg));
    return true;
}

// One pass over the argument, writing to a separate text, so the "&" of an entity just written is
// not escaped again: "<&" becomes "&lt;&amp;". A tab becomes a single space, and the single quote
// passes unchanged.
bool f_htmlsafe(std::string_view, std::string_view arg, std::string &out) {
    out.clear();
    for (const char c : arg) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += ' '; break;
        default: out += c; break;
        }
    }
    return true;
}

bool f_hex(std::string_view name, std::string_view arg, std::string &out) {
    if (!needsnumber(name, arg))
        return false;
    const std::optional<int64_t> v = calcint(arg);
    if (!v)
        return calcoverflow();
    char text[24];
    // The cast shows a negative value as its 64-bit pattern: -1 gives 0xffffffffffffffff, which
    // calcliteral reads back as -1. The longest result has 18 characters and a NUL, which fits in
    // the 24 bytes.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(*v));
    out = text;
    return true;
}

bool f_octal(std::string_view name, std::string_view arg, std::string &out) {
    if (!needsnumber(name, arg))
        return false;
    const std::optional<int64_t> v = calcint(arg);
    if (!v)
        return calcoverflow();
    char text[32];
    // The leading "0" is what makes calcliteral read the text as octal again: 8 gives "010", and 0
    // gives "00". A negative value needs 22 digits after that "0", so this buffer is larger than
    // the one in f_hex.
    std::snprintf(text, sizeof text, "0%llo", static_cast<unsigned long long>(*v));
    out = text;
    return true;
}

// Values are NUL-terminated texts, so the code 0 gives the empty text.
bool f_char(std::string_view name, std::string_view arg, std::string &out) {
    if (!needsnumber(name, arg))
        return false;
    const std::optional<int64_t> v = calcint(arg);
    if (!v)
        return calcoverflow();
    // Only the low eight bits are kept: 321 gives the same character as 65, "A", and 256 gives
    // code 0 and so the empty text.
    const char c = static_cast<char>(*v);
    out = c ? std::string(1, c) : std::string();
    return true;
}

bool f_dirext(std::string_view, std::string_view arg, std::string &out) {
    out = extension(arg);
    return true;
}

bool f_quote(std::string_view name, std::string_view arg, std::string &out) {
    std::string_view list, text;
    if (!twoargs(name, arg, list, text))
        return false;
    out = addquotes(list, text);
    return true;
}

bool f_unquote(std::string_view name, std::string_view arg, std::string &out) {
    std::string_view list, text;
    if (!twoargs(name, arg, list, text))
        return false;
    out = removequotes(list, text);
    return true;
}

// The permission of a file or URL. An FTP URL needs the FTP layer's answer.
bool permission(std::string_view name, std::string_view arg, DirPerm &perm) {
    // On this path perm is left unset, so a caller must return on false before it looks at perm,
    // as f_exists and f_dirperm do.
    if (dirscheme(arg) == "ftp")
        return notsupported(name);
    perm = dirperm(arg);
    return true;
}

bool f_exists(std::string_view name, std::string_view arg, std::string &out) {
    DirPerm perm;
    if (!permission(name, arg, perm))
        return false;
    // The other answers, those f_dirperm calls invalid, badpath, notfile and new, count as not
    // existing. A file that is there but cannot be read does exist.
    out = calcbool(perm == DIRPERM_UNREADABLE || perm == DIRPERM_READONLY ||
                   perm == DIRPERM_READWRITE);
    return true;
}

bool f_dirperm(std::string_view name, std::string_view arg, std::string &out) {
    // Indexed by the DirPerm value itself, so the names must stand in the order of the
    // enumerators. A new enumerator needs its name at the same place here.
    static constexpr const char *names[] = {"invalid",    "badpath",  "notfile", "new",
                                            "unreadable", "readonly", "readwrite"};
    DirPerm perm;
    if (!permission(name, arg, perm))
        return false;
    out = names[perm];
    return true;
}

bool f_dirfile(std::string_view, std::string_view arg, std::string &out) {
    out = dirfile(arg);
    return true;
}

bool f_dirdir(std::string_view, std::string_view arg, std::string &out) {
    out = dirdir(arg);
    return true;
}

bool f_basename(std::string_view, std::string_view arg, std::string &out) {
    std::string_view base = dirfile(arg);
    // The extension is looked for in base itself, so the length removed can never exceed it.
    // "a.tar.gz" becomes "a.tar", while ".profile" is all extension and becomes empty.
    base.remove_suffix(extension(base).size());
    out = base;
    return true;
}

bool f_fileeol(std::string_view, std::string_view arg, std::string &out) {
    out = ioeol(arg);
    return true;
}

bool f_kovrapath(std::string_view, std::string_view arg, std::string &out) {
    const char *path = o_text(og::kovrapath);
    // An unset option is searched as an empty path, and a file that is not found gives the empty
    // text. Neither is an error, so an expression can test the result.
    out = iopath(std::string_view(path ? path : ""), arg, false).value_or("");
    return true;
}

bool f_buffer(std::string_view, std::string_view arg, std::string &out) {
    out = calcbool(buffind(arg) != nullptr);
    return true;
}

bool f_alias(std::string_view, std::string_view arg, std::string &out) {
    out = calcbool(exisalias(arg, true).has_value());
    return true;
}

bool f_getcwd(std::string_view, std::string_view, std::string &out) {
    out = dircwd();
    return true;
}

bool f_absolute(std::string_view, std::string_view arg, std::string &out) {
    // An argument with a scheme, such as a URL, is returned unchanged. Only a plain file name is
    // combined with the current directory.
    out = dirscheme(arg).empty() ? dirpath(dircwd(), arg) : std::string(arg);
    return true;
}

bool f_feature(std::string_view, std::string_view arg, std::string &out) {
    bool known = false;
    for (const std::string_view m : displaymodes)
        known = known || arg == m;
    for (const std::string_view f : featurelist)
        known = known || arg == f;
    // A name in neither list is answered false rather than reported as an error, so an expression
    // can ask about features this program has never heard of.
    out = calcbool(known);
    return true;
}

// Everything current reports is about the current window; without one the
// answer is empty.
bool f_current(std::string_view name, std::string_view arg, std::string &out) {
    // Cleared first because many paths below return true without writing to out, and the caller's
    // text may still hold an earlier value.
    out.clear();
    Window *win = windefault;
    if (!win || arg.empty())
        return true;
    // Only the first letter chooses, so "line" and "l" ask for the same thing. An unknown letter
    // is no error and leaves the answer empty.
    switch (arg.front()) {
    case 'l':
        if (win->cursor)
            out = std::to_string(markline(*win->cursor));
        return true;
    // The mode's name is put in lower case and loses its spaces and tabs, so a name like "Vi Cmd"
    // would be reported as "vicmd".
    case 'm':
        // A command line acting for another state has no mode of its own.
        if (win->state && !win->state->acton && win->state->modename)
            for (const char *c = win->state->modename; *c; ++c)
                if (*c != ' ' && *c != '\t')
                    out += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        return true;
    case 'n':
        // The sign is tested before the cast, since a negative argnext would turn into a huge
        // unsigned index. When no argument follows, the answer is empty.
        if (argnext >= 0 && static_cast<std::size_t>(argnext) < arglist.size())
            out = arglist[static_cast<std::size_t>(argnext)];
        return true;
    case 'p':
        // argnext is one past the current argument, so the previous one is two before it: with
        // argnext 2 that is arglist[0]. argnext may equal the size, when the current argument is
        // the last, hence <= here where case 'n' needs <.
        if (argnext >= 2 && static_cast<std::size_t>(argnext) <= arglist.size())
            out = arglist[static_cast<std::size_t>(argnext) - 2];
        return true;
    case 's':
        // No selection is reported while a command line acts for another state. Any seltype other
        // than 'r' and 'l' is called "character".
        if (win->seltop && !(win->state && win->state->acton))
            out = win->seltype == 'r' ? "rectangle" : win->seltype == 'l' ? "line" : "character";
        return true;
    case 'w':
        if (win->cursor) {
            // A copy, so the window's own cursor stays in place whatever wordatcursor does to the
            // mark it is given. That mark then serves as the end of the word.
            Mark end = *win->cursor;
            if (const Mark *start = wordatcursor(end))
                out = buftext(*start, end);
        }
        return true;
    case 'c':
        // mark2col counts columns from 0, while the answer counts from 1.
        if (win->cursor && win->md)
            out = std::to_string(win->md->mark2col(win, *win->cursor, dispcmd(win)) + 1);
        return true;
    case 't':
        // the tag label at the cursor needs the tags layer, which is not built yet
        if (arg == "tag")
            return notsupported(name);
        // Reached by any word beginning with "t" except exactly "tag". It names the buffer that
        // the first entry of the tag stack came from, and the answer is empty when that entry has
        // no origin.
        if (const Mark *origin = win->tagstack[0].origin)
            out = b_name(origin->buffer);
        return true;
    default:
        return true;
    }
}

// Searched from the top by calcfunction. An entry here is all that makes a function callable, and
// two names may share one handler, as dirname and dirdir do.
constexpr CalcFunc functions[] = {
    {.name = "strlen", .call = f_strlen},
    {.name = "tolower", .call = f_tolower},
    {.name = "toupper", .call = f_toupper},
    {.name = "isnumber", .call = f_isnumber},
    {.name = "htmlsafe", .call = f_htmlsafe},
    {.name = "hex", .call = f_hex},
    {.name = "octal", .call = f_octal},
    {.name = "char", .call = f_char},
    {.name = "dirext", .call = f_dirext},
    {.name = "quote", .call = f_quote},
    {.name = "unquote", .call = f_unquote},
    {.name = "exists", .call = f_exists},
    {.name = "dirperm", .call = f_dirperm},
    {.name = "dirfile", .call = f_dirfile},
    {.name = "dirname", .call = f_dirdir},
    {.name = "dirdir", .call = f_dirdir},
    {.name = "basename", .call = f_basename},
    {.name = "fileeol", .call = f_fileeol},
    {.name = "kovrapath", .call = f_kovrapath},
    {.name = "getcwd", .call = f_getcwd},
    {.name = "absolute", .call = f_absolute},
    {.name = "buffer", .call = f_buffer},
    {.name = "alias", .call = f_alias},
    {.name = "feature", .call = f_feature},
    {.name = "knownsyntax", .call = unsupported}, // the syntax display mode
    {.name = "current", .call = f_current},
};

} // namespace

// The name is matched whole and with its case. It is passed on to the handler, so helpers such as
// needsnumber and twoargs can name the function in their messages.
bool calcfunction(std::string_view name, std::string_view arg, std::string &out) {
    for (const CalcFunc &f : functions)
        if (name == f.name)
            return f.call(name, arg, out);
    msg(LEVEL_ERROR, "[S]unknown function $1", name);
    return false;
}
