// The input state: typing into the buffer, in vi input mode and on every
// command line. Text between the cursor and the state's bottom mark is
// pending: old text that typing overwrites and that goes when input ends.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "io/io.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

enum InputState : uint8_t {
    INPUT_CHAR = 0, INPUT_NEWLINE = 1, INPUT_QUOTE = 2, INPUT_HEX1 = 3, INPUT_HEX2 = 4,
    INPUT_DIG1 = 5, INPUT_DIG2 = 6, INPUT_TAB = 7, INPUT_ONECMD = 8, INPUT_ESCAPE = 9,
    INPUT_BACKSPACE = 10, INPUT_ERASEWORD = 11, INPUT_ERASELINE = 12, INPUT_SHIFTLEFT = 13,
    INPUT_SHIFTRIGHT = 14, INPUT_REDRAW = 15, INPUT_AGAINEND = 16, INPUT_AGAIN = 17,
    INPUT_PUTDEL = 18,
};

// The input state's info.
struct InputInfo {
    bool resetregion;  // the pending region is dropped at the next key (after ^O)
    bool replace;      // replace mode
    InputState inputstate;
    unsigned char ch;     // the character to insert; also collects hex digits and digraphs
    unsigned char prevch; // the character last backspaced over
    unsigned char lastch; // the last character inserted
    std::string key;      // in a "utf-8" buffer, the bytes of a UTF-8 key
    unsigned keymore;     // its bytes still to come
    InputState keystate;  // the state the key is for (INPUT_CHAR or INPUT_QUOTE)
    // Replace mode: what each character typed replaced, the newest last (empty
    // where it was added), so that erasing it brings the old text back; held is
    // what a placeholder covers until its character comes.
    std::vector<std::string> replaced;
    std::optional<std::string> held;
    std::optional<std::string> reindent; // the indentation ^^D took, for the next line
};

// The state a key selects, and the placeholder written while the keys after
// ^V, ^K and ^X are awaited (0 for none).
struct InputKey {
    InputState state;
    char placeholder;
};

constexpr InputKey keyof(int key) {
    switch (key) {
    case 0: return {INPUT_AGAINEND, 0};
    case 1: return {INPUT_AGAIN, 0};
    case 4: return {INPUT_SHIFTLEFT, 0};
    case 8: case 127: return {INPUT_BACKSPACE, 0};
    case 9: return {INPUT_TAB, 0};
    case 10: case 13: return {INPUT_NEWLINE, 0};
    case 11: return {INPUT_DIG1, '+'};
    case 15: return {INPUT_ONECMD, 0};
    case 16: return {INPUT_PUTDEL, 0};
    case 18: return {INPUT_REDRAW, 0};
    case 20: return {INPUT_SHIFTRIGHT, 0};
    case 21: return {INPUT_ERASELINE, 0};
    case 22: return {INPUT_QUOTE, '^'};
    case 23: return {INPUT_ERASEWORD, 0};
    case 24: return {INPUT_HEX1, '$'};
    case 27: return {INPUT_ESCAPE, 0};
    default: return {INPUT_CHAR, 0};
    }
}

InputInfo &infoof(EditState *st) { return *static_cast<InputInfo *>(st->info); }

CommandResult inputparse(int key, void *info);

bool isinput(const EditState *st) { return st && (st->flags & ST_INPUT) && st->parse == inputparse; }

// The top state of the window the key is for.
EditState *current() { return windefault ? windefault->state : nullptr; }

bool pending(const EditState *st) {
    return st->bottom && st->bottom->buffer == st->cursor->buffer &&
           st->bottom->offset > st->cursor->offset;
}

int charat(Buffer *buf, long offset) {
    const Mark m{nullptr, buf, offset};
    return offset >= 0 && offset < b_num(buf, ob::bufchars) ? scanchar(&m) : -1;
}

bool blankch(int c) { return c == ' ' || c == '\t'; }

// A character that belongs to a word: letters, digits, '_', and the bytes of
// a multi-byte character in a UTF-8 buffer (its pieces never end a word).
bool iswordch(Buffer *buf, unsigned char c) {
    return kvrisalnum(c) || c == '_' || (c >= 0x80 && bufenc(buf) == Enc::utf8);
}

void markchanged(Window *win) {
    if (win->di && win->di->redraw == DRAW_NORMAL)
        win->di->redraw = DRAW_CHANGED;
}

// A character that takes cells; the others (combining marks) overtype nothing.
bool takescells(const Chr &ch, Enc enc) {
    return ch.code < 0x80 || enc == Enc::latin1 || chrwidth(ch, enc) != 0;
}

// Replace mode: text written at..to over pending characters and then old
// ones is noted, one entry a character typed.
void notereplaced(EditState *st, long at, long to, std::string_view text, bool stay) {
    InputInfo &ii = infoof(st);
    Buffer *buf = st->cursor->buffer;
    long o = st->bottom->buffer == buf ? std::clamp(st->bottom->offset, at, to) : at;
    std::vector<std::string> old;
    for (long next; o < to; o = next) {
        next = vinextchar(buf, o);
        old.push_back(buftext(Mark{nullptr, buf, o}, Mark{nullptr, buf, next}));
    }
    if (stay) {
        ii.held = old.empty() ? std::string() : old.front();
        return;
    }
    std::size_t k = 0;
    const Enc enc = bufenc(buf);
    for (std::size_t i = 0; i < text.size();) {
        const Chr ch = chrdecode(text.data() + i, text.size() - i, enc);
        i += ch.len;
        if (!takescells(ch, enc))
            continue; // a combining mark goes back with its character
        if (ii.held) {
            ii.replaced.push_back(*ii.held);
            ii.held.reset();
        } else {
            ii.replaced.push_back(k < old.size() ? old[k++] : std::string());
        }
    }
}

// Replace mode: the characters typed from the cursor back to `to` give way
// to what they replaced, as far as that is known.
void unreplace(EditState *st, long to) {
    InputInfo &ii = infoof(st);
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    while (ii.replace && cur->offset > to && !ii.replaced.empty() && !pending(st)) {
        const long prev = viprevchar(buf, cur->offset);
        const std::string &old = ii.replaced.back();
        bufreplace(Mark{nullptr, buf, prev}, *cur, old.data(), static_cast<long>(old.size()));
        cur->offset = st->bottom->offset = prev;
        ii.replaced.pop_back();
    }
}

// Writes text at the cursor: over pending characters, or in replace mode over
// characters that are not a newline; otherwise inserted (a line break always
// is). The cursor moves after it (or stays, with stay); bottom follows a
// cursor that passes it.
void writetext(EditState *st, std::string_view text, bool stay) {
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    const long at = cur->offset;
    const bool replace = infoof(st).replace && text != "\n";
    const Enc enc = bufenc(buf);
    // each character of the text that takes cells overtypes one
    long chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Chr ch = chrdecode(text.data() + i, text.size() - i, enc);
        chars += takescells(ch, enc);
        i += ch.len;
    }
    long to = at;
    for (long i = 0; i < chars; ++i) {
        const int next = charat(buf, to);
        const bool inpending = st->bottom->buffer == buf && to < st->bottom->offset;
        if (!(inpending || (replace && next >= 0 && next != '\n')))
            break;
        to = vinextchar(buf, to);
    }
    if (infoof(st).replace)
        notereplaced(st, at, to, text, stay);
    bufreplace(*cur, Mark{nullptr, buf, to}, text.data(), static_cast<long>(text.size()));
    cur->offset = at + static_cast<long>(text.size());
    if (st->bottom->buffer == buf && st->bottom->offset < cur->offset)
        st->bottom->offset = cur->offset;
    if (stay)
        cur->offset = at;
}

void writech(EditState *st, unsigned char c, bool stay = false) {
    const char ch = static_cast<char>(c);
    writetext(st, std::string_view(&ch, 1), stay);
}

// Writes the Latin-1 character c (a digraph's, or one entered in hex): in a
// "utf-8" buffer its UTF-8 encoding.
void writelatin1(EditState *st, unsigned char c) {
    std::string text;
    chrappend(text, c, bufenc(st->cursor->buffer));
    writetext(st, text, false);
}

// Cleanup: the pending text goes.
void droppending(Window *win, EditState *st) {
    if (pending(st)) {
        bufreplace(*st->cursor, *st->bottom, nullptr, 0);
        markchanged(win);
    } else {
        if (st->bottom->buffer != st->cursor->buffer)
            marksetbuffer(st->bottom, st->cursor->buffer);
        st->bottom->offset = st->cursor->offset;
        if (st->top->buffer != st->cursor->buffer || st->top->offset > st->cursor->offset) {
            marksetbuffer(st->top, st->cursor->buffer);
            st->top->offset = st->cursor->offset;
        }
    }
}

// Cleanup: the typed text goes to the cut buffer '.', always as characters
// (so that it is put back at the cursor, not as whole lines).
void storetyped(EditState *st) {
    Mark from{nullptr, st->top->buffer, st->top->offset};
    Mark to{nullptr, st->bottom->buffer, st->bottom->offset};
    if (from.buffer != st->cursor->buffer || to.buffer != from.buffer || to.offset < from.offset)
        return;
    if (st->enter)
        return; // a command line's text is in its history already
    cutyank('.', from, to, 'c', false);
    if (Buffer *cb = cutbuffer('.', false))
        b_num(cb, ob::putstyle) = 'c';
}

// Cleanup: back up onto the last character typed.
void backup(EditState *st) {
    Mark *cur = st->cursor;
    if (cur->offset > 0) {
        const long prev = viprevchar(cur->buffer, cur->offset);
        if (charat(cur->buffer, prev) != '\n')
            cur->offset = prev;
    }
    st->top->offset = st->bottom->offset = cur->offset;
}

// Backspace at the start of a one-line command line abandons it.
void abandon(Window *win, EditState *st) {
    droppending(win, st);
    st->flags |= ST_POP;
    if (EditState *below = st->pop) {
        below->flags &= static_cast<uint16_t>(~(ST_ONCE | ST_MORE));
        if (below->perform && below->info && (below->mapflags & MAP_COMMAND))
            viinitcmd(*static_cast<ViCommand *>(below->info));
    }
}

// A command line whose buffer does not complete ex commands: a search or a
// filter line, where abbreviations do not apply.
bool plainline(const EditState *st) {
    return st->enter && b_letter(st->cursor->buffer, ob::inputtab) != 'e';
}

// Abbreviations: the word before the cursor may be one. key is the key that
// ended it, 0 for the end of input. With writekey an expansion is followed
// by the key itself; without it the caller acts on the key. True when an
// abbreviation was expanded (or its rest and the key were queued).
bool tryabbr(Window *win, unsigned char key, bool writekey) {
    if (!abbrs)
        return false;
    EditState *st = win->state;
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    // the characters before the cursor back to the first blank, nearest first;
    // no abbreviation is longer than a line's worth of them
    std::string reversed;
    {
        long o = cur->offset;
        const bool utf8 = bufenc(buf) == Enc::utf8;
        while (o > 0 && reversed.size() < 256) {
            const int c = charat(buf, o - 1);
            // the bytes of a UTF-8 character are never blanks
            if (c < 0 || ((c < 0x80 || !utf8) && kvrisspace(static_cast<unsigned char>(c))))
                break;
            reversed += static_cast<char>(c);
            --o;
        }
    }
    if (reversed.empty())
        return false;
    std::size_t rawlen = 0;
    const std::optional<std::string> expansion = mapabbr(reversed, rawlen, st->enter != nullptr);
    if (!expansion)
        return false;
    droppending(win, st);
    std::size_t lead = 0;
    while (lead < expansion->size() && !kvriscntrl(static_cast<unsigned char>((*expansion)[lead])))
        ++lead;
    const Mark from{nullptr, buf, cur->offset - static_cast<long>(rawlen)};
    bufreplace(from, *cur, expansion->data(), static_cast<long>(lead));
    cur->offset = from.offset + static_cast<long>(lead);
    if (st->bottom->offset < cur->offset)
        st->bottom->offset = cur->offset;
    if (key && lead < expansion->size()) {
        const char k = static_cast<char>(key);
        mapunget(std::string_view(&k, 1), false);
        mapunget(std::string_view(*expansion).substr(lead), false);
        return true;
    }
    if (key && writekey)
        writech(st, key);
    st->bottom->offset = cur->offset;
    markchanged(win);
    return key == 0 || writekey;
}

// Word wrap after a character was typed at textwidth: the word being typed
// moves to a new line when blanks separate it from the line's start.
void wordwrap(Window *win, EditState *st) {
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    const long tw = b_num(buf, ob::textwidth);
    if (cur != win->cursor || !win->md->wordwrap || tw <= 0)
        return;
    const Mark typed{nullptr, buf, viprevchar(buf, cur->offset)};
    if (win->md->mark2col(win, typed, false) < tw)
        return;
    const long start = vilinestart(*cur);
    long wordstart = cur->offset;
    while (wordstart > start && !blankch(charat(buf, wordstart - 1)))
        --wordstart;
    long blanks = wordstart;
    while (blanks > start && blankch(charat(buf, blanks - 1)))
        --blanks;
    if (blanks == wordstart || blanks == start)
        return;
    bufreplace(Mark{nullptr, buf, blanks}, Mark{nullptr, buf, wordstart}, "\n", 1);
    Mark line{nullptr, buf, blanks + 1};
    dispindent(win, line, -1);
    markchanged(win);
}

// showmatch: the bracket that the closing one just typed matches.
void showmatch(Window *win, EditState *st, unsigned char c) {
    if (!o_winbool(win, ow::showmatch) || (c != ')' && c != '}' && c != ']'))
        return;
    Mark *cur = st->cursor;
    const long saved = cur->offset;
    cur->offset = viprevchar(cur->buffer, saved);
    ViCommand pct{};
    viinitcmd(pct);
    pct.command = '%';
    if (m_absolute(win, pct) == CMD_DONE && cur->offset != saved)
        win->matchpos = cur->offset;
    cur->offset = saved;
}

// Tab by the buffer's inputtab option.
void inputtab(Window *win, EditState *st);

// Tab completing a file name before the cursor.
void completefilename(Window *win, EditState *st) {
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    const long top = st->top->buffer == buf ? st->top->offset : cur->offset;
    const auto stops = [](int c) {
        return c == ' ' || c == '(' || c == ')' || c == '<' || c == '>';
    };
    const int before = charat(buf, cur->offset - 1);
    if (cur->offset <= top || before == '\t' || before == '\n' || stops(before)) {
        guibeep(win);
        return;
    }
    long start = cur->offset;
    while (start > top) {
        const int c = charat(buf, start - 1);
        if (c == '\t' || c == '\n')
            break;
        if (stops(c) && charat(buf, start - 2) != '\\')
            break;
        --start;
    }
    const std::string partial = buftext(Mark{nullptr, buf, start}, *cur);
    const char end = charat(buf, start - 1) == '(' && start > top ? ')'
                     : b_letter(buf, ob::inputtab) == 'e'  ? ' '
                                                            : '\t';
    std::vector<std::string> all;
    const std::string done = iofilename(partial, end, &all);
    if (done == partial) {
        if (all.size() > 1) {
            std::string shown;
            for (const auto &n : all)
                shown += (shown.empty() ? "" : " ") + n;
            msg(LEVEL_INFO, "[s]$1", shown);
        }
        guibeep(win);
        return;
    }
    droppending(win, st);
    bufreplace(Mark{nullptr, buf, start}, *cur, done.data(), static_cast<long>(done.size()));
    cur->offset = start + static_cast<long>(done.size());
    st->bottom->offset = cur->offset;
    markchanged(win);
}

void inputtab(Window *win, EditState *st) {
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    switch (b_letter(buf, ob::inputtab)) {
    case 's': {
        const long ts = std::max<long>(1, b_num(buf, ob::tabstop));
        long col = dispmark2col(win);
        do {
            writech(st, ' ');
            ++col;
        } while (col % ts != 0);
        break;
    }
    case 'e': {
        const Mark linestart{nullptr, buf, dmnormal.move(win, *cur, 0, 0, false).offset};
        const std::optional<std::string> c = excomplete(win, linestart, *cur);
        if (!c) {
            completefilename(win, st);
        } else if (!c->empty()) {
            writetext(st, *c, false);
        }
        break;
    }
    case 'f':
        completefilename(win, st);
        break;
    default:
        // the identifiers of the tags layer complete once that is there
        writech(st, '\t');
        break;
    }
}

// ^D and ^T: the cursor's line shifts by shiftwidth as the ex commands do.
void shiftline(Window *win, EditState *st, bool right) {
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    const long fromend = b_num(buf, ob::bufchars) - cur->offset;
    const long line = markline(*cur);
    const long start = vilinestart(*cur);
    if (!right && cur->offset > std::max(start, st->top->offset) &&
        (charat(buf, cur->offset - 1) == '0' || charat(buf, cur->offset - 1) == '^')) {
        // 0^D, typed after the indentation, takes it all away; ^^D does so
        // for this line only, the next line getting it back
        long o = start;
        while (o < cur->offset - 1 && blankch(charat(buf, o)))
            ++o;
        if (o == cur->offset - 1) {
            if (charat(buf, o) == '^')
                infoof(st).reindent = buftext(Mark{nullptr, buf, start}, Mark{nullptr, buf, o});
            bufreplace(Mark{nullptr, buf, start}, *cur, nullptr, 0);
            cur->offset = st->bottom->offset = start;
            st->top->offset = std::min(st->top->offset, start);
            markchanged(win);
            return;
        }
    }
    // the line being typed shifts even while it is empty
    if (exshiftlines(buf, line, line, right, true) != CMD_DONE)
        return;
    cur->offset = std::max(start, b_num(buf, ob::bufchars) - fromend);
    if (st->top->buffer == buf && st->top->offset > cur->offset)
        st->top->offset = cur->offset;
    if (st->bottom->buffer == buf && st->bottom->offset < cur->offset)
        st->bottom->offset = cur->offset;
    markchanged(win);
}

// ^A, ^@ and ^P: the previous input or the last deletion, typed again.
void putagain(Window *win, EditState *st, char name) {
    droppending(win, st);
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    const long before = b_num(buf, ob::bufchars), at = cur->offset;
    const Mark *m = cutput(name, win, *cur, false, false, false);
    if (!m) {
        guibeep(win);
        return;
    }
    cur->offset = std::max(m->offset, at) + (b_num(buf, ob::bufchars) - before);
    cur->offset = std::min(cur->offset, b_num(buf, ob::bufchars));
    st->bottom->offset = cur->offset;
    markchanged(win);
}

// Escape, and the end of ^@: input is over.
void finish(Window *win, EditState *st) {
    (void)tryabbr(win, 0, false);
    droppending(win, st);
    Mark *cur = st->cursor;
    Buffer *buf = cur->buffer;
    if (b_bool(buf, ob::autoindent) && !st->enter) {
        const int next = charat(buf, cur->offset);
        const long start = vilinestart(*cur);
        long o = start;
        while (o < cur->offset && blankch(charat(buf, o)))
            ++o;
        if (o == cur->offset && o > start && (next < 0 || next == '\n')) {
            bufreplace(Mark{nullptr, buf, start}, *cur, nullptr, 0);
            markchanged(win);
        }
    }
    storetyped(st);
    backup(st);
    st->flags |= ST_POP;
    markchanged(win);
}

CommandResult inputparse(int key, void *info) {
    InputInfo &ii = *static_cast<InputInfo *>(info);
    EditState *st = current();
    if (!st)
        return CMD_ERROR;
    if (ii.resetregion) {
        if (st->bottom->buffer != st->cursor->buffer)
            marksetbuffer(st->bottom, st->cursor->buffer);
        st->bottom->offset = st->cursor->offset;
        ii.resetregion = false;
        ii.replaced.clear();
        // after a ^O u (something to redo) the input's version is gone: what
        // is typed next takes one of its own
        if (st->cursor->buffer->redo)
            bufwilldo(*st->cursor, true);
    }
    const auto k = static_cast<unsigned char>(key);
    CommandResult r = CMD_DONE;
    if (ii.keymore > 0) {
        // the rest of a UTF-8 key; a key that cannot continue it ends it,
        // its bytes going in as they are, and comes again after them
        if ((k & 0xC0) == 0x80) {
            ii.key += static_cast<char>(k);
            if (--ii.keymore > 0) {
                st->mapflags |= MAP_NOMAP;
                return CMD_MORE;
            }
        } else {
            ii.keymore = 0;
            mapunget(std::string_view(reinterpret_cast<const char *>(&k), 1), false);
        }
        ii.inputstate = ii.keystate;
        return CMD_DONE;
    }
    if ((ii.inputstate == INPUT_QUOTE || keyof(key).state == INPUT_CHAR) && ii.inputstate != INPUT_HEX1 &&
        ii.inputstate != INPUT_HEX2 && ii.inputstate != INPUT_DIG1 && ii.inputstate != INPUT_DIG2) {
        if (const unsigned more = viutf8more(st->cursor->buffer, k)) {
            ii.key.assign(1, static_cast<char>(k));
            ii.keymore = more;
            ii.keystate = ii.inputstate == INPUT_QUOTE ? INPUT_QUOTE : INPUT_CHAR;
            st->mapflags |= MAP_NOMAP;
            return CMD_MORE;
        }
    }
    switch (ii.inputstate) {
    case INPUT_HEX1:
    case INPUT_HEX2: {
        const int h = vihexvalue(k);
        if (h < 0) {
            ii.inputstate = INPUT_CHAR;
            if (ii.held) {
                // replace mode: what the placeholder covers comes back
                Mark *cur = st->cursor;
                const Mark end{nullptr, cur->buffer, vinextchar(cur->buffer, cur->offset)};
                bufreplace(*cur, end, ii.held->data(), static_cast<long>(ii.held->size()));
                st->bottom->offset = cur->offset;
                ii.held.reset();
            }
            return CMD_ERROR;
        }
        if (ii.inputstate == INPUT_HEX1) {
            ii.ch = static_cast<unsigned char>(h << 4);
            ii.inputstate = INPUT_HEX2;
            r = CMD_MORE;
        } else {
            ii.ch = static_cast<unsigned char>(ii.ch | h);
        }
        break;
    }
    case INPUT_DIG1:
        ii.ch = k;
        ii.inputstate = INPUT_DIG2;
        r = CMD_MORE;
        break;
    case INPUT_DIG2:
        ii.ch = digraph(ii.ch, k);
        break;
    case INPUT_QUOTE:
        ii.ch = k;
        break;
    default: {
        ii.ch = k;
        const InputKey ik = keyof(key);
        ii.inputstate = ik.state;
        if (ik.placeholder) {
            writech(st, static_cast<unsigned char>(ik.placeholder), true);
            r = CMD_MORE;
        }
        break;
    }
    }
    if (r == CMD_MORE)
        st->mapflags |= MAP_NOMAP;
    return r;
}

CommandResult inputperform(Window *win) {
    EditState *st = win->state;
    InputInfo &ii = infoof(st);
    Mark *cur = st->cursor;
    win->matchpos = MATCHPOS_NONE;
    if (st->top->buffer != cur->buffer || st->bottom->buffer != cur->buffer ||
        cur->offset < st->top->offset || cur->offset > st->bottom->offset) {
        marksetbuffer(st->top, cur->buffer);
        marksetbuffer(st->bottom, cur->buffer);
        st->top->offset = st->bottom->offset = cur->offset;
        ii.replaced.clear();
    }
    if (!ii.key.empty() && (ii.inputstate == INPUT_CHAR || ii.inputstate == INPUT_QUOTE)) {
        // a UTF-8 key: one character
        writetext(st, ii.key, false);
        ii.key.clear();
        if (ii.inputstate == INPUT_CHAR)
            wordwrap(win, st);
        ii.prevch = ii.lastch = 0;
        ii.inputstate = INPUT_CHAR;
        if (windefault == win && win->state)
            win->wantcol = dispmark2col(win);
        return CMD_DONE;
    }
    switch (ii.inputstate) {
    case INPUT_CHAR: {
        unsigned char c = ii.ch;
        bool latin1 = false; // c is a digraph's Latin-1 character
        if (ii.prevch && o_bool(og::digraph)) {
            const unsigned char d = digraph(ii.prevch, c);
            latin1 = d != c;
            c = d;
        }
        if (!iswordch(cur->buffer, c) && !plainline(st) && tryabbr(win, c, true))
            break;
        if (latin1)
            writelatin1(st, c);
        else
            writech(st, c);
        if (!blankch(c))
            wordwrap(win, st);
        ii.prevch = 0;
        ii.lastch = c;
        showmatch(win, st, c);
        break;
    }
    case INPUT_QUOTE:
        writech(st, ii.ch);
        ii.prevch = 0;
        ii.lastch = ii.ch;
        break;
    case INPUT_HEX2:
    case INPUT_DIG2:
        writelatin1(st, ii.ch);
        ii.prevch = 0;
        ii.lastch = ii.ch;
        break;
    case INPUT_NEWLINE:
        droppending(win, st);
        if (!plainline(st) && tryabbr(win, '\n', false))
            break;
        writech(st, '\n');
        dispindent(win, *cur, -1);
        if (ii.reindent) {
            const Mark start{nullptr, cur->buffer, vilinestart(*cur)};
            bufreplace(start, *cur, ii.reindent->data(), static_cast<long>(ii.reindent->size()));
            cur->offset = st->bottom->offset = start.offset + static_cast<long>(ii.reindent->size());
            ii.reindent.reset();
        }
        ii.prevch = 0;
        ii.lastch = '\n';
        markchanged(win);
        break;
    case INPUT_TAB:
        if (!plainline(st) && tryabbr(win, '\t', false))
            break;
        inputtab(win, st);
        ii.prevch = 0;
        break;
    case INPUT_ONECMD:
        droppending(win, st);
        storetyped(st);
        (void)vipush(win, ST_ONCE, nullptr);
        ii.resetregion = true;
        break;
    case INPUT_ESCAPE:
        finish(win, st);
        break;
    case INPUT_BACKSPACE:
        if (cur->offset > st->top->offset) {
            const long to = std::max(st->top->offset, viprevchar(cur->buffer, cur->offset));
            unreplace(st, to);
            cur->offset = to;
            ii.prevch = ii.lastch;
        } else if (st->enter && (st->flags & ST_1LINE)) {
            abandon(win, st);
        } else {
            guibeep(win);
        }
        break;
    case INPUT_ERASEWORD: {
        if (cur->offset <= st->top->offset) {
            guibeep(win);
            break;
        }
        Buffer *buf = cur->buffer;
        const Enc enc = bufenc(buf);
        long o = cur->offset;
        const long top = st->top->offset;
        auto blankbefore = [&](long at) {
            const long p = std::max(top, viprevchar(buf, at));
            return chrclass(chrat(Mark{nullptr, buf, p}).code, enc) == ChrClass::blank;
        };
        while (o > top && blankbefore(o))
            o = std::max(top, viprevchar(buf, o));
        while (o > top && !blankbefore(o))
            o = std::max(top, viprevchar(buf, o));
        unreplace(st, o);
        cur->offset = o;
        break;
    }
    case INPUT_ERASELINE: {
        if (cur->offset <= st->top->offset) {
            guibeep(win);
            break;
        }
        long start = vilinestart(*cur);
        if (start == cur->offset && start > 0)
            start = vilinestart(Mark{nullptr, cur->buffer, start - 1});
        unreplace(st, std::max(start, st->top->offset));
        cur->offset = std::max(start, st->top->offset);
        break;
    }
    case INPUT_SHIFTLEFT:
    case INPUT_SHIFTRIGHT:
        shiftline(win, st, ii.inputstate == INPUT_SHIFTRIGHT);
        break;
    case INPUT_REDRAW:
        drawexpose(win, 0, 0, winrows(win) - 1, wincolumns(win) - 1);
        break;
    case INPUT_AGAIN:
    case INPUT_AGAINEND:
        putagain(win, st, '.');
        if (ii.inputstate == INPUT_AGAINEND)
            finish(win, st);
        break;
    case INPUT_PUTDEL:
        putagain(win, st, '1');
        break;
    case INPUT_HEX1:
    case INPUT_DIG1:
        break;
    }
    if (windefault == win && win->state)
        win->wantcol = dispmark2col(win);
    ii.inputstate = INPUT_CHAR;
    return CMD_DONE;
}

CursorShape inputshape(Window *win) {
    EditState *st = win->state;
    const InputInfo &ii = infoof(st);
    if (ii.inputstate == INPUT_QUOTE) {
        st->mapflags &= static_cast<uint16_t>(~(MAP_INPUT | MAP_COMMAND));
        return CURSOR_QUOTE;
    }
    st->mapflags |= MAP_INPUT;
    if (pending(st))
        return CURSOR_REPLACE;
    if (ii.replace) {
        const int next = charat(st->cursor->buffer, st->cursor->offset);
        if (next >= 0 && next != '\n')
            return CURSOR_REPLACE;
    }
    return CURSOR_INSERT;
}

void freeinput(void *info) { delete static_cast<InputInfo *>(info); }

} // namespace

EditState *inputpush(Window *win, uint16_t flags, char key) {
    EditState *st = statepush(win, flags | ST_INPUT);
    auto *ii = new InputInfo{};
    ii->replace = key == 'R';
    st->info = ii;
    st->freeinfo = freeinput;
    st->parse = inputparse;
    st->perform = inputperform;
    st->shape = inputshape;
    st->modename = ii->replace ? "Replace" : " Input ";
    st->mapflags |= MAP_INPUT;
    return st;
}

void inputtoggle(Window *win, char key) {
    for (EditState *st = win->state; st; st = st->pop) {
        if (!isinput(st))
            continue;
        InputInfo &ii = infoof(st);
        ii.replace = key == 'R' ? true : key == 't' ? !ii.replace : false;
        st->modename = ii.replace ? "Replace" : " Input ";
        return;
    }
}

void inputchange(Window *win, Mark &from, Mark &to, bool linemode) {
    EditState *st = win->state;
    bool existed = false;
    for (EditState *s = st; s; s = s->pop)
        existed = existed || isinput(s);
    if (!st->pop) {
        st = inputpush(win, 0, 'i');
        existed = false;
    }
    Buffer *buf = from.buffer;
    long start = from.offset, end = to.offset;
    if (end > start) {
        if (existed || end > vilineend(Mark{nullptr, buf, start})) {
            if (linemode) {
                // the lines become one empty line; autoindent keeps the first one's indent
                if (b_bool(buf, ob::autoindent))
                    while (start < end && blankch(charat(buf, start)))
                        ++start;
                const bool withnewline = charat(buf, end - 1) == '\n';
                bufreplace(Mark{nullptr, buf, start}, Mark{nullptr, buf, end}, "\n",
                           withnewline && start < end ? 1 : 0);
            } else {
                bufreplace(Mark{nullptr, buf, start}, Mark{nullptr, buf, end}, nullptr, 0);
            }
            end = start;
        } else {
            // the text stays as pending text, a '$' showing where it ends
            const long last = viprevchar(buf, end);
            bufreplace(Mark{nullptr, buf, last}, Mark{nullptr, buf, end}, "$", 1);
            end = last + 1;
        }
        markchanged(win);
    }
    for (Mark **m : {&st->top, &st->bottom})
        if ((*m)->buffer != buf)
            marksetbuffer(*m, buf);
    st->cursor->offset = st->top->offset = start;
    st->bottom->offset = end;
}

void inputbeforeenter(Window *win) {
    EditState *st = win->state;
    if (!isinput(st))
        return;
    Mark *cur = st->cursor;
    if (st->bottom->offset < cur->offset)
        st->bottom->offset = cur->offset;
    droppending(win, st);
    if (!plainline(st))
        (void)tryabbr(win, 0, false);
    st->top->offset = dmnormal.move(win, *cur, 0, 0, false).offset;
    st->bottom->offset = dmnormal.move(win, *cur, 0, LARGECOL, false).offset;
}
