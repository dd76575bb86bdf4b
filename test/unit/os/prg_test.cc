// Filters and shell commands through a real shell and real pipes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "options/options.hh"
#include "os/os.hh"
#include "unit/common/capture.hh"

namespace fs = std::filesystem;

namespace {

using testutil::capture;
using testutil::captured;

std::string readall() {
    std::string out;
    char buf[4096];
    long n;
    while ((n = prgread(buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0);
    return out;
}

// The output of a command run for reading, and its status.
std::pair<std::string, int> run(std::string_view command) {
    EXPECT_TRUE(prgopen(command, false, true));
    EXPECT_TRUE(prggo());
    std::string out = readall();
    return {out, prgclose()};
}

class Prg : public ::testing::Test {
protected:
    void SetUp() override {
        o_settext(og::shell, "/bin/sh");
        char tmpl[] = "/tmp/kovraprgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        o_settext(og::directory, dir.string());
    }
    void TearDown() override {
        o_settext(og::shell, std::nullopt);
        o_settext(og::directory, std::nullopt);
        fs::remove_all(dir);
    }
    fs::path dir;
};

} // namespace

TEST_F(Prg, WrittenAndReadMegabytesThroughPrivateTempFile) {
    // 1 MB in, 1 MB out, and the whole input is written before the program
    // starts: nothing can block on a full pipe.
    std::string in;
    for (int i = 0; in.size() < (1 << 20); ++i)
        in += "line " + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz\n";
    ASSERT_TRUE(prgopen("tr a-z A-Z", true, true));
    EXPECT_EQ(prgwrite(in), static_cast<long>(in.size()));
    EXPECT_TRUE(fs::is_empty(dir)) << "the temporary file has no name";
    ASSERT_TRUE(prggo());
    std::string expect = in;
    for (char &c : expect)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(readall(), expect);
    EXPECT_EQ(prgclose(), 0);
    EXPECT_TRUE(fs::is_empty(dir));

    // The program's input is a private file: mode 0600.
    ASSERT_TRUE(prgopen("stat -L -c %a /dev/stdin", true, true));
    EXPECT_EQ(prgwrite("x\n"), 2);
    ASSERT_TRUE(prggo());
    EXPECT_EQ(readall(), "600\n");
    EXPECT_EQ(prgclose(), 0);
}

TEST_F(Prg, Directions) {
    // Written only: the program's output is its own business.
    const fs::path out = dir / "out";
    ASSERT_TRUE(prgopen("cat > " + prgquote(out.string()), true, false));
    EXPECT_EQ(prgwrite("hello\n"), 6);
    ASSERT_TRUE(prggo());
    EXPECT_EQ(prgclose(), 0);
    std::ifstream f(out);
    std::stringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), "hello\n");

    // Read only: standard output and standard error both arrive.
    EXPECT_EQ(run("echo out; echo err >&2"), (std::pair<std::string, int>{"out\nerr\n", 0}));

    // Neither.
    ASSERT_TRUE(prgopen("exit 0", false, false));
    ASSERT_TRUE(prggo());
    EXPECT_EQ(prgclose(), 0);
}

TEST_F(Prg, StatusReachesTheCaller) {
    EXPECT_EQ(run("exit 3").second, 3);
    EXPECT_EQ(run("kill -TERM $$").second, 128 + 15);
    EXPECT_EQ(run("nosuchcommand-kovra").second, 127);
    EXPECT_EQ(prgclose(), -1) << "a collected program is never waited for again";
}

TEST_F(Prg, CommandReachesTheShellUnchanged) {
    o_settext(og::shell, "sh"); // found along PATH
    EXPECT_EQ(run("echo \"a  b\" 'c'").first, "a  b c\n");
}

TEST_F(Prg, MissingShell) {
    o_settext(og::shell, (dir / "nosh").string());
    capture();
    EXPECT_FALSE(prgopen("true", false, true));
    EXPECT_NE(captured().find("can't spawn"), std::string::npos);
    EXPECT_EQ(prgclose(), -1);
}

TEST_F(Prg, MissingTemporaryDirectory) {
    o_settext(og::directory, (dir / "gone").string());
    capture();
    EXPECT_FALSE(prgopen("cat", true, true));
    EXPECT_NE(captured().find("can't make temporary file"),
              std::string::npos);
}

TEST_F(Prg, ChildrenGetNoneOfTheEditorsDescriptors) {
    // What a child sees while the editor holds nothing open (the descriptors
    // this test program itself inherited included), and then while it holds
    // a file for reading, a file being written and a directory search.
    const std::string command = "cd /proc/$$/fd && echo *";
    const auto before = run(command);
    std::ofstream(dir / "held") << "x";
    std::ofstream(dir / "other") << "x";
    ASSERT_EQ(txtopen((dir / "held").string(), TxtMode::write, false), 0);
    (void)dirfirst((dir / "*").string(), false);
    EXPECT_EQ(run(command), before);
    EXPECT_TRUE(txtclose());
    ASSERT_EQ(txtopen((dir / "held").string(), TxtMode::read, false), 0);
    EXPECT_EQ(run(command), before);
    EXPECT_TRUE(txtclose());
    while (dirnext()) {
    }
}

TEST_F(Prg, DeadFilterIsABrokenPipeNotADeadEditor) {
    sigpipeignore();
    ASSERT_TRUE(prgopen("exit 0", true, false));
    const std::string big(1 << 20, 'x');
    EXPECT_LT(prgwrite(big), static_cast<long>(big.size()));
    EXPECT_TRUE(prggo());
    EXPECT_EQ(prgclose(), 0);
}

TEST(PrgQuote, OnlyNamesThatNeedIt) {
    const struct { const char *name, *quoted; } cases[] = {
        {"main.c", "main.c"},
        {"src/a-b_c+d,e:f=g@h%i^j", "src/a-b_c+d,e:f=g@h%i^j"},
        {"report (1).txt", "'report (1).txt'"},
        {"x;rm -rf ~", "'x;rm -rf ~'"},
        {"$(cmd)", "'$(cmd)'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(prgquote(c.name), c.quoted) << c.name;
    // The quoted form reaches a program as the very name.
    o_settext(og::shell, "/bin/sh");
    for (const auto &c : cases) {
        EXPECT_TRUE(prgopen("printf %s " + prgquote(c.name), false, true));
        EXPECT_TRUE(prggo());
        EXPECT_EQ(readall(), c.name);
        EXPECT_EQ(prgclose(), 0);
    }
    o_settext(og::shell, std::nullopt);
}

// A name put into a command line at a place of every kind reaches the
// program as exactly that name, and nothing in it runs: the place is read
// from the command line before the name, as the shell reads it.
TEST_F(Prg, NamesQuotedForThePlaceTheyLandIn) {
    const std::string marker = (dir / "pwned").string();
    const std::string names[] = {
        "plain.c", "a b", "$(touch " + marker + ")", "`touch " + marker + "`",
        "a'b", "a\"b", "a\\b", "$HOME", "\\", "'", "\"", "''\"\"", "a\nb", "*", "-n",
        "x;touch " + marker, "${PATH}", "!x", "a$", "a}b", "a{b",
    };
    // "@" stands for the name; each line prints it once.
    const char *templates[] = {
        "printf '%s\\n' @",
        "printf '%s\\n' \"@\"",
        "printf '%s\\n' '@'",
        "printf '%s\\n' \"x@y\"z",
        "printf '%s\\n' 'x'@\"y\"",
        "printf '%s\\n' \"$(printf '%s' @)\"",
        "printf '%s\\n' \"$(printf '%s' \"@\")\"",
        "printf '%s\\n' \"$(printf '%s' '@')\"",
        "printf '%s\\n' \"`printf '%s' @`\"",
        "printf '%s\\n' \"`printf '%s' \"@\"`\"",
        "printf '%s\\n' \"`printf '%s' '@'`\"",
        "printf '%s\\n' ${KOVRA_UNSET_VARIABLE:-@}",
        "printf '%s\\n' \"${KOVRA_UNSET_VARIABLE:-@}\"",
        "printf '%s\\n' \"a\\\"@\\\"b\"",
        "(printf '%s\\n' @)",
        "printf '%s\\n' \"$( (printf '%s' @) )\"",
    };
    for (const char *shell : {"/bin/sh", "/bin/bash"}) {
        if (access(shell, X_OK) != 0)
            continue;
        o_settext(og::shell, shell);
        for (const std::string_view t : templates) {
            const std::size_t at = t.find('@');
            const std::string before(t.substr(0, at));
            for (const std::string &name : names) {
                const std::string line = before + prgquote(name, prgplace(before)) +
                                         std::string(t.substr(at + 1));
                SCOPED_TRACE(std::string(shell) + ": " + line);
                // what the template itself makes of a harmless name
                std::string want = name;
                if (t.find("a\\\"@") != std::string_view::npos)
                    want = "a\"" + name + "\"b";
                else if (t.find("x@y") != std::string_view::npos)
                    want = "x" + name + "yz";
                else if (t.find("'x'@") != std::string_view::npos)
                    want = "x" + name + "y";
                const auto [out, status] = run(line);
                EXPECT_EQ(status, 0);
                EXPECT_EQ(out, want + "\n");
                EXPECT_FALSE(fs::exists(marker));
            }
        }
    }
}

TEST(PrgPlace, ReadsTheQuotingBeforeTheEnd) {
    using Q = ShellPlace::Quote;
    const struct {
        const char *line;
        Q quote;
        int backquotes;
    } cases[] = {
        {"wc -c ", Q::none, 0},
        {"wc -c \"", Q::doubled, 0},
        {"wc -c '", Q::single, 0},
        {"wc -c 'it''", Q::single, 0},
        {"echo \"a\\\"", Q::doubled, 0},
        {"echo \\\"", Q::none, 0},
        {"echo '\"'", Q::none, 0},
        {"echo \"'", Q::doubled, 0},
        {"echo \"$(cat ", Q::none, 0},
        {"echo \"$(cat \"", Q::doubled, 0},
        {"echo \"$(cat \"x\") ", Q::doubled, 0},
        {"echo `cat ", Q::none, 1},
        {"echo \"`cat '", Q::single, 1},
        {"echo `cat` ", Q::none, 0},
        {"echo \"${x:-", Q::bracedoubled, 0},
        {"echo \"${x:-'", Q::bracedoubled, 0},
        {"echo ${x:-'", Q::single, 0},
        {"echo $((1+(2", Q::none, 0},
        {"echo # it's a comment ", Q::none, 0},
        {"echo a#b'", Q::single, 0},
    };
    for (const auto &c : cases) {
        const ShellPlace at = prgplace(c.line);
        EXPECT_EQ(at.quote, c.quote) << c.line;
        EXPECT_EQ(at.backquotes, c.backquotes) << c.line;
    }
}
