// The ex command table. Order matters: an abbreviation selects the first
// entry whose name begins with it, and the entries sharing a prefix stand
// together.
#include <array>
#include <string_view>

#include "ex/ex.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"

namespace {

// Maps what a user types as an ex command to a description holding its name, identifier, function
// and flags. One constant table feeds everything: cmdnames exposes it as a span, exlookup scans it
// from the top for a typed prefix, and exindexof scans it for an identifier. Both searches stop at
// the first hit, so the position of an entry decides what an abbreviation means and which of
// several synonyms represents an identifier. Checks at compile time guard against repeated names
// and a misplaced alias entry. Some entries carry a null function, which code that calls through
// the table has to allow for.
constexpr std::array<ExCommandDesc, 113> table{{
    {"!", EX_BANG, ex_bang, CF_RANGE | CF_CMDS | CF_DFLALL | CF_DFLTWO | CF_UNSAFE | CF_INIT | CF_MODIFY},
    {"#", EX_NUMBER, ex_print, CF_RANGE | CF_COUNT | CF_PRINTFLAG},
    {"&", EX_AMP, ex_substitute, CF_RANGE | CF_TEXT | CF_MODIFY},
    {"<", EX_SHIFTL, ex_shift, CF_RANGE | CF_REPEAT | CF_BANG | CF_COUNT | CF_AUTOPRINT | CF_MODIFY},
    {"=", EX_EQUAL, ex_file, CF_RANGE},
    {">", EX_SHIFTR, ex_shift, CF_RANGE | CF_REPEAT | CF_BANG | CF_COUNT | CF_AUTOPRINT | CF_MODIFY},
    {"@", EX_AT, ex_at, CF_CUTBUF},
    {"Next", EX_PREVIOUS, ex_next, CF_BANG | CF_UNSAFE | CF_SWITCH},
    {"\"", EX_COMMENT, ex_comment, CF_CMDS | CF_INIT},
    {"append", EX_APPEND, ex_append, CF_LINE | CF_BANG | CF_CMDS | CF_LINES | CF_ZERO | CF_MODIFY | CF_NEEDTEXT},
    {"abbreviate", EX_ABBR, ex_map, CF_BANG | CF_WORD | CF_TEXT | CF_UNSAFE | CF_INIT | CF_CONFIG | CF_CTRLV},
    {"all", EX_ALL, ex_all, CF_BANG | CF_CMDS},
    {"alias", EX_ALIAS, ex_alias, CF_WORD | CF_CMDS | CF_UNSAFE | CF_INIT | CF_CONFIG},
    {"args", EX_ARGS, ex_args, CF_FILES | CF_UNSAFE | CF_INIT},
    {"buffer", EX_BUFFER, ex_buffer, CF_BANG | CF_TEXT | CF_SWITCH},
    {"bbrowse", EX_BBROWSE, nullptr, CF_BANG | CF_SWITCH},
    {"browse", EX_BROWSE, nullptr, CF_BANG | CF_TEXT | CF_SWITCH},
    {"break", EX_BREAK, ex_map, CF_BANG | CF_WORD | CF_CTRLV},
    {"change", EX_CHANGE, ex_append, CF_RANGE | CF_BANG | CF_COUNT | CF_LINES | CF_MODIFY | CF_NEEDTEXT},
    {"chdir", EX_CD, ex_cd, CF_BANG | CF_FILE | CF_UNSAFE | CF_INIT},
    {"calculate", EX_CALC, ex_echo, CF_CMDS | CF_INIT},
    {"cc", EX_CC, nullptr, CF_BANG | CF_TEXT | CF_UNSAFE | CF_SWITCH},
    {"cd", EX_CD, ex_cd, CF_BANG | CF_FILE | CF_UNSAFE | CF_INIT},
    {"close", EX_CLOSE, ex_xit, CF_BANG | CF_EXIT},
    {"copy", EX_COPY, ex_move, CF_RANGE | CF_DEST | CF_PRINTFLAG | CF_AUTOPRINT | CF_MODIFY},
    {"color", EX_COLOR, ex_color, CF_TEXT | CF_INIT | CF_CONFIG},
    {"delete", EX_DELETE, ex_delete, CF_RANGE | CF_CUTBUF | CF_COUNT | CF_PRINTFLAG | CF_AUTOPRINT | CF_MODIFY},
    {"display", EX_DISPLAY, ex_display, CF_TEXT},
    {"digraph", EX_DIGRAPH, ex_digraph, CF_BANG | CF_TEXT | CF_INIT | CF_CONFIG},
    {"do", EX_DO, ex_do, CF_CMDS | CF_INIT},
    {"edit", EX_EDIT, ex_edit, CF_BANG | CF_PLUSCMD | CF_FILE | CF_DFLFILE | CF_SWITCH},
    {"echo", EX_ECHO, ex_echo, CF_TEXT | CF_INIT},
    {"else", EX_ELSE, ex_then, CF_CMDS | CF_INIT},
    {"errlist", EX_ERRLIST, nullptr, CF_BANG | CF_FILTER | CF_FILE | CF_SWITCH},
    {"error", EX_ERROR, ex_message, CF_TEXT | CF_INIT},
    {"eval", EX_EVAL, ex_if, CF_CMDS | CF_INIT},
    {"ex", EX_EDIT, ex_edit, CF_BANG | CF_PLUSCMD | CF_FILE | CF_DFLFILE | CF_UNSAFE | CF_SWITCH},
    {"file", EX_FILE, ex_file, CF_FILE | CF_UNSAFE},
    {"global", EX_GLOBAL, ex_global, CF_RANGE | CF_BANG | CF_CMDS | CF_REGEXP | CF_DFLALL | CF_MODIFY},
    {"goto", EX_GOTO, ex_comment, CF_LINE | CF_AUTOPRINT | CF_ZERO | CF_SWITCH},
    {"gui", EX_GUI, ex_gui, CF_CMDS | CF_INIT},
    {"help", EX_HELP, nullptr, CF_WORD | CF_TEXT | CF_SWITCH},
    {"insert", EX_INSERT, ex_append, CF_LINE | CF_BANG | CF_CMDS | CF_LINES | CF_MODIFY | CF_NEEDTEXT},
    {"if", EX_IF, ex_if, CF_CMDS | CF_INIT},
    {"join", EX_JOIN, ex_join, CF_RANGE | CF_BANG | CF_COUNT | CF_DFLTWO | CF_AUTOPRINT | CF_MODIFY},
    {"k", EX_MARK, ex_mark, CF_LINE | CF_WORD},
    {"list", EX_LIST, ex_print, CF_RANGE | CF_COUNT | CF_PRINTFLAG},
    {"last", EX_LAST, ex_next, CF_UNSAFE | CF_SWITCH},
    {"let", EX_LET, ex_set, CF_BANG | CF_CMDS | CF_INIT | CF_CONFIG},
    {"lpr", EX_LPR, nullptr, CF_RANGE | CF_BANG | CF_APPEND | CF_FILTER | CF_FILE | CF_DFLALL | CF_UNSAFE},
    {"move", EX_MOVE, ex_move, CF_RANGE | CF_DEST | CF_AUTOPRINT | CF_MODIFY},
    {"mark", EX_MARK, ex_mark, CF_LINE | CF_WORD},
    {"make", EX_MAKE, nullptr, CF_BANG | CF_TEXT | CF_UNSAFE | CF_SWITCH},
    {"map", EX_MAP, ex_map, CF_BANG | CF_WORD | CF_TEXT | CF_UNSAFE | CF_INIT | CF_CONFIG | CF_CTRLV},
    {"message", EX_MESSAGE, ex_message, CF_TEXT | CF_INIT},
    {"mkexrc", EX_MKEXRC, ex_mkexrc, CF_BANG | CF_FILE | CF_UNSAFE},
    {"next", EX_NEXT, ex_next, CF_BANG | CF_FILES | CF_UNSAFE | CF_SWITCH},
    {"new", EX_NEW, ex_split, CF_UNSAFE},
    {"normal", EX_NORMAL, ex_display, 0},
    {"number", EX_NUMBER, ex_print, CF_RANGE | CF_COUNT | CF_PRINTFLAG},
    {"open", EX_OPEN, ex_edit, CF_BANG | CF_PLUSCMD | CF_FILE | CF_SWITCH},
    {"only", EX_ONLY, ex_qall, CF_BANG | CF_DFLALL | CF_DFLTWO | CF_UNSAFE},
    {"print", EX_PRINT, ex_print, CF_RANGE | CF_COUNT | CF_PRINTFLAG},
    {"previous", EX_PREVIOUS, ex_next, CF_BANG | CF_UNSAFE | CF_SWITCH},
    {"preserve", EX_PRESERVE, ex_qall, CF_DFLALL | CF_DFLTWO | CF_UNSAFE | CF_EXIT},
    {"pop", EX_POP, nullptr, CF_BANG | CF_UNSAFE | CF_SWITCH},
    {"put", EX_PUT, ex_put, CF_LINE | CF_CUTBUF | CF_ZERO | CF_MODIFY},
    {"quit", EX_QUIT, ex_xit, CF_BANG | CF_EXIT},
    {"qall", EX_QALL, ex_qall, CF_BANG | CF_EXIT},
    {"read", EX_READ, ex_read, CF_LINE | CF_FILTER | CF_FILE | CF_ZERO | CF_MODIFY},
    {"redo", EX_REDO, ex_undo, CF_WORD | CF_AUTOPRINT},
    {"rewind", EX_REWIND, ex_next, CF_BANG | CF_UNSAFE | CF_SWITCH},
    {"substitute", EX_SUBSTITUTE, ex_substitute, CF_RANGE | CF_TEXT | CF_COUNT | CF_PRINTFLAG | CF_REGEXP | CF_REPLACE | CF_AUTOPRINT | CF_INIT | CF_MODIFY},
    {"sNext", EX_SNEXTP, ex_next, CF_UNSAFE},
    {"sall", EX_SALL, ex_sall, CF_UNSAFE},
    {"safer", EX_SAFER, ex_source, CF_BANG | CF_FILE | CF_INIT},
    {"sbbrowse", EX_SBBROWSE, nullptr, CF_BANG},
    {"sbrowse", EX_SBROWSE, nullptr, CF_BANG | CF_TEXT},
    {"set", EX_SET, ex_set, CF_BANG | CF_TEXT | CF_INIT | CF_CONFIG},
    {"shell", EX_SHELL, ex_suspend, CF_UNSAFE},
    {"slast", EX_SLAST, ex_next, CF_UNSAFE},
    {"snext", EX_SNEXT, ex_next, CF_FILES},
    {"snew", EX_NEW, ex_split, CF_UNSAFE},
    {"source", EX_SOURCE, ex_source, CF_BANG | CF_FILE | CF_INIT},
    {"split", EX_SPLIT, ex_split, CF_LINE | CF_PLUSCMD | CF_FILTER | CF_FILE},
    {"srewind", EX_SREWIND, ex_next, CF_BANG | CF_UNSAFE},
    {"stop", EX_STOP, ex_suspend, CF_BANG | CF_UNSAFE},
    {"stag", EX_STAG, nullptr, CF_TEXT},
    {"stack", EX_STACK, nullptr, CF_DFLALL | CF_DFLTWO},
    {"suspend", EX_SUSPEND, ex_suspend, CF_BANG | CF_UNSAFE},
    {"to", EX_COPY, ex_move, CF_RANGE | CF_DEST | CF_PRINTFLAG | CF_AUTOPRINT | CF_MODIFY},
    {"tag", EX_TAG, nullptr, CF_BANG | CF_TEXT | CF_UNSAFE | CF_SWITCH},
    {"then", EX_THEN, ex_then, CF_CMDS | CF_INIT},
    {"try", EX_TRY, ex_then, CF_CMDS | CF_INIT},
    {"undo", EX_UNDO, ex_undo, CF_WORD | CF_AUTOPRINT},
    {"unabbreviate", EX_UNABBR, ex_map, CF_BANG | CF_WORD | CF_INIT | CF_CONFIG | CF_CTRLV},
    {"unalias", EX_UNALIAS, ex_alias, CF_WORD | CF_INIT | CF_CONFIG},
    {"unbreak", EX_UNBREAK, ex_map, CF_BANG | CF_WORD | CF_CTRLV},
    {"unmap", EX_UNMAP, ex_map, CF_BANG | CF_WORD | CF_INIT | CF_CONFIG | CF_CTRLV},
    {"vglobal", EX_VGLOBAL, ex_global, CF_RANGE | CF_BANG | CF_CMDS | CF_REGEXP | CF_DFLALL | CF_MODIFY},
    {"version", EX_VERSION, ex_version, CF_INIT},
    {"visual", EX_VISUAL, ex_edit, CF_BANG | CF_PLUSCMD | CF_FILE | CF_SWITCH},
    {"write", EX_WRITE, ex_write, CF_RANGE | CF_BANG | CF_APPEND | CF_FILTER | CF_FILE | CF_DFLALL | CF_UNSAFE},
    {"warning", EX_WARNING, ex_message, CF_TEXT | CF_INIT},
    {"while", EX_WHILE, ex_while, CF_CMDS | CF_INIT},
    {"window", EX_WINDOW, ex_window, CF_WORD},
    {"wnext", EX_WNEXT, ex_next, CF_BANG | CF_UNSAFE | CF_SWITCH},
    {"wquit", EX_WQUIT, ex_xit, CF_BANG | CF_FILE | CF_DFLFILE | CF_EXIT},
    {"xit", EX_XIT, ex_xit, CF_BANG | CF_FILE | CF_EXIT},
    {"yank", EX_YANK, ex_delete, CF_RANGE | CF_CUTBUF | CF_COUNT},
    {"z", EX_Z, ex_z, CF_LINE | CF_TEXT},
    {"~", EX_TILDE, ex_substitute, CF_RANGE | CF_TEXT | CF_MODIFY},
    {" ", EX_DOALIAS, ex_doalias, CF_RANGE | CF_BANG | CF_TEXT},
}};

// Compares each name with those after it, so a pair is tested once and an entry is not compared
// with itself. The string_view makes this a comparison of characters, with case counting: "Next"
// and "next" are different names, as are "sNext" and "snext". Being consteval, it costs nothing
// when the program runs.
consteval bool samenameonce() {
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (std::string_view(table[i].name) == table[j].name)
                return false;
    // Only equal names are caught, not a bad order. A "setting" entry placed above "set" would
    // still compile, but typing "set" in full would then select "setting", and the shorter command
    // could no longer be reached by name. A name that begins another must therefore stand before
    // it.
    return true;
}
// A second entry with the same name could not be reached through exlookup, which stops at the
// first, so a duplicate ends the build instead.
static_assert(samenameonce(), "every command name appears once");
// The index is the array size less one, written out by hand, so a new command means raising both
// numbers: 113 to 114 and 112 to 113. If only the size is raised, index 112 lands on "~" and the
// build stops here.
static_assert(std::string_view(table[112].name) == " ", "the alias entry comes last");

} // namespace

// The table itself is local to this file, and the span refers to it without copying. Its entries
// have static storage, so pointers and indexes into the span stay good for the whole run.
const std::span<const ExCommandDesc> cmdnames{table};

// Linear search for the first entry with this identifier. Identifiers may repeat where names may
// not: EX_PREVIOUS belongs to "Next" and "previous" and gives 7, the place of "Next", while EX_CD
// gives "chdir" rather than "cd". EX_DOALIAS is found here too, at 112, although exlookup passes
// over it.
int exindexof(ExIdent ident) {
    for (std::size_t i = 0; i < cmdnames.size(); ++i)
        if (cmdnames[i].ident == ident)
            return static_cast<int>(i);
    // No entry has the identifier; test for this before using the result as an index.
    return -1;
}

// Finds the command for a full name or an abbreviation, case counting. "co" passes "change",
// "chdir", "calculate", "cc", "cd" and "close" and gives "copy"; "color" needs at least "col". The
// argument must be the command word alone, since trailing characters such as a space or an
// argument keep any name from matching. An empty prefix begins every name and so gives the first
// entry, "!", which a caller must rule out beforehand if it means no command.
const ExCommandDesc *exlookup(std::string_view prefix) {
    // The alias entry is skipped by identifier, so a prefix of one blank finds nothing instead of
    // selecting it. Reordering entries within a shared prefix changes what users' abbreviations
    // do: "st" means "stop" only because that stands above "stag" and "stack".
    for (const ExCommandDesc &d : cmdnames)
        if (d.ident != EX_DOALIAS && std::string_view(d.name).starts_with(prefix))
            return &d;
    // Reached when no name begins with the prefix, including when the word is longer than the name
    // it resembles, as with "quits".
    return nullptr;
}
