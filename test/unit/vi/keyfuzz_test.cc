// Random vi keys on small texts: no key sequence may crash the editor (the
// sanitizers watch), leave a cursor outside its buffer, or lose the text
// that undoing everything brings back. KOVRA_SEED=n repeats one run;
// KOVRA_FUZZ_ROUNDS=n runs more rounds (the campaign); KOVRA_FUZZ_KEYS=keys
// types those keys instead.
#include "unit/vi/fixture.hh"

#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace {

// Keys of commands that stay inside the editor: no ex lines, filters,
// shells, tags, windows or quitting.
constexpr std::string_view commandkeys = "hjklwbeWBE0$^|fFtT;,%()[]{}GHLM'`mnN/?xXrR~pPJuU.iIaAoOcCdDyYsS<>\"@v123";
constexpr std::string_view typedkeys = "ab (){}.\t";
constexpr std::string_view controlkeys = "\x1b\x1b\x1b\x08\x17\x15\x14\x04\x16\x0b\x18\x01\x0f\x12\r\x02\x06\x05\x19\x07";

class KeyFuzz : public testing::Test {
protected:
    void SetUp() override {
        vt::resetoptions();
        vt::clearmaps();
    }
};

// The rounds, in a process of their own: the searches, marks and cut buffers
// they leave are global.
void rounds() {
    const char *env = std::getenv("KOVRA_SEED");
    const unsigned seed = env ? static_cast<unsigned>(std::atol(env)) : 20261226u;
    const char *rounds = std::getenv("KOVRA_FUZZ_ROUNDS");
    const long n = rounds ? std::atol(rounds) : 40;
    std::mt19937 rng(seed);
    auto pick = [&](std::string_view from) { return from[rng() % from.size()]; };
    const std::string start = "one two (three)\n  four. five six\n\n{seven}\neight\n";
    for (long round = 0; round < n; ++round) {
        SCOPED_TRACE("KOVRA_SEED=" + std::to_string(seed) + " round " + std::to_string(round));
        vt::Editor ed(start);
        b_num(ed.buf, ob::undolevels) = 100;
        vt::record.abortafter = 20000; // a macro that runs itself stops at an interrupt
        std::string keys;
        for (int k = 0; k < 60; ++k) {
            const unsigned r = rng() % 10;
            keys += r < 6 ? pick(commandkeys) : r < 8 ? pick(typedkeys) : pick(controlkeys);
        }
        if (const char *given = std::getenv("KOVRA_FUZZ_KEYS"))
            keys = given; // one sequence again
        ed.keys(keys);
        ed.keys("\x1b\x1b\x1b\x1b");
        ASSERT_TRUE(ed.win->state && !ed.win->state->pop) << "keys " << testing::PrintToString(keys);
        const Mark *c = ed.win->cursor;
        EXPECT_GE(c->offset, 0) << "keys " << testing::PrintToString(keys);
        EXPECT_LE(c->offset, b_num(c->buffer, ob::bufchars)) << "keys " << testing::PrintToString(keys);
        // every change undone, the text is back as it started
        ed.keys(std::string(100, 'u'));
        EXPECT_EQ(ed.text(), start) << "keys " << testing::PrintToString(keys);
    }
}


TEST_F(KeyFuzz, RandomKeysKeepTheTextWhole) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rounds();
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the rounds crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
