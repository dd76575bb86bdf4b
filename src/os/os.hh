// os: the only code that calls operating-system services. The rest of the
// program includes this header; the parts below are grouped by prefix.
//
//   osinit                       program directory, defaults of home and kovrapath
//   blk*       (os_blk.hh)       raw block I/O of the session file
//   dir*, wildcmp (os_dir.hh)    file names, directories, permissions, wildcards
//   prg*       (os_prg.hh)       filters and shell commands through pipes
//   osenv*     (os_env.hh)       environment and start-up directories
//   osloc*     (os_loc.hh)       characters of a UTF-8 locale
//   sig*       (os_sig.hh)       the editor's own signal dispositions
//   txt*       (os_txt.hh)       one local file, written as a transaction
//   tty*       (os_tty.hh)       the terminal: raw mode, keys, size, interrupts
//   utf8seq    (os_utf8.hh)      a UTF-8 sequence checked and decoded
#pragma once

#include <string>

// Finds the program's directory and sets the defaults of home and kovrapath.
void osinit(const char *argv0);

#include "os/os_blk.hh"
#include "os/os_dir.hh"
#include "os/os_env.hh"
#include "os/os_loc.hh"
#include "os/os_prg.hh"
#include "os/os_sig.hh"
#include "os/os_txt.hh"
#include "os/os_tty.hh"
#include "os/os_utf8.hh"
