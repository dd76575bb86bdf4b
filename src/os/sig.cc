// Signal dispositions of the editor itself; children get the defaults back
// when they start (prg.cc).
#include <csignal>

#include "os/os.hh"

void sigpipeignore() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}
