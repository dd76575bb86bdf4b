// File names: searching a path, guessing line ends, completing names.
#include <algorithm>
#include <cctype>

#include "io/io.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"

namespace {

bool readable(std::string_view name) {
    const DirPerm p = dirperm(name);
    return p == DIRPERM_READONLY || p == DIRPERM_READWRITE;
}

std::string home() {
    const char *h = o_text(og::home);
    return h ? h : "";
}

// The state of the path search that a nullopt path continues.
struct PathSearch {
    std::string path;      // the list being searched
    std::size_t next = 0;  // where its next element starts; npos when done
    std::string name;      // the name looked for
    bool acceptfile = false;
    std::string bufdir;    // what a leading "./" stands for
};

PathSearch ps;

// The element of ps.path starting at ps.next; moves ps.next past it. A ":"
// directly followed by "//" belongs to the element (a URL).
std::string nextelement() {
    const std::string &p = ps.path;
    std::size_t end = ps.next;
    while (end < p.size() && !(p[end] == ':' && p.compare(end + 1, 2, "//") != 0))
        ++end;
    std::string element = p.substr(ps.next, end - ps.next);
    ps.next = end < p.size() ? end + 1 : std::string::npos;
    return element;
}

std::string expandelement(const std::string &element) {
    if (element.starts_with('~') &&
        (element.size() == 1 || !std::isalnum(static_cast<unsigned char>(element[1]))))
    {
        std::string expanded = home();
        expanded.append(element, 1);
        return expanded;
    }
    if (element.starts_with("./") && !ps.bufdir.empty())
        return dirpath(ps.bufdir, element.substr(2));
    return element;
}

bool isspecial(char c) {
    return c == ' ' || c == '#' || c == '%' || c == '*' || c == '?' || c == '[' || c == '{';
}

std::string quote(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (isspecial(c))
            out += '\\';
        out += c;
    }
    return out;
}

// The partial name as the file system knows it: quoting removed, "~/", "~+"
// and "~-" expanded.
std::string unquote(std::string_view partial) {
    std::string name;
    for (std::size_t i = 0; i < partial.size(); ++i) {
        if (partial[i] == '\\' && i + 1 < partial.size() && isspecial(partial[i + 1]))
            ++i;
        name += partial[i];
    }
    auto tilde = [&](char c) {
        return name.size() >= 2 && name[0] == '~' && name[1] == c &&
               (name.size() == 2 || name[2] == '/');
    };
    if (name.starts_with("~/")) {
        name = home() + name.substr(1);
    } else if (tilde('+')) {
        name = dircwd() + name.substr(2);
    } else if (tilde('-')) {
        const char *prev = o_text(og::previousdir);
        name = std::string(prev ? prev : ".") + name.substr(2);
    }
    return name;
}

struct Candidate {
    std::string name; // as dirfirst gives it
    bool isdir;
};

std::vector<Candidate> candidates(const std::string &partial) {
    std::vector<Candidate> found;
    // The directory part as typed ("./", "a//"), not as dirpath joins it,
    // so that the common prefix can be compared with what was typed.
    const std::string typeddir = partial.substr(0, partial.size() - dirfile(partial).size());
    auto consider = [&](const std::string &match) {
        const std::string name = typeddir + std::string(dirfile(match));
        const bool isdir = dirisdir(name);
        if (!isdir && !o_bool(og::completebinary) && ioeol(name) == "binary")
            return;
        found.push_back({name, isdir});
    };
    const std::string first = dirfirst(partial, true);
    // dirfirst gives the pattern itself when nothing matched.
    if (first != partial || (!dirfile(partial).empty() && dirperm(first) != DIRPERM_NEW)) {
        consider(first);
        while (auto next = dirnext())
            consider(*next);
    }
    return found;
}

} // namespace

std::optional<std::string> iopath(std::optional<std::string_view> path, std::string_view name,
                                  bool acceptfile, std::string_view bufdir) {
    if (path) {
        ps.path = std::string(*path);
        ps.next = 0;
        ps.name = std::string(name);
        ps.acceptfile = acceptfile;
        ps.bufdir = std::string(bufdir);
    }
    while (ps.next != std::string::npos) {
        const std::string raw = nextelement();
        const std::string element = expandelement(raw.empty() ? std::string(".") : raw);
        if (ps.acceptfile && readable(element))
            return element;
        std::string joined = dirpath(element, ps.name);
        if (readable(joined))
            return joined;
    }
    return std::nullopt;
}

std::string_view ioeol(std::string_view name) {
    const std::optional<std::string> local = urllocal(name);
    if (!local)
        return "binary"; // a protocol other than "file:"
    const std::optional<std::string> head = txtpeek(*local, 100);
    if (!head)
        return "text";
    const std::string &b = *head;
    if (b.find('\0') != std::string::npos)
        return "binary";
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r'))
            return "unix";
    const auto cr = b.find('\r');
    if (cr == std::string::npos)
        return "text";
    return cr + 1 < b.size() && b[cr + 1] == '\n' ? "dos" : "mac";
}

std::string iofilename(std::string_view partial, char endchar, std::vector<std::string> *names) {
    const std::string typed = unquote(partial);
    const std::vector<Candidate> found = candidates(typed);
    if (names)
        for (const Candidate &c : found)
            names->push_back(c.isdir ? c.name + "/" : c.name);
    if (found.empty())
        return std::string(partial);
    if (found.size() == 1) {
        std::string result = quote(found[0].name);
        result += found[0].isdir ? '/' : endchar;
        return result;
    }
    std::string_view common = found[0].name;
    for (const Candidate &c : found) {
        const auto diff = std::mismatch(common.begin(), common.end(), c.name.begin(), c.name.end());
        common = common.substr(0, static_cast<std::size_t>(diff.first - common.begin()));
    }
    if (common.size() <= typed.size())
        return std::string(partial);
    return quote(common);
}
