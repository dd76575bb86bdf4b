// The vi command state: the table of commands, the parser that assembles a
// command from keys, and the performer that runs it with its tweaks and
// operator.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "message/message.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

// Turns keys into vi commands and runs them, driven by a table indexed by key code that gives each
// handler, the situations it may run in (WHEN_) and its side effects (TWEAK_). vipush hangs a
// ViCommand and the callbacks on a new edit state, and viparse fills that ViCommand until it can
// report CMD_DONE. viperform then checks the table row, runs the handler and, if an operator is
// pending, applies oper to the text between the old and new cursor. Failure resets the ViCommand,
// while CMD_MORE keeps it to be continued. The dot variables remember what '.' repeats, shared by
// all windows.
constexpr ViKey vikeys[128] = {
    /*   0 ^@    */ {nullptr, 0, 0, "nul"},
    /*   1 ^A    */ {m_search, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_MARK, "^A"},
    /*   2 ^B    */ {m_scroll, WHEN_SEL | WHEN_ONCE, TWEAK_FRONT, "^B"},
    /*   3 ^C    */ {nullptr, 0, 0, "^C"},
    /*   4 ^D    */ {m_scroll, WHEN_SEL | WHEN_ONCE | WHEN_OPEN, TWEAK_FIXCOL, "^D"},
    /*   5 ^E    */ {m_scroll, WHEN_SEL | WHEN_ONCE, TWEAK_FIXCOL, "^E"},
    /*   6 ^F    */ {m_scroll, WHEN_SEL | WHEN_ONCE, TWEAK_FRONT, "^F"},
    /*   7 ^G    */ {m_absolute, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_EMPTY, 0, "^G"},
    /*   8 ^H    */ {m_left, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, "^H"},
    /*   9 ^I    */ {m_tag, WHEN_ONCE | WHEN_OPEN, 0, "^I"},
    /*  10 ^J    */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_INCL | TWEAK_LINE, "^J"},
    /*  11 ^K    */ {nullptr, 0, 0, "^K"},
    /*  12 ^L    */ {v_expose, WHEN_SEL | WHEN_ONCE | WHEN_EMPTY, 0, "^L"},
    /*  13 ^M    */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE, "^M"},
    /*  14 ^N    */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_INCL | TWEAK_LINE, "^N"},
    /*  15 ^O    */ {nullptr, 0, 0, "^O"},
    /*  16 ^P    */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_INCL | TWEAK_LINE, "^P"},
    /*  17 ^Q    */ {nullptr, 0, 0, "^Q"},
    /*  18 ^R    */ {v_undo, WHEN_ONCE | WHEN_OPEN | WHEN_EMPTY, 0, "^R"},
    /*  19 ^S    */ {nullptr, 0, 0, "^S"},
    /*  20 ^T    */ {v_tag, WHEN_OPEN | WHEN_EMPTY, 0, "^T"},
    /*  21 ^U    */ {m_scroll, WHEN_SEL | WHEN_ONCE | WHEN_OPEN, TWEAK_FIXCOL, "^U"},
    /*  22 ^V    */ {v_visible, WHEN_SEL | WHEN_ONCE, TWEAK_LINE, "^V"},
    /*  23 ^W    */ {v_window, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, 0, "^W"},
    /*  24 ^X    */ {m_column, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_MARK, "^X"},
    /*  25 ^Y    */ {m_scroll, WHEN_SEL | WHEN_ONCE, TWEAK_FIXCOL, "^Y"},
    /*  26 ^Z    */ {v_notex, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, "^Z"},
    /*  27 ^[    */ {v_visible, WHEN_SEL, 0, "^obra"},
    /*  28 ^\    */ {nullptr, 0, 0, "^bksl"},
    /*  29 ^]    */ {v_tag, WHEN_ONCE | WHEN_OPEN, 0, "^cbra"},
    /*  30 ^^    */ {v_notex, WHEN_ONCE | WHEN_OPEN | WHEN_EMPTY, TWEAK_FRONT, "^^"},
    /*  31 ^_    */ {nullptr, 0, 0, "^_"},
    /*  32 ' '   */ {m_right, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, "l"},
    /*  33 '!'   */ {nullptr, 0, TWEAK_DOT | TWEAK_FRONT | TWEAK_LINE | TWEAK_OPER | TWEAK_UNDO, "bang"},
    /*  34 '"'   */ {nullptr, 0, 0, "quote"},
    /*  35 '#'   */ {v_number, WHEN_ONCE | WHEN_OPEN | WHEN_HIST, TWEAK_DOT | TWEAK_UNDO, "hash"},
    /*  36 '$'   */ {m_column, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_INCL, "dollar"},
    /*  37 '%'   */ {m_absolute, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, "pct"},
    /*  38 '&'   */ {v_notex, 0, TWEAK_DOT | TWEAK_FIXCOL | TWEAK_INCL | TWEAK_LINE | TWEAK_UNDO, "amp"},
    /*  39 "'"   */ {m_mark, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE | TWEAK_MARK, "apost"},
    /*  40 '('   */ {m_bsentence, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, "open"},
    /*  41 ')'   */ {m_fsentence, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, "close"},
    /*  42 '*'   */ {v_notex, WHEN_OPEN | WHEN_EMPTY, TWEAK_FRONT, nullptr},
    /*  43 '+'   */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE, nullptr},
    /*  44 ','   */ {m_csearch, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, "comma"},
    /*  45 '-'   */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE, nullptr},
    /*  46 '.'   */ {nullptr, 0, 0, "stop"},
    /*  47 '/'   */ {m_search, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_MARK, "slash"},
    /*  48 '0'   */ {m_column, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_MARK, nullptr},
    /*  49 '1'   */ {nullptr, 0, 0, nullptr},
    /*  50 '2'   */ {nullptr, 0, 0, nullptr},
    /*  51 '3'   */ {nullptr, 0, 0, nullptr},
    /*  52 '4'   */ {nullptr, 0, 0, nullptr},
    /*  53 '5'   */ {nullptr, 0, 0, nullptr},
    /*  54 '6'   */ {nullptr, 0, 0, nullptr},
    /*  55 '7'   */ {nullptr, 0, 0, nullptr},
    /*  56 '8'   */ {nullptr, 0, 0, nullptr},
    /*  57 '9'   */ {nullptr, 0, 0, nullptr},
    /*  58 ':'   */ {v_ex, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, 0, "colon"},
    /*  59 ';'   */ {m_csearch, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, "semi"},
    /*  60 '<'   */ {nullptr, 0, TWEAK_DOT | TWEAK_FRONT | TWEAK_LINE | TWEAK_OPER | TWEAK_UNDO, "lt"},
    /*  61 '='   */ {nullptr, 0, TWEAK_DOT | TWEAK_OPER | TWEAK_UNDO, nullptr},
    /*  62 '>'   */ {nullptr, 0, TWEAK_DOT | TWEAK_FRONT | TWEAK_LINE | TWEAK_OPER | TWEAK_UNDO, "gt"},
    /*  63 '?'   */ {m_search, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_MARK, "quest"},
    /*  64 '@'   */ {v_at, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, 0, "at"},
    /*  65 'A'   */ {v_input, WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  66 'B'   */ {m_bigword, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, nullptr},
    /*  67 'C'   */ {v_notop, WHEN_OPEN, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  68 'D'   */ {v_notop, WHEN_OPEN, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  69 'E'   */ {m_bigword, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, nullptr},
    /*  70 'F'   */ {m_csearch, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, nullptr},
    /*  71 'G'   */ {m_absolute, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE | TWEAK_MARK, nullptr},
    /*  72 'H'   */ {m_scrnrel, WHEN_SEL | WHEN_ONCE | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE, nullptr},
    /*  73 'I'   */ {v_input, WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  74 'J'   */ {v_notex, WHEN_OPEN, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  75 'K'   */ {v_notex, WHEN_OPEN, 0, nullptr},
    /*  76 'L'   */ {m_scrnrel, WHEN_SEL | WHEN_ONCE | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE, nullptr},
    /*  77 'M'   */ {m_scrnrel, WHEN_SEL | WHEN_ONCE | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE, nullptr},
    /*  78 'N'   */ {m_search, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_MARK, nullptr},
    /*  79 'O'   */ {v_input, WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  80 'P'   */ {v_paste, WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  81 'Q'   */ {v_ex, WHEN_OPEN | WHEN_EMPTY, 0, nullptr},
    /*  82 'R'   */ {v_input, WHEN_ONCE | WHEN_OPEN | WHEN_HIST, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  83 'S'   */ {v_notop, WHEN_OPEN, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  84 'T'   */ {m_csearch, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, nullptr},
    /*  85 'U'   */ {v_undo, WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_FRONT | TWEAK_UNDO, nullptr},
    /*  86 'V'   */ {v_visible, WHEN_SEL | WHEN_ONCE | WHEN_OPEN, TWEAK_LINE, nullptr},
    /*  87 'W'   */ {m_bigword, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, nullptr},
    /*  88 'X'   */ {v_delchar, WHEN_ONCE | WHEN_OPEN | WHEN_HIST, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  89 'Y'   */ {v_notop, WHEN_OPEN, 0, nullptr},
    /*  90 'Z'   */ {v_quit, WHEN_ONCE | WHEN_OPEN | WHEN_EMPTY, 0, nullptr},
    /*  91 '['   */ {m_bsection, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_LINE | TWEAK_MARK, "obra"},
    /*  92 '\\'  */ {nullptr, 0, 0, "bksl"},
    /*  93 ']'   */ {m_fsection, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_LINE | TWEAK_MARK, "cbra"},
    /*  94 '^'   */ {m_front, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, nullptr},
    /*  95 '_'   */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_FRONT | TWEAK_INCL | TWEAK_LINE, nullptr},
    /*  96 '`'   */ {m_mark, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_MOVE, TWEAK_MARK, "grave"},
    /*  97 'a'   */ {v_input, WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /*  98 'b'   */ {m_word, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, nullptr},
    /*  99 'c'   */ {nullptr, 0, TWEAK_DOT | TWEAK_OPER | TWEAK_UNDO, nullptr},
    /* 100 'd'   */ {nullptr, 0, TWEAK_DOT | TWEAK_OPER | TWEAK_UNDO, nullptr},
    /* 101 'e'   */ {m_word, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, nullptr},
    /* 102 'f'   */ {m_csearch, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, nullptr},
    /* 103 'g'   */ {nullptr, 0, 0, nullptr},
    /* 104 'h'   */ {m_left, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, nullptr},
    /* 105 'i'   */ {v_input, WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_DOT | TWEAK_KEEPCOL | TWEAK_UNDO, nullptr},
    /* 106 'j'   */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_INCL | TWEAK_LINE, nullptr},
    /* 107 'k'   */ {m_updown, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_INCL | TWEAK_LINE, nullptr},
    /* 108 'l'   */ {m_right, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, nullptr},
    /* 109 'm'   */ {v_setmark, WHEN_ONCE | WHEN_OPEN, 0, nullptr},
    /* 110 'n'   */ {m_search, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_MARK, nullptr},
    /* 111 'o'   */ {v_input, WHEN_OPEN | WHEN_HIST | WHEN_EMPTY, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /* 112 'p'   */ {v_paste, WHEN_ONCE | WHEN_OPEN | WHEN_HIST, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /* 113 'q'   */ {nullptr, 0, 0, nullptr},
    /* 114 'r'   */ {v_delchar, WHEN_ONCE | WHEN_OPEN | WHEN_HIST, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /* 115 's'   */ {v_notop, WHEN_OPEN, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /* 116 't'   */ {m_csearch, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_INCL, nullptr},
    /* 117 'u'   */ {v_undo, WHEN_ONCE | WHEN_OPEN | WHEN_EMPTY, 0, nullptr},
    /* 118 'v'   */ {v_visible, WHEN_SEL | WHEN_ONCE | WHEN_OPEN, 0, nullptr},
    /* 119 'w'   */ {m_word, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, nullptr},
    /* 120 'x'   */ {v_delchar, WHEN_ONCE | WHEN_OPEN | WHEN_HIST, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /* 121 'y'   */ {nullptr, 0, TWEAK_OPER, nullptr},
    /* 122 'z'   */ {m_z, WHEN_SEL | WHEN_ONCE, TWEAK_FIXCOL, nullptr},
    /* 123 '{'   */ {m_bsection, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, "ocur"},
    /* 124 '|'   */ {m_column, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, TWEAK_KEEPCOL | TWEAK_MARK, "bar"},
    /* 125 '}'   */ {m_fsection, WHEN_SEL | WHEN_ONCE | WHEN_OPEN | WHEN_HIST | WHEN_MOVE, 0, "ccur"},
    /* 126 '~'   */ {v_delchar, WHEN_ONCE | WHEN_OPEN | WHEN_HIST, TWEAK_DOT | TWEAK_UNDO, nullptr},
    /* 127 ^?    */ {nullptr, 0, 0, nullptr},
};

// Rows are found by position alone, so a misplaced one would silently rebind keys. If a row ahead
// of 'y' were dropped, vikeys['y'] would hold the 'z' row, which has a handler, and the build
// would stop here.
consteval bool checkkeys() {
    // the operator keys carry their tweaks but no handler: the parser takes them
    for (const char k : {'!', '<', '>', '=', 'c', 'd', 'y'})
        if (vikeys[static_cast<unsigned char>(k)].func || !(vikeys[static_cast<unsigned char>(k)].tweak & TWEAK_OPER))
            return false;
    return vikeys[0].help && vikeys[127].func == nullptr;
}
static_assert(checkkeys(), "the operators and the ends of vikeys");

// The command '.' repeats, saved by viperform with its counts already multiplied and TWEAK_DOTTING
// set. Until something is saved its command is 0, whose row has no handler, so '.' is refused.
ViCommand dotcmd{};
// True when dotcmd was an operator applied to a selection, in which case '.' without a selection
// has to build a range from dotlines.
bool dotviz = false;
// Height of that selection in lines, or 0 if it was not linewise; viperform refuses to repeat the
// latter unless there is a new selection.
long dotlines = 0;

namespace {

// Counts stop growing here instead of overflowing.
constexpr int32_t COUNT_MAX = 999999999;

// Callers compute in long long first: 999999999 * 10 + 9 does not fit in 32 bits, and two capped
// counts multiply to just under 10^18, which still fits in 64.
int32_t clampcount(long long n) { return static_cast<int32_t>(std::min<long long>(n, COUNT_MAX)); }

// These keys go into oper instead of command, so the parser waits for a motion after them.
// viperform reads just the tweaks of an operator's row.
bool isoperator(int key) {
    return key == 'c' || key == 'd' || key == 'y' || key == '<' || key == '=' || key == '>' ||
           key == '!' || key == '\\';
}

// Commands that are incomplete without one more key, which ends up in key2 and key2char. 23 is ^W;
// '#' and 'z' are handled apart because digits may come before their argument.
bool takesarg(int key) {
    switch (key) {
    case '[': case ']': case '@': case '\'': case 'r': case 't': case 'f': case 'm':
    case 'T': case 'F': case 'Z': case '`': case 23:
        return true;
    default:
        return false;
    }
}

// A count typed before a cut buffer name or an operator multiplies the
// counts typed later (3"a2yy and 2d3w act on six), as in other vi editors.
void holdcount(ViCommand &c) {
    // Without a fresh count, a count2 held earlier has to survive, as in 3"ayy, where the operator
    // key arrives with count 0 and count2 3.
    if (!c.count)
        return;
    // For 3"a2yy the first call moves 3 into count2, the second finds count 2 and makes count2 6.
    // Clearing count afterwards lets the motion's own digits start from zero.
    c.count2 = c.count2 ? clampcount(static_cast<long long>(c.count2) * c.count) : c.count;
    c.count = 0;
}

// Gives up the command being typed. Resetting first means the next key begins a new command
// instead of continuing the broken one.
CommandResult cancel(ViCommand &c) {
    viinitcmd(c);
    return CMD_ERROR;
}

// Called when the parser wants the coming key as typed, for example a buffer name or the argument
// of 'f'. The parse callback gets no window, hence windefault.
void nomap() {
    if (windefault && windefault->state)
        windefault->state->mapflags |= MAP_NOMAP;
}

// The continuation bytes a key beginning with byte b brings in the
// window's buffer.
unsigned utf8more(int b) {
    // Zero means the byte stands alone. That is also the answer for keys outside one byte and when
    // there is no window, state or cursor to supply a buffer.
    const Window *win = windefault;
    if (b < 0 || b > 0xFF || !win || !win->state || !win->state->cursor)
        return 0;
    return viutf8more(win->state->cursor->buffer, static_cast<unsigned char>(b));
}

// The argument key: done, or awaiting the rest of a UTF-8 character.
void argkey(ViCommand &c, int key) {
    // The first byte stays in key2 even for a longer character, because PARSE_ARGMORE later works
    // out the sequence length from it again.
    c.key2 = static_cast<char>(key);
    c.key2char = static_cast<unsigned char>(key);
    c.key2more = static_cast<uint8_t>(utf8more(key));
    c.parsestate = c.key2more ? PARSE_ARGMORE : PARSE_DONE;
    if (c.key2more)
        nomap();
}


// The parse callback: takes one key, advances parsestate and returns CMD_MORE until the command is
// complete. All progress lives in the ViCommand behind info, so nothing is lost between calls.
CommandResult viparse(int key, void *info) {
    ViCommand &c = *static_cast<ViCommand *>(info);
    if (c.parsestate == PARSE_DONE)
        viinitcmd(c); // a command left behind when its state gave up (a failed search line)
    // ^O leaves the parse state alone and just marks the next key as unmapped. A second ^O finds
    // quoted set and is taken as an ordinary key.
    if (key == 15 && !c.quoted) {
        c.quoted = true;
        nomap();
        return CMD_MORE;
    }
    c.quoted = false;
    const bool digit = key >= '0' && key <= '9';
    switch (c.parsestate) {
    // The key after '"' names the cut buffer, after which parsing returns to the start so that a
    // count, an operator or a command can follow.
    case PARSE_CUTBUF:
        if (key == 27)
            return cancel(c);
        c.cutbuf = static_cast<char>(key);
        holdcount(c);
        c.parsestate = PARSE_START;
        break;
    case PARSE_START:
        // '0' is a digit only once a count has begun: in 10j it makes the count 10, while alone it
        // falls through to become the column command below.
        if (digit && (c.count || key != '0')) {
            c.count = clampcount(static_cast<long long>(c.count) * 10 + (key - '0'));
            break;
        }
        // Reached with no count pending, since otherwise the digit branch would have taken the
        // key.
        if (key == '0') {
            c.command = '0';
            c.parsestate = PARSE_DONE;
            break;
        }
        if (isoperator(key)) {
            Window *win = windefault;
            if (win && win->seltop) {
                c.oper = static_cast<char>(key);
                c.command = win->seltype == 'c' ? 'e' : '_';
                c.parsestate = PARSE_DONE;
            } else if (c.oper == key) {
                // A doubled operator such as dd or >> acts on lines, which the linewise tweaks of
                // '_' provide.
                c.command = '_';
                c.parsestate = PARSE_DONE;
            } else if (c.oper) {
                // Two different operators in a row, as in dy, do not form a command.
                return cancel(c);
            } else {
                c.oper = static_cast<char>(key);
                // Frees count for the motion: 2d3w holds 2 here, collects 3 later, and viperform
                // multiplies them to 6.
                holdcount(c);
            }
            break;
        }
        if (key == '"') {
            c.parsestate = PARSE_CUTBUF;
            nomap();
            break;
        }
        // The command table has 128 rows, so larger keys cannot be commands, though they may still
        // be arguments.
        if (key > 127)
            return cancel(c);
        c.command = static_cast<char>(key);
        // These two can be followed by a second number, which needs count2 empty. A count held
        // there by a cut buffer name is therefore folded into count first.
        if (key == '#' || key == 'z') {
            // a held count applies here as the first count
            if (c.count2) {
                c.count = c.count ? clampcount(static_cast<long long>(c.count) * c.count2) : c.count2;
                c.count2 = 0;
            }
            c.parsestate = PARSE_COUNT2;
            nomap();
        } else if (takesarg(key)) {
            c.parsestate = PARSE_ARG;
            nomap();
        } else {
            c.parsestate = PARSE_DONE;
        }
        break;
    case PARSE_COUNT2:
        if (digit) {
            c.count2 = clampcount(static_cast<long long>(c.count2) * 10 + (key - '0'));
            break;
        }
        // The first key that is not a digit ends the second number and is itself the argument,
        // with the same ^V, ^X and Esc treatment.
        [[fallthrough]];
    case PARSE_ARG:
        // 22 is ^V, which makes the next key the argument whatever it is, even Esc; 24 is ^X,
        // which introduces two hex digits.
        if (key == 22) {
            c.parsestate = PARSE_QUOTE;
            nomap();
        } else if (key == 24) {
            c.parsestate = PARSE_HEX1;
            nomap();
        } else if (key == 27) {
            return cancel(c);
        } else {
            argkey(c, key);
        }
        break;
    case PARSE_QUOTE:
        // Goes through argkey as well, so a quoted first byte of a UTF-8 character still waits for
        // its remaining bytes.
        argkey(c, key);
        break;
    case PARSE_ARGMORE: {
        // Continuation bytes have the form 10xxxxxx. Another key here means the character was
        // broken off, and the whole command is dropped with it.
        if ((key & 0xC0) != 0x80)
            return cancel(c);
        // Bytes are packed with the first one highest. For e acute, 0xC3 followed by 0xA9 gives
        // 0xC3A9, which is unpacked and decoded below to 0xE9.
        c.key2char = c.key2char << 8 | static_cast<unsigned char>(key);
        if (--c.key2more > 0) {
            nomap();
            break;
        }
        // the bytes so far, first byte highest, make one character or nothing
        char bytes[4] = {};
        // key2more has counted down to zero by now, so the length is derived afresh from the first
        // byte. The cast matters where char is signed: a negative value would make utf8more return
        // 0.
        const std::size_t n = utf8more(static_cast<unsigned char>(c.key2)) + 1;
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(c.key2char >> (8 * (n - 1 - i)));
        const Chr ch = chrdecode(bytes, n, Enc::utf8);
        // The decoder must use up exactly the bytes collected; a different length means they do
        // not form one character.
        if (ch.len != n)
            return cancel(c);
        c.key2char = ch.code;
        c.parsestate = PARSE_DONE;
        break;
    }
    case PARSE_HEX1:
    case PARSE_HEX2: {
        const int h = vihexvalue(key);
        if (h < 0)
            return cancel(c);
        if (c.parsestate == PARSE_HEX1) {
            // The first digit is the high half: ^X 4 1 stores 0x40 here, then ORs in 1 to give
            // 0x41, 'A'.
            c.key2 = static_cast<char>(h << 4);
            c.parsestate = PARSE_HEX2;
            nomap();
        } else {
            // the Latin-1 character of that code
            c.key2 = static_cast<char>(static_cast<unsigned char>(c.key2) | h);
            // argkey is bypassed on purpose of the format: the two digits are a complete character
            // code, so a value such as 0xC3 does not wait for continuation bytes.
            c.key2char = static_cast<unsigned char>(c.key2);
            c.parsestate = PARSE_DONE;
        }
        break;
    }
    case PARSE_DONE:
        break;
    }
    return c.parsestate == PARSE_DONE ? CMD_DONE : CMD_MORE;
}

CommandResult viperformstate(Window *win) {
    return viperform(win, *static_cast<ViCommand *>(win->state->info));
}

CursorShape vishape(Window *) { return CURSOR_COMMAND; }

// Installed by vipush as the state's freeinfo, matching the new there.
void freevi(void *info) { delete static_cast<ViCommand *>(info); }

// The performer's counterpart of cancel: the command is cleared so that neither its operator nor
// its counts leak into the next one.
CommandResult refuse(ViCommand &c) {
    viinitcmd(c);
    return CMD_ERROR;
}

// The mask keeps the index inside the table but folds high bytes onto low keys, 0xE9 onto 'i' for
// instance, so viperform tests for commands above 127 itself.
const ViKey &keyof(char command) { return vikeys[static_cast<unsigned char>(command) & 127]; }

// The lines of the selection.
long selectionlines(Window *win) {
    return markline(*win->selbottom) - markline(*win->seltop) + 1;
}

// Works on a local mark so that m keeps its position; falls back to offset 0 if the line cannot be
// set.
long linestart(Window *win, const Mark &m) {
    Mark l{nullptr, m.buffer, 0};
    (void)win;
    return marksetline(&l, markline(m)) ? l.offset : 0;
}

// Offset just past the line of m, including its newline. When there is no following line, the end
// of the buffer serves instead.
long nextlinestart(const Mark &m) {
    Mark l{nullptr, m.buffer, 0};
    return marksetline(&l, markline(m) + 1) ? l.offset : b_num(m.buffer, ob::bufchars);
}

} // namespace

// Prepares for a new command. tweak is not cleared, because viperform sets it from the table
// before reading it.
void viinitcmd(ViCommand &vinf) {
    vinf.count = vinf.count2 = 0;
    vinf.cutbuf = vinf.oper = vinf.command = vinf.key2 = 0;
    vinf.key2char = 0;
    vinf.key2more = 0;
    vinf.parsestate = PARSE_START;
    vinf.quoted = false;
}

// Pushes a command state onto the window. A given cursor mark becomes the state's cursor, with
// separate top and bottom marks allocated at the same offset; with a null cursor the marks stay as
// statepush left them.
EditState *vipush(Window *win, uint16_t flags, Mark *cursor) {
    EditState *st = statepush(win, flags);
    auto *c = new ViCommand{};
    viinitcmd(*c);
    // The ViCommand belongs to the state from here on and is released through freeinfo. parse and
    // perform both cast info back to this type, so the assignments must stay together.
    st->info = c;
    st->freeinfo = freevi;
    st->parse = viparse;
    st->perform = viperformstate;
    st->shape = vishape;
    st->modename = flags & ST_ONCE ? "One Cmd" : "Command";
    st->mapflags |= MAP_COMMAND;
    if (cursor) {
        st->cursor = cursor;
        st->top = markalloc(cursor->buffer, cursor->offset);
        st->bottom = markalloc(cursor->buffer, cursor->offset);
    }
    // Gives vertical moves a starting column. An empty buffer has no character to measure, and a
    // state with acton set leaves the window's column untouched.
    if (!st->acton && st->cursor && b_num(st->cursor->buffer, ob::bufchars) > 0)
        win->wantcol = win->md->mark2col(win, *st->cursor, true);
    return st;
}

CommandResult viperform(Window *win, ViCommand &vinf) {
    EditState *st = win->state;
    Mark *cursor = st->cursor;
    Buffer *buf = cursor->buffer;

    bufwilldo(*cursor, false);
    // In display modes with tagnext, Enter acts as ^] (29), the tag command. The swap has to
    // precede the table lookup below.
    if (win->md->tagnext && vinf.command == '\r')
        vinf.command = 29;
    vinf.tweak = keyof(vinf.command).tweak;

    if (vinf.command == '.') {
        // A count typed with '.' replaces the remembered one and stays for later repeats: after
        // 3x, 5. acts with 5, and so does a following plain '.'.
        if (vinf.count)
            dotcmd.count = vinf.count;
        // Brings the saved tweaks along too, so the row of '.' plays no further part.
        vinf = dotcmd;
        if (dotviz && !win->seltop) {
            if (dotlines == 0)
                return refuse(vinf);
            // The saved command is '_', so repeating an operator that covered three selected lines
            // runs '_' with count 3 from the cursor. This overrides a count typed before '.'.
            vinf.count = static_cast<int32_t>(std::min<long>(dotlines, COUNT_MAX));
        }
    }

    const ViKey &k = keyof(vinf.command);
    // Refusal comes before anything is edited. 'J', for instance, has just WHEN_OPEN, so it is
    // refused with a selection, in ST_POP or ST_ONCE states, where acton is set, and after an
    // operator; 'w' passes all of these. The missing-handler test also catches unassigned keys.
    if ((win->seltop && !(k.when & WHEN_SEL)) ||
        ((st->flags & (ST_POP | ST_ONCE)) && !(k.when & WHEN_ONCE)) ||
        ((st->flags & ST_OPEN) && !(k.when & WHEN_OPEN)) ||
        (st->acton && !(k.when & WHEN_HIST)) || (vinf.oper && !(k.when & WHEN_MOVE)) ||
        // a selection is not the text of a command line (^O there)
        (vinf.oper && win->seltop && win->seltop->buffer != buf) ||
        (b_bool(buf, ob::locked) && ((vinf.tweak & TWEAK_UNDO) || vinf.oper)) || !k.func ||
        static_cast<unsigned char>(vinf.command) > 127)
        return refuse(vinf);

    // Handlers without WHEN_EMPTY get a buffer holding at least one character to work on.
    if (b_num(buf, ob::bufchars) == 0 && !(k.when & WHEN_EMPTY)) {
        // the newline an empty buffer gets is no change of the user's
        const long modified = b_num(buf, ob::modified);
        const Mark start{nullptr, buf, 0};
        bufreplace(start, start, "\n", 1);
        b_num(buf, ob::modified) = modified;
        // Puts the cursor on the new newline, wherever the insertion may have left the mark.
        cursor->offset = 0;
    }

    // Operator traits join those of the motion: 'w' has none, but '>' adds TWEAK_LINE, so >w
    // shifts whole lines.
    if (vinf.oper)
        vinf.tweak |= keyof(vinf.oper).tweak;
    // Combines the count held before the operator with the motion's count. Clearing count2 keeps a
    // command that is performed again from multiplying twice.
    if (vinf.count2) {
        vinf.count = vinf.count ? clampcount(static_cast<long long>(vinf.count) * vinf.count2) : vinf.count2;
        vinf.count2 = 0;
    }

    // Made before the handler or operator runs; skipped under ST_MORE, where an earlier command is
    // being finished, not a new one started.
    if ((vinf.tweak & TWEAK_UNDO) && !(st->flags & ST_MORE))
        bufwilldo(*cursor, true);

    MarkHandle from, to;
    // The selection's ends replace the motion, so the handler is not called in this branch.
    if (vinf.oper && win->seltop) {
        from = MarkHandle(win->seltop->buffer, win->seltop->offset);
        to = MarkHandle(win->selbottom->buffer, win->selbottom->offset);
        if (!st->acton) {
            dotcmd = vinf;
            dotcmd.tweak |= TWEAK_DOTTING;
            dotviz = true;
            dotlines = win->seltype == 'l' ? selectionlines(win) : 0;
        }
    } else {
        from = MarkHandle(cursor->buffer, cursor->offset);
        // a command performed again to finish (input with a count) is saved
        // as it was first typed
        if ((vinf.tweak & TWEAK_DOT) && !st->acton && !(st->flags & ST_MORE)) {
            // Saved before the handler runs and after the counts are combined, so 2d3w is
            // remembered as count 6 with nothing in count2.
            dotcmd = vinf;
            dotcmd.tweak |= TWEAK_DOTTING;
            dotviz = false;
            dotlines = 0;
        }
        const CommandResult r = k.func(win, vinf);
        // vinf is left intact here, since the command is to be performed again with the same
        // settings.
        if (r == CMD_MORE)
            return CMD_MORE;
        if (r == CMD_ERROR)
            return refuse(vinf);
        if (win->state != st || !win->state)
            goto done; // the command left this state (a window or buffer change)
        // Fetched again because the handler may have given the state another cursor mark.
        cursor = st->cursor;
        // Settles the column after a move. 'j' and 'k' carry TWEAK_KEEPCOL, so crossing a short
        // line does not change wantcol, whereas 'w' records its new column. With an operator
        // pending the update waits until the text has been changed.
        if (vinf.tweak & TWEAK_FRONT)
            (void)m_front(win, vinf);
        else if (vinf.tweak & TWEAK_FIXCOL)
            cursor->offset = dispmove(win, 0, win->wantcol).offset;
        else if (!vinf.oper && !(vinf.tweak & TWEAK_KEEPCOL))
            win->wantcol = dispmark2col(win);
        to = MarkHandle(cursor->buffer, cursor->offset);
    }

    // Remembers where the jump began. This must come before the swap below, while from is still
    // the starting point, and is skipped if the command went to another buffer.
    if ((vinf.tweak & TWEAK_MARK) && !st->acton && from->buffer == win->cursor->buffer) {
        if (win->prevcursor)
            markfree(win->prevcursor);
        win->prevcursor = markalloc(from->buffer, from->offset);
    }

    if (vinf.oper) {
        // Offsets from different buffers cannot bound a range; a motion to a mark elsewhere could
        // lead here.
        if (from->buffer != to->buffer) {
            msg(LEVEL_ERROR, "would span buffers");
            return refuse(vinf);
        }
        // Backward motions such as db end before they start; from here on from is the lower end.
        if (to->offset < from->offset)
            std::swap(from, to);
        // Taken before from is pulled back to its line start, so the cursor stays at the lower end
        // of the motion itself.
        cursor->offset = from->offset;
        Buffer *b = from->buffer;
        // Within one line '=' works on the characters covered; once the range crosses lines it
        // takes whole lines.
        if (vinf.oper == '=' && markline(*to) > markline(*from))
            vinf.tweak |= TWEAK_LINE | TWEAK_FRONT;
        // The range is half open. With lines starting at 0, 3 and 6, dj from offset 1 reaches 4
        // and widens to 0 up to 6. Without TWEAK_INCL the line holding to is left out.
        if (vinf.tweak & TWEAK_LINE) {
            from->offset = linestart(win, *from);
            to->offset = vinf.tweak & TWEAK_INCL ? nextlinestart(*to) : linestart(win, *to);
        } else if ((vinf.tweak & TWEAK_INCL) && to->offset < b_num(b, ob::bufchars) &&
                   scanchar(to.get()) != '\n') {
            // An inclusive motion takes in the character it lands on, a whole one even if it has
            // several bytes. A newline is excepted by the test above, so the line is not joined to
            // the next.
            to->offset = vinextchar(b, to->offset);
        }
        to->offset = std::min(to->offset, b_num(b, ob::bufchars));
        const CommandResult r = oper(win, vinf, from.get(), to.get());
        // The operator has consumed the selection; v_visible is the handler that v, V, ^V and Esc
        // also use.
        if (win->seltop)
            (void)v_visible(win, &vinf);
        if (!st->acton && win->state == st)
            win->wantcol = dispmark2col(win);
        // An operator that returns CMD_MORE still needs its ViCommand, so it is cleared for the
        // other results alone.
        if (r != CMD_MORE)
            viinitcmd(vinf);
        return r;
    }
done:
    viinitcmd(vinf);
    return CMD_DONE;
}

// Translates between a key and its name: "^A" or ":" gives the row's help text, "^A" or "colon",
// and a key without one gives its own text. Longer text is looked up as a name, with null if
// unknown.
const char *viname(std::string_view text) {
    // Holds the answer for key lookups, so the returned pointer is good until the next such call.
    static std::string result;
    int key = -1;
    if (text.size() == 2 && text[0] == '^')
        key = text[1] & 31;
    else if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 128)
        key = static_cast<unsigned char>(text[0]);
    if (key >= 0) {
        result = vikeys[key].help ? std::string(vikeys[key].help) : std::string(text);
        return result.c_str();
    }
    // Row 127 has no name, so the search can stop short of it. The pointer returned here is the
    // table's own string and stays valid.
    for (int i = 0; i < 127; ++i)
        if (vikeys[i].help && text == vikeys[i].help)
            return vikeys[i].help;
    return nullptr;
}
