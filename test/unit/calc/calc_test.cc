// The expression evaluator: values, operators, precedence, substitutions,
// functions and errors, checked through calculate and the messages it
// reports (captured by a fake ex-only interface that accepts every message).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "calc/calc.hh"
#include "gui/gui.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

// Shared by record, which appends, and check, which empties it before every case, so its size
// after calculate is the number of messages that one expression caused.
std::vector<std::string> reported; // "E text" / "W text" for every message shown

// Returns true to say the message was dealt with here. The level becomes part of the stored text,
// so an expected report also pins down whether it was an error or a warning.
bool record(GuiWin *, MessageLevel level, std::string_view text) {
    const char *mark = level == LEVEL_ERROR ? "E " : level == LEVEL_WARNING ? "W " : "I ";
    reported.push_back(mark + std::string(text));
    return true;
}

// Members not named here keep their defaults. The object has static storage, so the pointer put
// into gui stays valid for the whole run.
const GuiDriver recorder = {.name = "recorder", .description = "records messages",
                            .exmodeonly = true, .msg = record};

struct Calc : ::testing::Test {
    void SetUp() override {
        optglobinit();
        gui = &recorder;
        // Cases run without a window unless a test supplies one; current("tag") gives an empty
        // text in this state and an error once a window exists.
        windefault = nullptr;
        eventcounter = 2;
        o_num(og::verbose) = 1; // show warnings at once rather than queueing them
        reported.clear();
        // Both $HOME and $home are expected to give this path. With the lower-case variable
        // removed, $home can only get its value from HOME.
        setenv("HOME", "/home/tester", 1);
        unsetenv("home");
        unsetenv("KOVRA_NO_SUCH_VARIABLE");
    }
    // Detaches the recorder, so tests that do not use this fixture do not add to reported.
    void TearDown() override {
        gui = nullptr;
        o_num(og::verbose) = 0;
    }
};

// One case: the expression, its arguments, message mode, and either the
// value or the message reported for the failure.
struct Case {
    // Not owned: the characters must live until check returns, which is why strings built at run
    // time are kept in locals of the calling test.
    const char *expr;
    // $1 is the first element. Arguments also bring in unquoted values such as 1.5 or 1..5, to see
    // whether they are taken as numbers or as text.
    std::vector<std::string> args;
    bool msgmode;
    std::optional<std::string> value; // nullopt: the evaluation fails
    // Can be set together with value: "a" << "b" gives a<b and a warning as well. With nullptr the
    // evaluation must be silent.
    const char *report;               // the message shown, or nullptr for none
};

// A failed ASSERT here returns from check only. The remaining cases of that list are skipped, but
// the calling test goes on after the call.
void check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        reported.clear();
        const auto got = calculate(c.expr, c.args, c.msgmode);
        // Adds the expression to each failure reported until the end of this iteration; without it
        // all cases would fail on the same few lines with nothing to tell them apart.
        SCOPED_TRACE(std::string("expression: ") + c.expr);
        if (c.value) {
            // Has to stop on failure, because reading *got from an empty optional is undefined.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, *c.value);
        } else {
            EXPECT_FALSE(got.has_value());
        }
        if (c.report) {
            // Exactly one message is allowed, so an error that is reported twice fails too. The
            // ASSERT also protects the reported[0] below.
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0], c.report);
        } else {
            // The streamed part is evaluated only when the expectation fails, that is when the
            // vector is not empty, so front() has an element to return.
            EXPECT_TRUE(reported.empty()) << reported.front();
        }
    }
}

// An operand that is not a number turns arithmetic into joined text with the operator kept and the
// blanks dropped. So 1..5 gives 1..5+1, and 0.5 gives 0.5*2 because calcnumber refuses a leading
// zero. 1.5 is a number but is cut to 1, so adding 1 gives 2.
TEST_F(Calc, ArithmeticAndPrecedence) {
    // The remainder takes the sign of the left operand, as in C++: -7%2 is -1. A minus right after
    // * or % does not make a negative number here, so 7%-2 stays text; negative operands are
    // written as (0-8). The logical operators give True or False and not an operand: 0 || 2 is
    // True.
    check({
        {"", {}, false, "", nullptr},
        {"1+2*3", {}, false, "7", nullptr},
        {"(1+2)*3", {}, false, "9", nullptr},
        {"7/2", {}, false, "3", nullptr},
        {"-7%2", {}, false, "-1", nullptr},
        {"7%-2", {}, false, "7%-2", nullptr},
        {"2 * -3", {}, false, "2*-3", nullptr},
        {"5&3", {}, false, "1", nullptr},
        {"5|3", {}, false, "7", nullptr},
        {"5^3", {}, false, "6", nullptr},
        {"(0-8)>>1", {}, false, "-4", nullptr},
        {"1/0", {}, false, std::nullopt, "E division by 0"},
        {"1%0", {}, false, std::nullopt, "E division by 0"},
        {"$1 + 1", {"1.5"}, false, "2", nullptr},
        {"$1 + 1", {"1..5"}, false, "1..5+1", nullptr},
        {"$1 * 2", {"0.5"}, false, "0.5*2", nullptr},
        {"1;2", {}, false, "12", nullptr},
        {"1,2;3", {}, false, "1,23", nullptr},
        {"!0", {}, false, "True", nullptr},
        {"!\"x\"", {}, false, "False", nullptr},
        {"!0 && 1", {}, false, "True", nullptr},
        {"~0", {}, false, "-1", nullptr},
        {"~\"a\"", {}, false, "~a", nullptr},
        {"1 && \"no\"", {}, false, "False", nullptr},
        {"\"\" || \"false\"", {}, false, "False", nullptr},
        {"0 || 2", {}, false, "True", nullptr},
    });
}

// Arithmetic is 64-bit; a value that does not fit is an error, never wrapped.
TEST_F(Calc, SixtyFourBitsAndOverflow) {
    // The smallest value divided by -1 would be 9223372036854775808, one too many, yet its
    // remainder is 0; C++ defines neither operation, so both need handling of their own. Shift
    // counts of 64 and more are undefined in C++ too: here 0<<99 is 0, 3<<99 overflows, and >>99
    // leaves only the sign, -1 or 0. 1<<63 does not fit but (0-1)<<63 does. Hex and octal stand
    // for 64-bit patterns, so sixteen f digits are -1 and a seventeenth digit is an overflow.
    check({
        {"2147483647+1", {}, false, "2147483648", nullptr},
        {"65536*65536", {}, false, "4294967296", nullptr},
        {"99999999999+0", {}, false, "99999999999", nullptr},
        {"9223372036854775807+0", {}, false, "9223372036854775807", nullptr},
        {"9223372036854775807+1", {}, false, std::nullopt, "E arithmetic overflow"},
        {"-9223372036854775808+0", {}, false, "-9223372036854775808", nullptr},
        {"0-9223372036854775807-1", {}, false, "-9223372036854775808", nullptr},
        {"0-9223372036854775807-2", {}, false, std::nullopt, "E arithmetic overflow"},
        {"99999999999999999999+0", {}, false, std::nullopt, "E arithmetic overflow"},
        {"4294967296*4294967296", {}, false, std::nullopt, "E arithmetic overflow"},
        {"(0-9223372036854775807-1)/(0-1)", {}, false, std::nullopt, "E arithmetic overflow"},
        {"(0-9223372036854775807-1)%(0-1)", {}, false, "0", nullptr},
        {"1<<33", {}, false, "8589934592", nullptr},
        {"1<<62", {}, false, "4611686018427387904", nullptr},
        {"1<<63", {}, false, std::nullopt, "E arithmetic overflow"},
        {"3<<99", {}, false, std::nullopt, "E arithmetic overflow"},
        {"0<<99", {}, false, "0", nullptr},
        {"(0-1)<<63", {}, false, "-9223372036854775808", nullptr},
        {"(0-9)>>99", {}, false, "-1", nullptr},
        {"9>>99", {}, false, "0", nullptr},
        {"~9223372036854775807", {}, false, "-9223372036854775808", nullptr},
        {"~99999999999999999999", {}, false, std::nullopt, "E arithmetic overflow"},
        {"0x7fffffffffffffff", {}, false, "9223372036854775807", nullptr},
        {"0xffffffffffffffff", {}, false, "-1", nullptr},
        {"0x10000000000000000", {}, false, std::nullopt, "E arithmetic overflow"},
        {"hex(0-1)", {}, false, "0xffffffffffffffff", nullptr},
        {"hex(4294967296)", {}, false, "0x100000000", nullptr},
        {"octal(0-1)", {}, false, "01777777777777777777777", nullptr},
        {"01777777777777777777777", {}, false, "-1", nullptr},
        {"hex(99999999999999999999)", {}, false, std::nullopt, "E arithmetic overflow"},
        // comparisons are exact at any size
        {"99999999999999999999 > 9223372036854775807", {}, false, "True", nullptr},
        {"-99999999999999999999 < -9223372036854775808", {}, false, "True", nullptr},
        {"100000000000000000000 == 100000000000000000000", {}, false, "True", nullptr},
        {"-0 == 0", {}, false, "True", nullptr},
        {"$1 < 2", {"-1.5"}, false, "True", nullptr},
    });
}

// Two numbers compare by value, so 10 < 9 is False. If either side is not a number both compare as
// text, so 10 < "9a" is True because '1' sorts before '9'. Fractions are cut first: 1.9 == 1 is
// True.
TEST_F(Calc, TextsComparisonsAndJustification) {
    // With a text on the left, << and >> set a width. << pads on the right or keeps the first
    // characters, >> pads on the left or keeps the last ones: "abcdef" >> 3 is def. A negative
    // width gives an empty text. A width that is no whole number produces a warning and joins the
    // operands with a single < or >.
    check({
        {"\"a\" + \"b\"", {}, false, "a+b", nullptr},
        {"\"x\" \"y\"", {}, false, "xy", nullptr},
        {"\"*\" \".c\"", {}, false, "*.c", nullptr},
        {"\"dir\" / \"file.c\"", {}, false, "dir/file.c", nullptr},
        {"\"ab\"(1+2)", {}, false, "ab3", nullptr},
        {"10 < 9", {}, false, "False", nullptr},
        {"10 < \"9a\"", {}, false, "True", nullptr},
        {"2 >= 2", {}, false, "True", nullptr},
        {"2 != 3", {}, false, "True", nullptr},
        {"1 = 1", {}, false, "True", nullptr},
        {"\"b\" <= \"a\"", {}, false, "False", nullptr},
        {"$1 == 1", {"1.9"}, false, "True", nullptr},
        {"\"abc\" << 6", {}, false, "abc   ", nullptr},
        {"\"abcdef\" << 2", {}, false, "ab", nullptr},
        {"\"ab\" >> 4", {}, false, "  ab", nullptr},
        {"\"abcdef\" >> 3", {}, false, "def", nullptr},
        {"\"abc\" << -1", {}, false, "", nullptr},
        {"\"abc\" << 2000", {}, false, std::nullopt, "E result too long"},
        {"\"a\" << \"b\"", {}, false, "a<b", "W << and >> only partially implemented"},
        {"\"a\" >> $1", {"1.5"}, false, "a>1.5", "W << and >> only partially implemented"},
        {"\"a\\tb\\E\"", {}, false, "a\tb\x1b", nullptr},
        {"\"a\\\nb\"", {}, false, "ab", nullptr},
        {"\"q\\\"q\\z\"", {}, false, "q\"qz", nullptr},
        {"\"open", {}, false, "open", nullptr},
        {"\"x\\", {}, false, "x\\", nullptr},
    });
}

TEST_F(Calc, WordsNumbersAndSubstitutions) {
    // The expected values are taken from the option itself, so the cases hold for whatever default
    // report has, as long as it is a number that std::stoi can read.
    const auto report = optgetstr("report");
    ASSERT_TRUE(report.has_value());
    // A word that is neither a number nor a function call is looked up as an option. That is where
    // 08 and 0x1F end up, since 8 is no octal digit and hex digits must be lower case, and also
    // strlen when a blank separates it from its parenthesis. The upper bound in the $ errors is
    // the number of arguments, hence $0 when there are none.
    check({
        {"0x1f", {}, false, "31", nullptr},
        {"017", {}, false, "15", nullptr},
        {"'A'", {}, false, "65", nullptr},
        {"'\\n'", {}, false, "10", nullptr},
        {"'\\0'", {}, false, "0", nullptr},
        {"'''", {}, false, "39", nullptr},
        {"'ab'", {}, false, std::nullopt, "E bad operator '"},
        {"0x1F", {}, false, std::nullopt, "E bad option name 0x1F"},
        {"08", {}, false, std::nullopt, "E bad option name 08"},
        {"report", {}, false, *report, nullptr},
        {"report+1", {}, false, std::to_string(std::stoi(*report) + 1), nullptr},
        {"nosuchoption", {}, false, std::nullopt, "E bad option name nosuchoption"},
        {"strlen (\"x\")", {}, false, std::nullopt, "E bad option name strlen"},
        {"strlen(\"x\")", {}, false, "1", nullptr},
        {"1 # 2", {}, false, std::nullopt, "E bad operator #"},
        {"$HOME", {}, false, "/home/tester", nullptr},
        {"$home", {}, false, "/home/tester", nullptr},
        {"$KOVRA_NO_SUCH_VARIABLE", {}, false, "", nullptr},
        {"\"a\"$", {}, false, "a$", nullptr},
        {"$1$2", {"a", "b"}, false, "ab", nullptr},
        {"$2", {"a"}, false, std::nullopt, "E args must be $1 through $1"},
        {"$0", {"a"}, false, std::nullopt, "E args must be $1 through $1"},
        {"$1", {}, false, std::nullopt, "E args must be $1 through $0"},
        {"$99999999999999999999", {"a"}, false, std::nullopt, "E args must be $1 through $1"},
        {"\"a\"\\(", {}, false, "a(", nullptr},
        {"\"a\"\\5", {}, false, "a\\5", nullptr},
    });
}

// A false condition without a ":" part gives an empty text. A ":" needs its "?" at the same
// parenthesis level, so 1 ? (2 : 3) fails.
TEST_F(Calc, TernaryAndParentheses) {
    // In the last two cases each operator binds tighter than the one before it, so none can be
    // applied until the end is reached. Ten waiting operators are accepted; the added ! makes
    // eleven and is refused.
    check({
        {"0 ? 1 : 2", {}, false, "2", nullptr},
        {"1 ? 1 : 2", {}, false, "1", nullptr},
        {"\"\" ? \"y\" : \"n\"", {}, false, "n", nullptr},
        {"0 ? 1", {}, false, "", nullptr},
        {"3 ? 4", {}, false, "4", nullptr},
        {"1 ? 2+3 : 4", {}, false, "5", nullptr},
        {"1 : 2", {}, false, std::nullopt, "E bad operator"},
        {"1 ? (2 : 3)", {}, false, std::nullopt, "E bad operator"},
        {")", {}, false, std::nullopt, "E () mismatch"},
        {"(1", {}, false, std::nullopt, "E () mismatch"},
        {"()", {}, false, "", nullptr},
        {"1||2&&3|4^5&6==7<8<<9+1*2", {}, false, "True", nullptr},
        {"1||2&&3|4^5&6==7<8<<9+1*!2", {}, false, std::nullopt, "E expression too complex"},
    });
    // Twenty nested parentheses are the most accepted, twenty-one are too complex. Both strings
    // are named locals because Case stores only their c_str() pointers.
    const std::string twenty = std::string(20, '(') + "1" + std::string(20, ')');
    const std::string more = std::string(21, '(') + "1" + std::string(21, ')');
    check({
        {twenty.c_str(), {}, false, "1", nullptr},
        {more.c_str(), {}, false, std::nullopt, "E expression too complex"},
    });
}

// Outside parentheses the text is copied as it stands, quotes and operators included; only $,
// backslashes and parentheses are special. A backslash is dropped before $ or a parenthesis and
// kept elsewhere, so \$$1 with the argument 3 gives $3.
TEST_F(Calc, MessageMode) {
    // Function calls work only inside parentheses. In strlen(abc) the name is plain text and abc
    // is evaluated alone, as an unknown option; with "abc" quoted the result is strlenabc.
    check({
        {"args must be \\$1 through \\$$1", {"3"}, true, "args must be $1 through $3", nullptr},
        {"[sdd]wrote $1, $2 lines", {"a.c", "10"}, true, "[sdd]wrote a.c, 10 lines", nullptr},
        {"a \"quoted\" 'word', x+y=z; 0x1F", {}, true, "a \"quoted\" 'word', x+y=z; 0x1F", nullptr},
        {"use \\(see below\\)", {}, true, "use (see below)", nullptr},
        {"\\$1 is first", {"x"}, true, "$1 is first", nullptr},
        {"\\(\\) mismatch", {}, true, "() mismatch", nullptr},
        {"back\\slash\\", {}, true, "back\\slash\\", nullptr},
        {"($1<<5)|", {"ab"}, true, "ab   |", nullptr},
        {"(strlen(\"abc\")) chars", {}, true, "3 chars", nullptr},
        {"strlen(abc)", {}, true, std::nullopt, "E bad option name abc"},
        {"strlen(\"abc\")", {}, true, "strlenabc", nullptr},
        {"home is $HOME.", {}, true, "home is /home/tester.", nullptr},
        {"a ) b", {}, true, std::nullopt, "E () mismatch"},
        {"(1", {}, true, std::nullopt, "E () mismatch"},
        {"session=(nosuchoption)", {}, true, std::nullopt, "E bad option name nosuchoption"},
    });
}

TEST_F(Calc, Functions) {
    const std::string cwd = dircwd();
    // quote and unquote take one text and split it at the comma: characters to quote, then the
    // text. Without a comma they report two missing arguments. A number result is text again for
    // the next call, so strlen(strlen("abcdefghij")) measures "10" and gives 2.
    check({
        {"strlen(\"\")", {}, false, "0", nullptr},
        {"tolower(\"AbC1\")", {}, false, "abc1", nullptr},
        {"toupper(\"AbC1\")", {}, false, "ABC1", nullptr},
        {"isnumber(\"12.5\")", {}, false, "True", nullptr},
        {"isnumber(\"012\")", {}, false, "False", nullptr},
        {"htmlsafe(\"<a href=\\\"x\\\">&\\t\")", {}, false, "&lt;a href=&quot;x&quot;&gt;&amp; ",
         nullptr},
        {"hex(255)", {}, false, "0xff", nullptr},
        {"octal(8)", {}, false, "010", nullptr},
        {"char(65)", {}, false, "A", nullptr},
        {"char(0)", {}, false, "", nullptr},
        {"hex(\"x\")", {}, false, std::nullopt, "E hex requires a numeric argument"},
        {"char($1)", {"1.5"}, false, std::nullopt, "E char requires a numeric argument"},
        {"dirext(\"a/b.c\")", {}, false, ".c", nullptr},
        {"dirext(\"abc\")", {}, false, "", nullptr},
        {"basename(\"/a/b.tar.gz\")", {}, false, "b.tar", nullptr},
        {"dirfile(\"/a/b\")", {}, false, "b", nullptr},
        {"dirname(\"/a/b\")", {}, false, "/a", nullptr},
        {"dirdir(\"b\")", {}, false, ".", nullptr},
        {"quote(\"|,a|b\\\\c\\\\.\")", {}, false, "a\\|b\\c\\\\.", nullptr},
        {"unquote(\"|,a\\\\|b\\\\c\\\\\\\\.\")", {}, false, "a|b\\c\\.", nullptr},
        {"quote(\"x\")", {}, false, std::nullopt, "E quote requires two arguments"},
        {"unquote(\"x\")", {}, false, std::nullopt, "E unquote requires two arguments"},
        {"getcwd(\"\")", {}, false, cwd, nullptr},
        {"absolute(\"x\")", {}, false, dirpath(cwd, "x"), nullptr},
        {"absolute(\"/x\")", {}, false, "/x", nullptr},
        {"absolute(\"http://h/x\")", {}, false, "http://h/x", nullptr},
        {"feature(\"hex\")", {}, false, "True", nullptr},
        {"feature(\"ram\")", {}, false, "True", nullptr},
        {"feature(\"nosuch\")", {}, false, "False", nullptr},
        {"current(\"tag\")", {}, false, "", nullptr},
        {"strlen(strlen(\"abcdefghij\"))", {}, false, "2", nullptr},
        {"\"<\" strlen(\"ab\" \"c\") \">\"", {}, false, "<3>", nullptr},
        {"nosuch(1)", {}, false, std::nullopt, "E unknown function nosuch"},
        {"buffer(\"no such buffer\")", {}, false, "False", nullptr},
        {"alias(\"nosuchalias\")", {}, false, "False", nullptr},
        {"kovrapath(\"no-such-support-file\")", {}, false, "", nullptr},
        {"knownsyntax(\"a.c\")", {}, false, std::nullopt, "E knownsyntax is not supported"},
        {"exists(\"ftp://h/x\")", {}, false, std::nullopt, "E exists is not supported"},
    });
}

TEST_F(Calc, FilePermissions) {
    const std::string dir = ::testing::TempDir() + "calc_perm";
    ASSERT_TRUE(osenvmkdirs(dir, 0700));
    const std::string file = dir + "/f.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before any case reads it.
    std::ofstream(file) << "x";
    const std::string dos = dir + "/dos.txt";
    std::ofstream(dos) << "a\r\nb\r\n";
    const std::string unix = dir + "/unix.txt";
    std::ofstream(unix) << "a\nb\n";
    // Makes the scratch directory the search path, so kovrapath("f.txt") must come back as the
    // full name of the file written above.
    o_settext(og::kovrapath, dir);
    // A directory counts as notfile and does not exist for exists(), while a name that is not
    // there yet is new.
    check({
        {"exists($1)", {file}, false, "True", nullptr},
        {"dirperm($1)", {file}, false, "readwrite", nullptr},
        {"dirperm($1)", {dir}, false, "notfile", nullptr},
        {"exists($1)", {dir}, false, "False", nullptr},
        {"dirperm($1)", {dir + "/missing"}, false, "new", nullptr},
        {"dirperm(\"http://h/x\")", {}, false, "readonly", nullptr},
        {"fileeol($1)", {dos}, false, "dos", nullptr},
        {"fileeol($1)", {unix}, false, "unix", nullptr},
        {"kovrapath(\"f.txt\")", {}, false, file, nullptr},
    });
}

// What current() needs from a missing layer reports itself once a window
// exists: the tag label at the cursor comes from the tag layer.
TEST_F(Calc, CurrentNeedsTheTagLayer) {
    Window win{};
    windefault = &win;
    check({{"current(\"tag\")", {}, false, std::nullopt, "E current is not supported"},
           {"current(\"tagstack\")", {}, false, "", nullptr}});
    // win is a local, so the global pointer must be cleared before it goes away. A failed ASSERT
    // inside check does not skip this line.
    windefault = nullptr;
}

// Values the evaluator reads and produces: truth, numbers, other bases.
TEST(CalcValues, TruthNumbersAndBases) {
    // This test runs without the Calc fixture and so has to initialize the options itself.
    optglobinit();
    // The match is exact: a trailing blank, another letter case or a second zero makes the text
    // true.
    for (const char *f : {"", "0", "false", "no", "False"})
        EXPECT_FALSE(calctrue(f)) << f;
    for (const char *t : {"1", "00", "x", "False ", "NO", "True"})
        EXPECT_TRUE(calctrue(t)) << t;
    // The cast gives the null pointer its type, so the call takes the C string form; null counts
    // as false.
    EXPECT_FALSE(calctrue(static_cast<const char *>(nullptr)));
    // The text that the evaluator treats as its own False comes from this option. Once it is Nein,
    // the word False is an ordinary, true text.
    o_settext(og::false_, "Nein");
    EXPECT_FALSE(calctrue("Nein"));
    EXPECT_TRUE(calctrue("False"));
    optglobinit();

    // Digits may follow a single minus, but no zero may lead other digits, and a fraction needs
    // one point with digits on both sides. 0.5 is refused although 1.5 is accepted.
    for (const char *n : {"0", "-0", "7", "-12", "1.5", "10.25"})
        EXPECT_TRUE(calcnumber(n)) << n;
    for (const char *n : {"", "-", "012", "0.5", "1.", "1..5", "1.2.3", ".5", "12a", "+1", " 1"})
        EXPECT_FALSE(calcnumber(n)) << n;

    // A false result goes with an unchanged text, while a decimal number is also unchanged but
    // true. An unknown escape stands for the character itself: '\q' is 113, the code of q.
    const struct { const char *in; const char *out; bool ok; } bases[] = {
        {"12", "12", true},        {"0x1f", "31", true},      {"0xffffffff", "4294967295", true},
        {"0x", "0x", false},       {"0xg", "0xg", false},     {"0x1F", "0x1F", false},
        {"017", "15", true},       {"08", "08", false},       {"'A'", "65", true},
        {"'\\t'", "9", true},      {"'\\0'", "0", true},      {"'\\q'", "113", true},
        {"abc", "abc", false},     {"'ab'", "'ab'", false},
    };
    for (const auto &b : bases) {
        // calcbase10 rewrites its argument in place, so it gets a copy and the table keeps the
        // input for the failure message.
        std::string t = b.in;
        EXPECT_EQ(calcbase10(t), b.ok) << b.in;
        EXPECT_EQ(t, b.out) << b.in;
    }
}

// A message issued inside an evaluation evaluates its own text and leaves
// the evaluation in progress intact.
TEST_F(Calc, NestedEvaluationKeepsTheOuterOne) {
    // When the warning is raised, "left" is already held and "right" is still unread. The result
    // is left, a<b and right joined, so losing either side of the outer evaluation would show in
    // the value.
    check({{"\"left\" ; (\"a\" << \"b\") ; \"right\"", {}, false, "lefta<bright",
            "W << and >> only partially implemented"}});
}

} // namespace
