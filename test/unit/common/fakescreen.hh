// A fake full-screen interface for the unit suites: each window is a grid
// of characters and font letters that moveto, draw, scroll, shift and
// clrtoeol change as a terminal would. Every capability flag is settable and
// every optional slot can be present or absent; the fake counts calls and
// characters and can keep a log of what it was sent.
//
//   fake::Screen scr(24, 80);           // a window of 24 rows, 80 columns
//   scr.install();                       // gui now points at its driver
//   Window *win = scr.open(buf);         // a window on buf (winalloc)
//   drawimage(win); scr.row(0), scr.font(0), scr.cursor(), scr.counts
//
// Cells that a real terminal would not have defined (rows scrolled in or
// cells shifted in when scrollsblank is off) become '#' in font 'x', so a
// drawing layer that wrongly trusts them shows up in the grid.
//
// A cell drawn with drawutf8 holds a UTF-8 character and its combining
// marks; a character of two cells fills the next one too. Drawing over
// either half of such a character, or shifting one half away, leaves the
// other half '#' in font 'x'. The texts of rows (row, text, dump) hold the
// characters' bytes, nothing for the second half of a wide one.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/buffer.hh"
#include "gui/gui.hh"
#include "window/window.hh"

struct Buffer;

namespace fake {

struct Counts {
    long moveto = 0, draw = 0, drawn = 0; // drawn: characters sent by draw
    long scroll = 0, shift = 0, clrtoeol = 0;
    long refused = 0; // scroll and shift requests answered false
    long flush = 0, beep = 0, statusline = 0, scrollbar = 0, textline = 0;
    long total() const { return moveto + draw + scroll + shift + clrtoeol; }
};

// What the driver has: flags and which optional slots are filled.
struct Caps {
    bool scrollsblank = false, trimclear = false, scrollslastrow = false, shiftmanyrows = false;
    int movecost = 3;
    bool moveto = true; // false: a line-mode interface (textline instead)
    bool scroll = true, shift = true, clrtoeol = true;
    bool statusline = false, scrollbar = false;
    bool refusescroll = false, refuseshift = false; // present, but answer false
};

class Screen {
public:
    Screen(int rows, int columns, Caps with = {}) : rows_(rows), cols_(columns) {
        setcaps(with);
        chars_.assign(static_cast<std::size_t>(rows * columns), ' ');
        fonts_.assign(chars_.size(), 'n');
        kinds_.assign(chars_.size(), BYTE);
        wide_.assign(chars_.size(), std::string());
    }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    ~Screen() {
        if (gui == &driver_)
            gui = nullptr;
        if (installed() == this)
            installed() = nullptr;
    }

    void setcaps(const Caps &c) {
        caps = c;
        driver_ = GuiDriver{
            .name = "fake",
            .description = "a grid of cells for the unit suites",
            .exmodeonly = false,
            .scrollsblank = c.scrollsblank,
            .trimclear = c.trimclear,
            .scrollslastrow = c.scrollslastrow,
            .shiftmanyrows = c.shiftmanyrows,
            .movecost = c.movecost,
            .flush = fflush,
            .moveto = c.moveto ? fmoveto : nullptr,
            .draw = c.moveto ? fdraw : nullptr,
            .drawutf8 = c.moveto ? fdrawutf8 : nullptr,
            .shift = c.moveto && c.shift ? fshift : nullptr,
            .scroll = c.moveto && c.scroll ? fscroll : nullptr,
            .clrtoeol = c.moveto && c.clrtoeol ? fclrtoeol : nullptr,
            .textline = c.moveto ? nullptr : ftextline,
            .textlineutf8 = c.moveto ? nullptr : ftextline,
            .beep = fbeep,
            .scrollbar = c.scrollbar ? fscrollbar : nullptr,
            .statusline = c.statusline ? fstatusline : nullptr,
        };
    }

    // Makes this screen's driver the running interface.
    void install() {
        gui = &driver_;
        installed() = this;
    }
    const GuiDriver &driver() const { return driver_; }
    GuiWin *gw() { return reinterpret_cast<GuiWin *>(this); }

    // A window of this screen's size on buf, made as the event layer makes one.
    Window *open(Buffer *buf) { return winalloc(gw(), nullptr, buf, rows_, cols_); }

    // The interface changed size: the grid is cleared as a terminal's would be.
    void resize(int rows, int columns) {
        rows_ = rows;
        cols_ = columns;
        chars_.assign(static_cast<std::size_t>(rows * columns), ' ');
        fonts_.assign(chars_.size(), 'n');
        kinds_.assign(chars_.size(), BYTE);
        wide_.assign(chars_.size(), std::string());
        col_ = row_ = 0;
    }
    // The terminal lost its contents (as after a program ran over it).
    void scribble() {
        std::fill(chars_.begin(), chars_.end(), '#');
        std::fill(fonts_.begin(), fonts_.end(), 'x');
        std::fill(kinds_.begin(), kinds_.end(), BYTE);
    }

    // The row's cells from column `from` up to `to`, as text.
    std::string row(int r, int from = 0, int to = -1) const {
        if (to < 0)
            to = cols_;
        if (!anywide_)
            return std::string(chars_.begin() + r * cols_ + from, chars_.begin() + r * cols_ + to);
        std::string s;
        for (int c = from; c < to; ++c)
            s += cellat(r, c);
        return s;
    }
    std::string font(int r) const {
        return std::string(fonts_.begin() + r * cols_, fonts_.begin() + (r + 1) * cols_);
    }
    // What one cell shows: a byte, a character, "" for the second half of one.
    std::string cellat(int r, int c) const {
        const auto i = static_cast<std::size_t>(r * cols_ + c);
        return kinds_[i] == UTF8 ? wide_[i] : kinds_[i] == SECOND ? std::string() : std::string(1, chars_[i]);
    }
    // The row without its trailing blanks of the normal font.
    std::string text(int r) const {
        const std::string f = font(r);
        int n = cols_;
        while (n > 0 && chars_[static_cast<std::size_t>(r * cols_ + n - 1)] == ' ' &&
               kinds_[static_cast<std::size_t>(r * cols_ + n - 1)] == BYTE && f[static_cast<std::size_t>(n - 1)] == 'n')
            --n;
        return row(r, 0, n);
    }
    // Every row, trimmed, one per line.
    std::string dump() const {
        std::string out;
        for (int r = 0; r < rows_; ++r)
            out += text(r) + "\n";
        return out;
    }
    char at(int r, int c) const { return chars_[static_cast<std::size_t>(r * cols_ + c)]; }
    char fontat(int r, int c) const { return fonts_[static_cast<std::size_t>(r * cols_ + c)]; }
    int rows() const { return rows_; }
    int columns() const { return cols_; }
    std::pair<int, int> cursor() const { return {row_, col_}; } // (row, column)

    void resetcounts() {
        counts = {};
        log.clear();
        lines.clear();
    }

    Caps caps;
    Counts counts;
    bool logging = false;           // keep `log`
    std::vector<std::string> log;   // "moveto 3,4", "draw n [abc]", "scroll -1", ...
    std::string lines;              // what textline received
    std::string status;             // the last statusline text, when that slot is filled
    std::string errors;             // requests no terminal could honour

private:
    enum Kind : char { BYTE, UTF8, SECOND };
    static Screen &of(GuiWin *gw) { return *reinterpret_cast<Screen *>(gw); }
    static Screen *&installed() {
        static Screen *s = nullptr;
        return s;
    }
    void note(std::string s) {
        if (logging)
            log.push_back(std::move(s));
    }
    char &cell(int r, int c) { return chars_[static_cast<std::size_t>(r * cols_ + c)]; }
    char &fcell(int r, int c) { return fonts_[static_cast<std::size_t>(r * cols_ + c)]; }
    Kind &kind(int r, int c) { return kinds_[static_cast<std::size_t>(r * cols_ + c)]; }
    void freed(int r, int c) {
        cell(r, c) = caps.scrollsblank ? ' ' : '#';
        fcell(r, c) = caps.scrollsblank ? 'n' : 'x';
        kind(r, c) = BYTE;
    }
    void undefined(int r, int c) {
        cell(r, c) = '#';
        fcell(r, c) = 'x';
        kind(r, c) = BYTE;
    }
    // Cell (r, c) is about to change: the other half of a wide character there goes.
    void breakcell(int r, int c) {
        if (!anywide_)
            return;
        if (kind(r, c) == SECOND && c > 0)
            undefined(r, c - 1);
        else if (kind(r, c) == UTF8 && c + 1 < cols_ && kind(r, c + 1) == SECOND)
            undefined(r, c + 1);
    }
    // Halves of wide characters left alone by a shift become undefined.
    void fixrow(int r) {
        for (int c = 0; c < cols_; ++c) {
            const bool lead = kind(r, c) == UTF8 && c + 1 < cols_ && kind(r, c + 1) == SECOND;
            if (kind(r, c) == SECOND && !(c > 0 && kind(r, c - 1) == UTF8))
                undefined(r, c);
            if (lead)
                ++c;
        }
    }

    static void fmoveto(GuiWin *gw, int column, int row) {
        Screen &s = of(gw);
        ++s.counts.moveto;
        s.note("moveto " + std::to_string(column) + "," + std::to_string(row));
        if (column < 0 || column >= s.cols_ || row < 0 || row >= s.rows_)
            s.errors += "moveto " + std::to_string(column) + "," + std::to_string(row) + " outside the window; ";
        s.col_ = column;
        s.row_ = row;
    }
    static void fdraw(GuiWin *gw, char font, std::string_view text) {
        Screen &s = of(gw);
        ++s.counts.draw;
        s.counts.drawn += static_cast<long>(text.size());
        s.note(std::string("draw ") + font + " [" + std::string(text) + "]");
        for (const char c : text) {
            if (s.col_ >= s.cols_ || s.row_ < 0 || s.row_ >= s.rows_) {
                s.errors += "draw past the edge; ";
                break;
            }
            s.breakcell(s.row_, s.col_);
            s.cell(s.row_, s.col_) = c;
            s.fcell(s.row_, s.col_) = font;
            s.kind(s.row_, s.col_) = BYTE;
            ++s.col_;
        }
    }
    static void fdrawutf8(GuiWin *gw, char font, std::string_view text, int cells) {
        Screen &s = of(gw);
        s.anywide_ = true;
        ++s.counts.draw;
        s.counts.drawn += cells;
        s.note(std::string("drawutf8 ") + font + " [" + std::string(text) + "]");
        int drawn = 0;
        for (std::size_t i = 0; i < text.size();) {
            const Chr ch = chrdecode(text.data() + i, text.size() - i, Enc::utf8);
            const int w = chrwidth(ch, Enc::utf8);
            if (ch.code < 0x20 || ch.code == 0x7f || (ch.code >= 0x80 && ch.code < 0xa0) ||
                chrisbad(ch.code) || w > 2 || (w == 0 && i == 0)) {
                s.errors += "drawutf8 of what cannot be shown; ";
                return;
            }
            std::string bytes(text.substr(i, ch.len));
            i += ch.len;
            // the combining marks that follow join it
            while (i < text.size()) {
                const Chr m = chrdecode(text.data() + i, text.size() - i, Enc::utf8);
                if (m.code < 0x80 || chrwidth(m, Enc::utf8) != 0)
                    break;
                bytes += text.substr(i, m.len);
                i += m.len;
            }
            if (s.col_ + w > s.cols_ || s.row_ < 0 || s.row_ >= s.rows_) {
                s.errors += "draw past the edge; ";
                return;
            }
            for (int k = 0; k < w; ++k)
                s.breakcell(s.row_, s.col_ + k);
            s.cell(s.row_, s.col_) = '*';
            s.fcell(s.row_, s.col_) = font;
            s.kind(s.row_, s.col_) = UTF8;
            s.wide_[static_cast<std::size_t>(s.row_ * s.cols_ + s.col_)] = bytes;
            if (w == 2) {
                s.cell(s.row_, s.col_ + 1) = ' ';
                s.fcell(s.row_, s.col_ + 1) = font;
                s.kind(s.row_, s.col_ + 1) = SECOND;
            }
            s.col_ += w;
            drawn += w;
        }
        if (drawn != cells)
            s.errors += "drawutf8 of " + std::to_string(drawn) + " cells said " + std::to_string(cells) + "; ";
    }
    static bool fshift(GuiWin *gw, int quantity, int rows) {
        Screen &s = of(gw);
        ++s.counts.shift;
        s.note("shift " + std::to_string(quantity) + " " + std::to_string(rows));
        if (s.caps.refuseshift) {
            ++s.counts.refused;
            return false;
        }
        if (rows > 1 && !s.caps.shiftmanyrows)
            s.errors += "shift of several rows; ";
        for (int r = s.row_; r < s.row_ + rows && r < s.rows_; ++r) {
            const auto at = static_cast<std::ptrdiff_t>(r * s.cols_);
            const std::string c(s.chars_.begin() + at, s.chars_.begin() + at + s.cols_), f = s.font(r);
            const std::vector<Kind> k(s.kinds_.begin() + at, s.kinds_.begin() + at + s.cols_);
            std::vector<std::string> w;
            if (s.anywide_)
                w.assign(s.wide_.begin() + at, s.wide_.begin() + at + s.cols_);
            s.breakcell(r, s.col_);
            for (int x = s.col_; x < s.cols_; ++x) {
                const int from = x - quantity;
                if (from >= s.col_ && from < s.cols_) {
                    s.cell(r, x) = c[static_cast<std::size_t>(from)];
                    s.fcell(r, x) = f[static_cast<std::size_t>(from)];
                    s.kind(r, x) = k[static_cast<std::size_t>(from)];
                    if (s.anywide_)
                        s.wide_[static_cast<std::size_t>(at + x)] = w[static_cast<std::size_t>(from)];
                } else {
                    s.freed(r, x);
                }
            }
            s.fixrow(r);
        }
        return true;
    }
    static bool fscroll(GuiWin *gw, int quantity, bool notlast) {
        Screen &s = of(gw);
        ++s.counts.scroll;
        s.note("scroll " + std::to_string(quantity) + (notlast ? " notlast" : ""));
        if (s.caps.refusescroll) {
            ++s.counts.refused;
            return false;
        }
        // the last row stays unless this terminal's scrolling moves it too
        const int bottom = s.caps.scrollslastrow ? s.rows_ : s.rows_ - 1;
        std::vector<char> c = s.chars_, f = s.fonts_;
        std::vector<Kind> k = s.kinds_;
        std::vector<std::string> w;
        if (s.anywide_)
            w = s.wide_;
        for (int r = s.row_; r < bottom; ++r) {
            const int from = r - quantity;
            for (int x = 0; x < s.cols_; ++x) {
                if (from >= s.row_ && from < bottom) {
                    const auto i = static_cast<std::size_t>(from * s.cols_ + x);
                    s.cell(r, x) = c[i];
                    s.fcell(r, x) = f[i];
                    s.kind(r, x) = k[i];
                    if (s.anywide_)
                        s.wide_[static_cast<std::size_t>(r * s.cols_ + x)] = w[i];
                } else {
                    s.freed(r, x);
                }
            }
        }
        return true;
    }
    static bool fclrtoeol(GuiWin *gw) {
        Screen &s = of(gw);
        ++s.counts.clrtoeol;
        s.note("clrtoeol");
        s.breakcell(s.row_, s.col_);
        for (int x = s.col_; x < s.cols_; ++x) {
            s.cell(s.row_, x) = ' ';
            s.fcell(s.row_, x) = 'n';
            s.kind(s.row_, x) = BYTE;
        }
        return true;
    }
    static void ftextline(GuiWin *gw, std::string_view text) {
        Screen &s = of(gw);
        ++s.counts.textline;
        s.lines += text;
    }
    static void fflush() {
        if (installed())
            ++installed()->counts.flush;
    }
    static void fbeep(GuiWin *gw) { ++of(gw).counts.beep; }
    static void fscrollbar(GuiWin *gw, long, long, long) { ++of(gw).counts.scrollbar; }
    static bool fstatusline(GuiWin *gw, std::string_view label, long line, long column, char learn,
                            bool, std::string_view mode) {
        Screen &s = of(gw);
        ++s.counts.statusline;
        s.status = std::string(label) + "|" + std::to_string(line) + "|" + std::to_string(column) +
                   "|" + learn + "|" + std::string(mode);
        return true;
    }

    GuiDriver driver_{};
    int rows_, cols_;
    int col_ = 0, row_ = 0;
    std::vector<char> chars_, fonts_;
    std::vector<Kind> kinds_;
    std::vector<std::string> wide_; // the text of UTF8 cells
    bool anywide_ = false;           // drawutf8 was called: kinds_ and wide_ matter
};

} // namespace fake
