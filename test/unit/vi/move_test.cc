// Movements whose range matters only under an operator that is built
// elsewhere: c w and c W.
#include "unit/vi/fixture.hh"

namespace {

using vt::Editor;

struct ChangeWord {
    const char *text;
    long start;   // cursor offset before
    int count;
    char command; // 'w' or 'W'
    long end;     // cursor offset after: the last character changed
};

TEST(Movements, ChangeWordIsToTheWordsEnd) {
    const ChangeWord cases[] = {
        {"foo bar\n", 0, 1, 'w', 2},     // c w changes foo only
        {"foo bar\n", 1, 1, 'w', 2},
        {"foo bar\n", 3, 1, 'w', 3},     // on a blank: the blank alone
        {"foo bar baz\n", 3, 2, 'w', 6}, // the blank, then bar
        {"a b\n", 0, 1, 'w', 0},         // a word of one character at the start
        {"a.b c\n", 0, 1, 'W', 2},       // c W: to the big word's end
        {"foo bar\n", 0, 2, 'w', 6},
    };
    for (const auto &c : cases) {
        Editor ed(c.text);
        ed.win->cursor->offset = c.start;
        ViCommand v{};
        viinitcmd(v);
        v.command = c.command;
        v.oper = 'c';
        v.count = c.count;
        const CommandResult r = c.command == 'w' ? m_word(ed.win, v) : m_bigword(ed.win, v);
        EXPECT_EQ(r, CMD_DONE) << c.text << " from " << c.start;
        EXPECT_EQ(ed.win->cursor->offset, c.end) << c.text << " from " << c.start << " count " << c.count;
        EXPECT_TRUE(v.tweak & TWEAK_INCL);
    }
}

} // namespace
