// The configuration, control-flow, file and buffer commands of ex.
//
//   ex_alias, ex_doalias, exisalias, exaliasexpand, aliassave   aliases
//   exthenflag, exdotest, ExFlowScope      the control-flow state of one level
//   exsaveconfig                           for "Kovra custom initialization"
//   ex_if ... ex_xit                       configuration and leaving commands
//   ex_at ... ex_source                    file, buffer and shell commands
//   ex_all ... ex_window                   opening and switching windows
//   colorsave, ex_color, ex_gui            colours, the interface's commands
//   ex_map                                 key maps and abbreviations
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ex/ex.hh"

struct Buffer;
struct Window;

// ---------------------------------------------------------------- aliases

// The stored name of the alias `name` when there is one and it is not
// running, or includerunning is set; nullopt otherwise. The parser asks with
// false, so inside an alias its own name means the built-in command.
std::optional<std::string> exisalias(std::string_view name, bool includerunning);
// The length of the name of an alias (not running) that text starts with,
// storing the alias's name in `name`; 0 when text starts with none. At most
// 19 letters and digits are looked at.
std::size_t exaliaslength(std::string_view text, std::string &name);

// How an alias was invoked.
struct AliasCall {
    std::string_view args; // the argument text, or empty
    bool addrgiven;        // addresses were given
    long firstline;        // the range, when addresses were given
    long lastline;
    bool forced;           // invoked with "!"
};
// The commands of alias `name` with every "!" sequence replaced for `call`;
// nullopt after reporting a malformed default or an unused "!", address or
// argument.
std::optional<std::string> exaliasexpand(std::string_view name, std::string_view commands,
                                         const AliasCall &call);
// "alias" commands that define the user's aliases again (those defined
// while a window exists, like the user's digraphs), for the custom
// initialisation buffer.
std::string aliassavetext();

CommandResult ex_alias(ExCommand &xinf);
CommandResult ex_doalias(ExCommand &xinf);

// ---------------------------------------------------------------- control flow

// The truth of the last "if", or whether the last "try" succeeded.
extern bool exthenflag;
// The condition of the last "while" at this level, or none.
extern std::optional<std::string> exdotest;

// The control-flow state of one level of ex text: saves both flags and
// clears the loop condition; the flags come back when the level ends, so the
// text inherits the caller's exthenflag but cannot change it.
class ExFlowScope {
public:
    ExFlowScope() : thenflag_(exthenflag), dotest_(std::move(exdotest)) { exdotest.reset(); }
    ExFlowScope(const ExFlowScope &) = delete;
    ExFlowScope &operator=(const ExFlowScope &) = delete;
    ~ExFlowScope() {
        exthenflag = thenflag_;
        exdotest = std::move(dotest_);
    }

private:
    bool thenflag_;
    std::optional<std::string> dotest_;
};

// ---------------------------------------------------------------- configuration

// Appends what this layer keeps of the configuration (digraphs, aliases
// and colours) to buf; the executor calls it after the options when it rebuilds the
// custom initialisation buffer.
void exsaveconfig(Buffer *buf);

CommandResult ex_args(ExCommand &xinf);
// echo and calculate; the comment and goto are the line commands' ex_comment.
CommandResult ex_echo(ExCommand &xinf);
CommandResult ex_digraph(ExCommand &xinf);
// display and normal: list or switch the window's display mode.
CommandResult ex_display(ExCommand &xinf);
CommandResult ex_do(ExCommand &xinf);
CommandResult ex_if(ExCommand &xinf);
CommandResult ex_message(ExCommand &xinf);
CommandResult ex_qall(ExCommand &xinf);
CommandResult ex_set(ExCommand &xinf);
CommandResult ex_then(ExCommand &xinf);
CommandResult ex_version(ExCommand &xinf);
CommandResult ex_while(ExCommand &xinf);
CommandResult ex_xit(ExCommand &xinf);

// ---------------------------------------------------------------- files and buffers

// The default file of mkexrc, in the current directory.
inline constexpr const char *EXRCFILE = ".kovrarc";

CommandResult ex_at(ExCommand &xinf);
CommandResult ex_bang(ExCommand &xinf);
CommandResult ex_buffer(ExCommand &xinf);
CommandResult ex_cd(ExCommand &xinf);
CommandResult ex_edit(ExCommand &xinf);
CommandResult ex_file(ExCommand &xinf);
CommandResult ex_mark(ExCommand &xinf);
CommandResult ex_mkexrc(ExCommand &xinf);
CommandResult ex_next(ExCommand &xinf);
CommandResult ex_source(ExCommand &xinf);
CommandResult ex_suspend(ExCommand &xinf);

// ---------------------------------------------------------------- windows

CommandResult ex_all(ExCommand &xinf);
CommandResult ex_sall(ExCommand &xinf);
CommandResult ex_split(ExCommand &xinf);
CommandResult ex_window(ExCommand &xinf);

// ---------------------------------------------------------------- colours and the interface

// Appends "color" commands that set the colours again, under an "if" that
// runs them only under the interface that has them.
void colorsave(Buffer *buf);
CommandResult ex_color(ExCommand &xinf);
CommandResult ex_gui(ExCommand &xinf);

// map, unmap, abbreviate, unabbreviate, break and unbreak.
CommandResult ex_map(ExCommand &xinf);
