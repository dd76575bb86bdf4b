// The set syntax, listings, saving and completion over the real global table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "options/options.hh"

namespace {

// Every environment variable the global table reads, saved and restored, so
// that each test starts from a known environment and a fresh table.
class Options : public ::testing::Test {
protected:
    static constexpr const char *vars[] = {"HOME", "SHELL", "TMPDIR", "OLDPWD", "TAGPATH",
                                           "KOVRAPATH", "SESSIONPATH", "XDG_STATE_HOME"};
    // An empty optional marks a variable that was not set at all. TearDown needs this to unset it
    // again instead of leaving it set to an empty string.
    std::map<std::string, std::optional<std::string>> saved;
    std::filesystem::path tmp;

    void SetUp() override {
        for (const char *v : vars) {
            const char *old = std::getenv(v);
            saved[v] = old ? std::optional<std::string>(old) : std::nullopt;
            unsetenv(v);
        }
        // The process id and the test name keep two test processes, or two tests in one process,
        // from sharing a directory.
        tmp = std::filesystem::temp_directory_path() /
              ("kovra-opt-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run with the same process id would leak its files into
        // this one, so it is removed before a new one is made.
        std::filesystem::remove_all(tmp);
        std::filesystem::create_directories(tmp);
        // optglobinit creates a session directory below HOME when XDG_STATE_HOME is unset, so HOME
        // must point into the test directory before it is called.
        setenv("HOME", tmp.c_str(), 1);
        // The hooks are global and a test that stops early never reaches its own reset, so they
        // are cleared here as well.
        optwinhooks = {};
        // optglobinit keeps the home and kovrapath already in the table when the environment gives
        // no new value. Without these two lines a value from an earlier test would survive.
        o_settext(og::home, std::nullopt);
        o_settext(og::kovrapath, std::nullopt);
        optglobinit();
        // Must follow optglobinit. It records the present values as the defaults, and the bare
        // listing and optsavetext report only what differs from them.
        optsetdflt();
    }
    void TearDown() override {
        for (const auto &[k, v] : saved) {
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        std::filesystem::remove_all(tmp);
    }

    // Runs one set command: its result, its listing and its messages (on
    // whichever stream the message layer chooses without an interface).
    struct Run {
        bool ok;
        // out is the listing that optset returns through its argument, while err gathers whatever
        // was printed during the call.
        std::string out, err;
    };
    // outsize is the size of the listing area handed to optset. 5000 is ample for the ordinary
    // tests, and ColumnsAndTooBig passes small values to reach the "too big!" answer.
    static Run set(std::string_view args, bool bang = false, std::size_t outsize = 5000) {
        Run r;
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        r.ok = optset(bang, args, r.out, outsize);
        // Both captures must be ended, or the next call could not start its own. Standard output
        // comes first in err, whichever stream was written first.
        r.err = ::testing::internal::GetCapturedStdout();
        r.err += ::testing::internal::GetCapturedStderr();
        return r;
    }
    // put returns only a bool, so its messages are left here for the test to read. Each call
    // overwrites the text of the one before.
    static inline std::string messages;
    static bool put(std::string_view name, std::string_view text) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const bool ok = optputstr(name, text, false);
        messages = ::testing::internal::GetCapturedStdout();
        messages += ::testing::internal::GetCapturedStderr();
        return ok;
    }
    static std::string get(std::string_view name) { return optgetstr(name).value_or("<none>"); }
};

// Each row runs one set command on a fresh table, then compares its result, messages and listing
// and, where the row names one, the value of an option afterwards.
TEST_F(Options, SetCommandsTable) {
    struct Case {
        const char *args;  // the set command's text
        bool ok;           // its result
        const char *err;   // its messages
        // The listing is built after all words have been carried out: "ic? ic" prints
        // "ignorecase", although ic was still off when its "?" was read.
        const char *out;   // its listing
        const char *check; // an option afterwards, as "name=text" ("" none)
    };
    // A bad word makes the command fail but does not stop it: "xyz ic" still turns ic on. Words
    // act in order, so safer already forbids the shell change later in the same command. A
    // fraction is dropped, 1.5 becoming 1, but a leading zero as in 012 or 0.5 is refused, and so
    // is a bare point as in "1.". "neg" flips a boolean, so using it twice on magic gives True
    // again. "novice" and "nonascii" are found as names of their own, while "noxyz" is reported as
    // xyz.
    const Case cases[] = {
        {"ic", true, "", "", "ignorecase=True"},
        {"ic noic", true, "", "", "ic=False"},
        {"negmagic", true, "", "", "magic=False"},
        {"negmagic negmagic", true, "", "", "magic=True"},
        {"report=7", true, "", "", "report=7"},
        {"report=-3", false, "report must be between 0 and 1000000000\n", "", "report=5"},
        {"report=1.5", true, "", "", "report=1"},
        {"report=x", false, "report requires a numeric value\n", "", "report=5"},
        {"report=012", false, "report requires a numeric value\n", "", "report=5"},
        {"report=", false, "report requires a numeric value\n", "", "report=5"},
        {"report=0.5", false, "report requires a numeric value\n", "", "report=5"},
        {"report=1.", false, "report requires a numeric value\n", "", "report=5"},
        {"report=0x10", false, "report requires a numeric value\n", "", "report=5"},
        {"report=0", true, "", "", "report=0"},
        {"report=99999999999999999999", false, "report must be between 0 and 1000000000\n", "",
         "report=5"},
        {"report=1000000000", true, "", "", "report=1000000000"},
        {"hash=70000", false, "blkhash must be between 1 and 65536\n", "", "blkhash=1031"},
        {"hash=500", true, "", "", "blkhash=500"},
        {"exit=256", false, "exitcode must be between 0 and 255\n", "", ""},
        {"lpcolumns=0 lplines=100", true, "", "", "lplines=100"},
        {"lpcolumns=301", false, "lpcolumns must be between 0 and 300\n", "", "lpcolumns=80"},
        {"lplines=101", false, "lplines must be between 0 and 100\n", "", "lplines=60"},
        {"bsz=4096", false, "bsz is locked\n", "", "blksize=2048"},
        {"nobsz", false, "bsz is not a boolean option\n", "", "blksize=2048"},
        {"ic=1", false, "ic is a boolean option\n", "", "ic=False"},
        {"noreport", false, "report is not a boolean option\n", "", "report=5"},
        {"xyz", false, "bad option name xyz\n", "", ""},
        {"noxyz", false, "bad option name xyz\n", "", ""},
        {"xyz?", false, "bad option name xyz\n", "", ""},
        {"report+3", false, "bad option name report+3\n", "", "report=5"},
        {"xyz ic", false, "bad option name xyz\n", "", "ic=True"},
        {"report", true, "", "report=5\n", ""},
        {"report?", true, "", "report=5\n", ""},
        {"ic?", true, "", "noignorecase\n", ""},
        {"ic? ic", true, "", "ignorecase\n", ""},
        {"sh?", true, "", "shell=/bin/sh\n", ""},
        {"writeeol=d", true, "", "", "writeeol=dos"},
        {"weol=s", true, "", "", "writeeol=same"},
        {"writeeol=x", false, "writeeol must be one of {unix dos mac text binary same}\n", "",
         "writeeol=same"},
        {"writeeol=", false, "writeeol must be one of {unix dos mac text binary same}\n", "",
         "writeeol=same"},
        {"writeeol=dosx", false, "writeeol must be one of {unix dos mac text binary same}\n", "",
         "writeeol=same"},
        {"nonascii=strip", true, "", "", "nonascii=strip"},
        {"novice", true, "", "", "novice=True"},
        {"temp", true, "", "", "newsession=False"},
        {"temp", true, "", "", "tempsession=True"},
        {"tags=\"my tags\"", true, "", "", "tags=my tags"},
        {"tags=a\" b \"c", true, "", "", "tags=a b c"},
        {"dir=a\\ b", true, "", "", "directory=a b"},
        {"dir=a\\b\\1", true, "", "", "directory=a\\b\\1"},
        {"dir=a\\\\b", true, "", "", "directory=a\\b"},
        {"a=hello", true, "", "", "a=hello"},
        {"safer shell=/bin/zsh ic", false, "unsafe to change shell\n", "", "ic=True"},
        {"safer shell=/bin/zsh", false, "unsafe to change shell\n", "", "shell=/bin/sh"},
        {"shell=/bin/zsh", true, "", "", "shell=/bin/zsh"},
        {"  ic\t ws  ", true, "", "", "ignorecase=True"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        // Rows must not see each other's changes: "report=-3" expects the default 5 even though
        // the row before it set 7.
        optglobinit();
        optsetdflt();
        const Run r = set(c.args);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        if (*c.check) {
            const std::string_view check = c.check;
            // Only the first "=" divides the name from the expected text, so "tags=my tags" asks
            // for tags and compares with "my tags".
            const auto eq = check.find('=');
            EXPECT_EQ(get(check.substr(0, eq)), check.substr(eq + 1));
        }
    }
}

// Listing a group by name, hiding an option behind a later group, and what "all" leaves out.
TEST_F(Options, GroupsListAndHide) {
    // "lp?" lists the whole group, hidden options too.
    Run r = set("lp?");
    // The search is for a part of the listing, so a boolean such as lpwrap is found whether it is
    // printed as "lpwrap" or "nolpwrap".
    for (const char *name : {"lptype", "lpcrlf", "lpout=!lpr", "lpcolumns=80", "lpwrap",
                             "lplines=60", "lpconvert", "lpformfeed", "lppaper=letter", "lpnumber"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
    EXPECT_EQ(r.out.find("ignorecase"), std::string::npos);

    // A group inserted later hides a same-named option of an earlier one.
    const OptionDesc mine[] = {{.longname = "report", .shortname = "rp", .asstring = optsstring,
                                .store = optisstring}};
    // The table works on this array itself and not on a copy: "report=7" below shows up in
    // vals[0]. The array must therefore outlive the group, until optdelete.
    OptionValue vals[1];
    vals[0].text = "mine";
    optinsert("win", mine, vals);
    r = set("report?");
    EXPECT_EQ(r.out, "report=mine\n");
    EXPECT_TRUE(set("report=7").ok);
    // The group stores report as text, so the new value is the string "7". The global number of
    // the same name keeps its 5, which shows that only the hiding option was set.
    EXPECT_EQ(*vals[0].text, "7");
    EXPECT_EQ(o_num(og::report), 5);
    r = set("win?");
    EXPECT_EQ(r.out, "report=7\n");
    // With "!" the listing names the group and uses the short name, so report appears as "win.rp".
    r = set("win?", true);
    EXPECT_EQ(r.out, "win.rp=7\n");
    // The group is identified by its value array, not by its name. Once it is gone, the global
    // report shows through again with its old value.
    optdelete(vals);
    EXPECT_EQ(set("report?").out, "report=5\n");

    // set all leaves out hidden options, user variables among them.
    EXPECT_TRUE(set("a=hello").ok);
    const std::string all = set("all").out;
    EXPECT_EQ(all, set("everything").out);
    EXPECT_NE(all.find("ignorecase"), std::string::npos);
    EXPECT_NE(all.find("lpnumber"), std::string::npos);
    // shell and blksize carry OPT_HIDDEN, as do the user variables. They can be set or asked for
    // by name but do not appear here.
    EXPECT_EQ(all.find("shell"), std::string::npos);
    EXPECT_EQ(all.find("hello"), std::string::npos);
    EXPECT_EQ(all.find("blksize"), std::string::npos);
}

TEST_F(Options, ChangedListingAndBang) {
    EXPECT_EQ(set("").out, "");
    // Three options change, but shell is hidden, so the listing below has only two items.
    EXPECT_TRUE(set("ic report=9 shell=/bin/zsh").ok);
    // The bare listing shows changed options that are not hidden.
    EXPECT_EQ(set("").out, "ignorecase  report=9\n");
    EXPECT_EQ(set("", true).out, "global.ic  global.report=9\n");
    // Back to the default: no longer changed.
    EXPECT_TRUE(set("report=5 noic").ok);
    EXPECT_EQ(set("").out, "");
    // With "!" the change is not recorded as one.
    EXPECT_TRUE(set("ws", false).ok);
    EXPECT_TRUE(set("nows", true).ok);
    EXPECT_EQ(set("").out, "");
    // The value did change, though the bare listing above stays empty.
    EXPECT_EQ(get("ws"), "False");
    // Before any defaults are captured every set counts as a change.
    for (const OptionDesc &d : ogdesc)
        d.defaulttext.reset();
    // magic is already True, so this set alters nothing. It is listed all the same, because there
    // is no recorded default to compare it with.
    EXPECT_TRUE(set("magic").ok);
    EXPECT_TRUE(optexplicit(optglob[og::magic]));
    EXPECT_EQ(set("").out, "magic\n");
    // Recording the defaults again makes the present value of magic the default, so it stops being
    // explicit.
    optsetdflt();
    EXPECT_FALSE(optexplicit(optglob[og::magic]));
    // exitcode is hidden, so this shows that optexplicit looks at the change alone and not at
    // whether the option would be listed.
    EXPECT_TRUE(set("exitcode=3").ok);
    EXPECT_TRUE(optexplicit(optglob[og::exitcode]));
}

// Listings run down the columns, with two spaces between them. Each column is as wide as its
// longest item, so six columns of 4 + 2 characters and a last one of 9 make 45.
TEST_F(Options, ColumnsAndTooBig) {
    // 20 items of at most 9 characters in 80 columns: 7 columns of 3 rows.
    static const char *names[20] = {"aa01", "aa02", "aa03", "aa04", "aa05", "aa06", "aa07",
                                    "aa08", "aa09", "aa10", "aa11", "aa12", "aa13", "aa14",
                                    "aa15", "aa16", "aa17", "aa18", "aa19", "aaaaaaa20"};
    OptionDesc descs[20]{};
    OptionValue vals[20];
    for (int i = 0; i < 20; ++i) {
        // No asstring or store is given, which makes these booleans, printed by name alone.
        descs[i].longname = descs[i].shortname = names[i];
        // An option that is off would be printed with "no" in front, two characters more, and all
        // the widths below would change.
        vals[i].value = 1;
    }
    optinsert("wide", descs, vals);
    // Static, so that the lambda can read it without a capture while the test changes the window
    // width between listings.
    static int columns = 80;
    optwinhooks.columns = [] { return columns; };
    std::string out = set("wide?").out;
    EXPECT_EQ(out, "aa01  aa04  aa07  aa10  aa13  aa16  aa19\n"
                   "aa02  aa05  aa08  aa11  aa14  aa17  aaaaaaa20\n"
                   "aa03  aa06  aa09  aa12  aa15  aa18\n");
    // The line of 7 columns is 45 wide: a window of 46 columns is too narrow.
    columns = 47;
    // Two columns of the window stay free: 47 - 2 = 45 just holds the widest line. The first line
    // is 40 characters, six times 6 and then 4, because its last item is the short aa19.
    EXPECT_EQ(set("wide?").out.find('\n'), 40u);
    // Now 46 - 2 = 44 is less than 45. Six columns would also need four rows for 20 items, and
    // four rows fill only five columns.
    columns = 46;
    out = set("wide?").out;
    EXPECT_EQ(out, "aa01  aa05  aa09  aa13  aa17\n"
                   "aa02  aa06  aa10  aa14  aa18\n"
                   "aa03  aa07  aa11  aa15  aa19\n"
                   "aa04  aa08  aa12  aa16  aaaaaaa20\n");
    // One column at least, however narrow.
    columns = 5;
    out = set("wide?").out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20);
    // No window: at most 78 characters a line.
    optwinhooks.columns = nullptr;
    // The 78 characters take seven columns again, so the first line is 40 long as before.
    EXPECT_EQ(set("wide?").out.find('\n'), 40u);
    // The area must be larger than rows times the line width, and hold the text.
    columns = 80;
    optwinhooks.columns = [] { return columns; };
    // Three rows of 45 make 135, and an area of exactly that size is refused, although the text
    // itself is shorter.
    EXPECT_EQ(set("wide?", false, 3 * 45).out, "too big!\n");
    // The text is 122 bytes: lines of 40, 45 and 34 characters and three line breaks. The third
    // line is short because only six items are left for it.
    EXPECT_EQ(set("wide?", false, 3 * 45 + 1).out.size(), 122u);
    // Whatever the rule of rows and widths allows, the text must fit: the
    // listing "report=5\n" needs 9 bytes and a terminator.
    EXPECT_EQ(set("report?", false, 9).out, "too big!\n");
    EXPECT_EQ(set("report?", false, 10).out, "report=5\n");
    // The descriptors and values are locals of this test, so the group must leave the table before
    // they go out of scope.
    optdelete(vals);
    optwinhooks = {};
}

// Setting an option tells the windows what to do again, according to the flags on its value.
TEST_F(Options, WindowsMarkedAfterChanges) {
    static std::string marks;
    // Writes one letter for each call, F for a reformat and R for anything else, so the string
    // shows both the number and the order of the marks.
    optwinhooks.mark = [](uint16_t what) { marks += what == OPT_REFORMAT ? 'F' : 'R'; };
    const OptionDesc descs[] = {{.longname = "list", .shortname = "li"},
                                {.longname = "tabstop", .shortname = "ts", .asstring = optnstring,
                                 .store = optisnumber, .limit = "1:100"},
                                {.longname = "number", .shortname = "nu"}};
    OptionValue vals[3];
    // list asks for a redraw, tabstop for a redraw and a reformat, and number for neither. The
    // three cases together cover the flags that matter here.
    vals[0].flags = OPT_REDRAW;
    vals[1].flags = OPT_REDRAW | OPT_REFORMAT;
    vals[1].value = 8;
    optinsert("win", descs, vals);
    Run r = set("ts=4 noli nu");
    EXPECT_TRUE(r.ok);
    // ts=4 gives F and then R, noli gives the second R, and nu adds nothing.
    EXPECT_EQ(marks, "FRR");
    // Emptied so that the next check sees only the marks of the rejected command.
    marks.clear();
    r = set("ts=0");
    EXPECT_EQ(r.err, "tabstop must be between 1 and 100\n");
    EXPECT_EQ(vals[1].value, 4);
    EXPECT_EQ(marks, ""); // a rejected value changes nothing
    // Takes the present values as defaults, so that the OPT_CHANGED check below is about the "!"
    // command alone.
    optsetdflt();
    r = set("ts li", true);
    // "ts" without a value is a question and is answered in the "!" form. It marks nothing, so the
    // single R comes from li.
    EXPECT_EQ(r.out, "win.ts=4\n");
    EXPECT_EQ(marks, "R"); // "!" records no change, but the windows still redraw
    EXPECT_FALSE(vals[0].flags & OPT_CHANGED);
    optdelete(vals);
    optwinhooks = {};
}

// The values of every option of the three groups, as text, for comparison.
std::map<std::string, std::string> snapshot() {
    // Keyed by long name and read through optgetstr, so two snapshots are equal only if every
    // global and lp option reads the same. The user variables are not part of it.
    std::map<std::string, std::string> all;
    for (const OptionDesc &d : ogdesc)
        all[d.longname] = optgetstr(d.longname).value_or("<none>");
    for (const OptionDesc &d : lpdesc)
        all[d.longname] = optgetstr(d.longname).value_or("<none>");
    return all;
}

// Saves a set of changes, resets the table, runs the saved lines as set commands and expects the
// same state, apart from the unsafe options.
TEST_F(Options, SaveAndReadBack) {
    const auto defaults = snapshot();
    EXPECT_EQ(optsavetext(), "");
    // Covers the cases that saving must tell apart: a repeated nows gives one line, window ends at
    // its default and gives none, and dir holds a bar, a quote and a backslash that need escaping.
    const Run r = set("ic nomagic report=7 tags=\"my tags\" writeeol=dos dir=a|b\\\"c\\\\d "
                      "shell=/bin/zsh exitcode=3 lpnumber lpout=x ws nows nows "
                      "window=20 window=12 bsz=4096");
    EXPECT_FALSE(r.ok); // only bsz, locked
    EXPECT_EQ(r.err, "bsz is locked\n");
    // The lp group comes before the global one, and the lines do not follow the order of the
    // command. exitcode is saved although it is hidden. A backslash goes before each space, bar,
    // quote and backslash in a value.
    const std::string text = optsavetext();
    EXPECT_EQ(text, "set lpnumber\n"
                     "set ignorecase\n"
                     "set nomagic\n"
                     "set report=7\n"
                     "set tags=my\\ tags\n"
                     "set nowrapscan\n"
                     "set exitcode=3\n"
                     "set directory=a\\|b\\\"c\\\\d\n"
                     "set writeeol=dos\n");
    const auto changed = snapshot();

    // Back to the defaults before the lines are read, so that whatever differs afterwards can come
    // only from the saved text.
    optglobinit();
    optsetdflt();
    EXPECT_EQ(snapshot(), defaults);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The check is an ASSERT because the substr(4) below relies on the prefix being there.
        ASSERT_TRUE(line.starts_with("set ")) << line;
        EXPECT_TRUE(set(std::string_view(line).substr(4)).ok) << line;
    }
    auto expected = changed;
    expected["shell"] = "/bin/sh"; // unsafe: never saved
    // lpout is unsafe like shell, so its change to x is not saved and the default command is
    // expected.
    expected["lpout"] = "!lpr";
    EXPECT_EQ(snapshot(), expected);
    // Saving the restored state gives the same text again, so nothing drifts from one save to the
    // next.
    EXPECT_EQ(optsavetext(), text);
}

// A line break in a text value would end the saved command and make the rest
// of the value a command of its own: such a value is saved as a let of a
// string literal, which keeps every character.
TEST_F(Options, SaveLineBreakInValue) {
    // put hands the value over as it is, without the quoting rules of set, so the line break and
    // the backslash arrive unchanged.
    EXPECT_TRUE(put("directory", "a\nb \"q\"\\|!rm x"));
    EXPECT_TRUE(put("tags", "t\n"));
    // In the string literal only the line break, quotes and backslash are escaped. The bar stays
    // bare, whereas the set form puts a backslash before it. tags comes first although directory
    // was set first.
    EXPECT_EQ(optsavetext(), "let tags=\"t\\n\"\n"
                             "let directory=\"a\\nb \\\"q\\\"\\\\|!rm x\"\n");
}

// Options of an interface's own group are saved inside a test of gui, so they take effect only
// when that interface is in use.
TEST_F(Options, SaveInterfaceGroup) {
    o_settext(og::gui, "termcap");
    const OptionDesc tc[] = {{.longname = "term", .shortname = "tt", .asstring = optsstring,
                              .store = optisstring},
                             {.longname = "ttyitalic", .shortname = "ti"}};
    OptionValue vals[2];
    vals[0].text = "linux";
    vals[1].value = 1;
    optinsert("termcap", tc, vals);
    // Must come after optinsert, so that the starting values of the new group become its defaults.
    // That is why the save below is empty.
    optsetdflt();
    EXPECT_EQ(optsavetext(), "");
    EXPECT_TRUE(set("noti ic").ok);
    // The global change stands outside the condition. ttyitalic was on by default, so turning it
    // off is written as "no" and the long name, even though it was set as "noti".
    EXPECT_EQ(optsavetext(), "set ignorecase\n\nif gui=\"termcap\"\nthen {\nset nottyitalic\n}\n");
    optdelete(vals);
}

// Setting from plain text, as opposed to set words: a boolean takes its value from the text given,
// and names may be long or short.
TEST_F(Options, PutAndGet) {
    struct Case {
        const char *name, *text;
        bool ok;
        const char *err, *after;
    };
    // For a boolean the empty text, "0", "no" and "False" mean off, while "yes" and "1" turn it
    // on.
    const Case cases[] = {
        {"a", "hello", true, "", "hello"},
        {"ic", "yes", true, "", "True"},
        {"ic", "False", true, "", "False"},
        {"ic", "0", true, "", "False"},
        {"ic", "no", true, "", "False"},
        {"ic", "", true, "", "False"},
        {"ic", "1", true, "", "True"},
        {"report", "x", false, "report requires a numeric value\n", "5"},
        {"report", "12", true, "", "12"},
        {"os", "dos", false, "os is locked\n", "unix"},
        {"nosuch", "1", false, "bad option name nosuch\n", "<none>"},
    };
    // The table is not reset between rows, so their order counts: report must still be 5 when "x"
    // is refused, before the next row makes it 12.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        EXPECT_EQ(put(c.name, c.text), c.ok);
        EXPECT_EQ(messages, c.err);
        EXPECT_EQ(get(c.name), c.after);
    }
    // safer is switched on directly in the table, and the very next attempt to change an unsafe
    // option is refused.
    o_num(og::safer) = 1;
    EXPECT_FALSE(put("shell", "/bin/zsh"));
    EXPECT_EQ(messages, "unsafe to change shell\n");
    EXPECT_EQ(optval("#"), &optglob[og::previousfile]);
    // newsession has "temp" as its short name too, but the lookup answers with tempsession.
    EXPECT_EQ(optval("temp"), &optglob[og::tempsession]);
    EXPECT_EQ(optval("nosuch"), nullptr);
}

// Completes option names, and after "=" the present value of the option.
TEST_F(Options, Completion) {
    struct Case {
        const char *line;   // the command line, completed at its end
        const char *result; // what completion inserts
        const char *shown;  // the names shown ("" none)
    };
    // Holds a space, quotes and a bar, so the "set tags=" row can show that a completed value
    // comes quoted and escaped, ready to be read back.
    optglob[og::tags].text = "my \"tags\"|x";
    // A single match is finished with a space for a boolean and "=" for an option with a value.
    // "no" is skipped before matching, so "noig" completes to noignorecase. Several matches insert
    // nothing and are shown instead, as for "blkh". An unknown name before "=" yields a tab.
    const Case cases[] = {
        {"set wrap", "scan ", ""},
        {"set rep", "ort=", ""},
        {"set ic wi", "ndow=", ""},
        {"set noig", "norecase ", ""},
        {"set map", "", "maptrace maplog"},
        {"set ma", "", "magic maptrace maplog matchchar"},
        {"set blkh", "", "blkhash blkhit"},
        {"set blkha", "sh=", ""},
        {"set zz", "", ""},
        {"set report=", "5", ""},
        {"set tags=", "\"my \\\"tags\\\"\\|x\"", ""},
        {"set nosuch=", "\t", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string shown;
        const std::string_view line = c.line;
        EXPECT_EQ(optcomplete(line, line.size(), &shown), c.result);
        EXPECT_EQ(shown, c.shown);
    }
    // The cursor may be inside the line.
    EXPECT_EQ(optcomplete("set wrap ic", 8), "scan ");
}

// Calls the converters directly on local values, without going through the table.
TEST_F(Options, ConvertersAndGroups) {
    // A one-of option lists its words in limit and keeps only the first letter of the chosen one
    // as its value, so 'r' reads as "run".
    const OptionDesc one{.longname = "x", .shortname = "x", .limit = "off run step"};
    OptionValue v{.value = 'r'};
    EXPECT_EQ(opt1string(one, v), "run");
    v.value = 'q';
    EXPECT_EQ(opt1string(one, v), "");
    // The store returns 1 for a change and 0 when the value was already the same. The start of a
    // word is enough, so "st" picks step and the later "s" finds it already chosen.
    EXPECT_EQ(optisoneof(one, v, "st"), 1);
    EXPECT_EQ(v.value, 's');
    EXPECT_EQ(optisoneof(one, v, "s"), 0);
    OptionValue t;
    EXPECT_EQ(optsstring(one, t), "");
    // Having no text and having an empty one are different states, though both read as "". The
    // first store is therefore a change and the second is not.
    EXPECT_EQ(optisstring(one, t, ""), 1);
    EXPECT_EQ(optisstring(one, t, ""), 0);
    EXPECT_TRUE(t.flags & OPT_ALLOCATED);
    OptionValue arr[2];
    arr[0].text = "kept";
    arr[1].text = "freed";
    arr[1].flags = OPT_ALLOCATED;
    // Only the text marked OPT_ALLOCATED is released. The flag itself stays set afterwards.
    optfree(arr);
    EXPECT_TRUE(arr[0].text);
    EXPECT_FALSE(arr[1].text);
    EXPECT_EQ(arr[1].flags, OPT_ALLOCATED);
    // optdelete of a group never inserted changes nothing.
    optdelete(arr);
    EXPECT_EQ(get("ic"), "False");
}

} // namespace
