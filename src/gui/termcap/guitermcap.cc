// The termcap interface: the record, start-up from the terminal's entry, the
// key table and the "tcap" options.
#include <cstdlib>
#include <cstring>
#include <termcap.h>

#include "gui/termcap/termcap_int.hh"
#include "message/message.hh"
#include "os/os.hh"
#include "vi/vi.hh"

namespace tcap {

// Loads the terminal's termcap entry into shared tables that the interface's drawing, key and size
// code then reads. starttcap registers the option group and calls readentry, which loads the entry
// and runs readcaps, readgraphics and readkeys in turn, each fetching strings through getstr. The
// entry must be loaded before ttygetsize, which may ask it for the screen size, and before
// keymaps, which needs the key sequences; init keeps that order. The driver table at the end
// connects these functions to the rest of the editor.
Caps caps;
std::array<unsigned char, GC_COUNT> gc{};
TermWindow *twins = nullptr;
int nwindows = 0;
TermWindow *current = nullptr;

namespace {

// The rows stand in the order of TO_TERM, TO_ROWS, TO_COLUMNS and TO_UNDERLINE, because optinsert
// receives this table together with ttygoptvals, which is indexed by those names.
const OptionDesc goptdesc[TO_COUNT] = {
    {"term", "ttytype", optsstring, optisstring, nullptr, nullptr, {}},
    {"ttyrows", "ttylines", optnstring, optisnumber, nullptr, nullptr, {}},
    {"ttycolumns", "ttycolumns", optnstring, optisnumber, nullptr, nullptr, {}},
    {"ttyunderline", "ttyu", nullptr, nullptr, nullptr, nullptr, {}},
};

// The entry's strings live here; the library hands out pointers into it.
char capbuf[4096];
// tgetstr moves this past each string it stores, so successive capabilities lie one after another
// in capbuf.
char *capnext = capbuf;

// Copies the string out of capbuf, so the result survives a later readentry that fills the buffer
// again. An absent capability and an empty one both come back empty, which send and sendgoto skip.
std::string getstr(const char *id) {
    char id2[3] = {id[0], id[1], 0};
    const char *s = tgetstr(id2, &capnext);
    return s ? std::string(s) : std::string();
}

// Both of a pair or neither.
void pair(std::string &on, std::string &off, const char *onid, const char *offid) {
    // A start string without its end would leave the terminal stuck in that mode: an entry with
    // "so" but no "se" gives neither.
    on = getstr(onid);
    off = getstr(offid);
    if (on.empty() || off.empty())
        on.clear(), off.clear();
}

void readcaps() {
    Caps &c = caps;
    c.UP = getstr("up");
    c.BC = getstr("bc");
    c.VB = getstr("vb");
    c.CM = getstr("cm");
    c.DO = getstr("do");
    c.DOmany = getstr("DO");
    c.UPmany = getstr("UP");
    c.ND = getstr("nd");
    c.RImany = getstr("RI");
    c.LEmany = getstr("LE");
    c.TI = getstr("ti");
    c.TE = getstr("te");
    pair(c.SC, c.RC, "sc", "rc");
    pair(c.KS, c.KE, "ks", "ke");
    // A positive "sg" means that switching standout on or off takes up screen cells. That would
    // upset the column count kept in physx, so such strings are not read; "ug" below is the same
    // for underlining.
    if (tgetnum("sg") <= 0)
        pair(c.SO, c.SE, "so", "se");
    if (tgetnum("ug") <= 0)
        pair(c.US, c.UE, "us", "ue");
    c.ME = getstr("me");
    // Bold and dim have no end string but "me", so without it neither is read.
    if (!c.ME.empty()) {
        c.MD = getstr("md");
        c.MH = getstr("mh");
    }
    c.ICmany = getstr("IC");
    c.IC = getstr("ic");
    c.DCmany = getstr("DC");
    c.DC = getstr("dc");
    c.ALmany = getstr("AL");
    c.AL = getstr("al");
    c.DLmany = getstr("DL");
    c.DL = getstr("dl");
    c.CE = getstr("ce");
    c.SRev = getstr("sr");
    c.CQ = getstr("cQ");
    // With "cQ" present, each missing shape falls back to it: an entry with only "cQ" and "cI"
    // gets its own insert cursor and the normal one everywhere else.
    if (!c.CQ.empty()) {
        auto orcq = [&](const char *id) {
            std::string s = getstr(id);
            return s.empty() ? c.CQ : s;
        };
        c.CX = orcq("cX");
        c.CV = orcq("cV");
        c.CI = orcq("cI");
        c.CR = orcq("cR");
    } else {
        // Without "cQ" there are at most two looks: "ve" for normal, ex line and insert, "vs" for
        // vi command and replace.
        std::string vs, ve;
        pair(vs, ve, "vs", "ve");
        c.CQ = c.CX = c.CI = ve;
        c.CV = c.CR = vs;
    }
    // With "xn" the terminal holds the cursor at the right edge instead of wrapping at once, so
    // advance must not count a move to the next row.
    c.AM = tgetflag("am") && !tgetflag("xn");
    c.PT = tgetflag("pt") ? "pt" : "";
    for (const char *need : {"up", "cm", "ce"}) {
        // The first letter singles out "up"; "cm" and "ce" share theirs, so the second decides
        // between them.
        const std::string &v = need[0] == 'u' ? c.UP : need[1] == 'm' ? c.CM : c.CE;
        if (v.empty())
            msg(LEVEL_FATAL, "[s]termcap needs $1", need);
    }
    if (c.DO.empty())
        c.DO = "\n";
    // The library's own motion and padding look at these.
    ::UP = c.UP.data();
    ::BC = c.BC.empty() ? nullptr : c.BC.data();
    // This runs after ::BC was set, and changes the string only where ::BC is null, so no pointer
    // held by the library is disturbed. Code that changes caps.UP or caps.BC must set ::UP and
    // ::BC again.
    if (c.BC.empty())
        c.BC = "\b";
}

void readgraphics() {
    // Slots that stay 0 make drawgraphic fall back to '+' for a digit and to '-' or '|' as they
    // are.
    gc.fill(0);
    const std::string ac = getstr("ac");
    if (!ac.empty()) {
        // "ac" is a list of pairs: a VT100 line-drawing letter, then the byte that draws it here.
        // In "jYqD", 'Y' becomes the lower right corner, GC_3, and 'D' the horizontal line.
        static constexpr std::pair<char, unsigned> acmap[] = {
            {'j', GC_3}, {'k', GC_9}, {'l', GC_7}, {'m', GC_1}, {'n', GC_5}, {'q', GC_H},
            {'t', GC_4}, {'u', GC_6}, {'v', GC_2}, {'w', GC_8}, {'x', GC_V}};
        // The bound i + 1 drops an odd last byte, which has no partner.
        for (std::size_t i = 0; i + 1 < ac.size(); i += 2)
            for (const auto &[key, slot] : acmap)
                if (ac[i] == key)
                    gc[slot] = static_cast<unsigned char>(ac[i + 1]);
        pair(caps.GS, caps.GE, "as", "ae");
        return;
    }
    // The digits in these names are not keypad positions: "G1" is the upper right corner and goes
    // to GC_9, "G3" the lower left and goes to GC_1.
    static constexpr std::pair<const char *, unsigned> gmap[] = {
        {"GH", GC_H}, {"GV", GC_V}, {"G3", GC_1}, {"GU", GC_2}, {"G4", GC_3}, {"GR", GC_4},
        {"GC", GC_5}, {"GL", GC_6}, {"G2", GC_7}, {"GD", GC_8}, {"G1", GC_9}};
    for (const auto &[id, slot] : gmap) {
        const std::string s = getstr(id);
        gc[slot] = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
    }
    pair(caps.GS, caps.GE, "GS", "GE");
    // With no string to switch sets, the line-drawing bytes are taken from the upper half: 0x44
    // becomes 0xC4. Zeros are left alone, or a missing character would be sent as 0x80.
    if (caps.GS.empty())
        for (unsigned char &g : gc)
            if (g)
                g |= 0x80;
}

// One key of the table: capabilities tried in order, the first that the
// entry defines gives the sequence.
struct Key {
    const char *label;
    // Unused places are null, and readkeys stops at the first one. These names are apart from the
    // labels: "#4" is a capability tried for <CLeft> and also the label of a function key.
    const char *capnames[4];
    const char *map; // default map, or nullptr
    unsigned flags;
    std::string sequence;
};

constexpr unsigned KEYMAPFLAGS = 0x107;

// The size is 13 named keys plus 4 sets of 10 function keys. A new named key changes both the
// array size and the starting value of n below.
std::array<Key, 53> makekeys() {
    std::array<Key, 53> k{{
        {"<Up>", {"ku"}, "k", KEYMAPFLAGS, {}},
        {"<Down>", {"kd"}, "j", KEYMAPFLAGS, {}},
        {"<Left>", {"kl"}, "h", KEYMAPFLAGS, {}},
        {"<Right>", {"kr"}, "l", KEYMAPFLAGS, {}},
        {"<PgUp>", {"PU", "kP", "k2"}, "\x02", KEYMAPFLAGS, {}},
        {"<PgDn>", {"PD", "kN", "k5"}, "\x06", KEYMAPFLAGS, {}},
        {"<Home>", {"HM", "kh", "K1"}, "^", KEYMAPFLAGS, {}},
        // "@7" (the End key) before the keypad's lower corners, which
        // terminfo entries define as keys of their own.
        {"<End>", {"EN", "@7", "kH", "K5"}, "$", KEYMAPFLAGS, {}},
        {"<Insert>", {"kI"}, "i", KEYMAPFLAGS, {}},
        {"<Delete>", {"kD"}, "x", KEYMAPFLAGS, {}},
        {"<Compose>", {"k+"}, "\x0b", 0x1, {}},
        {"<CLeft>", {"#4", "KL"}, "B", KEYMAPFLAGS, {}},
        {"<CRight>", {"%i", "KR"}, "W", KEYMAPFLAGS, {}},
    }};
    // The function keys: plain, shifted, with control, with alt.
    static constexpr const char *labels[4][10] = {
        {"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8", "#9", "#10"},
        {"#1s", "#2s", "#3s", "#4s", "#5s", "#6s", "#7s", "#8s", "#9s", "#10s"},
        {"#1c", "#2c", "#3c", "#4c", "#5c", "#6c", "#7c", "#8c", "#9c", "#10c"},
        {"#1a", "#2a", "#3a", "#4a", "#5a", "#6a", "#7a", "#8a", "#9a", "#10a"}};
    static constexpr const char *capsof[4][10] = {
        {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k0"},
        {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s0"},
        {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c0"},
        {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a0"}};
    std::size_t n = 13;
    for (int set = 0; set < 4; ++set)
        for (int i = 0; i < 10; ++i) {
            // The first shifted key (set 1, i 0) lands in k[23], labelled "#1s" and read from
            // "s1".
            Key &key = k[n++];
            key.label = labels[set][i];
            key.capnames[0] = capsof[set][i];
            if (set == 0 && i == 9) { // #10 also answers to "ka" and "k;"
                key.capnames[1] = "ka";
                key.capnames[2] = "k;";
            }
            key.map = nullptr;
            key.flags = 0;
        }
    return k;
}

std::array<Key, 53> keys = makekeys();

void readkeys() {
    for (Key &k : keys) {
        // Cleared first, so that a key the new entry lacks does not keep the sequence of an
        // earlier one.
        k.sequence.clear();
        for (const char *id : k.capnames) {
            if (!id)
                break;
            if (std::string s = getstr(id); !s.empty()) {
                k.sequence = std::move(s);
                break;
            }
        }
    }
}

// Never on a file or pipe: escape codes would land in it.
int test() { return ttyisterminal() ? 1 : 0; }

} // namespace

std::array<OptionValue, TO_COUNT> ttygoptvals;

// Takes either a label or a raw sequence and returns the sequence's length, or 0 when nothing
// matches. *rawout points into the key table and holds only until readkeys runs again. Two keys
// can share a sequence, as <PgUp> may fall back to "k2", which is also "#2"; the earlier row wins.
int keylabel(std::string_view raw, const char **label, const char **rawout) {
    for (const Key &k : keys) {
        // Without this an empty raw would match the first key that has no sequence.
        if (k.sequence.empty())
            continue;
        if (raw == k.label || raw == k.sequence) {
            *label = k.label;
            *rawout = k.sequence.c_str();
            return static_cast<int>(k.sequence.size());
        }
    }
    return 0;
}

void starttcap() {
    ttygoptvals[TO_UNDERLINE].value = 1;
    const char *type = ttytermtype();
    ttygoptvals[TO_TERM].text = type;
    ttygoptvals[TO_TERM].flags = OPT_CHANGED | OPT_LOCKED | OPT_NODEFAULT;
    ttygoptvals[TO_ROWS].flags = ttygoptvals[TO_COLUMNS].flags =
        OPT_CHANGED | OPT_LOCKED | OPT_NODEFAULT;
    optinsert("tcap", goptdesc, ttygoptvals);
    readentry(type);
}

void readentry(const char *type) {
    // Static because the library may go on reading this buffer after tgetent returns, in tgetstr
    // and in the later tgetnum calls of ttygetsize.
    static char entry[1500];
    switch (tgetent(entry, type)) {
    case -1: msg(LEVEL_FATAL, "termcap database unreadable"); break;
    case 0: msg(LEVEL_FATAL, "[S]TERM=$1 unknown", type); break;
    default: break;
    }
    capnext = capbuf;
    readcaps();
    readgraphics();
    readkeys();
}

bool ttygetsize() {
    int rows = 0, columns = 0;
    // One bad dimension discards both: a system answer of 50 by 20 is dropped, and with LINES
    // unset, COLUMNS=100 and "li" 24 the result is 24 by 100.
    if (!ttysize(&rows, &columns) || rows <= 1 || columns <= 29) {
        const char *lines = std::getenv("LINES");
        const char *cols = std::getenv("COLUMNS");
        rows = lines ? std::atoi(lines) : 0;
        columns = cols ? std::atoi(cols) : 0;
        // atoi gives 0 for text that is no number and tgetnum gives -1 for a missing entry, so
        // both fall through to the next source.
        if (rows <= 0)
            rows = tgetnum("li");
        if (rows <= 0)
            rows = 24;
        if (columns <= 0)
            columns = tgetnum("co");
        if (columns <= 0)
            columns = 80;
    }
    // Still needed after the defaults: LINES=1 is positive, so nothing above replaces it.
    if (rows <= 1 || columns <= 29)
        return false;
    ttygoptvals[TO_ROWS].value = rows;
    ttygoptvals[TO_COLUMNS].value = columns;
    // Must follow the two stores, since leavebytes builds a move to row ttyrows() - 1.
    leavebytes();
    return true;
}

void keymaps() {
    for (const Key &k : keys)
        if (k.map && !k.sequence.empty())
            mapinsert(k.sequence, k.map, k.label, k.flags);
}

// Bold and dim both end with "me". Where readcaps rejected a pair both strings are empty, and text
// in that font is drawn plain.
Fonts attrfonts() {
    Fonts f = defcolors;
    f[FONT_B] = {caps.MD, caps.ME};
    f[FONT_U] = {caps.US, caps.UE};
    f[FONT_I] = {caps.MH, caps.ME};
    f[FONT_S] = {caps.SO, caps.SE};
    return f;
}

} // namespace tcap

constinit const GuiDriver guitermcap = {
    .name = "termcap",
    .description = "Termcap/Terminfo interface with windows & color",
    .exmodeonly = false,
    .scrollsblank = false,
    .trimclear = false,
    .scrollslastrow = true,
    .shiftmanyrows = false,
    .movecost = 3,
    .winoptcount = 0,
    .winoptdescs = nullptr,
    .test = tcap::test,
    .init = tcap::init,
    .loop = tcap::loop,
    .poll = ttypoll,
    .term = tcap::term,
    .creategw = tcap::creategw,
    .destroygw = tcap::destroygw,
    .focusgw = tcap::focusgw,
    .reset = tcap::reset,
    .flush = tcap::flush,
    .moveto = tcap::moveto,
    .draw = tcap::draw,
    .drawutf8 = tcap::drawutf8,
    .shift = tcap::shift,
    .scroll = tcap::scroll,
    .clrtoeol = tcap::clrtoeol,
    .beep = tcap::beep,
    .keylabel = tcap::keylabel,
    .color = tcap::color,
    .tabcmd = tcap::tabcmd,
    .prgopen = tcap::prgopen,
    .prgclose = tcap::prgclose,
    .suspend = tcap::suspend,
};
