// Colours of the termcap interface, as ANSI attribute strings.
#include <cstdio>

#include "gui/termcap/termcap_int.hh"
#include "message/message.hh"

namespace tcap {

namespace {

// Turns a request to colour one font into ANSI escape strings and stores them in the window's
// fonts and in the defaults for new windows. color checks the request and resolves both names
// before it changes anything, then build writes the start strings and derives each end string from
// the normal font's start. That is why the normal colours must come first; fgcolored, bgcolored
// and normbg remember what they have set so far.
struct ColorName {
    const char *name;
    int value; // 10 or more: the bright form of value - 10
};
// Values below 10 are added to 30 or 40 to give the ANSI code. "yellow" is 13, so it becomes
// bright 3, sent as "1;33".
constexpr ColorName colors[] = {
    {"black", 0}, {"red", 1},   {"green", 2}, {"brown", 3}, {"blue", 4},   {"magenta", 5},
    {"cyan", 6},  {"white", 7}, {"gray", 10}, {"grey", 10}, {"yellow", 13},
};

// The match is exact and case-sensitive; -1 also answers an empty name, such as what is left of a
// bare "light".
int lookup(std::string_view name) {
    for (const ColorName &c : colors)
        if (name == c.name)
            return c.value;
    return -1;
}

std::string format(const char *fmt, auto... args) {
    char out[128];
    std::snprintf(out, sizeof out, fmt, args...);
    return out;
}

unsigned fontindex(char font) {
    switch (font) {
    case 'n': return FONT_N;
    case 'f': return FONT_F;
    case 'b': return FONT_B;
    case 'e': return FONT_E;
    case 'i': return FONT_I;
    case 'u': return FONT_U;
    default: return FONT_S;
    }
}

// The strings of one colour request into `f`; `set` marks the fonts it gave.
void build(Fonts &f, std::array<bool, FONT_COUNT> &set, char font, int fg, bool bright, int bg) {
    const char *B = bright ? "1;" : "";
    // Appended after the colours, because their leading 0 resets all attributes and would switch
    // underlining off again.
    const std::string U = ttyunderline() ? caps.US : std::string();
    const int fgc = 30 + fg;
    // Bright blue on white gives "\x1b[0;47m\x1b[1;34m"; without a background it is
    // "\x1b[0;1;34m".
    const auto nstart = [&](int b) {
        return b >= 0 ? format("\x1b[0;%dm\x1b[%s%dm", 40 + b, B, fgc)
                      : format("\x1b[0;%s%dm", B, fgc);
    };
    if (font == 'n') {
        const std::string n = nstart(bg);
        f[FONT_N].start = n;
        f[FONT_F].start = n;
        // A bright normal font already uses attribute 1, so bold then changes to white, 37,
        // instead of repeating the same string.
        const std::string bold =
            bg >= 0 ? (bright ? format("\x1b[0;%dm\x1b[1;37m", 40 + bg)
                              : format("\x1b[0;%dm\x1b[1;%dm", 40 + bg, fgc))
                    : (bright ? std::string("\x1b[0;1;37m") : format("\x1b[0;1;%dm", fgc));
        f[FONT_B].start = f[FONT_E].start = bold;
        f[FONT_I].start = bg >= 0 ? format("\x1b[0;%d;%dm", fgc, 40 + bg) : format("\x1b[0;%dm", fgc);
        f[FONT_U].start = (bg >= 0 ? format("\x1b[0;%d;%dm", fgc, 40 + bg)
                                   : format("\x1b[0;%dm", fgc)) + U;
        // Standout swaps the two colours: white on blue becomes "\x1b[0;34;47m". With no
        // background known there is nothing to swap, and reverse video, 7, does it.
        f[FONT_S].start = bg >= 0 ? format("\x1b[0;%d;%dm", 30 + bg, 40 + fg)
                                  : format("\x1b[0;%d;7m", fgc);
        set.fill(true);
        normbg = bg;
    } else {
        const unsigned i = fontindex(font);
        // A request without a background takes the one of the normal font, which may be -1 for
        // none.
        f[i].start = nstart(bg >= 0 ? bg : normbg) + (i == FONT_U ? U : std::string());
        set[i] = true;
    }
    // Leaving a font means sending the normal font's start again. A change of the normal font
    // marks every font, so all the end strings follow it.
    for (unsigned i = 0; i < FONT_COUNT; ++i)
        if (set[i] && i != FONT_N)
            f[i].end = (i == FONT_U ? caps.UE : std::string()) + f[FONT_N].start;
}

} // namespace

bool color(GuiWin *gw, char font, std::string_view fgname, std::string_view bgname) {
    TermWindow *tw = gw ? twof(gw) : nullptr;
    if (font != 'n' && (!fgcolored || (!bgname.empty() && !bgcolored))) {
        msg(LEVEL_ERROR, "must set normal colors first");
        return false;
    }
    bool bright = false;
    std::string_view name = fgname;
    for (std::string_view prefix : {"light", "lt", "bright"})
        if (name.starts_with(prefix)) {
            name.remove_prefix(prefix.size());
            bright = true;
            // Skips separators, so "light blue" and "lt-blue" both leave "blue".
            while (!name.empty() && !((name[0] >= 'a' && name[0] <= 'z') ||
                                      (name[0] >= 'A' && name[0] <= 'Z')))
                name.remove_prefix(1);
            break;
        }
    int fg = lookup(name);
    if (fg < 0) {
        msg(LEVEL_ERROR, "[s]invalid color $1", std::string(fgname));
        return false;
    }
    if (fg >= 10) {
        fg -= 10;
        bright = true;
    }
    int bg = -1;
    if (!bgname.empty()) {
        // Prefixes are not stripped here: "gray" is refused as bright, "lightblue" as unknown.
        bg = lookup(bgname);
        if (bg >= 10) {
            msg(LEVEL_ERROR, "background can't be bright");
            return false;
        }
        if (bg < 0) {
            msg(LEVEL_ERROR, "[s]invalid color $1", std::string(bgname));
            return false;
        }
    }
    // The first request goes to the defaults even when a window is given; the loop over twins
    // below then hands it to every window.
    Fonts &target = tw && fgcolored ? tw->fonts : defcolors;
    endcurrentfont();
    normalstart(tw);
    std::array<bool, FONT_COUNT> set{};
    build(target, set, font, fg, bright, bg);
    // Worked out before the flags are raised. It is also true when a background is first given
    // after a foreground alone.
    const bool first = !fgcolored || (bg >= 0 && !bgcolored);
    fgcolored = true;
    if (bg >= 0)
        bgcolored = true;
    for (unsigned i = 0; i < FONT_COUNT; ++i)
        if (set[i] && &target != &defcolors)
            defcolors[i] = target[i];
    // Later requests skip this: they change only the given window and the defaults, and other open
    // windows keep their colours.
    if (first)
        for (TermWindow *w = twins; w; w = w->next)
            for (unsigned i = 0; i < FONT_COUNT; ++i)
                if (set[i])
                    w->fonts[i] = target[i];
    // Sends the new normal string at once, so that what is drawn or cleared next already has the
    // new colours.
    endcurrentfont();
    normalstart(tw);
    return true;
}

} // namespace tcap
