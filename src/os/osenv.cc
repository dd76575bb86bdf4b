// Environment and start-up directories.
#include "os/os.hh"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// A variable set to the empty string comes back as an empty string; only an unset one gives
// nullopt.
std::optional<std::string> osenvget(const char *name) {
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> osenvpwdir() {
    const struct passwd *pw = getpwuid(getuid());
    if (!pw || !pw->pw_dir || !*pw->pw_dir)
        return std::nullopt;
    // Copied because getpwuid returns static storage that a later passwd lookup may overwrite.
    return std::string(pw->pw_dir);
}

// stat follows symbolic links, so a link to a directory counts as one.
static bool isdir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For "/a/b" the search from index 1 skips the root slash, the loop makes "/a" and the last mkdir
// makes "/a/b".
bool osenvmkdirs(const std::string &path, unsigned mode) {
    if (path.empty())
        return false;
    if (isdir(path))
        return true;
    // Every prefix ending just before a "/" is a parent, from the top down.
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string parent = path.substr(0, pos);
        if (mkdir(parent.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
    }
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return false;
    // EEXIST is also what mkdir gives for a plain file of that name, so only this check proves a
    // directory.
    return isdir(path);
}

std::string osenvnow() {
    const std::time_t now = std::time(nullptr);
    char text[32]; // ctime_r writes at most 26 bytes
    if (!ctime_r(&now, text))
        return {};
    std::string out(text);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}
