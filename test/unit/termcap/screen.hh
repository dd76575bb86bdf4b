// The termcap suites' fixture: the driver writes to standard output, which
// a recorder catches; the bytes go into a terminal emulator whose screen the
// tests read back as text, fonts and a cursor.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <vterm.h>

#include "gui/termcap/termcap_int.hh"

namespace testtc {

// Standard output into a memory file while the recorder lives.
class Recorder {
public:
    Recorder() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int fd = memfd_create("ttyout", 0);
        dup2(fd, 1);
        close(fd);
    }
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    ~Recorder() {
        dup2(saved_, 1);
        close(saved_);
    }
    // Everything written since the last take.
    std::string take() {
        tcap::ttyflush();
        const off_t end = lseek(1, 0, SEEK_CUR);
        std::string out(static_cast<std::size_t>(end), '\0');
        if (end > 0 && pread(1, out.data(), out.size(), 0) != end)
            out.clear();
        if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0)
            ADD_FAILURE() << "the recorder could not be emptied";
        return out;
    }

private:
    int saved_;
};

class Screen {
public:
    Screen(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    ~Screen() { vterm_free(vt_); }

    void feed(const std::string &bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        return cell;
    }
    // The row as UTF-8 text, trailing blanks kept.
    std::string row(int r) const {
        std::string out;
        for (int c = 0; c < cols_; ++c) {
            const uint32_t ch = cell(r, c).chars[0];
            appendutf8(out, ch ? ch : ' ');
        }
        return out;
    }
    // The row's fonts as kovra's letters: b, u, i, n; upper case when reversed.
    std::string fonts(int r) const {
        std::string out;
        for (int c = 0; c < cols_; ++c) {
            const VTermScreenCellAttrs a = cell(r, c).attrs;
            char f = a.bold ? 'b' : a.underline ? 'u' : a.italic ? 'i' : 'n';
            if (a.reverse)
                f = static_cast<char>(f - 'a' + 'A');
            out += f;
        }
        return out;
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int r = 0; r < rows_; ++r)
            out.push_back(row(r));
        return out;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

private:
    static void appendutf8(std::string &out, uint32_t ch) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch < 0x800) {
            out += static_cast<char>(0xc0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3f));
        } else {
            out += static_cast<char>(0xe0 | (ch >> 12));
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (ch & 0x3f));
        }
    }
    int rows_, cols_;
    VTerm *vt_;
    VTermScreen *screen_;
};

// A terminal entry written with tic into a private TERMINFO directory.
inline std::string privateterm(const std::string &name, const std::string &source) {
    char dir[] = "/tmp/kovra-terminfo-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string src = std::string(dir) + "/" + name + ".src";
    FILE *f = std::fopen(src.c_str(), "w");
    std::fputs(source.c_str(), f);
    std::fclose(f);
    const std::string cmd = "tic -x -o " + std::string(dir) + " " + src + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return {};
    setenv("TERMINFO", dir, 1);
    return dir;
}

} // namespace testtc
