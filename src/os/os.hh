// os: the only code that calls operating-system services: osinit, the raw
// block I/O of the session file, directories, permissions, programs,
// signals, sockets and the terminal.
#pragma once

#include <string>

// Finds the program's directory and sets the defaults of home and kovrapath.
void osinit(const char *argv0);
