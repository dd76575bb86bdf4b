// Part of the os interface; include "os/os.hh".
//
//   osenvget      one environment variable
//   osenvpwdir    the user's home directory from the password database
//   osenvmkdirs   create a directory and its missing parents
//   osenvnow      the date and time, as ctime writes them
#pragma once

#include <optional>
#include <string>

// The value of an environment variable; nullopt when it is unset.
std::optional<std::string> osenvget(const char *name);
// The home directory of the real user in the password database, or nullopt.
std::optional<std::string> osenvpwdir();
// Creates `path` and each missing directory above it with `mode`; true when
// it is a directory afterwards. The caller decides whether a failure matters.
[[nodiscard]] bool osenvmkdirs(const std::string &path, unsigned mode);
// The current local date and time in ctime's English form
// ("Wed Jun 30 21:49:08 1993"), without its newline.
std::string osenvnow();
