// The global table: positions, kinds, flags, defaults and the environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <sys/stat.h>

#include "buffer/buffer.hh"
#include "buildinfo.hh"
#include "options/options.hh"
#include "window/window.hh"

namespace {

namespace fs = std::filesystem;

// Unlike a fixture that prepares the table itself, this one leaves optglobinit to the tests, since
// each must first arrange the environment that the call reads.
class GlobalTable : public ::testing::Test {
protected:
    static constexpr const char *vars[] = {"HOME", "SHELL", "TMPDIR", "OLDPWD", "TAGPATH",
                                           "KOVRAPATH", "SESSIONPATH", "XDG_STATE_HOME"};
    std::map<std::string, std::optional<std::string>> saved;
    fs::path tmp;

    void SetUp() override {
        for (const char *v : vars) {
            const char *old = std::getenv(v);
            // The optional stays empty for a variable that was not set, so TearDown can tell this
            // from one set to nothing.
            saved[v] = old ? std::optional<std::string>(old) : std::nullopt;
            unsetenv(v);
        }
        tmp = fs::temp_directory_path() /
              ("kovra-glob-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        // optglobinit leaves these two alone when the environment says nothing about them, so
        // values from an earlier test would otherwise still be there.
        o_settext(og::home, std::nullopt);
        o_settext(og::kovrapath, std::nullopt);
    }
    void TearDown() override {
        for (const auto &[k, v] : saved) {
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        fs::remove_all(tmp);
    }
    std::string t(unsigned i) { return o_text(i) ? o_text(i) : "<none>"; }
};

// The constants in og are indexes into ogdesc and optglob, so a row put in one place but not in
// the other shows up here as a wrong name, value or flag.
TEST_F(GlobalTable, PositionsKindsFlagsDefaults) {
    setenv("HOME", tmp.c_str(), 1);
    optglobinit();
    // Row: position, long name, short name, value as text, flags.
    struct Row {
        unsigned i;
        const char *longname, *shortname, *text;
        uint16_t flags;
    };
    constexpr uint16_t H = OPT_HIDDEN, L = OPT_LOCKED, U = OPT_UNSAFE;
    const Row rows[] = {
        {og::blksize, "blksize", "bsz", "2048", H | L},
        {og::blkhash, "blkhash", "hash", "1031", H},
        {og::version, "version", "ver", KOVRA_VERSION_TEXT, H | L},
        {og::os, "os", "os", "unix", H | L},
        {og::modeline, "modeline", "ml", "False", U},
        {og::magic, "magic", "ma", "True", 0},
        {og::shell, "shell", "sh", "/bin/sh", H | U},
        {og::tags, "tags", "tagpath", "tags", 0},
        {og::initialstate, "initialstate", "is", "vi", H},
        {og::exitcode, "exitcode", "exit", "0", H},
        {og::safer, "safer", "trapunsafe", "False", H | U},
        {og::newsession, "newsession", "temp", "False", H},
        {og::previousdir, "previousdir", "pdir", ".", H},
        {og::previousfile, "previousfile", "#", "", H | L},
        {og::verbose, "verbose", "-v", "0", H},
        {og::directory, "directory", "dir", "", 0},
        {og::nonascii, "nonascii", "asc", "most", H},
        {og::sessionpath, "sessionpath", "spath", "", H | L},
        {og::maptrace, "maptrace", "mt", "off", H},
        {og::maplog, "maplog", "mlog", "off", H},
        {og::matchchar, "matchchar", "mc", "[]{}()", H},
        {og::writeeol, "writeeol", "weol", "same", 0},
        {og::true_, "true", "True", "True", H},
        {og::false_, "false", "False", "False", H},
        {og::hardtabs, "hardtabs", "ht", "8", H},
        {og::redraw, "redraw", "red", "False", H},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.longname);
        const OptionDesc *d = nullptr;
        EXPECT_STREQ(ogdesc[r.i].longname, r.longname);
        EXPECT_STREQ(ogdesc[r.i].shortname, r.shortname);
        // Looks the option up by name, while the lines above use its index, and d receives the
        // descriptor that was found. directory reads as "" here because TMPDIR is unset and it has
        // no text.
        const auto text = optgetstr(r.longname, &d);
        // The value of sessionpath contains the test directory, so it cannot stand in a fixed
        // table. The Environment test checks it.
        if (r.i != og::sessionpath) {
            EXPECT_EQ(text, r.text);
        }
        EXPECT_EQ(d == &ogdesc[r.i] || r.i == og::newsession, true);
        // Only these three flags are compared, so others that a value may carry do not matter.
        EXPECT_EQ(optglob[r.i].flags & (H | L | U), r.flags);
    }
    EXPECT_STREQ(lpdesc[olp::lpout].longname, "lpout");
    EXPECT_EQ(*lpval[olp::lpout].text, "!lpr");
    EXPECT_EQ(lpval[olp::lpout].flags & U, U);
    EXPECT_EQ(lpval[olp::lpnumber].flags & H, 0);
    EXPECT_EQ(optgetstr("lppaper"), "letter");
    // The user variables are the 26 letters a to z, in order and all hidden.
    for (unsigned i = 0; i < 26; ++i) {
        EXPECT_EQ(userdesc[i].longname, std::string(1, static_cast<char>('a' + i)));
        EXPECT_TRUE(optuser[i].flags & OPT_HIDDEN);
    }
    // Long names are unique within the global table.
    std::map<std::string, int> seen;
    for (const OptionDesc &d : ogdesc)
        EXPECT_EQ(++seen[d.longname], 1) << d.longname;
    // User options are found first, then lp, then global.
    const OptionDesc *d = nullptr;
    (void)optgetstr("a", &d);
    EXPECT_EQ(d, &userdesc[0]);
}

// Each row sets up an environment, runs optglobinit and checks one option.
TEST_F(GlobalTable, Environment) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> env; // "@" stands for the test directory
        unsigned option;
        const char *expected;                   // "@" likewise
    };
    // An empty SHELL counts as unset and gives /bin/sh. sessionpath is two directories: kovra
    // below XDG_STATE_HOME or, failing that, below .local/state in HOME, then TMPDIR or /tmp. A
    // relative XDG_STATE_HOME or TMPDIR is passed over as if it were not set.
    const Case cases[] = {
        {"shell unset", {{"HOME", "@"}}, og::shell, "/bin/sh"},
        {"shell set", {{"HOME", "@"}, {"SHELL", "/bin/zsh"}}, og::shell, "/bin/zsh"},
        {"shell empty", {{"HOME", "@"}, {"SHELL", ""}}, og::shell, "/bin/sh"},
        {"directory", {{"HOME", "@"}, {"TMPDIR", "@/t"}}, og::directory, "@/t"},
        {"no directory", {{"HOME", "@"}}, og::directory, "<none>"},
        {"home", {{"HOME", "@"}}, og::home, "@"},
        {"previousdir", {{"HOME", "@"}, {"OLDPWD", "/old"}}, og::previousdir, "/old"},
        {"no previousdir", {{"HOME", "@"}}, og::previousdir, "."},
        {"tags", {{"HOME", "@"}, {"TAGPATH", "http://h/tags:./tags"}}, og::tags,
         "http://h/tags:./tags"},
        {"kovrapath", {{"HOME", "@"}, {"KOVRAPATH", "/a:/b"}}, og::kovrapath, "/a:/b"},
        {"sessionpath set", {{"HOME", "@"}, {"SESSIONPATH", "/x:/y"}}, og::sessionpath, "/x:/y"},
        {"sessionpath home", {{"HOME", "@"}}, og::sessionpath, "@/.local/state/kovra:/tmp"},
        {"sessionpath tmpdir", {{"HOME", "@"}, {"TMPDIR", "@"}}, og::sessionpath,
         "@/.local/state/kovra:@"},
        {"sessionpath relative tmpdir", {{"HOME", "@"}, {"TMPDIR", "rel"}}, og::sessionpath,
         "@/.local/state/kovra:/tmp"},
        {"sessionpath xdg", {{"HOME", "@"}, {"XDG_STATE_HOME", "@/st"}}, og::sessionpath,
         "@/st/kovra:/tmp"},
        {"sessionpath relative xdg", {{"HOME", "@"}, {"XDG_STATE_HOME", "st"}}, og::sessionpath,
         "@/.local/state/kovra:/tmp"},
    };
    // Replaces each "@", so "@/.local/state/kovra:@" receives the directory twice.
    auto expand = [&](std::string s) {
        for (std::size_t at; (at = s.find('@')) != std::string::npos;)
            s.replace(at, 1, tmp.string());
        return s;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before has set. TMPDIR left over from one row would change the
        // sessionpath expected in the next.
        for (const char *v : vars)
            unsetenv(v);
        for (const auto &[k, v] : c.env)
            setenv(k.c_str(), expand(v).c_str(), 1);
        // The environment is read during this call, so it has to come after the variables are set.
        optglobinit();
        EXPECT_EQ(t(c.option), expand(c.expected));
    }
}

// With XDG_STATE_HOME unset, the session directory is made below HOME, together with its missing
// parents, because SetUp creates only the test directory.
TEST_F(GlobalTable, SessionDirectoryMadePrivate) {
    setenv("HOME", tmp.c_str(), 1);
    optglobinit();
    struct stat st;
    const fs::path state = tmp / ".local/state/kovra";
    // An ASSERT, since st holds nothing usable when stat fails.
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits from the mode, leaving the permissions: everything for the
    // owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// HOME is unset in this test, so XDG_STATE_HOME keeps the session directory inside the test
// directory.
TEST_F(GlobalTable, HomeAndPathFromStartUp) {
    // Without HOME the values osinit left stay; KOVRAPATH replaces its value.
    setenv("XDG_STATE_HOME", tmp.c_str(), 1);
    // These two lines play the part of osinit, which has filled in both values before optglobinit
    // is called.
    o_settext(og::home, "/from/osinit");
    o_settext(og::kovrapath, "/k1:/k2");
    optglobinit();
    EXPECT_EQ(t(og::home), "/from/osinit");
    EXPECT_EQ(t(og::kovrapath), "/k1:/k2");
    setenv("KOVRAPATH", "/env", 1);
    // A second call is needed for the new KOVRAPATH to be noticed, and this time it overrides the
    // value that was kept before.
    optglobinit();
    EXPECT_EQ(t(og::kovrapath), "/env");
}

// optprevfile sets the file name and its line number together.
TEST_F(GlobalTable, PreviousFile) {
    setenv("HOME", tmp.c_str(), 1);
    optglobinit();
    optprevfile("notes.txt", 42);
    EXPECT_EQ(t(og::previousfile), "notes.txt");
    EXPECT_EQ(o_num(og::previousfileline), 42);
    // A null name changes nothing at all: the 7 is dropped as well, so the line still belongs to
    // notes.txt.
    optprevfile(nullptr, 7);
    EXPECT_EQ(t(og::previousfile), "notes.txt");
    EXPECT_EQ(o_num(og::previousfileline), 42);
}

} // namespace

// Every number option of every table has a range, so that no value a user
// can set makes the code that computes with it overflow: the largest bound
// times a thousand still fits.
TEST(NumberLimits, EveryNumberOptionHasARange) {
    // Needs no fixture, because it reads only the descriptors and never a value. The buffer and
    // window tables are covered along with the global and lp ones.
    const std::span<const OptionDesc> tables[] = {ogdesc, lpdesc, bdesc, wdesc};
    for (const auto &table : tables)
        for (const OptionDesc &d : table) {
            if (!d.store || d.asstring == optsstring || d.asstring == opt1string)
                continue; // booleans, texts and one-of words
            if (std::string_view(d.longname) == "wrapmargin")
                continue; // its range is its window's width, which its own store checks
            SCOPED_TRACE(d.longname);
            long lo = -1, hi = -1;
            // An ASSERT, because sscanf must not be given a null limit. It also ends the test at
            // the first number option without one.
            ASSERT_TRUE(d.limit);
            // The limit must have the form "low:high", such as "1:100", and both numbers have to
            // be read for the count to be 2.
            ASSERT_EQ(std::sscanf(d.limit, "%ld:%ld", &lo, &hi), 2);
            // Negative bounds are not allowed, so code that uses a number option need not expect a
            // value below zero.
            EXPECT_LE(0, lo);
            EXPECT_LE(lo, hi);
            // The largest bound is 10^12. A thousand times that is 10^15, far below the 64-bit
            // limit of about 9.2 * 10^18.
            EXPECT_LE(hi, 1'000'000'000'000L);
        }
}
