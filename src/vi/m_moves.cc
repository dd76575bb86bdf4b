// The movement commands. Each moves the top state's cursor; viperform then
// applies the command's tweaks and any pending operator.
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

// The last f, F, t or T and its character.
char prevcmd = 0;
// Means something only once prevcmd is nonzero. m_csearch sets the two together, and since they
// belong to no window, a repeat in one window uses the search made in another.
char32_t prevtarget = 0;

// A count of 0 means none was typed and acts as 1. Commands that treat a missing count
// differently, such as G and %, test vinf.count themselves.
long countof(const ViCommand &vinf) { return vinf.count > 0 ? vinf.count : 1; }

// The top state's cursor may be a command line's rather than the window's own, so the movements go
// through here instead of using win->cursor.
Mark *cursorof(Window *win) { return win->state->cursor; }

// The mode whose movements apply: the normal mode's on a command line.
const DisplayMode *modeof(Window *win) { return win->state->acton ? &dmnormal : win->md; }

// Unlike iswhite below, this leaves out the newline, so a scan over blanks stops at the end of the
// line.
bool blank(int c) { return c == ' ' || c == '\t'; }

// Start of the cursor's line and the offset of its newline (or the end).
long linestart(Window *win) { return dispmove(win, 0, 0).offset; }
// m_right uses this as its limit under an operator, which has to reach past the last character of
// the line.
long lineend(Window *win) {
    return modeof(win)->move(win, *cursorof(win), 0, LARGECOL, false).offset;
}

// The commands that work on what the window shows bring its image up to
// date first, without sending it: of keys read together only the screen
// after the last one goes out.
void drawnow(Window *win) {
    // Callers read topline, bottomline and newrow from the window's DrawInfo right afterwards, so
    // this has to come first.
    if (gui && gui->moveto && !(win->state->flags & ST_OPEN))
        drawlayout(win);
}

// Turns a line number into an offset. If marksetline refuses the line the result is the length of
// the buffer, which is no character's offset, so callers check or clamp the line number first.
long startofline(Buffer *buf, long line) {
    Mark m{nullptr, buf, 0};
    return marksetline(&m, line) ? m.offset : b_num(buf, ob::bufchars);
}

// ---------------------------------------------------------------- sections, paragraphs, sentences

// nroff macro pairs of the sections or paragraphs option: "SHNH" holds SH
// and NH; a pair of one letter (or a letter and a blank) matches a macro
// whose second character is no letter or digit.
bool macroin(const char *pairs, int c1, int c2) {
    if (!pairs)
        return false;
    const std::size_t n = std::strlen(pairs);
    // Stepping by two keeps the pairs aligned: "SHNH" is tried as SH and NH, never as HN.
    for (std::size_t i = 0; i < n; i += 2) {
        if (pairs[i] != c1)
            continue;
        // An odd last letter is read as if a blank followed it, so "SHP" also lists the one-letter
        // macro P.
        const char second = i + 1 < n ? pairs[i + 1] : ' ';
        // boundary passes 0 for a character past the end of the buffer. That is neither letter nor
        // digit, so a one-letter macro also matches as the very last text.
        if (second == c2 || (second == ' ' && !kvrisalnum(static_cast<unsigned char>(c2))))
            return true;
    }
    return false;
}

// The line starting at offset is a boundary: '{', a listed macro, or for
// paragraphs an empty line after a non-empty one.
bool boundary(Buffer *buf, long offset, bool paragraphs) {
    // offset must be the start of a line, since nothing here checks it. At the end of the buffer
    // the scan yields nothing and the answer is no.
    const Mark at{nullptr, buf, offset};
    Scan scan(&at);
    const char *p = scan.get();
    if (!p)
        return false;
    const int c0 = static_cast<unsigned char>(*p);
    if (c0 == '{')
        return true;
    if (c0 == '.') {
        p = scan.next();
        const int c1 = p ? static_cast<unsigned char>(*p) : 0;
        p = p ? scan.next() : nullptr;
        const int c2 = p ? static_cast<unsigned char>(*p) : 0;
        return macroin(b_text(buf, ob::sections), c1, c2) ||
               (paragraphs && macroin(b_text(buf, ob::paragraphs), c1, c2));
    }
    // offset - 1 is the newline that ends the previous line, and the character before it tells
    // whether that line was empty. In "ab\n\n\n" offset 3 is a boundary because offset 1 holds
    // 'b', but offset 4 is not because offset 2 holds a newline. Of a run of empty lines only the
    // first counts.
    if (paragraphs && c0 == '\n' && offset > 0) {
        const Mark before{nullptr, buf, offset - 1};
        Scan back(&before);
        const char *q = back.get();
        q = q && offset > 1 ? back.prev() : nullptr;
        return q && *q != '\n';
    }
    return false;
}

// Moves to the start of the count-th boundary line before or after the
// cursor's line.
CommandResult section(Window *win, ViCommand &vinf, bool forward, bool paragraphs) {
    // The cursor is written only on success, so a failed or interrupted movement leaves it where
    // it was.
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const long lines = b_num(buf, ob::buflines);
    long count = countof(vinf);
    long line = markline(*cur);
    while (count > 0) {
        // The step comes before the test, so the cursor's own line is never counted even if it is
        // a boundary.
        line += forward ? 1 : -1;
        // The start of the buffer stands in for one last boundary. With one still to find the
        // cursor goes there, with more it is an error. The end of the buffer is handled alike
        // below.
        if (line < 1) {
            if (count == 1) {
                cur->offset = 0;
                return CMD_DONE;
            }
            return CMD_ERROR;
        }
        if (line > lines) {
            if (count == 1) {
                // The target is the last character, or 0 in an empty buffer. Under an operator
                // TWEAK_INCL is added so that this last character is covered too.
                cur->offset = std::max(0L, b_num(buf, ob::bufchars) - 1);
                if (vinf.oper)
                    vinf.tweak |= TWEAK_INCL;
                return CMD_DONE;
            }
            return CMD_ERROR;
        }
        if (guipoll(false))
            return CMD_ERROR;
        if (boundary(buf, startofline(buf, line), paragraphs))
            --count;
    }
    cur->offset = startofline(buf, line);
    return CMD_DONE;
}

// A sentence ends after a character of sentenceend (".?!"), any characters
// of sentencequote ("\")]"), then sentencegap blanks or a newline.
struct SentenceRules {
    // The character sets are searched with find, so the order of their characters does not matter.
    std::string end, quote;
    long gap;
};

// An option that is unset or empty falls back to the standard set. The gap is taken as it is.
SentenceRules sentencerules() {
    const char *e = o_text(og::sentenceend), *q = o_text(og::sentencequote);
    return {e && *e ? e : ".?!", q && *q ? q : "\")]", o_num(og::sentencegap)};
}

// A sentence starts at o: a non-blank character after the end of a sentence
// or the start of the buffer; or the start of a paragraph boundary line.
bool sentencestop(Buffer *buf, long o, const SentenceRules &r) {
    if (o == 0)
        return true;
    const Mark at{nullptr, buf, o};
    const int here = scanchar(&at);
    const Mark before{nullptr, buf, o - 1};
    // This test must come before the one for blanks: an empty line that starts a paragraph has a
    // newline at o and would be rejected there.
    if (scanchar(&before) == '\n' && boundary(buf, o, true))
        return true;
    if (here == ' ' || here == '\t' || here == '\n')
        return false;
    // back over the gap, then the quotes, to the sentence's end character
    Scan scan(&before);
    // From here on q is the offset of *p, and both step back together. When q is 0 there is
    // nothing before it and p becomes null.
    const char *p = scan.get();
    long q = o - 1, blanks = 0;
    bool newline = false;
    for (; p && (*p == ' ' || *p == '\t' || *p == '\n'); --q) {
        if (*p == '\n') {
            if (newline)
                return true; // an empty line ends what came before
            newline = true;
        } else {
            ++blanks;
        }
        p = q > 0 ? scan.prev() : nullptr;
    }
    // Only blanks lie between the start of the buffer and o, so this is the first text and starts
    // a sentence.
    if (!p)
        return true;
    // With q still at o - 1 there was no gap, so o is inside a word. A newline makes any gap wide
    // enough, otherwise it needs r.gap blanks. With a gap of 2, the Y of "Hi. Yo" is refused for
    // its single blank, while in "Hi.  Yo" the scan goes on to the '.' and accepts it.
    if (q == o - 1 || (!newline && blanks < r.gap))
        return false;
    // Closing quotes and brackets may stand between the end character and the gap, as in a
    // sentence ending with .") and two blanks.
    for (; p && r.quote.find(*p) != std::string::npos; --q)
        p = q > 0 ? scan.prev() : nullptr;
    return p && r.end.find(*p) != std::string::npos;
}

// Tries sentencestop at one character after another until count of them have passed. Each test
// looks back over the text before it, so the walk needs no state of its own.
CommandResult sentence(Window *win, ViCommand &vinf, bool forward) {
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const long len = b_num(buf, ob::bufchars);
    const SentenceRules r = sentencerules();
    long count = countof(vinf);
    long o = cur->offset;
    guipoll(true);
    while (count > 0) {
        // The two directions differ at the edges: running off the end is an error and leaves the
        // cursor alone, while backward the start of the buffer is accepted even if some of the
        // count is left.
        if (forward) {
            o = vinextchar(buf, o);
            if (o >= len)
                return CMD_ERROR;
        } else {
            if (o <= 0) {
                cur->offset = 0;
                return CMD_DONE;
            }
            o = viprevchar(buf, o);
        }
        // Input is polled only at offsets divisible by 1024, to keep the cost of polling low. A
        // true result gives up with the cursor unmoved.
        if ((o & 1023) == 0 && guipoll(false))
            return CMD_ERROR;
        if (sentencestop(buf, o, r))
            --count;
    }
    cur->offset = o;
    return CMD_DONE;
}

// ---------------------------------------------------------------- brackets

// For the % movement: the bracket characters of matchchar in pairs.
struct Bracket {
    // forward tells where the partner is searched: true after the bracket, false before it.
    char self, partner;
    bool forward;
};

// The character c of the cursor's line at offset o, as a bracket of
// matchchar, or none.
bool bracketof(const std::string &mc, Buffer *buf, long linestartoff, long o, int c, Bracket &out) {
    const std::size_t at = mc.find(static_cast<char>(c));
    if (at == std::string::npos)
        return false;
    out.self = static_cast<char>(c);
    // Characters at even positions open and those at odd positions close. With "()[]" the ']' is
    // at 3, so its partner is the '[' at 2 and the search goes backward. A leftover last character
    // of an odd-length list becomes its own partner.
    if (at % 2 == 0) {
        out.partner = at + 1 < mc.size() ? mc[at + 1] : static_cast<char>(c);
        out.forward = true;
    } else {
        out.partner = mc[at - 1];
        out.forward = false;
    }
    if (out.partner == out.self) {
        // its own partner: odd occurrences on the line up to it open
        long n = 0;
        const Mark from{nullptr, buf, linestartoff};
        Scan scan(&from);
        long off = linestartoff;
        for (const char *p = scan.get(); p && off <= o; p = scan.next(), ++off)
            if (*p == out.self)
                ++n;
        // The count includes the character at o. In the line 'say "hi" now' the first quote gives
        // 1 and searches forward, the second gives 2 and searches backward.
        out.forward = n % 2 == 1;
    }
    return true;
}

CommandResult matchbracket(Window *win) {
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const char *mct = o_text(og::matchchar);
    const std::string mc = mct ? mct : "";
    const long start = linestart(win);
    Bracket br{};
    long o = cur->offset;
    {
        Scan scan(cur);
        const char *p = scan.get();
        // A cursor that is not on a bracket uses the first one to its right on the same line.
        // Without one the movement fails.
        for (; p && *p != '\n'; p = scan.next(), ++o)
            if (bracketof(mc, buf, start, o, static_cast<unsigned char>(*p), br))
                break;
        if (!p || *p == '\n')
            return CMD_ERROR;
    }
    // The bracket at o is already counted. The search itself may cross lines. From the start of
    // "(a(b)c)" the depth goes to 2 at offset 2, to 1 at 4 and to 0 at 6, where the cursor lands.
    long depth = 1;
    const Mark from{nullptr, buf, o};
    Scan scan(&from);
    guipoll(true);
    long polled = 0;
    for (const char *p = br.forward ? scan.next() : scan.prev(); p;
         p = br.forward ? scan.next() : scan.prev()) {
        o += br.forward ? 1 : -1;
        // The partner must be tested first. For a character that is its own partner both tests are
        // true, and the next occurrence has to close, not nest.
        if (*p == br.partner)
            --depth;
        else if (*p == br.self)
            ++depth;
        if (depth == 0) {
            cur->offset = o;
            return CMD_DONE;
        }
        if (++polled % 4096 == 0 && guipoll(false))
            return CMD_ERROR;
    }
    return CMD_ERROR;
}

// ---------------------------------------------------------------- words

bool iswhite(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// The normal mode's word classes: 0 blank, 1 word character, 2 punctuation.
int wordclass(int c) {
    // A negative value stands for a position outside the buffer and counts as blank, so a word
    // ends at the edge of the text.
    if (c < 0 || kvrisspace(static_cast<unsigned char>(c)))
        return 0;
    return kvrisalnum(static_cast<unsigned char>(c)) || c == '_' ? 1 : 2;
}

// The big-word movements: only blanks separate words.
CommandResult bigword(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const long len = b_num(buf, ob::bufchars);
    long count = countof(vinf);
    long o = cur->offset;
    // Gives -1 outside the buffer. iswhite takes -1 for a non-blank, so every loop that skips over
    // non-blanks needs a bound of its own.
    auto at = [&](long off) {
        const Mark m{nullptr, buf, off};
        return off >= 0 && off < len ? scanchar(&m) : -1;
    };
    char cmd = vinf.command;
    // An operator c makes W act like E, leaving the blanks after the word in place. TWEAK_INCL is
    // needed because E stops on the word's last character, not after it.
    if (vinf.oper == 'c' && cmd == 'W') {
        vinf.tweak |= TWEAK_INCL;
        // The blank under the cursor uses up one of the count. If that was all, the cursor stays
        // and only this blank is changed.
        if (iswhite(at(o))) {
            if (--count == 0)
                return CMD_DONE;
        }
        cmd = 'E';
        // E always steps forward before it looks. Starting one character earlier lets it find the
        // end of this word even when the cursor is already on its last character.
        if (!iswhite(at(o)) && o > 0)
            o = viprevchar(buf, o);
        else if (o == 0 && !iswhite(at(0)) && (len < 2 || iswhite(at(vinextchar(buf, 0)))) && count == 1)
            return CMD_DONE;
    }
    switch (cmd) {
    case 'B':
        while (count > 0) {
            if (o <= 0)
                return CMD_ERROR;
            o = viprevchar(buf, o);
            while (o > 0 && iswhite(at(o)))
                o = viprevchar(buf, o);
            while (o > 0 && !iswhite(at(viprevchar(buf, o))))
                o = viprevchar(buf, o);
            // Offset 0 is blank, so there was no word left to go back to.
            if (o == 0 && iswhite(at(0)) && count == 1)
                return CMD_ERROR;
            --count;
        }
        break;
    case 'W': {
        long newline = -1;
        while (count > 0) {
            while (o < len && !iswhite(at(o)))
                o = vinextchar(buf, o);
            while (o < len && iswhite(at(o))) {
                if (at(o) == '\n' && newline < 0)
                    newline = o;
                o = vinextchar(buf, o);
            }
            if (o >= len) {
                // Reaching the end of the buffer is accepted only under an operator and for the
                // last of the count, so that the buffer's last word can still be operated on.
                if (count > 1 || !vinf.oper)
                    return CMD_ERROR;
            }
            --count;
        }
        if (vinf.oper && newline >= 0 && newline >= cur->offset) {
            // the last word's line ends the movement
            o = newline;
        }
        if (o >= len)
            o = len;
        break;
    }
    case 'E':
        // Steps off the current character, skips blanks, then stops on the last character of the
        // word, because the loop looks one character ahead.
        while (count > 0) {
            o = vinextchar(buf, o);
            while (o < len && iswhite(at(o)))
                o = vinextchar(buf, o);
            if (o >= len)
                return CMD_ERROR;
            while (o + 1 < len && !iswhite(at(vinextchar(buf, o))))
                o = vinextchar(buf, o);
            --count;
        }
        break;
    default:
        return CMD_ERROR;
    }
    cur->offset = o;
    return CMD_DONE;
}

} // namespace

CommandResult m_left(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    const long start = linestart(win);
    if (cur->offset <= start)
        return CMD_ERROR;
    // A count larger than the distance stops at the start of the line. Only a cursor already there
    // is an error.
    for (long n = countof(vinf); n > 0 && cur->offset > start; --n)
        cur->offset = viprevchar(cur->buffer, cur->offset);
    return CMD_DONE;
}

CommandResult m_right(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    long limit;
    // An operator outside a command line may go as far as the newline: on the 'c' of "abc\n" the
    // limit is 3, so the range can cover the 'c'. Otherwise the limit is where dispmove puts the
    // cursor for the last column.
    if (vinf.oper && !win->state->acton)
        limit = lineend(win);
    else
        limit = dispmove(win, 0, LARGECOL).offset;
    if (cur->offset >= limit)
        return CMD_ERROR;
    // std::min keeps the last step from passing the limit.
    for (long n = countof(vinf); n > 0 && cur->offset < limit; --n)
        cur->offset = std::min(vinextchar(cur->buffer, cur->offset), limit);
    return CMD_DONE;
}

CommandResult m_updown(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    long count = countof(vinf);
    long delta;
    switch (vinf.command) {
    case '_':
        delta = count - 1;
        // _ counts the current line as the first, so 3_ goes down two. Storing the lowered count
        // makes it 0 for a plain _, and the test at the end then accepts a cursor that has not
        // moved.
        vinf.count = static_cast<int32_t>(count - 1);
        break;
    case 'k': case 16: case '-':
        delta = -count;
        break;
    default:
        delta = count;
        break;
    }
    const long line = markline(*cur);
    const long lines = b_num(cur->buffer, ob::buflines);
    // The whole distance must fit in the buffer. A count that is too large fails instead of
    // stopping at the first or last line.
    if (line + delta > lines || line + delta < 1)
        return CMD_ERROR;
    const long before = cur->offset;
    // The column aimed for is win->wantcol, not the current one, so a short line passed on the way
    // does not lose it.
    cur->offset = dispmove(win, delta, win->wantcol).offset;
    // An offset at the end of a buffer that has text is on no character, so the move is undone. An
    // empty buffer is let through, as 0 is its only offset.
    if (cur->offset >= b_num(cur->buffer, ob::bufchars) && b_num(cur->buffer, ob::bufchars) > 0) {
        cur->offset = before;
        return CMD_ERROR;
    }
    if (cur->offset == before && vinf.count != 0) {
        return CMD_ERROR;
    }
    return CMD_DONE;
}

// Gives the first non-blank character of the line. A line of blanks only gives its last blank, so
// "  \n" at 0 yields 1 and not the newline at 2. An empty line yields its own start.
long vifront(Buffer *buf, long linestart) {
    const Mark from{nullptr, buf, linestart};
    Scan scan(&from);
    long o = linestart;
    for (const char *p = scan.get();; p = scan.next(), ++o)
        if (!p || !blank(*p))
            return (!p || *p == '\n') && o > linestart ? viprevchar(buf, o) : o;
}

CommandResult m_front(Window *win, ViCommand &) {
    Mark *cur = cursorof(win);
    if (b_num(cur->buffer, ob::bufchars) == 0)
        return CMD_ERROR;
    cur->offset = vifront(cur->buffer, linestart(win));
    return CMD_DONE;
}

CommandResult m_absolute(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const long len = b_num(buf, ob::bufchars);
    switch (vinf.command) {
    case 'G': {
        const long lines = b_num(buf, ob::buflines);
        // Without a count G goes to the last line. The clamp to 1 below covers a line count of 0.
        const long line = vinf.count > 0 ? vinf.count : lines;
        if (line > lines) {
            msg(LEVEL_ERROR, "[d]only $1 lines", lines);
            return CMD_ERROR;
        }
        cur->offset = startofline(buf, std::max(1L, line));
        return CMD_DONE;
    }
    case 7:
        if (vinf.count > 0) {
            // The count is a character number starting at 1: a count of 1 gives offset 0 and a
            // count of len gives the last character.
            if (vinf.count > len)
                return CMD_ERROR;
            cur->offset = vinf.count - 1;
            return CMD_DONE;
        }
        return exstring(win, "file");
    case '%':
        // % has two meanings: without a count it matches brackets, with one it goes to that
        // percentage of the buffer.
        if (vinf.count == 0)
            return matchbracket(win);
        if (vinf.count > 100) {
            msg(LEVEL_ERROR, "bad percentage");
            return CMD_ERROR;
        }
        if (len == 0)
            return CMD_ERROR;
        // For large buffers the division comes first, which keeps the product from overflowing at
        // the cost of a little precision. 50% of 2000 characters gives 1000. 100% can give len
        // itself, so the next line holds it to the last character.
        cur->offset = len > 1000000 ? vinf.count * (len / 100) : len * vinf.count / 100;
        cur->offset = std::min(cur->offset, len - 1);
        vinf.tweak |= TWEAK_FRONT;
        return CMD_DONE;
    default:
        return CMD_ERROR;
    }
}

CommandResult m_mark(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    // The command's key typed twice goes back to the window's previous cursor. That must be in the
    // same buffer, and its offset is held to the last character.
    if (vinf.key2 == vinf.command) {
        Mark *pc = win->prevcursor;
        if (!pc || pc->buffer != cur->buffer)
            return CMD_ERROR;
        cur->offset = std::min(pc->offset, std::max(0L, b_num(cur->buffer, ob::bufchars) - 1));
        return CMD_DONE;
    }
    // This range check also guards the index below: 'a' is slot 0 and 'z' is slot 25.
    if (vinf.key2 < 'a' || vinf.key2 > 'z')
        return CMD_ERROR;
    Mark *m = namedmark[vinf.key2 - 'a'];
    if (!m) {
        msg(LEVEL_ERROR, "[C]'$1 unset", vinf.key2);
        return CMD_ERROR;
    }
    if (m->buffer != cur->buffer) {
        msg(LEVEL_ERROR, "[C]'$1 in other buffer", vinf.key2);
        return CMD_ERROR;
    }
    cur->offset = m->offset;
    return CMD_DONE;
}

CommandResult m_word(Window *win, ViCommand &vinf) {
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const DisplayMode *md = modeof(win);
    if (!md->wordmove)
        return CMD_ERROR;
    const long len = b_num(buf, ob::bufchars);
    long count = countof(vinf);
    const long start = cur->offset;
    // The movement works on this copy. The real cursor changes only at the end, so a failure
    // leaves it in place.
    Mark m{nullptr, buf, start};
    const auto charat = [&](long o) {
        const Mark at{nullptr, buf, o};
        return o >= 0 && o < len ? scanchar(&at) : -1;
    };
    if (vinf.oper == 'c' && vinf.command == 'w') {
        // c w changes to the end of the word; a blank alone is a word
        vinf.tweak |= TWEAK_INCL;
        // As in bigword, the blank under the cursor uses up one of the count, and with a count of
        // 1 only that blank is changed.
        if (iswhite(charat(start))) {
            if (--count == 0)
                return CMD_DONE;
        } else if (start > 0) {
            m.offset = viprevchar(buf, start); // so that e finds this word's end
        } else {
            // nothing to step back onto: a word of one character counts here
            const long next = vinextchar(buf, 0);
            // In "a b" the next character has another class, so the 'a' is a whole word and is
            // counted here. In "ab" the classes agree and wordmove finds the end as usual.
            if (next >= len || wordclass(charat(next)) != wordclass(charat(0))) {
                if (--count == 0)
                    return CMD_DONE;
            }
        }
        // With both flags false wordmove goes forward to the end of a word, just as it does for e
        // below.
        if (!md->wordmove(m, count, false, false))
            return CMD_ERROR;
        cur->offset = m.offset;
        return CMD_DONE;
    }
    const bool backward = vinf.command == 'b';
    const bool whitespace = vinf.command == 'w';
    if (!md->wordmove(m, count, backward, whitespace))
        return CMD_ERROR;
    if (vinf.command == 'w') {
        if (vinf.oper) {
            // an operator stops at the end of the line the movement left
            const Mark from{nullptr, buf, start};
            Scan scan(&from);
            long o = start;
            // In "one\ntwo" w moves from 0 to 4, but under an operator the newline at 3 pulls the
            // end back to 3, so the two lines are not joined.
            for (const char *p = scan.get(); p && o < m.offset; p = scan.next(), ++o)
                if (*p == '\n') {
                    m.offset = o;
                    break;
                }
        } else if (m.offset == len - 1 && charat(m.offset) == '\n') {
            return CMD_ERROR;
        }
    }
    cur->offset = m.offset;
    return CMD_DONE;
}

CommandResult m_bigword(Window *win, ViCommand &vinf) { return bigword(win, vinf); }

CommandResult m_scroll(Window *win, ViCommand &vinf) {
    if (win->state->acton)
        return CMD_ERROR;
    drawnow(win);
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    DrawInfo *di = win->di;
    const long lines = o_winnum(win, ow::lines);
    const long buflines = b_num(buf, ob::buflines), len = b_num(buf, ob::bufchars);
    // the window's remembered top line and the line just below its bottom
    const long topl = markline(Mark{nullptr, buf, std::min(di->topline, len)});
    // bottomline is the offset of the first line below the window. At or past the end of the
    // buffer it becomes buflines + 1, so line arithmetic still works when the last line is in
    // view.
    const long botl = di->bottomline >= len ? buflines + 1
                                            : markline(Mark{nullptr, buf, di->bottomline});
    const long curl = markline(*cur);
    // Takes line numbers and stores offsets. top is held to the existing lines and bottom to top
    // or later, and a bottom below the last line is stored as the length of the buffer.
    const auto settop = [&](long top, long bottom) {
        top = std::clamp(top, 1L, std::max(1L, buflines));
        di->topline = startofline(buf, top);
        di->bottomline = std::clamp(bottom, top, buflines + 1) > buflines
                             ? len
                             : startofline(buf, std::clamp(bottom, top, buflines));
    };
    // Only ever raises the pending redraw, so a stronger one that is already asked for is kept.
    if (di->redraw < DRAW_CHANGED)
        di->redraw = DRAW_CHANGED;
    switch (vinf.command) {
    case 4:   // ^D
    case 21: { // ^U
        // A count is stored in the window's scroll option and so also serves later ^D and ^U
        // without one. It is held to one less than the window's lines.
        if (vinf.count > 0)
            o_winnum(win, ow::scroll) = std::min<long>(vinf.count, lines - 1);
        const long n = std::max(1L, o_winnum(win, ow::scroll));
        // The distance is cut so that the cursor stays within the buffer. With 100 lines, the
        // cursor on 95 and a scroll of 12, ^D moves 5. On the last line, or on the first for ^U,
        // nothing is left and the command fails.
        const long d = vinf.command == 4 ? std::min(n, buflines - curl) : -std::min(n, curl - 1);
        if (d == 0)
            return CMD_ERROR;
        settop(topl + d, botl + d);
        cur->offset = startofline(buf, curl + d);
        return CMD_DONE;
    }
    case 5:    // ^E
    case 25: { // ^Y
        const long n = countof(vinf);
        if (vinf.command == 5) {
            if (topl >= buflines)
                return CMD_ERROR;
            const long d = std::min(n, buflines - topl);
            settop(topl + d, botl + d);
            // The cursor keeps its line until that scrolls off the top, and then moves to the new
            // top line.
            if (curl < topl + d)
                cur->offset = startofline(buf, topl + d);
        } else {
            if (topl <= 1)
                return CMD_ERROR;
            const long d = std::min(n, topl - 1);
            settop(topl - d, botl - d);
            if (curl >= botl - d)
                cur->offset = startofline(buf, std::max(topl - d, botl - d - 1));
        }
        return CMD_DONE;
    }
    case 6: { // ^F: the old last line stays in view, at the top
        if (di->bottomline >= len)
            return CMD_ERROR;
        const long top = std::max(1L, botl - 1);
        settop(top, top + lines);
        cur->offset = startofline(buf, top);
        return CMD_DONE;
    }
    case 2: { // ^B
        if (topl <= 1)
            return CMD_ERROR;
        const long top = std::max(1L, topl - lines);
        settop(top, top + lines);
        cur->offset = startofline(buf, topl);
        return CMD_DONE;
    }
    default:
        return CMD_ERROR;
    }
}

CommandResult m_column(Window *win, ViCommand &vinf) {
    long col, down = 0;
    switch (vinf.command) {
    case '$': {
        // a count goes to the end of the count-th line, this one the first
        col = LARGECOL;
        down = countof(vinf) - 1;
        // The count-th line must exist. 3$ on the last but one line fails and does not stop short.
        if (markline(*cursorof(win)) + down > b_num(cursorof(win)->buffer, ob::buflines))
            return CMD_ERROR;
        break;
    }
    case 24:
        // Without a count the window's width is used. Columns hidden by sideways scrolling are
        // added and 1 is taken off because columns start at 0: a width of 80 with 8 skipped gives
        // column 87.
        col = (vinf.count > 0 ? vinf.count : wincolumns(win)) + (win->di ? win->di->skipcols : 0) - 1;
        break;
    default:
        col = countof(vinf) - 1;
        break;
    }
    cursorof(win)->offset = dispmove(win, down, col).offset;
    // Keeps the column asked for, not the one reached, for m_updown to aim at. After $ this is
    // LARGECOL, which means the end of whatever line comes next.
    win->wantcol = col;
    return CMD_DONE;
}

CommandResult m_csearch(Window *win, ViCommand &vinf) {
    char cmd = vinf.command;
    char32_t target = vinf.key2char;
    if (cmd == ';' || cmd == ',') {
        if (!prevcmd) {
            msg(LEVEL_ERROR, "no previous char search");
            return CMD_ERROR;
        }
        target = prevtarget;
        cmd = prevcmd;
        // Swapping the letter's case reverses the direction: f and F, t and T. Only the local cmd
        // changes, so a later ; still repeats the original search.
        if (vinf.command == ',')
            cmd = static_cast<char>(kvrisupper(static_cast<unsigned char>(cmd)) ? kvrtolower(static_cast<unsigned char>(cmd))
                                                                                 : kvrtoupper(static_cast<unsigned char>(cmd)));
    } else {
        // Stored before the search runs, so a search that fails can still be repeated with ; or ,.
        prevcmd = cmd;
        prevtarget = target;
    }
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    const Enc enc = bufenc(buf);
    const bool forward = cmd == 'f' || cmd == 't';
    long count = countof(vinf);
    long o = cur->offset;
    const long start = linestart(win);
    const Mark from{nullptr, buf, o};
    Scan scan(&from);
    const char *p = scan.get();
    // character by character, comparing whole characters
    for (;;) {
        if (forward) {
            if (!p || *p == '\n')
                return CMD_ERROR;
            // The length must be taken before the scan moves on, since o passes the character
            // being left. Going backward the order is reversed, because there o passes the
            // character being entered.
            o += chrscan(scan.ptr(), enc).len;
            p = chrscannext(scan.ptr(), enc);
            if (!p || *p == '\n')
                return CMD_ERROR;
        } else {
            // Backward the offset is the bound, so the search never looks at the previous line.
            // Forward the newline itself ends it.
            if (o <= start)
                return CMD_ERROR;
            p = chrscanprev(scan.ptr(), enc);
            if (!p)
                return CMD_ERROR;
            o -= chrscan(scan.ptr(), enc).len;
        }
        if (chrscan(scan.ptr(), enc).code == target && --count == 0)
            break;
    }
    // t and T stop one character short of the target, on the side the search came from.
    if (cmd == 't')
        o = viprevchar(buf, o);
    else if (cmd == 'T')
        o = vinextchar(buf, o);
    cur->offset = o;
    return CMD_DONE;
}

CommandResult m_tag(Window *win, ViCommand &) {
    if (win->state->acton || !win->md->tagnext)
        return CMD_ERROR;
    // Which place counts as next is up to the display mode. An empty result means there is none
    // and the cursor stays.
    const std::optional<Mark> next = win->md->tagnext(*cursorof(win));
    if (!next)
        return CMD_ERROR;
    cursorof(win)->offset = next->offset;
    return CMD_DONE;
}

CommandResult m_bsection(Window *win, ViCommand &vinf) {
    // Only [[ is a movement. With another second key the command goes to maplearn, with true here
    // and false for ] in m_fsection.
    if (vinf.command == '[' && vinf.key2 != '[')
        return maplearn(vinf.key2, true);
    return section(win, vinf, false, vinf.command == '{');
}

CommandResult m_fsection(Window *win, ViCommand &vinf) {
    if (vinf.command == ']' && vinf.key2 != ']')
        return maplearn(vinf.key2, false);
    return section(win, vinf, true, vinf.command == '}');
}

CommandResult m_scrnrel(Window *win, ViCommand &vinf) {
    if (win->state->acton)
        return CMD_ERROR;
    drawnow(win);
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    DrawInfo *di = win->di;
    const long len = b_num(buf, ob::bufchars);
    const int textrows = di->rows - 1;
    long offset;
    // A count of 1 is the row itself, so 3H is two lines below the top and 3L two lines above the
    // bottom.
    long delta = countof(vinf) - 1;
    switch (vinf.command) {
    case 'H':
        offset = di->newrow[0].lineoffset;
        break;
    case 'M':
        // With 25 rows there are 24 for text and the middle is row 11. M ignores its count, hence
        // the delta of 0.
        offset = di->newrow[static_cast<std::size_t>(std::max(0, (textrows - 1) / 2))].lineoffset;
        delta = 0;
        break;
    default: { // 'L'
        int r = textrows - 1;
        // When the text ends above the bottom of the window, the rows below it hold offsets at or
        // past the end. They are skipped so that L finds the last row with text.
        while (r > 0 && di->newrow[r].lineoffset >= len)
            --r;
        offset = di->newrow[r].lineoffset;
        delta = -delta;
        break;
    }
    }
    if (offset < 0 || offset >= len)
        return CMD_ERROR;
    const Mark at{nullptr, buf, offset};
    // The delta is applied to buffer lines, not to screen rows, so a line that takes several rows
    // counts once.
    const long line = markline(at) + delta;
    if (line < 1 || line > b_num(buf, ob::buflines))
        return CMD_ERROR;
    cur->offset = startofline(buf, line);
    return CMD_DONE;
}

CommandResult m_z(Window *win, ViCommand &vinf) {
    // The command changes the window's own position, so it works only while the top state's cursor
    // is the window's cursor.
    if (win->state->acton || win->state->cursor != win->cursor)
        return CMD_ERROR;
    Mark *cur = cursorof(win);
    Buffer *buf = cur->buffer;
    DrawInfo *di = win->di;
    // A count names the line to show and the cursor goes there first. A count outside the buffer
    // is ignored and the current line is used.
    if (vinf.count >= 1 && vinf.count <= b_num(buf, ob::buflines))
        cur->offset = startofline(buf, vinf.count);
    switch (vinf.key2) {
    case '\r': case '\n': case '+':
        di->topline = dispmove(win, 0, 0).offset;
        di->bottomline = b_num(buf, ob::bufchars);
        di->redraw = std::max(di->redraw, DRAW_CHANGED);
        break;
    case '-': {
        const long line = std::max(1L, markline(*cur) - (o_winnum(win, ow::lines) - 2));
        di->topline = startofline(buf, line);
        di->bottomline = b_num(buf, ob::bufchars);
        di->redraw = std::max(di->redraw, DRAW_CHANGED);
        break;
    }
    case '.': case 'z':
        // No topline is worked out here. Placing the cursor's line is left to the redraw that
        // DRAW_CENTER asks for.
        di->redraw = DRAW_CENTER;
        break;
    default:
        break;
    }
    return CMD_DONE;
}

CommandResult m_bsentence(Window *win, ViCommand &vinf) { return sentence(win, vinf, false); }

CommandResult m_fsentence(Window *win, ViCommand &vinf) { return sentence(win, vinf, true); }
