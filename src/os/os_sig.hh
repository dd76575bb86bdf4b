// Part of the os interface; include "os/os.hh".
//
//   sigpipeignore    writes to a dead filter or socket fail with EPIPE, and
//                    past the file-size limit with EFBIG, instead of ending
//                    the editor; called once at start-up
//   sigcatchend      SIGHUP and SIGTERM only raise a flag; called once at start-up
//   sigendpending    the reason of a pending emergency end, or nullptr
//   sigsethangup     record a hang-up found by the terminal layer (a read of 0)
//
// The main loops, not the handlers, take the emergency end: they ask
// sigendpending and end through the fatal message, which keeps the session.
#pragma once

void sigpipeignore();
void sigcatchend();
const char *sigendpending();
void sigsethangup();
