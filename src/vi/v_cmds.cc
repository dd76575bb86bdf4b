// The vi commands that are not movements. Several are thin: they run an ex
// command, or are rewritten as an operator and a movement.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "buffer/buffer.hh"
#include "calc/calc.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os_prg.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

// A count of zero or less means none was typed, and such a command runs once.
long countof(const ViCommand &vinf) { return vinf.count > 0 ? vinf.count : 1; }

// The top state's cursor, not win->cursor: while a command line is open the two lie in different
// buffers.
Mark *cursorof(Window *win) { return win->state->cursor; }

// A state with acton edits a command line, and that text is laid out in normal mode whatever mode
// the window shows its own buffer in.
const DisplayMode *modeof(Window *win) { return win->state->acton ? &dmnormal : win->md; }

// Gives -1 outside the buffer, on either side, so callers can test a neighbouring offset without a
// bounds check of their own.
int charat(Buffer *buf, long offset) {
    const Mark m{nullptr, buf, offset};
    return offset >= 0 && offset < b_num(buf, ob::bufchars) ? scanchar(&m) : -1;
}

// Raises the pending redraw level but does not lower it, so a stronger redraw asked for earlier in
// the same command survives.
void changed(Window *win) { win->di->redraw = std::max(win->di->redraw, DRAW_CHANGED); }

// The offset count characters after (before) o, or -1 when a newline or an
// end of the buffer comes first.
long charsafter(Buffer *buf, long o, long count) {
    for (; count > 0; --count) {
        // The newline is tested before the step, so the result may be the newline's own offset but
        // not one past it. In "abc\n" from offset 1, a count of 2 gives 3 and a count of 3 gives
        // -1.
        const int c = charat(buf, o);
        if (c < 0 || c == '\n')
            return -1;
        o = vinextchar(buf, o);
    }
    return o;
}

// Puts the cut buffer name at the cursor count times, each after the one
// before; the cursor ends on the last character put.
CommandResult putrepeated(Window *win, char name, long count) {
    Mark *cur = cursorof(win);
    for (long i = 0; i < count; ++i) {
        const long before = b_num(cur->buffer, ob::bufchars);
        const Mark *m = cutput(name, win, *cur, false, true, false);
        if (!m)
            return CMD_ERROR;
        if (b_num(cur->buffer, ob::bufchars) == before)
            break; // nothing to put (an empty input): the cursor stays
        const long end = m->offset;
        // Text goes in before the cursor, so between two puts it must step past the last
        // character. Putting "ab" twice at offset 5 leaves the mark at 6, steps to 7, puts again
        // and ends on 8.
        cur->offset = i + 1 < count ? vinextchar(cur->buffer, end) : end;
    }
    return CMD_DONE;
}

// The length of the last input (the cut buffer '.').
long lastinputlength() {
    Buffer *cb = cutbuffer('.', false);
    if (!cb)
        return 0;
    // With partiallastline set, the last character of the cut buffer is not counted as part of
    // what was typed.
    return b_num(cb, ob::bufchars) - (b_bool(cb, ob::partiallastline) ? 1 : 0);
}

// A null seltop is how the rest of the code knows that nothing is selected, so both marks are
// cleared as well as freed.
void endselection(Window *win) {
    for (Mark **m : {&win->seltop, &win->selbottom})
        if (*m) {
            markfree(*m);
            *m = nullptr;
        }
    changed(win);
}

// LARGECOL lies beyond the end of a line, so the move stops at the line's end. What counts as a
// line is up to the display mode, so this can differ from a search for the newline.
long lineendof(Window *win, const Mark *m) {
    return modeof(win)->move(win, *m, 0, LARGECOL, false).offset;
}

// Opens a new line after the cursor's line, the cursor on it.
void openbelow(Window *win, Mark *cur) {
    // The end is kept in a mark of its own, so the insertion cannot shift it. In "ab\ncd" with the
    // cursor on a, the newline goes in at 2 and the cursor lands at 3, on the empty line.
    const Mark end{nullptr, cur->buffer, lineendof(win, cur)};
    bufreplace(end, end, "\n", 1);
    cur->offset = end.offset + 1;
}

// Runs an ex command built here: the characters the ex "!" command would
// replace are escaped.
std::string bangtext(std::string_view command) {
    // The leading '!' is the ex command itself and stays bare; those inside the command get a
    // backslash, so "grep 50%" becomes "!grep 50\%".
    std::string out = "!";
    for (const char c : command) {
        if (c == '%' || c == '#' || c == '!')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

// The cut buffer's text is put back into the key queue rather than run here, so its commands are
// carried out after this one has returned.
CommandResult v_at(Window *, ViCommand &vinf) {
    // @@ runs the cut buffer run last, not the one a command of it used last
    static char lastrun = 0;
    const char name = vinf.key2 == '@' && lastrun ? lastrun : vinf.key2;
    lastrun = name;
    if ((name >= 'a' && name <= 'z') || (name >= 'A' && name <= 'Z'))
        (void)maplearn(name, false);
    char *text = cutmemory(name);
    if (!text)
        return CMD_ERROR;
    // a count runs it that many times, as in other vi editors
    const std::string_view once(text);
    std::string keys;
    // The length test keeps a huge count from building a huge string: copying ends with the first
    // copy that takes keys past MAPQUEUE_MAX.
    for (long n = countof(vinf); n > 0 && keys.size() <= MAPQUEUE_MAX; --n)
        keys += once;
    mapunget(keys, true);
    // once is a view into text, so the memory may go only after keys holds its own copies.
    safefree(text);
    return CMD_DONE;
}

// ZZ and ZQ become ex commands. Another second key does nothing and still counts as success.
CommandResult v_quit(Window *win, ViCommand &vinf) {
    if (vinf.key2 == 'Z')
        return exstring(win, "x");
    if (vinf.key2 == 'Q')
        return exstring(win, "q!");
    return CMD_DONE;
}

// The redraw level is set outright instead of through changed(), because the whole window is to be
// drawn anew after the reset.
CommandResult v_expose(Window *win, ViCommand &) {
    guireset();
    win->di->redraw = DRAW_SCRATCH;
    return CMD_DONE;
}

// Runs in two passes when there is a count. The first pushes an input state and returns CMD_MORE;
// statekey then sets ST_MORE here and performs the command again once the input state is popped.
// The second pass puts the cut buffer '.', which holds what was typed. For 3ix the user types one
// x and the second pass adds two. A '.' repetition goes straight to the second pass.
CommandResult v_input(Window *win, ViCommand &vinf) {
    EditState *st = win->state;
    if (vinf.count <= 0)
        vinf.count = 1;
    // statekey pops an ST_ONCE state after its one command, so no input state is stacked on it;
    // inputtoggle deals with the key instead.
    if (st->flags & ST_ONCE) {
        inputtoggle(win, vinf.command == 'R' ? 'R' : 't');
        return CMD_DONE;
    }
    char key = vinf.command;
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const bool repeating = (st->flags & ST_MORE) || (vinf.tweak & TWEAK_DOTTING);
    // After the typed input the cursor rests on its last character, so the copies have to go
    // behind that character: i turns into a, and R steps over it unless it stands on a newline.
    if (st->flags & ST_MORE) {
        vinf.tweak |= TWEAK_DOTTING;
        // the repetitions follow what was typed
        if (key == 'i')
            key = 'a';
        else if (key == 'O')
            key = 'o';
        else if (key == 'R' && charat(buf, cur->offset) != '\n')
            cur->offset = vinextchar(buf, cur->offset);
    }
    // An empty buffer has no line to insert into, so each key acts as O here, which puts in a
    // newline first.
    if (b_num(buf, ob::bufchars) == 0)
        key = 'O';

    // Start of the region the input state may edit; the cases below set it again when they move
    // the cursor.
    long top = cur->offset;
    switch (key) {
    case 'a': {
        // On a newline or at the buffer's end there is no character to step over, so appending to
        // an empty line stays on that line.
        const int c = charat(buf, cur->offset);
        if (c >= 0 && c != '\n')
            cur->offset = vinextchar(buf, cur->offset);
        top = cur->offset;
        break;
    }
    case 'A':
        cur->offset = lineendof(win, cur);
        top = cur->offset;
        break;
    case 'I':
        (void)m_front(win, vinf);
        top = cur->offset;
        break;
    case 'O': {
        // The newline goes in at the line's start and pushes the old line down, so the same offset
        // is now the new empty line.
        const Mark start{nullptr, buf, vilinestart(*cur)};
        bufreplace(start, start, "\n", 1);
        cur->offset = start.offset;
        top = start.offset;
        if (!repeating)
            dispindent(win, *cur, 1);
        break;
    }
    case 'o':
        openbelow(win, cur);
        top = cur->offset;
        if (!repeating)
            dispindent(win, *cur, -1);
        break;
    default:
        break;
    }
    // dispindent may have moved the cursor past the new indentation while top still holds the
    // line's start, so the indentation belongs to the input region. With the line at 10 and four
    // blanks, top is 10 and bottom 14.
    st->top->offset = std::min(top, cur->offset);
    st->bottom->offset = cur->offset;

    if (!repeating) {
        (void)inputpush(win, 0, key);
        // What the user is about to type is itself one of the repetitions, so one is taken off;
        // CMD_MORE asks for the second pass if some are left.
        --vinf.count;
        return vinf.count > 0 ? CMD_MORE : CMD_DONE;
    }
    const long count = vinf.count;
    // The first input has overwritten its own share, so this covers the copies alone. For 3Rab the
    // count is now 2 and the input 2 long: up to 4 characters are removed, then "ab" is put twice.
    if (key == 'R') {
        // what the input overwrote goes again, but not past the line's end
        const long want = lastinputlength() * count;
        const long end = lineendof(win, cur);
        long to = cur->offset;
        for (long n = 0; n < want && to < end; ++n)
            to = vinextchar(buf, to);
        if (to > cur->offset)
            bufreplace(*cur, Mark{nullptr, buf, to}, nullptr, 0);
    }
    vinf.count = 0;
    if (key != 'o' && key != 'O')
        return putrepeated(win, '.', count);
    // each repetition of o and O has a line of its own, below the one before
    for (long n = 0; n < count; ++n) {
        // The switch above has already opened the line for the first copy.
        if (n > 0)
            openbelow(win, cur);
        if (putrepeated(win, '.', 1) != CMD_DONE)
            return CMD_ERROR;
    }
    return CMD_DONE;
}

// Names a to z map to slots 0 to 25. A mark records its buffer too, so it can point into another
// buffer than the current one. The old mark of that name is freed before its slot is reused.
CommandResult v_setmark(Window *win, ViCommand &vinf) {
    if (vinf.key2 < 'a' || vinf.key2 > 'z')
        return CMD_ERROR;
    const int i = vinf.key2 - 'a';
    if (namedmark[i])
        markfree(namedmark[i]);
    Mark *cur = cursorof(win);
    namedmark[i] = markalloc(cur->buffer, cur->offset);
    return CMD_DONE;
}

// The sign and size of n tell bufundo what to do: with a count of 3, u passes 3 and command 18
// passes -3, while U without a count passes 0.
CommandResult v_undo(Window *win, ViCommand &vinf) {
    long n = vinf.count;
    if (vinf.command == 'U')
        n = vinf.count > 0 ? vinf.count : 0;
    else if (n <= 0)
        n = 1;
    if (vinf.command == 18)
        n = -n;
    Mark *cur = cursorof(win);
    const long at = bufundo(*cur, n);
    // A negative offset means the undo failed, and the cursor is then left where it was.
    if (at < 0)
        return CMD_ERROR;
    cur->offset = at;
    return CMD_DONE;
}

// Serves x, X, r and ~ alike: it works out the range from the count, yanks it, edits it, and last
// brings the cursor back onto a character. The range stays within one line.
CommandResult v_delchar(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const long count = countof(vinf);
    const long start = modeof(win)->move(win, *cur, 0, 0, false).offset;
    const long end = lineendof(win, cur);
    if (end <= start)
        return CMD_ERROR;

    long from = cur->offset, to;
    switch (vinf.command) {
    case 'X':
        // The count must fit in full: 3X with two characters before the cursor fails here, before
        // the text is touched.
        for (long n = 0; n < count; ++n) {
            if (from <= start)
                return CMD_ERROR;
            from = viprevchar(buf, from);
        }
        to = cur->offset;
        break;
    case '~': {
        // Unlike x and r, ~ is cut short at the line's end, so 5~ with three characters left
        // changes those three.
        to = from;
        for (long n = 0; n < count && to < end; ++n)
            to = vinextchar(buf, to);
        break;
    }
    default: // x, r
        to = charsafter(buf, from, count);
        if (to < 0)
            return CMD_ERROR;
        break;
    }
    if (from < start)
        return CMD_ERROR;

    Mark f{nullptr, buf, from}, t{nullptr, buf, to};
    // The yank has to come before the switch, which removes or overwrites the range.
    cutyank(vinf.cutbuf, f, t, 'c', false);

    long at = from;
    switch (vinf.command) {
    case 'x':
    case 'X':
        bufreplace(Mark{nullptr, buf, from}, Mark{nullptr, buf, to}, nullptr, 0);
        break;
    case 'r':
        if (vinf.key2 == '\r' || vinf.key2 == '\n') {
            // one newline for them all, and the new line indented like the
            // old; the cursor rests on the indentation's last blank, as in
            // other vi editors
            bufreplace(Mark{nullptr, buf, from}, Mark{nullptr, buf, to}, "\n", 1);
            cur->offset = from + 1;
            dispindent(win, *cur, -1);
            // The new line starts at from + 1. With from 10 and four blanks of indentation the
            // cursor is at 15 and goes back to 14; without indentation it stays at 11.
            at = cur->offset > from + 1 ? viprevchar(buf, cur->offset) : cur->offset;
        } else {
            // count copies of the character, in the buffer's encoding
            const Enc enc = bufenc(buf);
            // A latin1 buffer holds one byte per character, so a higher code is refused before the
            // text is changed.
            if (enc == Enc::latin1 && vinf.key2char > 0xFF)
                return CMD_ERROR;
            std::string one, text;
            chrappend(one, vinf.key2char, enc);
            for (long n = 0; n < count; ++n)
                text += one;
            bufreplace(Mark{nullptr, buf, from}, Mark{nullptr, buf, to}, text.data(),
                       static_cast<long>(text.size()));
            // Offsets count bytes, so the last copy starts count - 1 character widths after the
            // first. Three copies of a two-byte character at 10 put the cursor on 14.
            at = from + (count - 1) * static_cast<long>(one.size());
        }
        break;
    case '~': {
        const Enc enc = bufenc(buf);
        std::string text;
        for (long o = from; o < to; o = vinextchar(buf, o))
            chrappend(text, chrswapcase(chrat(Mark{nullptr, buf, o}).code, enc), enc);
        bufreplace(Mark{nullptr, buf, from}, Mark{nullptr, buf, to}, text.data(),
                   static_cast<long>(text.size()));
        // Measured on the new text rather than taken from to, since a character and its swapped
        // form may differ in byte length.
        at = from + static_cast<long>(text.size());
        break;
    }
    default:
        return CMD_ERROR;
    }
    cur->offset = at;
    // the cursor never rests on the newline
    const long newend = lineendof(win, cur);
    // After x on the c of "abc" the line ends at 2, where the cursor still is, so it moves back to
    // 1. The second test keeps it in place on a line that has become empty.
    if (cur->offset >= newend && cur->offset > modeof(win)->move(win, *cur, 0, 0, false).offset)
        cur->offset = viprevchar(buf, newend);
    return CMD_DONE;
}

// Some keys pick a target window, which gets the focus at the end; the others do their work and
// return from within the switch.
CommandResult v_window(Window *win, ViCommand &vinf) {
    Window *target = nullptr;
    switch (vinf.key2) {
    case 23:
    case 'w':
        // A count names a window by its windowid; without one the next window is taken, going
        // round from the last to the first.
        if (vinf.count > 0) {
            for (Window *w = windows; w; w = w->next)
                if (o_winnum(w, ow::windowid) == vinf.count)
                    target = w;
        } else {
            target = win->next ? win->next : windows;
        }
        break;
    case 'k':
        // The list has links in one direction, so the window above is found by searching for the
        // one whose next is this window. The first window has none, and target stays null.
        for (Window *w = windows; w; w = w->next)
            if (w->next == win)
                target = w;
        break;
    case 'j':
        target = win->next;
        break;
    case 's':
        return exstring(win, "split");
    case 'n':
        return exstring(win, "snew");
    case 'q':
        return exstring(win, "xit");
    case 'c':
        return exstring(win, "close");
    case 'o':
        return exstring(win, "only");
    case ']':
    case 29:
        return v_tag(win, vinf);
    case 'd': {
        Buffer *buf = win->cursor->buffer;
        const char *display = win->winopts[ow::display].text ? win->winopts[ow::display].text->c_str() : "normal";
        const char *bufdisplay = b_text(buf, ob::bufdisplay);
        const std::string bd = bufdisplay ? bufdisplay : "normal";
        std::string next;
        // Toggles between the buffer's own display mode and another. A buffer whose bufdisplay is
        // "html" goes from html to normal and back; one that is normal by itself goes to hex and
        // back. From a third mode it returns to the buffer's own.
        if (bd == display)
            next = bd == "normal" ? "hex" : "normal";
        else
            next = bd;
        (void)dispset(win, next.c_str());
        changed(win);
        return CMD_DONE;
    }
    case 'S':
        o_winnum(win, ow::wrap) = !o_winbool(win, ow::wrap);
        changed(win);
        return CMD_DONE;
    default:
        // Keys not handled above are offered to the gui, and it is an error when there is no
        // tabcmd or it declines.
        if (gui && gui->tabcmd && gui->tabcmd(win->gw, vinf.key2, vinf.count))
            return CMD_DONE;
        return CMD_ERROR;
    }
    if (!target) {
        msg(LEVEL_ERROR, "no such window");
        return CMD_ERROR;
    }
    if (gui && gui->focusgw)
        gui->focusgw(target->gw);
    // The event layer follows at once: keys typed ahead in the same read
    // belong to the focused window.
    (void)eventfocus(target->gw);
    return CMD_DONE;
}

CommandResult v_tag(Window *win, ViCommand &vinf) {
    // While a command line is open the cursor is in its history buffer, where a word is no place
    // to leave the window's text from.
    if (win->state->acton) {
        msg(LEVEL_ERROR, "only works on window's default buffer");
        return CMD_ERROR;
    }
    if (vinf.command == 20)
        return exstring(win, "pop");
    // Display modes may leave this function out, so it is tested before the call.
    if (!win->md->tagatcursor)
        return CMD_ERROR;
    const std::optional<std::string> name = win->md->tagatcursor(win, *cursorof(win));
    if (!name)
        return CMD_ERROR;
    std::string cmd = vinf.command == 23 ? "stag " : "tag ";
    for (const char c : *name) {
        // A bare '|' would end the ex command, so the tag a|b is sent as "tag a\|b".
        if (c == '|')
            cmd += '\\';
        cmd += c;
    }
    return exstring(win, cmd);
}

// Has two uses. With a command it starts a selection, or ends the one that is there whichever
// command it was. With null, as statekey calls it after a key, it stretches the existing selection
// to the cursor.
CommandResult v_visible(Window *win, ViCommand *vinf) {
    // the selection is in the text a command line acts for, not in its history
    EditState *acting = stateacting(win);
    Mark *cur = acting ? acting->cursor : win->cursor;
    if (vinf) {
        if (win->seltop) {
            endselection(win);
            return CMD_DONE;
        }
        if (vinf->command == 27)
            return CMD_ERROR;
        Buffer *buf = cur->buffer;
        switch (vinf->command) {
        case 'v':
            win->seltype = 'c';
            win->seltop = markalloc(buf, cur->offset);
            win->selbottom = markalloc(buf, cur->offset);
            win->selleft = 0;
            win->selright = LARGECOL;
            break;
        case 'V':
        case 22: {
            win->seltype = vinf->command == 'V' ? 'l' : 'r';
            win->seltop = markalloc(buf, vilinestart(*cur));
            win->selbottom = markalloc(buf, lineendof(win, cur));
            if (vinf->command == 22) {
                // The starting column is kept apart, since selleft and selright are both worked
                // out from it again as the cursor moves.
                win->selorigcol = win->md->mark2col(win, *cur, true);
                win->selleft = win->selright = win->selorigcol;
            } else {
                win->selleft = 0;
                win->selright = LARGECOL;
            }
            break;
        }
        default:
            return CMD_ERROR;
        }
        // selattop tells which end follows the cursor; the other end is the anchor. A new
        // selection starts with the bottom end moving.
        win->selattop = false;
        changed(win);
        return CMD_DONE;
    }

    // the selection follows the cursor
    if (!win->seltop)
        return CMD_DONE;
    // Offsets in different buffers cannot be compared, so a cursor that went to another buffer
    // ends the selection.
    if (win->seltop->buffer != cur->buffer) {
        endselection(win);
        return CMD_DONE;
    }
    const bool lines = win->seltype != 'c';
    // The cursor has crossed the anchor, so the ends swap roles. A selection begun at 10 and
    // stretched to 15 has its bottom set to 10 when the cursor jumps to 4, and then its top to 4.
    // For lines and rectangles the anchor's whole line stays covered.
    if (cur->offset < win->seltop->offset && !win->selattop) {
        win->selbottom->offset = lines ? lineendof(win, win->seltop) : win->seltop->offset;
        win->selattop = true;
    } else if (cur->offset > win->selbottom->offset && win->selattop) {
        win->seltop->offset = lines ? vilinestart(*win->selbottom) : win->selbottom->offset;
        win->selattop = false;
    }
    if (win->selattop)
        win->seltop->offset = lines ? vilinestart(*cur) : cur->offset;
    else
        win->selbottom->offset = lines ? lineendof(win, cur) : cur->offset;
    // The marks cover whole lines and the columns narrow them down. Begun at column 8 with the
    // cursor now at 3, the rectangle runs from 3 to 8.
    if (win->seltype == 'r') {
        const long col = win->md->mark2col(win, *cur, true);
        win->selleft = std::min(win->selorigcol, col);
        win->selright = std::max(win->selorigcol, col);
    }
    changed(win);
    return CMD_DONE;
}

CommandResult v_paste(Window *win, ViCommand &vinf) {
    char name = vinf.cutbuf;
    // A '.' repetition keeps a letter as the name but replaces a digit by 0.
    if ((vinf.tweak & TWEAK_DOTTING) && name >= '1' && name <= '9')
        name = 0;
    Mark *cur = cursorof(win);
    // A copy of the place before the first put: the cursor moves with each put, while repeated
    // whole lines need the original place.
    const Mark at{nullptr, cur->buffer, cur->offset};
    const Mark *m = cutput(name, win, at, vinf.command == 'p', true, false);
    if (!m)
        return CMD_ERROR;
    cur->offset = m->offset;
    // A count puts the same cut buffer again (the name '"' is the one just
    // put): whole lines at the same place, characters after the last one put;
    // a rectangle goes once.
    const long count = countof(vinf);
    const Buffer *cb = count > 1 ? cutbuffer('"', false) : nullptr;
    // Without a count, or without a cut buffer, the style falls back to 'r', which the loop below
    // takes as nothing more to put.
    const char style = cb ? b_letter(cb, ob::putstyle) : 'r';
    for (long n = count; n > 1 && style != 'r'; --n) {
        const bool lines = style == 'l';
        // Characters follow the last one put, even for P: "ab" put twice at 5 fills 5 and 6, then
        // 7 and 8. The first put was made above, so the loop runs count - 1 times.
        const Mark again{nullptr, at.buffer, lines ? at.offset : cur->offset};
        if (!(m = cutput('"', win, again, lines ? vinf.command == 'p' : true, true, false)))
            return CMD_ERROR;
        cur->offset = m->offset;
    }
    return CMD_DONE;
}

// Returns while the command line is still open; exenter runs what was typed when Enter reaches
// statekey.
CommandResult v_ex(Window *win, ViCommand &vinf) {
    statestratum(win, "Kovra ex history", ':', exenter);
    // The top state is by now the command line just pushed, so the flag is cleared there and not
    // on the state Q was typed in.
    if (vinf.command == 'Q')
        win->state->flags &= static_cast<uint16_t>(~ST_ONESHOT);
    return CMD_DONE;
}

// Fills in an operator and a movement and hands the command back to viperform. Count and cut
// buffer stay as typed, so 3s works as c with the movement 3l.
CommandResult v_notop(Window *win, ViCommand &vinf) {
    switch (vinf.command) {
    case 'C': vinf.oper = 'c'; vinf.command = '$'; break;
    case 'D': vinf.oper = 'd'; vinf.command = '$'; break;
    case 'S': vinf.oper = 'c'; vinf.command = '_'; break;
    case 'Y': vinf.oper = 'y'; vinf.command = '_'; break;
    case 's': vinf.oper = 'c'; vinf.command = 'l'; break;
    default: return CMD_ERROR;
    }
    return viperform(win, vinf);
}

CommandResult v_notex(Window *win, ViCommand &vinf) {
    switch (vinf.command) {
    case 26:
        return exstring(win, "stop");
    case 30:
        return exstring(win, "e #");
    case '&':
        return exstring(win, "&");
    case '*':
        return exstring(win, "errlist");
    case 'J': {
        const long count = std::max<long>(vinf.count, 2); // 1J joins two lines too
        Mark *cur = cursorof(win);
        // The count includes the current line. With markline at 9 and buflines at 10, a count of 2
        // reaches 10 and passes, and 3 would reach 11 and is refused.
        if (markline(*cur) + count - 1 > b_num(cur->buffer, ob::buflines)) {
            msg(LEVEL_ERROR, "not that many lines in buffer");
            return CMD_ERROR;
        }
        return exstring(win, "join " + std::to_string(count));
    }
    case 'K': {
        Buffer *buf = cursorof(win)->buffer;
        const char *prg = b_text(buf, ob::keywordprg);
        if (!prg || !*prg) {
            msg(LEVEL_ERROR, "keywordprg not set");
            return CMD_ERROR;
        }
        // Works on a copy, because wordatcursor moves the mark it is given to the word's end and
        // returns the start; the real cursor stays put.
        Mark end = *cursorof(win);
        const Mark *word = wordatcursor(end);
        if (!word)
            return CMD_ERROR;
        const std::string w = buftext(*word, end);
        std::string command;
        // A keywordprg with a '$' is evaluated as an expression, with the word as first argument
        // and the quoted file name, or an empty string, as second. Otherwise the word is appended:
        // "man" on printf runs "man printf".
        if (std::string_view(prg).find('$') != std::string_view::npos) {
            const char *file = b_text(buf, ob::filename);
            // the file name is no part of the command's own text
            const std::vector<std::string> args{w, file && *file ? prgquote(file) : std::string()};
            const auto value = calculate(prg, args, true);
            if (!value)
                return CMD_ERROR;
            command = *value;
        } else {
            command = std::string(prg) + " " + w;
        }
        // Escaping comes last so that it also covers the word and the file name, which may
        // themselves hold characters ex would replace.
        return exstring(win, bangtext(command));
    }
    default:
        return CMD_ERROR;
    }
}

// Rewrites the decimal number under the cursor. On 41, a count of 5 with '-' gives 36 and a count
// of 7 with '=' gives 7; other keys add the count, so without one 41 becomes 42.
CommandResult v_number(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const auto isdigit = [&](long o) {
        const int c = charat(buf, o);
        return c >= '0' && c <= '9';
    };
    if (!isdigit(cur->offset))
        return CMD_ERROR;
    long from = cur->offset, to = cur->offset;
    while (from > 0 && isdigit(from - 1))
        --from;
    // Needs no bounds test: charat gives -1 at the buffer's end, which is not a digit.
    while (isdigit(to))
        ++to;
    const std::string digits = buftext(Mark{nullptr, buf, from}, Mark{nullptr, buf, to});
    long value = 0;
    // Each step is checked for overflow, and a number too large is reported with the text
    // unchanged.
    for (const char d : digits)
        if (__builtin_mul_overflow(value, 10L, &value) || __builtin_add_overflow(value, d - '0', &value)) {
            msg(LEVEL_ERROR, "[s]$1 does not fit in a number", digits);
            return CMD_ERROR;
        }
    const long count = vinf.count > 0 ? vinf.count : 1;
    long result;
    bool overflow = false;
    if (vinf.key2 == '-')
        overflow = __builtin_sub_overflow(value, count, &result);
    else if (vinf.key2 == '=')
        result = count;
    else
        overflow = __builtin_add_overflow(value, count, &result);
    if (overflow) {
        msg(LEVEL_ERROR, "result does not fit in a number");
        return CMD_ERROR;
    }
    const std::string text = std::to_string(result);
    bufreplace(Mark{nullptr, buf, from}, Mark{nullptr, buf, to}, text.data(), static_cast<long>(text.size()));
    // The new number may be shorter, as when 100 becomes 99, so the cursor goes to its first
    // character instead of keeping its old offset.
    cur->offset = from;
    return CMD_DONE;
}
