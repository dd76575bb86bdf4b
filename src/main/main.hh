// main: start-up, the command line and the main flow.
//
//   mainrun         the program: init, the interface's loop, shut-down; never returns
//   mainfirstcmd    run the -c command and the -t tag in the first window
//   term            shut-down without exiting: interface, messages, session
//   arglist         the file arguments, shared with the ex file commands
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Window;

extern std::optional<std::string> initialcommand; // -c or +command
extern std::optional<std::string> initialtag;     // -t
extern bool initialall;                           // -a: a window per file
extern std::vector<std::string> arglist;          // the argument list
extern int argnext;                               // its cursor

[[noreturn]] void mainrun(int argc, char **argv);
void mainfirstcmd(Window *win);
void term();

// The two passes over the command line, visible for the tests; each returns
// the new argument count after removing what it consumed.
int choosegui(int argc, char **argv);
int parseflags(int argc, char **argv);
[[noreturn]] void usage(const char *message);
