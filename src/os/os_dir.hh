// Part of the os interface; include "os/os.hh".
//
//   dirdir, dirfile, dirpath    split and join path names ("/" separates)
//   dirscheme                   the protocol of a URL, or nothing for a local name
//   diriswild, wildcmp          wildcard patterns
//   dirfirst, dirnext           the names matching a pattern, one directory search
//   dirperm, dirisdir           what can be done with a file (DIRPERM_* codes)
//   dircwd, dirchdir            the current directory
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Permission codes of files and URLs; the numbers are documented and shown
// by the expression function dirperm.
enum DirPerm : int {
    DIRPERM_INVALID = 0,    // malformed name (never produced by dirperm itself)
    DIRPERM_BADPATH = 1,    // the name cannot be examined
    DIRPERM_NOTFILE = 2,    // exists but is not a plain file
    DIRPERM_NEW = 3,        // does not exist
    DIRPERM_UNREADABLE = 4, // a plain file that cannot be read
    DIRPERM_READONLY = 5,   // a plain file that can be read but not written
    DIRPERM_READWRITE = 6,  // a plain file that can be read and written
};

// The directory part of path: "/" for "/x", "a/b" for "a/b/" and "a/b/c",
// "." for a name without "/".
std::string dirdir(std::string_view path);
// The part of path after its last "/" (a view into path).
std::string_view dirfile(std::string_view path);
// dir and file joined with one "/"; file alone when dir is "" or "." or when
// file is absolute.
std::string dirpath(std::string_view dir, std::string_view file);

// The protocol of name when it is a URL: two or more letters and ":" followed
// by "//", or the schemes "file" and "mailto" (which need no "//"). Empty for
// a local name such as "notes:todo.txt" or "c:x". A view into name.
std::string_view dirscheme(std::string_view name);

// True if name holds any of "?", "*" and "[".
bool diriswild(std::string_view name);
// Does name match pattern? Case-sensitive; "*", "?", "[list]" with ranges and
// "!"/"^" negation; an unclosed "[" is literal; a name beginning with "." needs
// a pattern beginning with ".". With partial the pattern is a plain prefix.
bool wildcmp(std::string_view name, std::string_view pattern, bool partial);

// The first name matching pattern, joined to the pattern's directory, or the
// pattern itself when it has no wildcard (and partial is off), when nothing
// matches or when the directory cannot be read. Starts the one directory
// search, closing any earlier one.
std::string dirfirst(std::string_view pattern, bool partial);
// The next match of the search dirfirst started; nullopt when the entries are
// exhausted (the search is then closed) or no search is open.
std::optional<std::string> dirnext();

[[nodiscard]] DirPerm dirperm(std::string_view name);
// True if name is a directory (or a symbolic link to one).
bool dirisdir(std::string_view name);

// The current directory, or "." when it cannot be found.
std::string dircwd();
// True if the current directory became path.
[[nodiscard]] bool dirchdir(std::string_view path);
