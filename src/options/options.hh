// options: every setting of the editor is an option in a group on one list.
//
//   optinsert, optdelete, optfree       manage the groups on the list
//   optval, optgetstr, optputstr        find and convert one option by name
//   optset                              the "set" command's argument syntax
//   optsavetext, optsetdflt             saving changed options, default capture
//   optcomplete                         option-name completion
//   optexplicit                         was an option set explicitly
//   optwinhooks                         what the window layer plugs in
//   optglobinit, optprevfile            the global table (global, lp, user)
//   optnstring, optsstring, opt1string  converters for descriptor tables
//   optisnumber, optisstring, optisoneof
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct Buffer;
struct Window;

// The bits of OptionValue::flags; the numbers are saved in no file but are
// the documented ones, so scripts and listings agree with them.
enum : uint16_t {
    OPT_CHANGED = 0x01,    // value differs from the captured default
    OPT_SHOW = 0x02,       // list at the end of the current set command
    OPT_HIDDEN = 0x04,     // left out of set, set all and set everything
    OPT_LOCKED = 0x08,     // cannot be changed by name
    OPT_UNSAFE = 0x10,     // cannot be changed while "safer" is on
    OPT_ALLOCATED = 0x20,  // the text is the option's own copy
    OPT_REDRAW = 0x40,     // changing it redraws every window
    OPT_REFORMAT = 0x80,   // changing it reformats every window's image
    OPT_NODEFAULT = 0x100, // optsetdflt leaves it alone; never saved
};

// The value cell of one option.
struct OptionValue {
    long value = 0;                  // number, boolean (0/1) or one-of letter
    std::optional<std::string> text; // text options; nullopt is "no value"
    uint16_t flags = 0;              // OPT_* bits
};

// The limit of number options that count lines, characters or events: far
// beyond any real count, yet small enough that code computing with such a
// value (twice a window, one undo level more) cannot overflow.
inline constexpr const char *OPT_COUNTS = "0:1000000000";

struct OptionDesc;
using OptAsString = std::string (*)(const OptionDesc &desc, const OptionValue &val);
using OptStore = int (*)(const OptionDesc &desc, OptionValue &val, std::string_view text);
using OptHook = int (*)(const OptionDesc &desc, OptionValue &val, std::string_view text);

// The descriptor of one option; constant except for defaulttext.
struct OptionDesc {
    const char *longname;        // full name
    const char *shortname;       // abbreviation (may equal longname)
    OptAsString asstring;        // value as text; nullptr for booleans
    OptStore store;              // text into value: 1 changed, 0 same, -1 rejected;
                                 // nullptr exactly for booleans
    const char *limit;           // "min:max" for numbers, words for one-of, or nullptr
    OptHook changehook;          // after a change; negative on failure; or nullptr
    mutable std::optional<std::string> defaulttext; // captured by optsetdflt
};

// One group on the option list; the group inserted last is searched first.
struct OptionGroup {
    OptionGroup *next;                 // the group inserted before this one
    std::string name;                  // "global", "buf", "win", "lp", ...
    std::span<const OptionDesc> descs; // the group's descriptors
    std::span<OptionValue> values;     // their value cells, one per descriptor
};

// Positions in optglob: other modules read and write global options directly
// by these indices, as the option's kind says.
namespace og {
enum : unsigned {
    blksize,           //  0
    blkhash,           //  1
    blkcache,          //  2
    blkgrow,           //  3
    blkfill,           //  4
    blkhit,            //  5
    blkmiss,           //  6
    blkwrite,          //  7
    version,           //  8
    bitsperchar,       //  9
    gui,               //  10
    os,                //  11
    session,           //  12
    recovering,        //  13
    digraph,           //  14
    exrc,              //  15
    modeline,          //  16
    modelines,         //  17
    ignorecase,        //  18
    magic,             //  19
    novice,            //  20
    prompt,            //  21
    remap,             //  22
    report,            //  23
    shell,             //  24
    sync,              //  25
    taglength,         //  26
    tags,              //  27
    tagstack,          //  28
    tagprg,            //  29
    tagprgonce,        //  30
    autoprint,         //  31
    autowrite,         //  32
    autoselect,        //  33
    warn,              //  34
    window,            //  35
    wrapscan,          //  36
    writeany,          //  37
    defaultreadonly,   //  38
    initialstate,      //  39
    exitcode,          //  40
    keytime,           //  41
    usertime,          //  42
    safer,             //  43
    tempsession,       //  44
    newsession,        //  45
    exrefresh,         //  46
    home,              //  47
    kovrapath,         //  48
    terse,             //  49
    previousdir,       //  50
    previousfile,      //  51
    previousfileline,  //  52
    previouscommand,   //  53
    previoustag,       //  54
    nearscroll,        //  55
    optimize,          //  56
    edcompatible,      //  57
    pollfrequency,     //  58
    sentenceend,       //  59
    sentencequote,     //  60
    sentencegap,       //  61
    verbose,           //  62
    anyerror,          //  63
    directory,         //  64
    errorbells,        //  65
    warningbells,      //  66
    flash,             //  67
    program,           //  68
    backup,            //  69
    showmarkups,       //  70
    nonascii,          //  71
    beautify,          //  72
    mesg,              //  73
    sessionpath,       //  74
    maptrace,          //  75
    maplog,            //  76
    gdefault,          //  77
    matchchar,         //  78
    showname,          //  79
    writeeol,          //  80
    showtag,           //  81
    saveregexp,        //  82
    true_,             //  83
    false_,            //  84
    animation,         //  85
    completebinary,    //  86
    more,              //  87
    timeout,           //  88
    hardtabs,          //  89
    redraw,            //  90
    count
};
static_assert(count == 91, "the global group has 91 options");
} // namespace og

// Positions in lpval.
namespace olp {
enum : unsigned { lptype, lpcrlf, lpout, lpcolumns, lpwrap, lplines, lpconvert,
                  lpformfeed, lppaper, lpnumber, count };
static_assert(count == 10, "the lp group has 10 options");
} // namespace olp

extern OptionValue optglob[og::count];
extern OptionValue lpval[olp::count];
extern OptionValue optuser[26];
extern const OptionDesc ogdesc[og::count];  // descriptors of optglob
extern const OptionDesc lpdesc[olp::count]; // descriptors of lpval
extern const OptionDesc userdesc[26];       // descriptors of optuser, "a" to "z"

// Typed access to a global option by its index.
inline long &o_num(unsigned i) { return optglob[i].value; }
inline bool o_bool(unsigned i) { return optglob[i].value != 0; }
inline char o_letter(unsigned i) { return static_cast<char>(optglob[i].value); }
// The text of a text option, or nullptr when it has none.
inline const char *o_text(unsigned i) {
    return optglob[i].text ? optglob[i].text->c_str() : nullptr;
}
// Replaces the text of a global text option (nullopt clears it).
void o_settext(unsigned i, std::optional<std::string_view> text);

// Adds a group at the front of the list: it is searched first.
void optinsert(std::string_view name, std::span<const OptionDesc> descs,
               std::span<OptionValue> values);
// Removes the first group whose value cells are `values` (the arrays stay).
void optdelete(std::span<OptionValue> values);
// Drops the texts of the values flagged OPT_ALLOCATED; flags stay.
void optfree(std::span<OptionValue> values);

std::string optnstring(const OptionDesc &desc, const OptionValue &val);
std::string optsstring(const OptionDesc &desc, const OptionValue &val);
std::string opt1string(const OptionDesc &desc, const OptionValue &val);
int optisnumber(const OptionDesc &desc, OptionValue &val, std::string_view text);
int optisstring(const OptionDesc &desc, OptionValue &val, std::string_view text);
int optisoneof(const OptionDesc &desc, OptionValue &val, std::string_view text);

// The first option whose long or short name is `name`, or nullptr.
OptionValue *optval(std::string_view name);
// The value as text, or nullopt when there is no such option; a boolean
// gives the current text of the "true" or "false" option.
std::optional<std::string> optgetstr(std::string_view name, const OptionDesc **desc = nullptr);
// Stores a value given as text (the let command); false when refused or failed.
[[nodiscard]] bool optputstr(std::string_view name, std::string_view text, bool bang);
// The set command: `out` receives the text to show, never more than
// `outsize` bytes ("too big!" otherwise); false when some item failed.
[[nodiscard]] bool optset(bool bang, std::string_view args, std::string &out, std::size_t outsize);
// "set" lines for every changed option that may be saved, for mkexrc; a text
// holding a line break is saved as a "let" of a string literal instead.
std::string optsavetext();
// Appends optsavetext() to the end of a buffer; defined with the buffer layer.
void optsave(Buffer *buf);
// Captures the current values as the defaults that set and saving compare to.
void optsetdflt();
// Completion of the option name (or "name=" value) that ends at `cursor` in
// an ex command line: the text to insert (a tab: no completion possible).
// When several names match and nothing can be added, the result is empty
// and `shown`, when given, receives the matching names separated by blanks,
// for the caller to show on the window's command line.
std::string optcomplete(std::string_view line, std::size_t cursor, std::string *shown = nullptr);

// An option counts as set explicitly while it is flagged OPT_CHANGED: set by
// name since the defaults were captured, to a value differing from them (and
// anything set by name before the capture). The message layer leaves
// "exitcode" alone on errors when this is true.
inline bool optexplicit(const OptionValue &val) { return (val.flags & OPT_CHANGED) != 0; }

// What the option layer needs from the window layer, which fills these in
// when it starts; an empty slot means there are no windows.
struct OptWindowHooks {
    int (*columns)();            // the default window's column count
    void (*mark)(uint16_t what); // OPT_REFORMAT: every window reformats its image;
                                 // OPT_REDRAW: every window not yet marked redraws
};
extern OptWindowHooks optwinhooks;

// Sets the global, lp and user defaults, reads the environment and inserts
// the three groups; "home" and "kovrapath" keep what osinit left unless the
// environment replaces them. Calling it again restores the same state.
void optglobinit();
// Records the alternate file and its line; a null name changes nothing.
void optprevfile(const char *name, long line);
