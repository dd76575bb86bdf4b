// Helpers the unit suites share: what the message layer printed, and the
// bytes of a file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testutil {

// Messages go to the standard output or error, by level and interface.
inline void capture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

// Everything the message layer printed since capture().
inline std::string captured() {
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

inline std::string contents(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace testutil
