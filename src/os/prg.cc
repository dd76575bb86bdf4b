// Filters and shell commands: one program at a time, started through the
// shell with posix_spawn. The editor's own descriptors 0, 1 and 2 are never
// changed: redirections happen in the child, and every descriptor the editor
// holds is close-on-exec, so a child sees only what is given to it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "os/os_int.hh"

extern char **environ;

namespace {

using osint::Fd;

// The one program.
struct Program {
    Fd writefd;          // the editor's end of the pipe into the program
    Fd readfd;           // the editor's end of the program's output
    Fd tempfd;           // the temporary input file (unlinked) of a program written and read
    pid_t pid = -1;      // the process started last; -1 when none
    std::string command; // kept from prgopen to prggo for a program written and read
};

Program prg;

// One redirection of the child: descriptor from becomes target.
struct Redirect {
    int from;
    int target;
};

// Starts `shell -c command` with the redirections; the pid, or -1 after the
// message.
pid_t runcommand(const std::string &command, std::span<const Redirect> redirects) {
    const char *shell = o_text(og::shell);
    if (!shell || !*shell)
        shell = "/bin/sh";

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    int err = 0;
    for (const Redirect &r : redirects)
        if (!err)
            err = posix_spawn_file_actions_adddup2(&actions, r.from, r.target);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGWINCH})
        sigaddset(&defaults, sig);
    sigemptyset(&empty);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (!err)
        err = posix_spawnattr_setsigmask(&attr, &empty);
    if (!err)
        err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (err) {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        msg(LEVEL_ERROR, "can't dup file handle");
        return -1;
    }

    std::string shellname(shell);
    std::string dashc("-c");
    std::string line(command);
    char *argv[] = {shellname.data(), dashc.data(), line.data(), nullptr};
    pid_t pid = -1;
    err = posix_spawnp(&pid, shell, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err) {
        msg(LEVEL_ERROR, "can't spawn");
        return -1;
    }
    return pid;
}

bool makepipe(Fd &readend, Fd &writeend) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        msg(LEVEL_ERROR, "can't create pipe");
        return false;
    }
    readend.reset(ends[0]);
    writeend.reset(ends[1]);
    return true;
}

// A private temporary file for the program's input, already unlinked: it can
// neither be found by others nor be left behind.
bool maketemp(Fd &fd) {
    std::string name;
    const int made = osint::maketempfile(name);
    if (made < 0) {
        msg(LEVEL_ERROR, "can't make temporary file");
        return false;
    }
    unlink(name.c_str());
    fd.reset(made);
    return true;
}

void forget() {
    prg.writefd.reset();
    prg.readfd.reset();
    prg.tempfd.reset();
    prg.command.clear();
}

} // namespace

int osint::maketempfile(std::string &name) {
    const char *dir = o_text(og::directory);
    name = dirpath(dir && *dir ? dir : "/tmp", "kovraXXXXXX.tmp");
    return mkostemps(name.data(), 4, O_CLOEXEC);
}

bool prgopen(std::string_view command, bool willwrite, bool willread) {
    forget();
    prg.pid = -1;
    const std::string line(command);
    if (willwrite && willread) {
        if (!maketemp(prg.tempfd))
            return false;
        prg.command = line;
        return true;
    }
    Fd readend, writeend;
    if ((willwrite || willread) && !makepipe(readend, writeend))
        return false;
    if (willwrite) {
        const Redirect redirects[] = {{readend.get(), 0}};
        prg.pid = runcommand(line, redirects);
        readend.reset();
        if (prg.pid < 0)
            return false;
        prg.writefd = std::move(writeend);
    } else if (willread) {
        const Redirect redirects[] = {{writeend.get(), 1}, {writeend.get(), 2}};
        prg.pid = runcommand(line, redirects);
        writeend.reset();
        if (prg.pid < 0)
            return false;
        prg.readfd = std::move(readend);
    } else {
        prg.pid = runcommand(line, {});
        if (prg.pid < 0)
            return false;
    }
    return true;
}

long prgwrite(std::string_view text) {
    const int fd = prg.tempfd ? prg.tempfd.get() : prg.writefd.get();
    if (fd < 0)
        return -1;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool prggo() {
    if (!prg.tempfd) {
        prg.writefd.reset(); // the program sees the end of its input
        return true;
    }
    Fd input = std::move(prg.tempfd);
    const std::string line = std::move(prg.command);
    prg.command.clear();
    if (lseek(input.get(), 0, SEEK_SET) != 0) {
        msg(LEVEL_ERROR, "can't dup file handle");
        return false;
    }
    Fd readend, writeend;
    if (!makepipe(readend, writeend))
        return false;
    const Redirect redirects[] = {{input.get(), 0}, {writeend.get(), 1}, {writeend.get(), 2}};
    prg.pid = runcommand(line, redirects);
    if (prg.pid < 0)
        return false;
    prg.readfd = std::move(readend);
    return true;
}

long prgread(std::span<char> buf) {
    if (!prg.readfd)
        return -1;
    for (;;) {
        const ssize_t n = read(prg.readfd.get(), buf.data(), buf.size());
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
        if (sigendpending()) // a hang-up or SIGTERM: stop waiting for the program
            return -1;
    }
}

int prgclose() {
    forget();
    if (prg.pid < 0)
        return -1;
    int status = 0;
    pid_t got;
    // The editor is ending (also when the signal comes during the wait, as
    // while a shell command has the terminal): so does its program.
    bool told = false;
    for (;;) {
        if (!told && sigendpending()) {
            kill(prg.pid, SIGTERM);
            told = true;
        }
        got = waitpid(prg.pid, &status, 0);
        if (got >= 0 || errno != EINTR)
            break;
    }
    prg.pid = -1;
    if (got < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

namespace {

// One level of what the shell is reading.
enum class Frame {
    plain,      // outside quotes, or inside $(...) or (...)
    command,    // inside $(...): a ")" ends it
    group,      // inside (...): a ")" ends it
    backquoted, // inside `...`
    doubled,    // inside "..."
    single,     // inside '...'
    brace,      // inside ${...} outside double quotes
    bracequoted, // inside ${...} inside double quotes
    comment,    // from a "#" that starts a word to the end of the line
};

bool quoted(Frame f) { return f == Frame::doubled || f == Frame::bracequoted; }

} // namespace

ShellPlace prgplace(std::string_view command) {
    std::vector<Frame> stack{Frame::plain};
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        const char next = i + 1 < command.size() ? command[i + 1] : '\0';
        const Frame top = stack.back();
        if (top == Frame::single) {
            if (c == '\'')
                stack.pop_back();
            continue;
        }
        if (top == Frame::comment) {
            if (c == '\n')
                stack.pop_back();
            continue;
        }
        if (c == '\\') {
            ++i; // the next character is taken as it is
            continue;
        }
        if (c == '$' && next == '(') {
            stack.push_back(Frame::command);
            ++i;
            continue;
        }
        if (c == '$' && next == '{') {
            stack.push_back(quoted(top) ? Frame::bracequoted : Frame::brace);
            ++i;
            continue;
        }
        if (c == '`') {
            if (top == Frame::backquoted)
                stack.pop_back();
            else
                stack.push_back(Frame::backquoted);
            continue;
        }
        if (top == Frame::doubled) {
            if (c == '"')
                stack.pop_back();
            continue;
        }
        if ((top == Frame::brace || top == Frame::bracequoted) && c == '}') {
            stack.pop_back();
            continue;
        }
        if (c == '"') {
            stack.push_back(Frame::doubled);
        } else if (c == '\'' && top != Frame::bracequoted) {
            stack.push_back(Frame::single);
        } else if (c == '(' && top != Frame::bracequoted) {
            stack.push_back(Frame::group);
        } else if (c == ')' && (top == Frame::group || top == Frame::command)) {
            stack.pop_back();
        } else if (c == '#' && top != Frame::bracequoted &&
                   (i == 0 || std::string_view(" \t\n;&|()<>").find(command[i - 1]) !=
                                  std::string_view::npos)) {
            stack.push_back(Frame::comment);
        }
    }
    ShellPlace at;
    for (const Frame f : stack)
        at.backquotes += f == Frame::backquoted;
    switch (stack.back()) {
    case Frame::single: at.quote = ShellPlace::Quote::single; break;
    case Frame::doubled: at.quote = ShellPlace::Quote::doubled; break;
    case Frame::bracequoted: at.quote = ShellPlace::Quote::bracedoubled; break;
    default: break;
    }
    return at;
}

std::string prgquote(std::string_view name, ShellPlace at) {
    static constexpr std::string_view plain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+,:=@%^-";
    std::string quoted;
    switch (at.quote) {
    case ShellPlace::Quote::none:
        if (!name.empty() && name.find_first_not_of(plain) == std::string_view::npos) {
            quoted = name;
            break;
        }
        quoted = "'";
        for (const char c : name)
            quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
        quoted += '\'';
        break;
    case ShellPlace::Quote::doubled:
        for (const char c : name) {
            if (c == '$' || c == '`' || c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        break;
    case ShellPlace::Quote::bracedoubled:
        for (const char c : name) {
            if (c == '\'') {
                quoted += "\"'\"";
                continue;
            }
            if (c == '$' || c == '`' || c == '"' || c == '\\' || c == '}')
                quoted += '\\';
            quoted += c;
        }
        break;
    case ShellPlace::Quote::single:
        for (const char c : name)
            quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
        break;
    }
    // Each backquoted command around it takes one level of backslashes away.
    for (int level = 0; level < at.backquotes; ++level) {
        std::string escaped;
        for (const char c : quoted) {
            if (c == '\\' || c == '`' || c == '$')
                escaped += '\\';
            escaped += c;
        }
        quoted = std::move(escaped);
    }
    return quoted;
}
