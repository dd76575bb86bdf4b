// osinit: where the program lives, and the option defaults derived from it.
#include "os/os.hh"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "options/options.hh"

namespace {

std::string realname(const char *name) {
    char *full = realpath(name, nullptr);
    if (!full)
        return {};
    std::string result(full);
    std::free(full);
    return result;
}

// The program file: the kernel's link first, then argv0 itself when it names
// a path, then the first executable regular file of that name along PATH.
// The current directory is searched only when PATH says so.
std::string programfile(const char *argv0) {
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", link.data(), link.size());
    if (n > 0 && static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        return link;
    }
    if (!argv0 || !*argv0)
        return {};
    if (std::strchr(argv0, '/'))
        return realname(argv0);
    const char *path = std::getenv("PATH");
    if (!path)
        return {};
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dirpath(dir, argv0);
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return realname(candidate.c_str());
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

void osinit(const char *argv0) {
    // A standard stream the editor was started without is /dev/null, so
    // that no file opened later (the session file, a file being written)
    // becomes descriptor 0, 1 or 2 and receives what is printed.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0)
            (void)open("/dev/null", O_RDWR); // the lowest free descriptor: fd
    const std::string program = programfile(argv0);
    const std::string progdir = program.empty() ? std::string(".") : dirdir(program);
    const std::string prefix = dirdir(progdir);

    // home: the passwd entry's directory; HOME replaces it later.
    const struct passwd *pw = getpwuid(getuid());
    o_settext(og::home, pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : ".");

    // Never "." here: the support files hold ex commands that can run
    // programs, so a program that cannot find itself searches home only.
    if (program.empty())
        o_settext(og::kovrapath, "~/.kovra");
    else
        o_settext(og::kovrapath, "~/.kovra:" + dirpath(prefix, "share/kovra") + ":" +
                                     dirpath(progdir, "lib"));
}
