// The "!" substitutions of aliases, through exaliasexpand.
#include <gtest/gtest.h>

#include "ex/ex_cmds.hh"

namespace {

struct Expansion {
    const char *commands; // the alias body
    const char *args;     // argument text
    bool addrgiven;
    long first, last;
    bool forced;
    const char *want; // nullptr: refused
};

void PrintTo(const Expansion &e, std::ostream *os) { *os << '"' << e.commands << "\" with \"" << e.args << '"'; }

class AliasExpand : public testing::TestWithParam<Expansion> {};

TEST_P(AliasExpand, Replaces) {
    const Expansion &e = GetParam();
    const AliasCall call{.args = e.args, .addrgiven = e.addrgiven, .firstline = e.first,
                         .lastline = e.last, .forced = e.forced};
    std::optional<std::string> got = exaliasexpand("t", e.commands, call);
    if (!e.want) {
        EXPECT_FALSE(got) << *got;
        return;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, e.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AliasExpand,
    testing::Values(
        // one line without selectors takes the arguments at its end
        Expansion{"!!ls -l\n", "src", false, 0, 0, false, "!ls -l src\n"},
        Expansion{"echo\n", "", false, 0, 0, false, "echo\n"},
        // words, first, last, all; absent ones give the default or nothing
        Expansion{"e !1 !2 !^ !$ !*\n", "a b c", false, 0, 0, false, "e a b a c a b c\n"},
        Expansion{"e !1\n", "", false, 0, 0, false, "e \n"},
        Expansion{"e !(main.c)1\n", "", false, 0, 0, false, "e main.c\n"},
        Expansion{"e !(main.c)1\n", "x.c", false, 0, 0, false, "e x.c\n"},
        // at most nine words; the rest stays in the whole text only
        Expansion{"!9|!*\n", "1 2 3 4 5 6 7 8 9 10", false, 0, 0, false,
                  "9|1 2 3 4 5 6 7 8 9 10\n"},
        // modifiers in any order, ":" ignored, "\" quotes regexp characters
        Expansion{"s/!\\1/x/\n", "a.b*", false, 0, 0, false, "s/a\\.b\\*/x/\n"},
        Expansion{"s/!(d.)\\:1/x/\n", "", false, 0, 0, false, "s/d./x/\n"},
        Expansion{"s/!:(d)\\1/x/\n", "[$^/]", false, 0, 0, false, "s/\\[\\$\\^\\/]/x/\n"},
        // addresses, the "!" suffix and the literal forms
        Expansion{"!<,!>p !%d\n", "", true, 3, 7, false, "3,7p 3,7d\n"},
        Expansion{"q!?\n", "", false, 0, 0, true, "q!\n"},
        Expansion{"q!?\n", "", false, 0, 0, false, "q\n"},
        Expansion{"echo !! !x !:y\n", "", false, 0, 0, false, "echo ! !x !:y\n"},
        Expansion{"echo end!", "", false, 0, 0, false, "echo end!"},
        // refusals
        Expansion{"echo !(oops\n)1\n", "", false, 0, 0, false, nullptr},
        Expansion{"echo\n", "", false, 0, 0, true, nullptr},
        Expansion{"echo\n", "", true, 1, 2, false, nullptr},
        Expansion{"echo a\necho b\n", "arg", false, 0, 0, false, nullptr},
        // a multi-line alias takes its arguments only through selectors
        Expansion{"echo !1\necho b\n", "arg", false, 0, 0, false, "echo arg\necho b\n"}));

TEST(AliasSave, DefinesEveryAliasAgain) {
    // nothing defined in this program yet
    EXPECT_EQ(aliassavetext(), "");
    std::string name;
    EXPECT_EQ(exaliaslength("p arg", name), 0u);
}

} // namespace
