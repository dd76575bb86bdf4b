// Output of the termcap interface: the buffer, fonts, cursor motion, text
// cells, line drawing, shifting, scrolling and clearing.
#include <termcap.h>
#include <algorithm>
#include <vector>

#include "buffer/buffer.hh"

#include "gui/termcap/termcap_int.hh"
#include "options/options.hh"
#include "os/os.hh"

namespace tcap {

int physx = -100, physy = -100;
std::string startfont, endfont, prevesc;
bool fgcolored = false, bgcolored = false;
Fonts defcolors;
int normbg = -1;
int afterprg = 0, afterscrl = 0;
char ttyerasekey = '\b';
bool isread = false;
bool shellsterminal = false;

namespace {

constexpr std::size_t TTYBUFSIZE = 1500;
std::string ttybuf;

// The bottom window's status row is the screen's last row; the status rows
// of the windows above it are underlined separators.
bool upperstatusrow(const TermWindow *tw) {
    return tw->row == tw->height - 1 && tw->top + tw->height < ttyrows();
}

// The start and end strings a font letter is drawn with.
const FontPair *fontpair(const TermWindow *tw, char font) {
    if ((font >= 'A' && font <= 'Z') || font == 'p')
        return &tw->fonts[FONT_S];
    switch (font) {
    case 'b': return &tw->fonts[FONT_B];
    case 'e': return &tw->fonts[FONT_E];
    case 'f': return &tw->fonts[FONT_F];
    case 'i': return &tw->fonts[FONT_I];
    case 'u': return &tw->fonts[FONT_U];
    default: return nullptr;
    }
}

void usefont(const std::string &start, const std::string &end) {
    if (start == startfont && end == endfont)
        return;
    send(endfont);
    send(start);
    startfont = start;
    endfont = end;
}

// The cursor has moved right by n cells.
void advance(TermWindow *tw, int n) {
    tw->column += n;
    physx += n;
    if (physx >= ttycolumns()) {
        if (caps.AM) {
            physx = 0;
            ++physy;
        } else {
            // The terminal holds the cursor at the edge until the next
            // character; only an absolute or downward move is sure there.
            physx = 9999;
        }
    }
}

void drawgraphic(TermWindow *tw, char font, std::string_view text) {
    if (font == 'G')
        usefont(tw->fonts[FONT_S].start, tw->fonts[FONT_S].end);
    else
        endcurrentfont();
    bool inset = false;
    for (const char ch : text) {
        unsigned char g = 0;
        bool digit = false;
        if (ch == '-')
            g = gc[GC_H];
        else if (ch == '|')
            g = gc[GC_V];
        else if (ch >= '1' && ch <= '9')
            g = gc[GC_1 + static_cast<unsigned>(ch - '1')], digit = true;
        if (g) {
            if (!inset)
                send(caps.GS);
            inset = true;
            ttych(g);
            continue;
        }
        if (inset && !caps.GE.empty()) {
            send(caps.GE);
            inset = false;
        }
        const char shown = digit ? '+' : ch;
        sendtext(std::string_view(&shown, 1));
    }
    if (inset)
        send(caps.GE);
    advance(tw, static_cast<int>(text.size()));
}

} // namespace

int ttych(int c) {
    ttybuf += static_cast<char>(c);
    if (ttybuf.size() >= TTYBUFSIZE)
        ttyflush();
    return c;
}

void ttyflush() {
    if (shellsterminal)
        ttybuf.clear();
    if (!ttybuf.empty()) {
        ttywrite(ttybuf);
        ttybuf.clear();
    }
}

void send(const std::string &cap, int affected) {
    if (!cap.empty())
        tputs(cap.c_str(), affected, ttych);
}

void sendgoto(const std::string &cap, int column, int row, int affected) {
    if (!cap.empty())
        tputs(tgoto(cap.c_str(), column, row), affected, ttych);
}

void sendtext(std::string_view text) {
    std::string cells;
    ttycells(cells, text);
    for (const char c : cells)
        ttych(static_cast<unsigned char>(c));
}

void endcurrentfont() {
    send(endfont);
    startfont.clear();
    endfont.clear();
}

void normalstart(TermWindow *tw) {
    const std::string &n = tw ? tw->fonts[FONT_N].start : defcolors[FONT_N].start;
    send(n);
}

namespace {

// A relative cursor motion as the strings to send, and what they cost.
struct Motion {
    std::vector<std::string> parts;
    std::size_t cost = 0;
    void add(const std::string &s, int times = 1) {
        for (int i = 0; i < times; ++i) {
            parts.push_back(s);
            cost += s.size();
        }
    }
};

std::string param(const std::string &cap, int n) {
    return cap.empty() ? std::string() : std::string(tgoto(cap.c_str(), 0, n));
}

// The cheaper of one parameterised string and a single step repeated;
// false when the terminal has neither.
bool steps(Motion &m, const std::string &many, const std::string &one, int n) {
    if (n == 0)
        return true;
    const std::string p = param(many, n);
    if (!p.empty() && (one.empty() || p.size() <= one.size() * static_cast<std::size_t>(n))) {
        m.add(p);
        return true;
    }
    if (one.empty())
        return false;
    m.add(one, n);
    return true;
}

// The cheapest relative way from the known position to (x, y), or an empty
// result with the largest cost when there is none.
Motion relative(int x, int y) {
    Motion best;
    best.cost = static_cast<std::size_t>(-1);
    Motion vertical;
    const bool vok = y >= physy ? steps(vertical, caps.DOmany, caps.DO, y - physy)
                                : steps(vertical, caps.UPmany, caps.UP, physy - y);
    if (!vok)
        return best;
    // Sideways: straight from here, or from the row's start.
    for (const bool fromstart : {false, true}) {
        if (fromstart && physx == 0)
            break;
        Motion m = vertical;
        if (fromstart)
            m.add("\r");
        const int from = fromstart ? 0 : physx;
        const bool ok = x >= from ? steps(m, caps.RImany, caps.ND, x - from)
                                  : steps(m, caps.LEmany, caps.BC, from - x);
        if (ok && m.cost < best.cost)
            best = std::move(m);
    }
    return best;
}

} // namespace

void movecurs(TermWindow *tw) {
    int y = tw->top + tw->row;
    const int x = tw->column;
    // A program's output is on the screen: the editor writes below it.
    if (afterprg == 1)
        y = ttyrows() - tw->height + tw->row;
    else if (afterprg == 2 && y < ttyrows() - afterscrl)
        return;
    if (physy == y && physx == x)
        return;
    // A known position only: before the first output and after a reset the
    // terminal's cursor may be anywhere; past the last column (a terminal
    // that wraps late) only absolute moves are sure.
    const bool known = physy >= 0 && physy < ttyrows() && physx >= 0 && physx < ttycolumns();
    const std::string absolute = tgoto(caps.CM.c_str(), x, y);
    Motion m;
    if (known)
        m = relative(x, y);
    if (known && m.cost < absolute.size()) {
        for (const std::string &part : m.parts)
            send(part);
    } else {
        endcurrentfont();
        normalstart(tw);
        send(absolute);
    }
    physx = x;
    physy = y;
}

void moveto(GuiWin *gw, int column, int row) {
    TermWindow *tw = twof(gw);
    tw->column = column;
    tw->row = row;
}

namespace {

// The cells of UTF-8 text that end before `room` cells: whole characters,
// each with the combining marks that follow it.
std::string_view utf8prefix(std::string_view text, int room, int &cells) {
    std::size_t i = 0;
    cells = 0;
    while (i < text.size()) {
        const Chr ch = chrdecode(text.data() + i, text.size() - i, Enc::utf8);
        const int w = std::max(chrwidth(ch, Enc::utf8), 0);
        if (w > 0 && cells + w > room)
            break;
        cells += w;
        i += ch.len;
    }
    return text.substr(0, i);
}

// Draws text of `cells` cells: bytes, or (utf8) UTF-8 characters.
void drawcells(GuiWin *gw, char font, std::string_view text, int cells, bool utf8) {
    TermWindow *tw = twof(gw);
    if (afterprg) {
        // The program's output stays in view: only the rows below it are drawn.
        if (tw->row < tw->height - afterscrl - 1)
            return;
        if (afterprg == 2 && tw->column != 0) {
            send("\r\n");
            font = 'n';
        }
    }
    if (caps.AM && tw->top + tw->row == ttyrows() - 1 && tw->column + cells >= ttycolumns()) {
        const int room = ttycolumns() - 1 - tw->column;
        if (room <= 0)
            return;
        if (utf8) {
            text = utf8prefix(text, room, cells);
            if (cells == 0)
                return;
        } else {
            text = text.substr(0, static_cast<std::size_t>(room));
            cells = room;
        }
    }
    movecurs(tw);
    if (!utf8 && (font == 'g' || font == 'G')) {
        drawgraphic(tw, font, text);
        return;
    }
    const bool separator = upperstatusrow(tw) && font >= 'a' && font <= 'z';
    if (separator)
        font = 'u';
    if (const FontPair *p = fontpair(tw, font))
        usefont(p->start, p->end);
    else
        usefont({}, {});
    std::string underscored;
    if (separator) {
        underscored = text;
        for (char &c : underscored)
            if (c == ' ')
                c = '_';
        text = underscored;
    }
    if (utf8) {
        std::string out;
        ttyutf8cells(out, text);
        for (const char c : out)
            ttych(static_cast<unsigned char>(c));
    } else {
        sendtext(text);
    }
    advance(tw, cells);
}

} // namespace

void draw(GuiWin *gw, char font, std::string_view text) {
    drawcells(gw, font, text, static_cast<int>(text.size()), false);
}

// A terminal of another codeset gets the characters of Latin-1 as bytes,
// the others as stand-ins.
void drawutf8(GuiWin *gw, char font, std::string_view text, int cells) {
    if (ttyutf8())
        drawcells(gw, font, text, cells, true);
    else
        drawcells(gw, font, guilatin1(text), cells, false);
}

bool shift(GuiWin *gw, int quantity, int) {
    TermWindow *tw = twof(gw);
    const bool right = quantity > 0;
    const int n = right ? quantity : -quantity;
    const std::string &many = right ? caps.ICmany : caps.DCmany;
    const std::string &one = right ? caps.IC : caps.DC;
    if (many.empty() && one.empty())
        return false;
    endcurrentfont();
    normalstart(tw);
    movecurs(tw);
    if (!many.empty() && (n > 1 || one.empty()))
        sendgoto(many, 0, n);
    else
        for (int i = 0; i < n; ++i)
            send(one);
    return true;
}

bool scroll(GuiWin *gw, int quantity, bool) {
    TermWindow *tw = twof(gw);
    afterscrl -= quantity;
    if (nwindows > 1 || quantity == 0)
        return false;
    const bool insert = quantity > 0;
    const int n = insert ? quantity : -quantity;
    const std::string &many = insert ? caps.ALmany : caps.DLmany;
    const std::string &one = insert ? caps.AL : caps.DL;
    const bool usemany = !many.empty() && !(n == 1 && !one.empty());
    const bool usesr = insert && tw->row == 0 && tw->top == 0 && !caps.SRev.empty();
    if (!usemany && ((one.empty() && !usesr) || n > ttyrows() / 2))
        return false;
    endcurrentfont();
    normalstart(tw);
    movecurs(tw);
    const int affected = tw->height - tw->row;
    if (usemany)
        sendgoto(many, 0, n, affected);
    else
        for (int i = 0; i < n; ++i)
            send(usesr ? caps.SRev : one, affected);
    return true;
}

bool clrtoeol(GuiWin *gw) {
    TermWindow *tw = twof(gw);
    if (afterprg && tw->row != tw->height - 1)
        return true;
    if (upperstatusrow(tw))
        return false;
    endcurrentfont();
    normalstart(tw);
    movecurs(tw);
    send(caps.CE, ttycolumns() - tw->column);
    return true;
}

void reset() {
    physx = physy = 9999;
    endcurrentfont();
    normalstart(nullptr);
}

void flush() {
    if (current)
        movecurs(current);
    ttyflush();
}

void beep(GuiWin *) {
    if (o_bool(og::flash) && !caps.VB.empty())
        send(caps.VB);
    else
        ttych('\a');
}

} // namespace tcap
