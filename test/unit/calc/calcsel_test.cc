// The evaluator on buffer text: calcsel and the buffer function, over a
// real session file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "buffer/buffer.hh"
#include "calc/calc.hh"
#include "message/message.hh"
#include "options/options.hh"

namespace {

void opensession() {
    static const bool opened = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("kovra-calc-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        optglobinit();
        o_settext(og::session, (dir / "KVRCALC.SES").string());
        o_num(og::tempsession) = 1;
        msglog("/dev/null");
        bufinit();
        return true;
    }();
    (void)opened;
}

Mark at(Buffer *buf, long offset) { return Mark{nullptr, buf, offset}; }

std::string text(Buffer *buf) { return buftext(at(buf, 0), at(buf, b_num(buf, ob::bufchars))); }

TEST(CalcSel, ReplacesTextByItsValue) {
    opensession();
    Buffer *buf = bufalloc("calcsel text", 0, false);
    const std::string start = "x = 1+2*3; y = (1;";
    bufreplace(at(buf, 0), at(buf, 0), start.data(), static_cast<long>(start.size()));

    EXPECT_TRUE(calcsel(at(buf, 4), at(buf, 9)));
    EXPECT_EQ(text(buf), "x = 7; y = (1;");
    // A failed evaluation leaves the text alone.
    EXPECT_FALSE(calcsel(at(buf, 11), at(buf, 13)));
    EXPECT_EQ(text(buf), "x = 7; y = (1;");

    EXPECT_EQ(calculate("buffer(\"calcsel text\")", {}, false).value_or("?"), "True");
    EXPECT_EQ(calculate("buffer(\"calcsel other\")", {}, false).value_or("?"), "False");
}

} // namespace
