// Signal dispositions of the editor itself; children get the defaults back
// when they start (prg.cc).
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "os/os.hh"

namespace {

volatile std::sig_atomic_t endsignal = 0;

// A byte in this pipe wakes a wait for the terminal: a signal that comes
// just before the wait begins is not lost.
int wakepipe[2] = {-1, -1};

void catchend(int sig) {
    endsignal = sig;
    sigwake();
}

} // namespace

void sigwake() {
    if (wakepipe[1] < 0)
        return;
    const int saved = errno;
    const char byte = 0;
    (void)!write(wakepipe[1], &byte, 1);
    errno = saved;
}

int sigwakefd() {
    if (wakepipe[0] < 0 && pipe2(wakepipe, O_CLOEXEC | O_NONBLOCK) < 0)
        wakepipe[0] = wakepipe[1] = -1;
    return wakepipe[0];
}

void sigpipeignore() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
    // A write past the file-size limit fails with EFBIG, so the file's old
    // text is put back, instead of the signal ending the editor mid-write.
    sigaction(SIGXFSZ, &sa, nullptr);
}

// Without SA_RESTART, so that a blocking terminal read returns and the loop
// gets to look at the flag.
void sigcatchend() {
    (void)sigwakefd();
    struct sigaction sa {};
    sa.sa_handler = catchend;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

const char *sigendpending() {
    switch (endsignal) {
    case 0: return nullptr;
    case SIGTERM: return "terminated";
    default: return "hang-up";
    }
}

void sigsethangup() { endsignal = SIGHUP; }
