// The terminal layer: standard input's settings, keys read with time-outs,
// writes to standard output, the size, and the signals the loops look at.
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#include "message/message.hh"
#include "os/os.hh"

namespace {

termios saved{};       // the settings found at ttyinit
termios raw{};         // the editor's own, valid while israw
bool havesaved = false; // standard input is a terminal whose settings we know
bool israw = false;
bool tstpignored = false; // SIGTSTP was ignored when the program started

// Set by the handlers, read and cleared by the loops.
volatile std::sig_atomic_t caught = 0; // one bit per caught signal number
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

void oncaught(int sig) { caught = caught | (1 << sig); }
void onwinch(int) {
    resized = 1;
    sigwake();
}
void oncont(int) {
    continued = 1;
    sigwake();
}

// Without SA_RESTART: a blocking read returns, so the loop gets to run.
void handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void setattr(const termios &t, int when) {
    while (tcsetattr(0, when, &t) < 0 && errno == EINTR) {
    }
}

// What leaves the interface's full screen, for an end that no loop sees:
// a crash. Only what a signal handler may do is done with it.
std::string leavebytes;

void giveback() {
    if (!israw)
        return;
    if (!leavebytes.empty())
        (void)!write(1, leavebytes.data(), leavebytes.size());
    if (havesaved)
        tcsetattr(0, TCSANOW, &saved);
}

// The handler is reset on entry, so raising the signal again ends the
// program as it would have ended (a core dump included).
void oncrash(int sig) {
    giveback();
    raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's report went to the full screen, which the terminal drops
// when it is given back: it is written again after that.
const char *sanitizerreport = nullptr;
void onreport(const char *report) { sanitizerreport = report; }
void onsanitizerdeath() {
    const bool shown = israw;
    giveback();
    if (shown && sanitizerreport)
        (void)!write(2, sanitizerreport, std::strlen(sanitizerreport));
}
#endif

void catchcrashes() {
    struct sigaction sa {};
    sa.sa_handler = oncrash;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGABRT, &sa, nullptr);
    sigaction(SIGILL, &sa, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // the sanitizer reports faults itself, then calls back before it ends
    __asan_set_error_report_callback(onreport);
    __sanitizer_set_death_callback(onsanitizerdeath);
#else
    sigaction(SIGSEGV, &sa, nullptr);
    sigaction(SIGBUS, &sa, nullptr);
    sigaction(SIGFPE, &sa, nullptr);
#endif
}

} // namespace

bool ttyisterminal() { return isatty(0) && isatty(1); }
bool ttyisterminalin() { return isatty(0) != 0; }

void ttyinit() {
    havesaved = tcgetattr(0, &saved) == 0;
    struct sigaction old {};
    sigaction(SIGTSTP, nullptr, &old);
    tstpignored = old.sa_handler == SIG_IGN;
    handle(SIGWINCH, onwinch);
    handle(SIGCONT, oncont);
    catchcrashes();
}

void ttyleavebytes(std::string_view bytes) { leavebytes = bytes; }

void ttyraw(char *erasekey) {
    catchsig(SIGINT);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGQUIT, &ign, nullptr);
    if (!havesaved)
        return;
    if (saved.c_cc[VERASE] != _POSIX_VDISABLE)
        *erasekey = static_cast<char>(saved.c_cc[VERASE]);
    raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_iflag &= IGNBRK | ISTRIP | IXON | IXOFF;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VINTR] = 3; // control-C
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    setattr(raw, TCSADRAIN);
    israw = true;
    // Lines need "\r\n" only where they reach the terminal itself.
    msgcrlf = isatty(1) != 0;
}

void ttynormal() {
    if (havesaved)
        setattr(saved, TCSADRAIN);
    israw = false;
    msgcrlf = false;
}

int ttyread(char *buf, int size, int timeout) {
    caught = caught & ~(1 << SIGINT);
    // For the read only, ^C, ^\, ^S and ^Q are keys like any other.
    if (israw) {
        termios keys = raw;
        keys.c_cc[VINTR] = keys.c_cc[VQUIT] = _POSIX_VDISABLE;
        keys.c_cc[VSTART] = keys.c_cc[VSTOP] = _POSIX_VDISABLE;
        setattr(keys, TCSANOW);
    }
    pollfd p[2] = {{.fd = 0, .events = POLLIN, .revents = 0},
                   {.fd = sigwakefd(), .events = POLLIN, .revents = 0}};
    int n = poll(p, p[1].fd >= 0 ? 2 : 1, timeout >= 0 ? timeout * 100 : -1);
    if (n > 0 && p[1].revents) {
        char drain[64];
        while (read(p[1].fd, drain, sizeof drain) > 0) {
        }
        n = -1;
    } else if (n > 0) {
        n = static_cast<int>(read(0, buf, static_cast<std::size_t>(size)));
        // No more input will ever come: the terminal has gone.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            sigsethangup();
            n = -1;
        }
    } else if (n < 0) {
        n = -1;
    }
    if (israw)
        setattr(raw, TCSANOW);
    return n;
}

void ttyendifpending() {
    if (const char *why = sigendpending())
        msgfatal("[s]$1: session file kept", why);
}

int ttykeys(char *buf, int size, int timeout, char erasekey) {
    const int n = ttyread(buf, size, timeout);
    ttyendifpending();
    if (n == 1 && buf[0] == erasekey)
        buf[0] = '\b';
    return n;
}

void ttywrite(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(1, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EIO)
                sigsethangup();
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

const char *ttytermtype() {
    const char *t = std::getenv("TERM");
    return t && *t ? t : "linux";
}

bool ttysize(int *rows, int *columns) {
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) < 0 && ioctl(0, TIOCGWINSZ, &ws) < 0)
        return false;
    *rows = ws.ws_row;
    *columns = ws.ws_col;
    return true;
}

int ttyspeed() { return havesaved ? static_cast<int>(cfgetospeed(&saved)) : 0; }

bool ttypoll(bool) { return (caught & (1 << SIGINT)) != 0; }

void catchsig(int sig) { handle(sig, oncaught); }

bool ttyresized() {
    const bool r = resized != 0;
    resized = 0;
    return r;
}

bool ttycontinued() {
    const bool c = continued != 0;
    continued = 0;
    return c;
}

bool ttyjobcontrol() { return !tstpignored && havesaved && tcgetpgrp(0) == getpgrp(); }

void ttystop() {
    handle(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    continued = 0; // the caller takes the terminal back itself
}

bool ttyutf8() {
    static const bool utf8 = [] {
        bool yes = false;
        if (std::setlocale(LC_CTYPE, "")) {
            const char *cs = nl_langinfo(CODESET);
            yes = cs && (!std::strcmp(cs, "UTF-8") || !std::strcmp(cs, "utf8"));
        }
        std::setlocale(LC_CTYPE, "C");
        return yes;
    }();
    return utf8;
}

namespace {

void cells(std::string &out, std::string_view text, bool motion) {
    const bool utf8 = ttyutf8();
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (motion && (c == '\r' || c == '\n' || c == '\b' || c == '\t')) {
            out += ch;
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
            out += '?';
        } else if (c >= 0xa0 && utf8) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += ch;
        }
    }
}

void utf8cells(std::string &out, std::string_view text, bool motion) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            const bool moves = motion && (c == '\r' || c == '\n' || c == '\b' || c == '\t');
            out += c < 0x20 && !moves ? '?' : c == 0x7f ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t n = utf8seq(p + i, text.size() - i).len;
        // U+0080-U+009F are C2 80 to C2 9F
        if (n == 0 || (c == 0xC2 && p[i + 1] < 0xA0)) {
            out += '?';
            i += n ? n : 1;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
}

} // namespace

void ttycells(std::string &out, std::string_view text) { cells(out, text, false); }
void ttylinecells(std::string &out, std::string_view text) { cells(out, text, true); }
void ttyutf8cells(std::string &out, std::string_view text) { utf8cells(out, text, false); }
void ttyutf8linecells(std::string &out, std::string_view text) { utf8cells(out, text, true); }
