// Part of the os interface; include "os/os.hh".
//
//   prgopen, prgwrite, prggo, prgread, prgclose    one filter or shell command
//   prgplace, prgquote                              a name put into a shell command line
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

// Where text lands in a shell command line: inside no quotes, double quotes,
// single quotes or a "${...}" inside double quotes, and inside how many
// backquoted commands.
struct ShellPlace {
    enum class Quote { none, doubled, single, bracedoubled };
    Quote quote = Quote::none;
    int backquotes = 0;
};
// The place at the end of the partial command line `command`, read as the
// shell reads it: quotes, backslashes, "$(...)", "${...}", backquotes and
// comments.
ShellPlace prgplace(std::string_view command);
// name written so that the shell, reading it at `at`, sees exactly name and
// nothing else: outside quotes unchanged when it holds only
// [A-Za-z0-9_./+,:=@%^-], else in single quotes with each "'" as '\'';
// inside double quotes with a backslash before each of $ ` " \; inside
// single quotes with each "'" as '\''; inside "${...}" as inside double
// quotes, "}" too, and each "'" as "'" (shells disagree on a lone one
// there); and for each backquoted command around it, a backslash more
// before each of \ ` $.
std::string prgquote(std::string_view name, ShellPlace at = {});
