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
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
            .shift = c.moveto && c.shift ? fshift : nullptr,
            .scroll = c.moveto && c.scroll ? fscroll : nullptr,
            .clrtoeol = c.moveto && c.clrtoeol ? fclrtoeol : nullptr,
            .textline = c.moveto ? nullptr : ftextline,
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
        col_ = row_ = 0;
    }
    // The terminal lost its contents (as after a program ran over it).
    void scribble() {
        std::fill(chars_.begin(), chars_.end(), '#');
        std::fill(fonts_.begin(), fonts_.end(), 'x');
    }

    std::string row(int r) const {
        return std::string(chars_.begin() + r * cols_, chars_.begin() + (r + 1) * cols_);
    }
    std::string font(int r) const {
        return std::string(fonts_.begin() + r * cols_, fonts_.begin() + (r + 1) * cols_);
    }
    // The row without its trailing blanks of the normal font.
    std::string text(int r) const {
        std::string s = row(r), f = font(r);
        std::size_t n = s.size();
        while (n > 0 && s[n - 1] == ' ' && f[n - 1] == 'n')
            --n;
        return s.substr(0, n);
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
    void freed(int r, int c) {
        cell(r, c) = caps.scrollsblank ? ' ' : '#';
        fcell(r, c) = caps.scrollsblank ? 'n' : 'x';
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
            s.cell(s.row_, s.col_) = c;
            s.fcell(s.row_, s.col_) = font;
            ++s.col_;
        }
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
            std::string c = s.row(r), f = s.font(r);
            for (int x = s.col_; x < s.cols_; ++x) {
                const int from = x - quantity;
                if (from >= s.col_ && from < s.cols_) {
                    s.cell(r, x) = c[static_cast<std::size_t>(from)];
                    s.fcell(r, x) = f[static_cast<std::size_t>(from)];
                } else {
                    s.freed(r, x);
                }
            }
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
        for (int r = s.row_; r < bottom; ++r) {
            const int from = r - quantity;
            for (int x = 0; x < s.cols_; ++x) {
                if (from >= s.row_ && from < bottom) {
                    s.cell(r, x) = c[static_cast<std::size_t>(from * s.cols_ + x)];
                    s.fcell(r, x) = f[static_cast<std::size_t>(from * s.cols_ + x)];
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
        for (int x = s.col_; x < s.cols_; ++x) {
            s.cell(s.row_, x) = ' ';
            s.fcell(s.row_, x) = 'n';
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
};

} // namespace fake
