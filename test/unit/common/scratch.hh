// A private directory for one test program's session and files. It is made
// afresh at the first call (a killed run with the same pid may have left one
// behind) and removed, with everything in it, when the program exits: test
// programs run by the thousand, and a session file each would fill the disk.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "session/session.hh"

namespace scratch {

inline pid_t &ownerpid() {
    static pid_t pid = 0;
    return pid;
}

inline std::filesystem::path &path() {
    static std::filesystem::path p;
    return p;
}

// Closes the session first, so that nothing writes into the directory after
// it has gone. A forked death-test child that ends through exit leaves its
// parent's directory alone.
inline void removeatexit() {
    if (getpid() != ownerpid())
        return;
    sesclose();
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
}

// The directory, named after the program's kind and pid.
inline const std::filesystem::path &dir(const char *kind) {
    static const bool made = [kind] {
        path() = std::filesystem::temp_directory_path() /
                 (std::string("kovra-") + kind + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(path());
        std::filesystem::create_directories(path());
        ownerpid() = getpid();
        return std::atexit(removeatexit) == 0;
    }();
    (void)made;
    return path();
}

} // namespace scratch
