// vi commands at scale: each iteration types one command into a window of
// 24 rows as an interface does (eventkeys) and draws the window (eventdraw),
// on buffers of 1 and 50 megabytes. The interface is a silent full-screen
// one: what it is sent costs nothing, so the figures are the editor's own.
//
// Arguments are megabytes. The text is lines of 60 characters holding words,
// a bracketed group, and every 100th line the word "needle".
#include <benchmark/benchmark.h>

#include "benchdir.hh"

#include <cstdlib>
#include <string>

#include "buffer/buffer.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

long polls = 0;
long abortafter = -1; // the poll reports an interrupt from this call on

void nomove(GuiWin *, int, int) {}
void nodraw(GuiWin *, char, std::string_view) {}
void nobeep(GuiWin *) {}
bool swallow(GuiWin *, MessageLevel, std::string_view) { return true; }
bool poll(bool) { return abortafter >= 0 && ++polls > abortafter; }
int yes() { return 1; }
int keepargs(int argc, char **) { return argc; }
void nothing() {}
bool nocreate(std::string_view, std::string_view) { return false; }
void destroy(GuiWin *gw, bool) { eventdestroy(gw); }

constinit const GuiDriver silent = {
    .name = "bench", .description = "a screen that shows nothing",
    .exmodeonly = false, .scrollsblank = true, .trimclear = false,
    .scrollslastrow = true, .shiftmanyrows = false, .movecost = 3,
    .winoptcount = 0, .winoptdescs = nullptr,
    .test = yes, .init = keepargs, .loop = nothing, .poll = poll, .term = nothing,
    .creategw = nocreate, .destroygw = destroy, .moveto = nomove, .draw = nodraw,
    .beep = nobeep, .msg = swallow,
};

GuiWin *const gw = reinterpret_cast<GuiWin *>(64);

std::string text(long mb) {
    static const std::string words = "alpha beta (gamma delta) epsilon zeta eta theta iota kap";
    std::string s;
    const std::size_t bytes = static_cast<std::size_t>(mb) << 20;
    s.reserve(bytes + 64);
    for (long line = 0; s.size() < bytes; ++line) {
        std::string l = words;
        if (line % 100 == 50)
            l.replace(0, 6, "needle");
        l.resize(59, ' ');
        s += l;
        s += '\n';
    }
    return s;
}

long havemb = -1;
Buffer *buf = nullptr;

// A window on a buffer of mb megabytes, kept between benchmarks.
Window *window(long mb) {
    static bool started = false;
    if (!started) {
        started = true;
        optglobinit();
        o_settext(og::session, benchdir() + "/bench.ses");
        o_num(og::tempsession) = 1;
        bufinit();
        wininit();
        gui = &silent;
        eventcounter = 2;
    }
    if (havemb != mb) {
        if (winofgw(gw))
            eventdestroy(gw);
        const std::string name = "bench" + std::to_string(mb);
        buf = bufalloc(name.c_str(), 0, false);
        if (b_num(buf, ob::bufchars) == 0) {
            const std::string t = text(mb);
            const Mark start{nullptr, buf, 0};
            bufreplace(start, start, t.data(), static_cast<long>(t.size()));
        }
        if (!eventcreate(gw, nullptr, name, 24, 80))
            std::abort();
        havemb = mb;
    }
    Window *win = winofgw(gw);
    (void)eventdraw(gw);
    return win;
}

void type(std::string_view keys) {
    (void)eventkeys(gw, keys);
    (void)eventdraw(gw);
}

void moveto(Window *win, long line) {
    Mark m{nullptr, buf, 0};
    if (marksetline(&m, line))
        win->cursor->offset = m.offset;
}

// One command again and again; when it has gone as far as it can, the
// cursor starts over at `restart` (rarely, so the reset costs nothing).
void repeat(benchmark::State &state, std::string_view keys, long restart, long stopline) {
    Window *win = window(state.range(0));
    moveto(win, restart);
    type("");
    const long lines = b_num(buf, ob::buflines);
    for (auto _ : state) {
        type(keys);
        const long line = markline(*win->cursor);
        if ((stopline > 0 && line >= lines - stopline) || (stopline < 0 && line <= -stopline))
            moveto(win, restart);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_j(benchmark::State &state) { repeat(state, "j", 1, 30); }
void BM_k(benchmark::State &state) {
    repeat(state, "k", b_num(window(state.range(0))->cursor->buffer, ob::buflines), -30);
}
// G from the first line and 1G from the last, in turn: jumps over the whole
// buffer, the window drawn anew after each (the figure is per jump).
void BM_G_1G(benchmark::State &state) {
    Window *win = window(state.range(0));
    moveto(win, 1);
    type("");
    for (auto _ : state) {
        type("G");
        type("1G");
    }
    state.SetItemsProcessed(state.iterations() * 2);
    (void)win;
}
void BM_ctrlF(benchmark::State &state) { repeat(state, "\x06", 1, 100); }
void BM_ctrlB(benchmark::State &state) {
    repeat(state, "\x02", b_num(window(state.range(0))->cursor->buffer, ob::buflines), -100);
}
void BM_percent(benchmark::State &state) {
    // from the line's start to its "(", then to the matching ")", then on
    Window *win = window(state.range(0));
    moveto(win, 1);
    type("");
    for (auto _ : state) {
        type("%");
        type("%");
        type("j0");
        if (markline(*win->cursor) > b_num(buf, ob::buflines) - 30)
            moveto(win, 1);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
void BM_w(benchmark::State &state) { repeat(state, "w", 1, 30); }
void BM_n(benchmark::State &state) {
    Window *win = window(state.range(0));
    moveto(win, 1);
    type("/needle\r");
    repeat(state, "n", 1, 200);
    (void)win;
}

// x and u each take an undo version and write the session when done.
void BM_x(benchmark::State &state) {
    Window *win = window(state.range(0));
    moveto(win, 1);
    type("");
    long n = 0;
    for (auto _ : state) {
        type("x");
        if (++n % 40 == 0) {
            type("j0");
            if (markline(*win->cursor) > b_num(buf, ob::buflines) - 30)
                moveto(win, 1);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_u(benchmark::State &state) {
    Window *win = window(state.range(0));
    moveto(win, 20);
    type("x"); // undolevels 0: u takes it back, the next u brings it again
    for (auto _ : state)
        type("u");
    state.SetItemsProcessed(state.iterations());
    (void)win;
}

// A search for what is not there reads the whole buffer, one line a step.
void BM_failingsearch(benchmark::State &state) {
    Window *win = window(state.range(0));
    moveto(win, 1);
    type("");
    type("/nothere\r");
    for (auto _ : state)
        type("n");
    state.SetBytesProcessed(state.iterations() * b_num(buf, ob::bufchars));
    (void)win;
}
// The ex g command over the same text, for comparison.
void BM_globalnomatch(benchmark::State &state) {
    Window *win = window(state.range(0));
    for (auto _ : state)
        eventex(gw, "g/nothere/d", false);
    state.SetBytesProcessed(state.iterations() * b_num(buf, ob::bufchars));
    (void)win;
}
// The interrupt key stops the failing search: the interface's poll says so
// after 1000 polls (pollfrequency 20: 20,000 lines).
void BM_interruptedsearch(benchmark::State &state) {
    Window *win = window(state.range(0));
    moveto(win, 1);
    type("");
    type("/nothere\r");
    for (auto _ : state) {
        polls = 0;
        abortafter = 1000;
        type("n");
        abortafter = -1;
        mapalert();
    }
    (void)win;
}

} // namespace

BENCHMARK(BM_j)->Arg(1)->Arg(50);
BENCHMARK(BM_k)->Arg(1)->Arg(50);
BENCHMARK(BM_G_1G)->Arg(1)->Arg(50);
BENCHMARK(BM_ctrlF)->Arg(1)->Arg(50);
BENCHMARK(BM_ctrlB)->Arg(1)->Arg(50);
BENCHMARK(BM_percent)->Arg(1)->Arg(50);
BENCHMARK(BM_w)->Arg(1)->Arg(50);
BENCHMARK(BM_n)->Arg(1)->Arg(50);
BENCHMARK(BM_x)->Arg(1)->Arg(50);
BENCHMARK(BM_u)->Arg(1)->Arg(50);
BENCHMARK(BM_failingsearch)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_globalnomatch)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_interruptedsearch)->Arg(50)->Unit(benchmark::kMillisecond);
