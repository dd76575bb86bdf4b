// The benchmarks' private directory: made on first use, removed with the
// session file in it when the program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "session/session.hh"

inline const std::string &benchdir() {
    static std::string dir;
    if (dir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvrbenchXXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
        std::atexit([] {
            sesclose();
            std::filesystem::remove_all(dir);
        });
    }
    return dir;
}
