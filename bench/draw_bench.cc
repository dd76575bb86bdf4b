// What one screen update costs: a changed character, a deleted (and put
// back) line, a jump far away and a page forward, drawn on the unit suites'
// fake screen, on windows of 80x24 and 250x80, in buffers of 1 MB and 50 MB
// of text lines, in one line of 10 MB, and in 200 lines of 120 KB shown with
// wrap off; and 1 MB of lines and one 10 MB line of UTF-8 text.
//
// Arguments: the text (0: 1 MB of lines, 1: 50 MB of lines, 2: one 10 MB
// line, 3: 200 wide lines, 4: 1 MB of UTF-8 lines, 5: one 10 MB line of
// UTF-8), the window (0: 80x24, 1: 250x80).
#include <benchmark/benchmark.h>

#include "benchdir.hh"

#include <algorithm>
#include <memory>
#include <string>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "draw/draw.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "unit/common/fakescreen.hh"
#include "window/window.hh"

namespace {

void start() {
    static const bool started = [] {
        optglobinit();
        o_settext(og::session, benchdir() + "/bench.ses");
        o_num(og::tempsession) = 1;
        o_num(og::sync) = 0;
        wininit();
        bufinit();
        return true;
    }();
    (void)started;
}

// Lines of 20 to 79 characters: words, blanks and now and then a tab. With
// utf8 a third of the letters are of several bytes (accented Latin,
// Cyrillic, Greek, a CJK character of two cells, a combining accent).
std::string textlines(std::size_t bytes, bool utf8 = false) {
    static const char *const letters[] = {"\xc3\xa9", "\xc3\xbc", "\xd0\xb6", "\xd0\xba",
                                          "\xce\xb1", "\xce\xbb", "\xe4\xb8\xad", "e\xcc\x81"};
    std::string s;
    s.reserve(bytes + 100);
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    while (s.size() < bytes) {
        const unsigned len = 20 + next() % 60;
        for (unsigned i = 0; i < len; ++i) {
            const unsigned r = next() % 64;
            if (utf8 && r > 10 && r % 3 == 0)
                s += letters[r % 8];
            else
                s += r < 10 ? ' ' : r == 10 ? '\t' : static_cast<char>('a' + r % 26);
        }
        s += '\n';
    }
    return s;
}

const char *const textnames[] = {"1MB", "50MB", "10MB-line", "wide-lines", "1MB-utf8",
                                  "10MB-line-utf8"};
enum { LONGLINE = 2, WIDELINES = 3, UTF8LINES = 4, UTF8LONGLINE = 5 };
constexpr long WIDTH = 120000; // of each wide line

// One buffer per kind of text, made once.
Buffer *textbuffer(int kind) {
    static Buffer *made[6] = {};
    if (!made[kind]) {
        start();
        std::string t;
        if (kind == WIDELINES) { // the same words, cut into 200 lines that differ
            const std::string words = textlines(WIDTH + 2000);
            for (std::size_t from = 0; t.size() < 200 * (WIDTH + 1); from = (from + 7) % 2000) {
                t.append(words, from, WIDTH);
                std::replace(t.end() - WIDTH, t.end(), '\n', ' ');
                t += '\n';
            }
        } else {
            const bool utf8 = kind >= UTF8LINES;
            t = textlines(kind == 0 || kind == UTF8LINES ? 1u << 20 : kind == 1 ? 50u << 20 : 10u << 20,
                          utf8);
        }
        if (kind == LONGLINE || kind == UTF8LONGLINE) { // the same words, all in one line
            std::replace(t.begin(), t.end(), '\n', ' ');
            t.back() = '\n';
        }
        Buffer *buf = bufalloc(textnames[kind], 0, false);
        b_num(buf, ob::encoding) = kind >= UTF8LINES ? 'u' : 'l';
        const Mark at{nullptr, buf, 0};
        bufreplace(at, at, t.data(), static_cast<long>(t.size()));
        made[kind] = buf;
    }
    return made[kind];
}

// The start of the character that holds the byte at offset.
long boundary(Buffer *buf, long offset) { return chrstart(Mark{nullptr, buf, offset}); }

long linestart(Buffer *buf, long line) {
    Mark m{nullptr, buf, 0};
    (void)marksetline(&m, line);
    return m.offset;
}

// A window on the text, drawn once, its cursor in the middle of the buffer.
struct Scene {
    Buffer *buf;
    std::unique_ptr<fake::Screen> scr;
    Window *win;
    bool longline;
    long across = 0; // the cursor's distance from its line's start, in the wide lines

    explicit Scene(const benchmark::State &state) {
        const int kind = static_cast<int>(state.range(0));
        const bool big = state.range(1) != 0;
        buf = textbuffer(kind);
        longline = kind == LONGLINE || kind == UTF8LONGLINE;
        fake::Caps caps; // what a terminal of the termcap interface offers
        caps.scrollslastrow = true;
        scr = std::make_unique<fake::Screen>(big ? 80 : 24, big ? 250 : 80, caps);
        scr->install();
        win = scr->open(buf);
        winoptions(win);
        const long len = b_num(buf, ob::bufchars);
        win->cursor->offset = longline ? boundary(buf, len / 2) : linestart(buf, b_num(buf, ob::buflines) / 2);
        if (kind == WIDELINES) { // far to the right, where every line is measured
            o_winnum(win, ow::wrap) = 0;
            across = WIDTH * 3 / 4;
            win->cursor->offset += across;
        }
        drawimage(win);
        scr->resetcounts();
    }
    ~Scene() {
        winfree(win, false);
        windefault = nullptr;
    }
    long len() const { return b_num(buf, ob::bufchars); }
    int rows() const { return scr->rows(); }
    int cols() const { return scr->columns(); }
};

// The label, and what the interface was sent per iteration: calls and
// characters drawn.
void label(benchmark::State &state, const Scene &s) {
    state.SetLabel(std::string(textnames[state.range(0)]) + (state.range(1) ? " 250x80" : " 80x24"));
    const auto n = static_cast<double>(state.iterations());
    state.counters["calls"] = static_cast<double>(s.scr->counts.total()) / n;
    state.counters["chars"] = static_cast<double>(s.scr->counts.drawn) / n;
}

// The character after the cursor changes.
void BM_Char(benchmark::State &state) {
    Scene s(state);
    const long at = chrnext(*s.win->cursor);
    const Mark first{nullptr, s.buf, at};
    bufreplace(first, Mark{nullptr, s.buf, at + chrat(first).len}, "B", 1);
    bool flip = false;
    for (auto _ : state) {
        const char c = (flip = !flip) ? 'A' : 'B';
        bufreplace(Mark{nullptr, s.buf, at}, Mark{nullptr, s.buf, at + 1}, &c, 1);
        drawimage(s.win);
    }
    label(state, s);
}

// A line in the middle of the window goes, then comes back: two updates
// per iteration. In the long line a row's worth of characters goes instead.
void BM_DeleteLine(benchmark::State &state) {
    Scene s(state);
    for (auto _ : state) {
        const long from = s.longline ? boundary(s.buf, s.win->cursor->offset - 5L * s.cols())
                                     : linestart(s.buf, markline(*s.win->cursor) + s.rows() / 3);
        const long to = s.longline ? boundary(s.buf, from + s.cols()) : displinenext(s.buf, from);
        const std::string gone = buftext(Mark{nullptr, s.buf, from}, Mark{nullptr, s.buf, to});
        bufreplace(Mark{nullptr, s.buf, from}, Mark{nullptr, s.buf, to}, nullptr, 0);
        drawimage(s.win);
        bufreplace(Mark{nullptr, s.buf, from}, Mark{nullptr, s.buf, from}, gone.data(),
                   static_cast<long>(gone.size()));
        drawimage(s.win);
    }
    label(state, s);
}

// The cursor jumps between a quarter and three quarters of the buffer: every
// drawing centres a new part of it.
void BM_Jump(benchmark::State &state) {
    Scene s(state);
    const long lines = b_num(s.buf, ob::buflines);
    const long there[2] = {s.longline ? boundary(s.buf, s.len() / 4) : linestart(s.buf, lines / 4) + s.across,
                           s.longline ? boundary(s.buf, s.len() * 3 / 4)
                                      : linestart(s.buf, lines * 3 / 4) + s.across};
    int i = 0;
    for (auto _ : state) {
        s.win->cursor->offset = there[i ^= 1];
        drawimage(s.win);
    }
    label(state, s);
}

// A page forward as ^F makes it: the top line moves down a window less two
// lines and the cursor goes to it. In the long line the cursor moves on a
// window's worth of characters.
void BM_Page(benchmark::State &state) {
    Scene s(state);
    const long lines = b_num(s.buf, ob::buflines);
    const long page = static_cast<long>(s.rows() - 1) * s.cols();
    for (auto _ : state) {
        DrawInfo *di = s.win->di;
        if (s.longline) {
            long &c = s.win->cursor->offset;
            c = boundary(s.buf, c + page < s.len() - 1 ? c + page : s.len() / 2);
        } else {
            long top = markline(Mark{nullptr, s.buf, di->topline}) + s.rows() - 3;
            if (top + s.rows() > lines)
                top = lines / 2;
            di->topline = linestart(s.buf, top);
            di->bottomline = linestart(s.buf, top + s.rows() - 1);
            s.win->cursor->offset = di->topline + s.across;
        }
        drawimage(s.win);
    }
    label(state, s);
}

// A cursor move over text already on the screen: the quick path.
void BM_Move(benchmark::State &state) {
    Scene s(state);
    const long a = s.win->cursor->offset;
    const long b = s.longline ? boundary(s.buf, a + s.cols()) : displinenext(s.buf, a) + s.across;
    int i = 0;
    for (auto _ : state) {
        s.win->cursor->offset = (i ^= 1) ? b : a;
        drawimage(s.win);
    }
    label(state, s);
}

void sizes(benchmark::internal::Benchmark *b) {
    for (int text = 0; text < 6; ++text)
        for (int window = 0; window < 2; ++window)
            b->Args({text, window});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Char)->Apply(sizes);
BENCHMARK(BM_DeleteLine)->Apply(sizes);
BENCHMARK(BM_Jump)->Apply(sizes);
BENCHMARK(BM_Page)->Apply(sizes);
BENCHMARK(BM_Move)->Apply(sizes);

} // namespace
