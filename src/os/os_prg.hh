// Part of the os interface; include "os/os.hh".
//
//   prgopen, prgwrite, prggo, prgread, prgclose    one filter or shell command
//   prgquote                                        a file name made safe for the shell
//
// Calling order: prgopen, prgwrite while the program is written to, prggo,
// prgread while its output is read, prgclose. A program both written and read
// gets its whole input from a private temporary file before it starts, so it
// may produce output of any size. The command runs as `shell -c command`;
// children get none of the editor's descriptors besides the redirected ones.
#pragma once

#include <span>
#include <string>
#include <string_view>

[[nodiscard]] bool prgopen(std::string_view command, bool willwrite, bool willread);
// The number of bytes written to the program's input; short when it has gone.
long prgwrite(std::string_view text);
[[nodiscard]] bool prggo();
// The number of bytes read from the program's output; 0 at its end, -1 on error.
long prgread(std::span<char> buf);
// 0 when the program succeeded, else its exit status, or 128 plus the number
// of the signal that ended it; -1 when no program was started.
int prgclose();

// name as one shell word: unchanged when it holds only [A-Za-z0-9_./+,:=@%^-],
// else in single quotes with each "'" written as '\''.
std::string prgquote(std::string_view name);
