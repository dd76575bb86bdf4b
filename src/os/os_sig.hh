// Part of the os interface; include "os/os.hh".
//
//   sigpipeignore    writes to a dead filter or socket fail with EPIPE, and
//                    past the file-size limit with EFBIG, instead of ending
//                    the editor; called once at start-up
//   sigcatchend      SIGHUP and SIGTERM only raise a flag; called once at start-up
//   sigendpending    the reason of a pending emergency end, or nullptr
//   sigsethangup     record a hang-up found by the terminal layer (a read of 0)
//   sigwake, sigwakefd   a handler's wake-up for a wait in progress, and the
//                    descriptor such a wait also watches
//
// The main loops, not the handlers, take the emergency end: they ask
// sigendpending and end through the fatal message, which keeps the session.
#pragma once

void sigpipeignore();
void sigcatchend();
const char *sigendpending();
void sigsethangup();
// Safe in a signal handler: makes sigwakefd readable.
void sigwake();
// The read end of the wake-up pipe (made on first use), or -1.
int sigwakefd();
