// The message layer: formatting, translation, the routes by level and by
// how far start-up has come, the queue, hiding, bells, the exit code, the
// log file and the fatal end. Output is read from the real standard
// streams (captured) or from a real log file; interfaces are recording fakes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "buffer/buffer.hh"
#include "unit/common/scratch.hh"
#include "draw/draw.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

std::vector<std::string> shown; // what the fake interfaces were offered
bool accept = true;             // the full-screen fake's msg answer
int beeps = 0;

const char *levelname(MessageLevel level) {
    static constexpr const char *names[] = {"progress", "info", "warning", "error", "fatal"};
    return names[level];
}

bool screenmsg(GuiWin *gw, MessageLevel level, std::string_view text) {
    shown.push_back(std::string(gw ? "win " : "nowin ") + levelname(level) + " " + std::string(text));
    return accept;
}

// Like the script interface: everything below an error is swallowed.
bool scriptmsg(GuiWin *gw, MessageLevel level, std::string_view text) {
    screenmsg(gw, level, text);
    return level < LEVEL_ERROR;
}

void fakebeep(GuiWin *) { ++beeps; }
void fatalterm() { std::fputs("terminal restored\n", stderr); }

const GuiDriver screen = {.name = "screen", .description = "full-screen fake",
                          .term = fatalterm, .beep = fakebeep, .msg = screenmsg};
const GuiDriver script = {.name = "script", .description = "ex-only fake", .exmodeonly = true,
                          .term = fatalterm, .beep = fakebeep, .msg = scriptmsg};

// The queue is a buffer: one temporary session for the whole program.
void opensession() {
    static const bool opened = [] {
        optglobinit();
        // Death tests end through the fatal path, which keeps the session:
        // it lives in the program's scratch directory, removed at exit.
        o_settext(og::session, (scratch::dir("msg") / "KVRMSG.SES").string());
        o_num(og::tempsession) = 1;
        bufinit();
        return true;
    }();
    (void)opened;
}

struct Msg : ::testing::Test {
    Window win{};
    void SetUp() override {
        win.gw = reinterpret_cast<GuiWin *>(&win); // any handle; the fakes only test for one
        opensession();
        // Every test starts from the defaults, but the open session keeps
        // the block options it was opened with.
        constexpr decltype(og::blksize) kept[] = {og::blksize, og::blkfill, og::blkcache,
                                                  og::blkgrow, og::blkhash, og::tempsession};
        long saved[std::size(kept)];
        for (std::size_t i = 0; i < std::size(kept); ++i)
            saved[i] = o_num(kept[i]);
        optglobinit();
        for (std::size_t i = 0; i < std::size(kept); ++i)
            o_num(kept[i]) = saved[i];
        gui = nullptr;
        chosengui = nullptr;
        windefault = nullptr;
        eventcounter = 0;
        msgcrlf = false;
        msgsettranslations(std::nullopt);
        (void)msghide(0);
        drain();
        guibeep(nullptr);
        shown.clear();
        accept = true;
        beeps = 0;
    }
    void TearDown() override {
        gui = nullptr;
        chosengui = nullptr;
        windefault = nullptr;
        drain();
    }
    // Empties the queue without an interface.
    static void drain() {
        const GuiDriver *g = gui;
        gui = nullptr;
        CaptureStdout();
        CaptureStderr();
        msgflush();
        GetCapturedStdout();
        GetCapturedStderr();
        gui = g;
    }
    void screenwithwindow(long events) {
        gui = chosengui = &screen;
        windefault = &win;
        eventcounter = events;
    }
};

// Runs f with both standard streams captured: {stdout, stderr}.
template <class F>
std::pair<std::string, std::string> captured(F f) {
    CaptureStdout();
    CaptureStderr();
    f();
    std::string out = GetCapturedStdout();
    return {out, GetCapturedStderr()};
}

TEST_F(Msg, FormatsTypedArguments) {
    const auto [out, err] = captured([] {
        msg(LEVEL_INFO, "[sdd]wrote $1, $2 lines, $3 chars", "a.c", 10, 200);
        msg(LEVEL_INFO, "[s]name $1", static_cast<const char *>(nullptr));
        msg(LEVEL_INFO, "[Cd]$1 is $2", 'x', -3L);
        msg(LEVEL_INFO, "[s]$1 \\(see below\\) has (strlen($1)) letters", std::string("four"));
        msg(LEVEL_INFO, "[d]args must be \\$1 through \\$$1", 3);
        msg(LEVEL_INFO, "");
    });
    EXPECT_EQ(out, "wrote a.c, 10 lines, 200 chars\n"
                   "name NULL\n"
                   "x is -3\n"
                   "four (see below) has 4 letters\n"
                   "args must be $1 through $3\n");
    EXPECT_EQ(err, "");
}

TEST_F(Msg, UnevaluableTextsFallBack) {
    msgsettranslations("ok $1:fine (nosuchoption)\n");
    const auto [out, err] = captured([] {
        msg(LEVEL_INFO, "[s]ok $1", "x");          // the translation fails: the terse text
        msg(LEVEL_INFO, "[s]size (nosuch) $1", "x"); // both fail: the text, arguments put in
        msg(LEVEL_INFO, "unbalanced )");
        msg(LEVEL_INFO, "[dd]$3 is missing", 1, 2);
        msg(LEVEL_INFO, std::string(300, 'y'));
    });
    EXPECT_EQ(out, "ok x\nsize (nosuch) x\nunbalanced )\n$3 is missing\n" +
                       std::string(199, 'y') + "\n");
    EXPECT_EQ(err, "");
}

TEST_F(Msg, Translations) {
    msgsettranslations("no match above:wrong\n"
                       "no match:nothing\n"
                       "   found\n"
                       "\tat all\n"
                       "[s]$1 is unsafe:no prefix in entries\n"
                       "$1 is unsafe:   $1 ist unsicher\n"
                       "True:Wahr\n");
    EXPECT_EQ(msgtranslate("no match"), "nothing found at all");
    EXPECT_EQ(msgtranslate("no match above"), "wrong");
    EXPECT_EQ(msgtranslate("no"), "no");
    EXPECT_EQ(msgtranslate("True"), "Wahr");
    EXPECT_EQ(msgtranslate("$1 is unsafe"), "$1 ist unsicher");
    auto [out, err] = captured([] {
        msg(LEVEL_INFO, "no match");
        msg(LEVEL_INFO, "[s]$1 is unsafe", "x.sh");
    });
    EXPECT_EQ(out, "nothing found at all\nx.sh ist unsicher\n");

    o_num(og::terse) = 1;
    EXPECT_EQ(msgtranslate("no match"), "no match");
    std::tie(out, err) = captured([] { msg(LEVEL_INFO, "no match"); });
    EXPECT_EQ(out, "no match\n");
}

TEST_F(Msg, PrintedLinesEndByTerminalMode) {
    auto [out, err] = captured([] {
        msg(LEVEL_INFO, "info");
        msg(LEVEL_ERROR, "error");
    });
    EXPECT_EQ(out, "info\n");
    EXPECT_EQ(err, "error\n") << "errors go to the error stream";
    msgcrlf = true;
    std::tie(out, err) = captured([] { msg(LEVEL_WARNING, "raw"); });
    EXPECT_EQ(out, "raw\r\n");
    EXPECT_EQ(err, "");
}

TEST_F(Msg, ControlBytesNeverReachTheStreams) {
    const auto [out, err] = captured([] {
        msg(LEVEL_INFO, "[s]reading $1", "a\x1b[2Jb\tc\x7f");
        msg(LEVEL_INFO, "[s]$1", "caf\xc3\xa9 \xe2\x82\xac \xc2\x9b \x9b \xe9");
    });
    // A C1 byte passes neither alone nor as the second half of its
    // two-byte form (whose first byte stays, as any byte from 0xA0 up).
    EXPECT_EQ(out, "reading a?[2Jb?c?\n"
                   "caf\xc3\xa9 \xe2\x82\xac \xc2? ? \xe9\n");
    EXPECT_EQ(err, "");
}

TEST_F(Msg, RoutesDuringStartUp) {
    // An interface but no window yet: errors and progress at once, the rest queued.
    gui = chosengui = &screen;
    const auto [out, err] = captured([] {
        msg(LEVEL_ERROR, "bad start");
        msg(LEVEL_PROGRESS, "reading");
        msg(LEVEL_INFO, "loaded");
    });
    EXPECT_EQ(out, "reading\n");
    EXPECT_EQ(err, "bad start\n");
    EXPECT_EQ(o_num(og::exitcode), 1);
    EXPECT_TRUE(shown.empty());

    // The queue waits for a window, then is replayed into it.
    msgflush();
    EXPECT_TRUE(shown.empty());
    windefault = &win;
    msgflush();
    EXPECT_EQ(shown, (std::vector<std::string>{"win info loaded"}));
}

TEST_F(Msg, RoutesWhileEditing) {
    screenwithwindow(5);
    msg(LEVEL_PROGRESS, "wrapped");
    msg(LEVEL_INFO, "[d]$1 lines yanked", 3);
    msg(LEVEL_WARNING, "more files");
    msg(LEVEL_ERROR, "no match");
    EXPECT_EQ(shown, (std::vector<std::string>{"win progress wrapped"}));
    EXPECT_EQ(o_num(og::exitcode), 0);
    shown.clear();
    msgflush();
    // A queued error is replayed as an error, a queued warning as information.
    EXPECT_EQ(shown, (std::vector<std::string>{"win info 3 lines yanked", "win info more files",
                                               "win error no match"}));
    shown.clear();
    msgflush();
    EXPECT_TRUE(shown.empty());

    // A declined message is drawn in the window instead: this fake has no
    // cursor motion, so it scrolls up as text output in the window's image.
    accept = false;
    win.di = drawalloc(24, 80);
    win.di->drawstate = DRAW_OPENOUTPUT;
    win.di->opencell = 23 * 80;
    const auto [out, err] = captured([] { msg(LEVEL_PROGRESS, "declined"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::string(win.di->newchar.begin() + 22 * 80, win.di->newchar.begin() + 22 * 80 + 8),
              "declined");
    drawfree(win.di);
    win.di = nullptr;
}

// The queue is the internal buffer "Kovra message queue", one marked line
// per message, emptied by msgflush.
TEST_F(Msg, QueueIsAnInternalBuffer) {
    screenwithwindow(5);
    msg(LEVEL_WARNING, "more files");
    msg(LEVEL_ERROR, "[s]$1 exists", "a.c");
    Buffer *queue = buffind("Kovra message queue");
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(b_bool(queue, ob::internal));
    EXPECT_FALSE(b_bool(queue, ob::modified));
    const Mark from{nullptr, queue, 0};
    EXPECT_EQ(buftext(from, Mark{nullptr, queue, b_num(queue, ob::bufchars)}),
              " more files\n*a.c exists\n");
    msgflush();
    EXPECT_EQ(shown, (std::vector<std::string>{"win info more files", "win error a.c exists"}));
    EXPECT_EQ(b_num(queue, ob::bufchars), 0);
    EXPECT_EQ(buffind("Kovra message queue"), queue);
}

// A newline inside a message (a file name may hold one) must not split its
// queue line: the rest would be replayed as a message of its own, its first
// character taken for the marker.
TEST_F(Msg, QueuedNewlineStaysInItsMessage) {
    screenwithwindow(5);
    msg(LEVEL_ERROR, "[s]can't read $1", "x\nyfile");
    msg(LEVEL_INFO, "[s]$1", "\n");
    msgflush();
    EXPECT_EQ(shown, (std::vector<std::string>{"win error can't read x?yfile", "win info ?"}));
}

TEST_F(Msg, QueueReplayedWithoutInterface) {
    screenwithwindow(5);
    msg(LEVEL_INFO, "info");
    msg(LEVEL_ERROR, "error");
    gui = nullptr;
    msgcrlf = true;
    const auto [out, err] = captured([] { msgflush(); });
    EXPECT_EQ(out, "info\n");
    EXPECT_EQ(err, "error\n");
}

TEST_F(Msg, VerboseWithoutWindowShowsAtOnce) {
    gui = chosengui = &screen;
    eventcounter = 5;
    o_num(og::verbose) = 1;
    const auto [out, err] = captured([] { msg(LEVEL_INFO, "chatty"); });
    EXPECT_EQ(out, "chatty\n");
}

TEST_F(Msg, ScriptErrorsGoToTheErrorStream) {
    gui = chosengui = &script;
    windefault = &win;
    for (const long events : {0L, 5L}) {
        eventcounter = events;
        shown.clear();
        const auto [out, err] = captured([] {
            msg(LEVEL_INFO, "quiet");
            msg(LEVEL_ERROR, "[s]bad command name $1", "frob");
            msgflush();
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "bad command name frob\n");
        EXPECT_EQ(shown, (std::vector<std::string>{"win error bad command name frob",
                                                   "win info quiet"}));
    }
    // Before the interface is in use, the chosen one decides as well.
    gui = nullptr;
    const auto [out, err] = captured([] { msg(LEVEL_ERROR, "early"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "early\n");
}

TEST_F(Msg, ExitCodeOnlyDuringStartUpAndUnlessSetExplicitly) {
    gui = chosengui = &screen;
    const auto run = [] { (void)captured([] { msg(LEVEL_ERROR, "failed"); }); };
    eventcounter = 1;
    run();
    EXPECT_EQ(o_num(og::exitcode), 1);

    o_num(og::exitcode) = 0;
    optglob[og::exitcode].flags |= OPT_CHANGED;
    run();
    EXPECT_EQ(o_num(og::exitcode), 0);

    optglob[og::exitcode].flags &= ~OPT_CHANGED;
    eventcounter = 2;
    windefault = &win;
    run();
    EXPECT_EQ(o_num(og::exitcode), 0);
}

TEST_F(Msg, HidingDropsWarningsAndErrors) {
    screenwithwindow(1);
    o_num(og::errorbells) = 1;
    EXPECT_EQ(msghide(1), 0);
    msg(LEVEL_ERROR, "no match");
    msg(LEVEL_WARNING, "substitution failed");
    msg(LEVEL_PROGRESS, "searching");
    EXPECT_EQ(msghide(0), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"win progress searching"}));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(o_num(og::exitcode), 0);
}

TEST_F(Msg, Bells) {
    screenwithwindow(5);
    o_num(og::errorbells) = 0;
    o_num(og::warningbells) = 0;
    msg(LEVEL_ERROR, "quiet error");
    EXPECT_EQ(beeps, 0);
    o_num(og::errorbells) = 1;
    msg(LEVEL_ERROR, "loud error");
    msg(LEVEL_ERROR, "second error in the same event");
    EXPECT_EQ(beeps, 1);
    guibeep(nullptr); // the next event
    msg(LEVEL_WARNING, "warning without warningbells");
    EXPECT_EQ(beeps, 1);
    o_num(og::warningbells) = 1;
    msg(LEVEL_WARNING, "loud warning");
    EXPECT_EQ(beeps, 2);

    // A leading BEL rings at any level and is not shown; BEL alone shows nothing.
    msgflush();
    guibeep(nullptr);
    shown.clear();
    msg(LEVEL_PROGRESS, "\arung");
    msg(LEVEL_INFO, "[c]$1", 7);
    EXPECT_EQ(beeps, 3);
    msgflush();
    EXPECT_EQ(shown, (std::vector<std::string>{"win progress rung"}));
}

// A message raised while another one is being delivered is dropped.
bool nestingmsg(GuiWin *, MessageLevel level, std::string_view text) {
    shown.push_back(std::string(levelname(level)) + " " + std::string(text));
    msg(LEVEL_ERROR, "raised inside");
    return true;
}

TEST_F(Msg, NestedMessagesAreDropped) {
    const GuiDriver nesting = {.name = "nesting", .description = "raises", .msg = nestingmsg};
    gui = chosengui = &nesting;
    windefault = &win;
    eventcounter = 5;
    msg(LEVEL_PROGRESS, "outer");
    EXPECT_EQ(shown, (std::vector<std::string>{"progress outer"}));
}

TEST_F(Msg, LogFile) {
    const std::string log = ::testing::TempDir() + "msg_test.log";
    std::remove(log.c_str());
    msglog(log.c_str());
    auto [out, err] = captured([] {
        msg(LEVEL_INFO, "to the log");
        msg(LEVEL_ERROR, "an error too");
    });
    EXPECT_EQ(out + err, "");
    msglog(nullptr);
    std::tie(out, err) = captured([] { msg(LEVEL_INFO, "back on stdout"); });
    EXPECT_EQ(out, "back on stdout\n");
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_EQ(text.str(), "to the log\nan error too\n");

    msglog("/nonexistent-dir/x.log");
    std::tie(out, err) = captured([] { msg(LEVEL_INFO, "still on stdout"); });
    EXPECT_EQ(out, "still on stdout\n");
}

TEST_F(Msg, LanguageFiles) {
    const auto with = [](const char *all, const char *messages, const char *lang) {
        const char *const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char *const values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        return msglanguagefiles();
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(with(nullptr, nullptr, "de_DE.UTF-8@euro"),
              (V{"de_DE.UTF-8@euro/kovra.msg", "de_DE.UTF-8/kovra.msg", "de_DE/kovra.msg",
                 "de/kovra.msg", "kovra.msg"}));
    EXPECT_EQ(with("", "fr", "de"), (V{"fr/kovra.msg", "kovra.msg"}));
    EXPECT_EQ(with(nullptr, nullptr, "de"), (V{"de/kovra.msg", "kovra.msg"}));
    EXPECT_EQ(with(nullptr, nullptr, "C"), (V{"kovra.msg"}));
    EXPECT_EQ(with("POSIX", nullptr, "de"), (V{"kovra.msg"}));
    EXPECT_EQ(with(nullptr, nullptr, "C.UTF-8"), (V{"kovra.msg"}));
    EXPECT_EQ(with(nullptr, nullptr, nullptr), (V{"kovra.msg"}));
}

using MsgDeath = Msg;

TEST_F(MsgDeath, FatalEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(msgfatal("no memory"), testing::ExitedWithCode(1), "^no memory\n$");
    gui = chosengui = &screen;
    windefault = &win;
    eventcounter = 5;
    // the error stream's copy comes after the terminal is given back, so a
    // full-screen interface does not take it away with its screen
    EXPECT_EXIT(msgfatal("[s]$1: session file kept", "hang-up"), testing::ExitedWithCode(1),
                "^terminal restored\nhang-up: session file kept\n$");
}

TEST_F(MsgDeath, FatalWhileFormattingPrintsItsRawText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const GuiDriver dying = {.name = "dying", .description = "fails", .msg = [](GuiWin *, MessageLevel, std::string_view) {
        msgfatal("[s]no memory for $1", "x");
        return true;
    }};
    gui = &dying;
    windefault = &win;
    EXPECT_EXIT(msg(LEVEL_PROGRESS, "outer"), testing::ExitedWithCode(1),
                "^\\[s\\]no memory for \\$1\n$");
}

TEST_F(MsgDeath, UnknownTypeLetterAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(msg(LEVEL_INFO, "[x]$1", 1), "");
}

} // namespace
