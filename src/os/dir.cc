// File names, directories, permissions and the one directory search.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/os.hh"

std::string dirdir(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string_view dirfile(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string dirpath(std::string_view dir, std::string_view file) {
    if (dir.empty() || dir == "." || file.starts_with('/'))
        return std::string(file);
    std::string joined(dir);
    if (!joined.ends_with('/'))
        joined += '/';
    joined += file;
    return joined;
}

static bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view dirscheme(std::string_view name) {
    std::size_t n = 0;
    while (n < name.size() && isletter(name[n]))
        ++n;
    if (n < 2 || n >= name.size() || name[n] != ':')
        return {};
    const std::string_view scheme = name.substr(0, n);
    if (name.substr(n + 1).starts_with("//") || scheme == "file" || scheme == "mailto")
        return scheme;
    return {};
}

bool diriswild(std::string_view name) {
    return name.find_first_of("?*[") != std::string_view::npos;
}

// Names come from readdir, so a name is one component and holds no "/"; a
// backslash in the pattern quotes the character after it.
bool wildcmp(std::string_view name, std::string_view pattern, bool partial) {
    if (name.starts_with('.') && !pattern.starts_with('.'))
        return false;
    if (partial)
        return name.starts_with(pattern);
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), FNM_PERIOD) == 0;
}

namespace {

struct DirCloser {
    void operator()(DIR *d) const { closedir(d); }
};

// The one open directory search.
struct DirSearch {
    std::unique_ptr<DIR, DirCloser> dir; // the open directory; null when none
    std::string wilddir;                 // the pattern's directory part
    std::string wildfile;                // the pattern's file part
    bool partial = false;                // wildfile is a prefix
};

DirSearch search;

// The next accepted entry, or nullopt after closing the exhausted search.
std::optional<std::string> nextmatch() {
    if (!search.dir)
        return std::nullopt;
    while (const dirent *ent = readdir(search.dir.get())) {
        const std::string_view name = ent->d_name;
        if (name == "." || name == "..")
            continue;
        if (wildcmp(name, search.wildfile, search.partial))
            return dirpath(search.wilddir, name);
    }
    search.dir.reset();
    return std::nullopt;
}

} // namespace

std::string dirfirst(std::string_view pattern, bool partial) {
    search.dir.reset();
    if (!partial && !diriswild(pattern))
        return std::string(pattern);
    search.wilddir = dirdir(pattern);
    search.wildfile = std::string(dirfile(pattern));
    search.partial = partial;
    search.dir.reset(opendir(search.wilddir.c_str())); // glibc opens it O_CLOEXEC
    if (auto first = nextmatch())
        return *first;
    return std::string(pattern);
}

std::optional<std::string> dirnext() { return nextmatch(); }

DirPerm dirperm(std::string_view name) {
    const std::string_view scheme = dirscheme(name);
    std::string local;
    if (scheme == "file") {
        // "file:x", "file:/x", "file:///x" and "file://host/x" name local files.
        std::string_view rest = name.substr(5);
        if (rest.starts_with("//")) {
            const auto slash = rest.find('/', 2);
            rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        }
        local = rest;
    } else if (scheme == "ftp") {
        return DIRPERM_READWRITE;
    } else if (!scheme.empty()) {
        return DIRPERM_READONLY;
    } else {
        local = name;
    }
    struct stat st;
    if (stat(local.c_str(), &st) != 0)
        return errno == ENOENT ? DIRPERM_NEW : DIRPERM_BADPATH;
    if (!S_ISREG(st.st_mode))
        return DIRPERM_NOTFILE;
    if (faccessat(AT_FDCWD, local.c_str(), R_OK, AT_EACCESS) != 0)
        return DIRPERM_UNREADABLE;
    if (faccessat(AT_FDCWD, local.c_str(), W_OK, AT_EACCESS) != 0)
        return DIRPERM_READONLY;
    // The superuser may write anything; a file without any write bit still
    // counts as read-only for it, as the user meant it to be.
    if (geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return DIRPERM_READONLY;
    return DIRPERM_READWRITE;
}

bool dirisdir(std::string_view name) {
    struct stat st;
    return stat(std::string(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string dircwd() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string(".");
}

bool dirchdir(std::string_view path) {
    return chdir(std::string(path).c_str()) == 0;
}
