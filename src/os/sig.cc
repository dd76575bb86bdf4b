// Signal dispositions of the editor itself; children get the defaults back
// when they start (prg.cc).
#include <csignal>

#include "os/os.hh"

namespace {

volatile std::sig_atomic_t endsignal = 0;

void catchend(int sig) { endsignal = sig; }

} // namespace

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
