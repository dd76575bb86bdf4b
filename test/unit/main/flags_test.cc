// The two passes over the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui.hh"
#include "main/main.hh"
#include "options/options.hh"

namespace {

// An argument vector the passes may rearrange.
struct Args {
    std::vector<std::string> text;
    // Points into text, so a copy of an Args would still refer to the strings of the first one.
    // The passes may reorder these pointers.
    std::vector<char *> ptrs;
    int argc;
    explicit Args(std::vector<std::string> a) : text(std::move(a)) {
        // The program name goes in before the pointers are taken, as the insertion moves the
        // strings and would leave earlier pointers wrong.
        text.insert(text.begin(), "kovra");
        for (auto &s : text)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
        argc = static_cast<int>(text.size());
    }
    std::vector<std::string> rest() const {
        return {ptrs.begin() + 1, ptrs.begin() + argc};
    }
};

struct Flags : ::testing::Test {
    void SetUp() override {
        // Clears the values and also flag bits such as OPT_HIDDEN, which choosegui can set.
        for (auto &v : optglob)
            v = OptionValue{};
        o_num(og::blksize) = 2048;
        o_num(og::initialstate) = 'v';
        initialcommand.reset();
        initialtag.reset();
        initialall = false;
        chosengui = nullptr;
    }
};

TEST_F(Flags, SecondPassAppliesAndRemovesFlags) {
    Args a({"-aR", "-b2048", "f", "-c", "set ts=4", "-t", "main", "-e", "g", "-S", "-r"});
    // The pass closes up the list in place and returns the new count, which has to be stored
    // before rest is used. -aR is two flags in one word, and -e takes no value, which leaves g as
    // a file name.
    a.argc = parseflags(a.argc, a.ptrs.data());
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"f", "g"}));
    EXPECT_TRUE(initialall);
    EXPECT_TRUE(o_bool(og::defaultreadonly));
    EXPECT_EQ(o_num(og::blksize), 2048);
    EXPECT_EQ(initialcommand, "set ts=4");
    EXPECT_EQ(initialtag, "main");
    EXPECT_EQ(o_letter(og::initialstate), 'e');
    EXPECT_TRUE(o_bool(og::safer));
    EXPECT_TRUE(o_bool(og::recovering));
    EXPECT_STREQ(o_text(og::program), "kovra");
}

TEST_F(Flags, ValuesAttachedOrSeparate) {
    for (auto args : {std::vector<std::string>{"-b", "4096", "f"}, {"-b4096", "f"}}) {
        Args a(args);
        a.argc = parseflags(a.argc, a.ptrs.data());
        EXPECT_EQ(a.rest(), (std::vector<std::string>{"f"}));
        EXPECT_EQ(o_num(og::blksize), 4096);
    }
    // What follows f in the same word is its value, so the letters of my.ses aren't read as flags.
    Args s({"-fmy.ses", "-i"});
    s.argc = parseflags(s.argc, s.ptrs.data());
    EXPECT_STREQ(o_text(og::session), "my.ses");
    EXPECT_EQ(o_letter(og::initialstate), 'i');
    EXPECT_TRUE(s.rest().empty());
}

TEST_F(Flags, PlusCommandsAndTheLoneDash) {
    // A bare + becomes $. Of -c and + the later one wins, in either order: -c 1 +5 gives 5 and +5
    // -c2 gives 2. A lone - is dropped and sets no command.
    struct Row { std::vector<std::string> args; std::string command; std::vector<std::string> rest; };
    for (const Row &r : {Row{{"+"}, "$", {}}, Row{{"+10", "f"}, "10", {"f"}},
                         Row{{"-c", "1", "+5"}, "5", {}}, Row{{"+5", "-c2"}, "2", {}},
                         Row{{"-", "f"}, "", {"f"}}}) {
        // SetUp doesn't run between rows; without this the lone - would show the 2 of the row
        // before.
        initialcommand.reset();
        Args a(r.args);
        a.argc = parseflags(a.argc, a.ptrs.data());
        EXPECT_EQ(initialcommand.value_or(""), r.command);
        EXPECT_EQ(a.rest(), r.rest);
    }
}

TEST_F(Flags, UnknownFirstLetterIsAFileName) {
    Args a({"-x", "file", "--", "-a"});
    a.argc = parseflags(a.argc, a.ptrs.data());
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"-x", "file", "--"}));
    EXPECT_TRUE(initialall) << "flags after -- are still flags";
}

TEST_F(Flags, VerboseCountedByTheFirstPassUntilG) {
    Args a({"-VV", "file"});
    a.argc = choosegui(a.argc, a.ptrs.data());
    EXPECT_EQ(o_num(og::verbose), 2);
    a.argc = parseflags(a.argc, a.ptrs.data());
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"file"}));

    o_num(og::verbose) = 0;
    o_settext(og::gui, std::nullopt);
    // -G takes quit as its value, so the -V behind it stays uncounted, but after the second pass
    // it is gone from the list too.
    Args b({"-G", "quit", "-V", "file"});
    b.argc = choosegui(b.argc, b.ptrs.data());
    EXPECT_EQ(o_num(og::verbose), 0) << "the first pass stops at -G";
    EXPECT_EQ(chosengui, &guiquit);
    b.argc = parseflags(b.argc, b.ptrs.data());
    EXPECT_EQ(b.rest(), (std::vector<std::string>{"file"}));
}

TEST_F(Flags, ScriptFlagChoosesScriptAndDropsThePath) {
    o_settext(og::kovrapath, "/some/where");
    Args a({"-s", "f"});
    a.argc = choosegui(a.argc, a.ptrs.data());
    EXPECT_EQ(chosengui, &guiscript);
    EXPECT_EQ(o_text(og::kovrapath), nullptr);
    EXPECT_TRUE(optglob[og::kovrapath].flags & OPT_HIDDEN);
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"-s", "f"})) << "left for the second pass";
}

} // namespace
