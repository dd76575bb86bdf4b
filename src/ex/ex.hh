// ex: the ex command table, parser, executor and command handlers.
//
//   cmdnames              the 113 commands with their syntax flags
//   ExCommand, ExHandler  the parsed form of one command; a command's handler
//   experform             run the ex text between two marks of a buffer
//   exstring              run the ex text of a string
//   exenter               the Enter operation of an ex command-line state
//   excomplete            complete the command line at the cursor (Tab)
//   exparseaddress        read one line address
//   exaddfilearg          add a file name to an argument list, expanded or not
//   exname                a command name or abbreviation as a help topic
//   exshellcommand        a shell command line with its "!", "%" and "#" replaced
//   exprintlines          print lines in one of the print styles
//   exshiftlines          shift lines as "<" and ">" do
//   globaldepth           nesting of global and vglobal
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/buffer.hh"
#include "regexp/regexp.hh"

struct Window;

enum CommandResult : int {
    CMD_DONE = 0,  // finished
    CMD_MORE = 1,  // more input needed
    CMD_ERROR = 2, // failed; already reported
};

// Syntax flags of a command-table entry.
enum : uint32_t {
    CF_LINE = 1u << 0,       // accepts one address
    CF_RANGE = 1u << 1,      // accepts a range of addresses
    CF_REPEAT = 1u << 2,     // the command character may be repeated (">>>")
    CF_BANG = 1u << 3,       // "!" after the name sets forced
    CF_DEST = 1u << 4,       // a destination address follows
    CF_WORD = 1u << 5,       // one word argument, into arg
    CF_TEXT = 1u << 6,       // the rest of the line up to "|", into text
    CF_CUTBUF = 1u << 7,     // a cut buffer name may follow
    CF_COUNT = 1u << 8,      // a decimal count may follow
    CF_PRINTFLAG = 1u << 9,  // print flags "p", "l", "#" may follow
    CF_PLUSCMD = 1u << 10,   // a "+command" may follow, into arg
    CF_APPEND = 1u << 11,    // the first file word may be ">>"
    CF_FILTER = 1u << 12,    // "!" and a shell command instead of a file name
    CF_FILE = 1u << 13,      // one file name may follow
    CF_FILES = 1u << 14,     // several file names may follow
    CF_CMDS = 1u << 15,      // the rest of the line, "|" included, or a "{" block
    CF_REGEXP = 1u << 16,    // a delimited regular expression follows
    CF_REPLACE = 1u << 17,   // then replacement text, into arg
    CF_LINES = 1u << 18,     // without text, the following lines up to "."
    CF_DFLALL = 1u << 19,    // no address: the whole buffer
    CF_DFLTWO = 1u << 20,    // fewer than two addresses: two lines; with
                             // CF_DFLALL: no default range at all
    CF_DFLFILE = 1u << 21,   // no file name: the buffer's own
    CF_UNSAFE = 1u << 22,    // refused while "safer" is set
    CF_AUTOPRINT = 1u << 23, // print the current line afterwards (autoprint)
    CF_ZERO = 1u << 24,      // address 0 is allowed
    CF_INIT = 1u << 25,      // allowed without a window (initialisation)
    CF_MODIFY = 1u << 26,    // changes the buffer: undo version, locked check
    CF_CONFIG = 1u << 27,    // changes the configuration
    CF_NEEDTEXT = 1u << 28,  // illegal without text at a one-line ":" prompt
    CF_CTRLV = 1u << 29,     // ctrl-V, not backslash, quotes in word and text
    CF_EXIT = 1u << 30,      // leaves a window or the editor
    CF_SWITCH = 1u << 31,    // may move the window to another buffer
};

// Command identities: one per handler role. Pairs that share an identity are
// spelt once and reused in the table.
enum ExIdent : int {
    EX_BANG = 1, EX_NUMBER, EX_AMP, EX_SHIFTL, EX_EQUAL, EX_SHIFTR, EX_AT, EX_PREVIOUS,
    EX_COMMENT, EX_APPEND, EX_ABBR, EX_ALL, EX_ALIAS, EX_ARGS, EX_BUFFER, EX_BBROWSE,
    EX_BROWSE, EX_BREAK, EX_CHANGE, EX_CD, EX_CALC, EX_CC, EX_CLOSE, EX_COPY, EX_COLOR,
    EX_DELETE, EX_DISPLAY, EX_DIGRAPH, EX_DO, EX_EDIT, EX_ECHO, EX_ELSE, EX_ERRLIST,
    EX_ERROR, EX_EVAL, EX_FILE, EX_GLOBAL, EX_GOTO, EX_GUI, EX_HELP, EX_INSERT, EX_IF,
    EX_JOIN, EX_MARK, EX_LIST, EX_LAST, EX_LET, EX_LPR, EX_MOVE, EX_MAKE, EX_MAP,
    EX_MESSAGE, EX_MKEXRC, EX_NEXT, EX_NEW, EX_NORMAL, EX_OPEN, EX_ONLY, EX_PRINT,
    EX_PRESERVE, EX_POP, EX_PUT, EX_QUIT, EX_QALL, EX_READ, EX_REDO, EX_REWIND,
    EX_SUBSTITUTE, EX_SNEXTP, EX_SALL, EX_SAFER, EX_SBBROWSE, EX_SBROWSE, EX_SET,
    EX_SHELL, EX_SLAST, EX_SNEXT, EX_SOURCE, EX_SPLIT, EX_SREWIND, EX_STOP, EX_STAG,
    EX_STACK, EX_SUSPEND, EX_TAG, EX_THEN, EX_TRY, EX_UNDO, EX_UNABBR, EX_UNALIAS,
    EX_UNBREAK, EX_UNMAP, EX_VGLOBAL, EX_VERSION, EX_VISUAL, EX_WRITE, EX_WARNING,
    EX_WHILE, EX_WINDOW, EX_WNEXT, EX_WQUIT, EX_XIT, EX_YANK, EX_Z, EX_TILDE, EX_DOALIAS,
};

struct ExCommand;

// A command's handler: CMD_DONE, or CMD_ERROR after reporting the failure.
using ExHandler = CommandResult (*)(ExCommand &xinf);

// One entry of the command table.
struct ExCommandDesc {
    const char *name;  // full name; a single blank for the alias entry
    ExIdent ident;     // shared by commands with one handler role
    ExHandler handler; // nullptr: the command's layer is not built yet
    uint32_t flags;    // CF_* bits
};

// The command table in its documented order; an abbreviation selects the
// first entry whose name begins with it.
extern const std::span<const ExCommandDesc> cmdnames;

// The parsed form of one command: filled by the parser, read by the handler,
// released by the executor.
struct ExCommand {
    Window *win = nullptr;        // the window it runs in; nullptr in initialisation
    Mark position{};              // the buffer it applies to and the current position
    long firstline = 0;           // the range, 1-based (0 where CF_ZERO allows)
    long lastline = 0;
    long exactoffset = 0;         // exact offset named by the last address, else 0
    Mark *rangestart = nullptr;   // start of firstline (owned)
    Mark *rangeend = nullptr;     // start of the line after lastline, or the end (owned)
    int addrgiven = 0;            // non-zero once an address was given
    std::string name;             // full name from the table, or the alias name
    ExIdent ident{};              // the command identity
    int tableindex = 0;           // position in cmdnames
    int repeat = 1;               // repetitions of the command character
    bool forced = false;          // "!" after the name
    Mark *destination = nullptr;  // CF_DEST: start of the line after the destination (owned)
    std::unique_ptr<Regexp> regexp; // CF_REGEXP
    std::optional<std::string> arg;  // word argument, "+command" or replacement text
    std::optional<std::string> text; // rest of line, command list, shell command or lines
    std::vector<std::string> files;  // file-name arguments after expansion
    char cutbuffer = 0;           // cut buffer name, 0 if none
    long linecount = -1;          // count argument, -1 if none
    int printstyle = 0;           // 0 none, 1 print, 2 number, 3 list, 4 list and number
    long printoffset = 0;         // signed line offset after the print flags
    Mark *newcursor = nullptr;    // where the cursor goes afterwards (owned), or nullptr

    ExCommand() = default;
    ExCommand(const ExCommand &) = delete;
    ExCommand &operator=(const ExCommand &) = delete;
    ~ExCommand();
    // Releases the marks, the regular expression and the texts, back to the
    // state of a new record.
    void clear();
};

// Nesting of global and vglobal: undo bookkeeping and autoprint happen once
// for the whole global command.
extern int globaldepth;

// Runs every command in the text from top to bottom (two marks of one
// buffer), advancing top past each command as it completes. CMD_MORE when the
// last command is incomplete; CMD_ERROR at the first failure.
[[nodiscard]] CommandResult experform(Window *win, Mark *top, Mark *bottom);
// Runs every command in a string; an incomplete command counts as a failure.
[[nodiscard]] CommandResult exstring(Window *win, std::string_view text);
// The Enter operation of the ex command-line state.
[[nodiscard]] CommandResult exenter(Window *win);
// Completion of the ex command line from..to (its start to the cursor): the
// text to insert ("\t" when the key should insert itself, empty after the
// candidates were shown), or nullopt when a file name is to be completed.
std::optional<std::string> excomplete(Window *win, const Mark &from, const Mark &to);
// Reads one address at text[pos] into xinf.lastline (and exactoffset),
// advancing pos; false after an error message.
[[nodiscard]] bool exparseaddress(std::string_view text, std::size_t &pos, ExCommand &xinf);
// Appends a file name; with expand, first evaluates it, expands "~" and
// wildcards (the names of one expansion sorted). False if evaluation failed.
[[nodiscard]] bool exaddfilearg(std::vector<std::string> &files, std::string_view name,
                                bool expand);
// The full command name for a name or abbreviation, as a help topic ("BANG"
// for "!"); empty when there is none.
std::string exname(std::string_view name);
// The shell command of a "!" command or of the filter operator's line: "!"
// stands for the previous command, "%" for buf's file name, "#" or "#n" for
// the alternate or that buffer's file name, "\@" for the word at cursor
// (nullptr without a window); a backslash before "!", "%" or "#" makes it
// literal. The names reach the shell quoted where they need it. The result
// becomes previouscommand; nullopt after an error message, or silently for
// an empty command.
[[nodiscard]] std::optional<std::string> exshellcommand(std::string_view line, Buffer *buf,
                                                        const Mark *cursor);
// Prints count lines from the line of mark in print style 1 to 4 through the
// window's ex output; the offset of the start of the last line printed (the
// mark's offset for style 0).
long exprintlines(Window *win, const Mark *mark, long count, int style);
// Shifts the lines first..last of buf by repeat shiftwidths to the right
// or left, as ">" and "<" do; forced shifts empty lines too.
[[nodiscard]] CommandResult exshiftlines(Buffer *buf, long first, long last, bool right, bool forced,
                                         long repeat = 1);

// The handlers of the line-editing commands.
CommandResult ex_append(ExCommand &xinf);
CommandResult ex_delete(ExCommand &xinf);
CommandResult ex_global(ExCommand &xinf);
CommandResult ex_join(ExCommand &xinf);
CommandResult ex_move(ExCommand &xinf);
CommandResult ex_print(ExCommand &xinf);
CommandResult ex_put(ExCommand &xinf);
CommandResult ex_read(ExCommand &xinf);
CommandResult ex_shift(ExCommand &xinf);
CommandResult ex_undo(ExCommand &xinf);
CommandResult ex_write(ExCommand &xinf);
CommandResult ex_z(ExCommand &xinf);
// The comment entry and goto.
CommandResult ex_comment(ExCommand &xinf);
// substitute, "&" and "~" live with the regular expressions; their entries
// in cmdnames point at it once it is built.
CommandResult ex_substitute(ExCommand &xinf);
