// Maps as the ex commands will see them: saved lines read back by the ex
// parser give the same maps, listings keep their columns, deleting and
// breakpoints, abbreviation lookup, and tracing steps through an expansion.
#include "unit/vi/fixture.hh"

#include <string>
#include <vector>

#include "ex/ex.hh"
#include "ex/ex_int.hh"

namespace {

using vt::Editor;

// Defines maps and abbreviations with mapinsert, then checks the global lists maps and abbrs
// through saving, listing, deleting, lookup and stepped execution. The central test takes a
// snapshot, saves the maps as ex lines, clears the lists, parses the lines back with readback and
// compares a second snapshot. The lists outlive a test, so TearDown empties them. The stepping
// tests call eventkeys directly, because each key sent while a step waits is the answer to that
// step.
class MapTable : public testing::Test {
protected:
    void SetUp() override {
        vt::resetoptions();
        o_num(og::errorbells) = 1;
        o_num(og::remap) = 1;
    }
    void TearDown() override { vt::clearmaps(); }
};

// What a map must keep through saving and reading back. The label is left out, since readback
// passes none.
struct Saved {
    std::string rawin, cooked;
    uint32_t flags;
    bool operator==(const Saved &) const = default;
};

std::vector<Saved> snapshot() {
    std::vector<Saved> all;
    // The mask drops other flags such as MAP_BREAK. Entries stay in list order, so comparing two
    // snapshots compares the order of the maps too.
    for (const MapEntry *m = maps; m; m = m->next)
        all.push_back({m->rawin, m->cooked, m->flags & (MAP_INPUT | MAP_COMMAND | MAP_OPEN | MAP_VISUAL)});
    return all;
}

// Reads saved "map" lines the way the ex command line does and defines
// what they say with the flags the map command gives: 5 with "!", 7 for a
// visual expansion, else 2.
void readback(Window *win, const std::string &lines) {
    ExSource src;
    src.text = lines;
    while (!src.atend()) {
        ExCommand x;
        // exparse moves src.pos past the command it read, which is what ends the loop. A failed
        // ASSERT returns from readback only; the caller still goes on to compare snapshots.
        ASSERT_EQ(exparse(win, src, x), CMD_DONE) << "at " << src.pos << " of\n" << lines;
        ASSERT_EQ(x.ident, EX_MAP);
        ASSERT_TRUE(x.arg && x.text);
        // The blank belongs to the test: an expansion of just "visual" counts as plain text.
        const bool visual = x.text->starts_with("visual ");
        mapinsert(*x.arg, *x.text, nullptr,
                  x.forced ? MAP_INPUT | MAP_OPEN
                  : visual ? MAP_INPUT | MAP_COMMAND | MAP_OPEN
                           : MAP_COMMAND);
    }
}

TEST_F(MapTable, SavedMapsReadBackIdentical) {
    // lhs, rhs, flags as the map command gives them
    const struct {
        // Strings rather than char pointers, because the last row has a NUL byte inside its keys
        // and is built with an explicit length.
        std::string lhs, rhs;
        uint32_t flags;
    } table[] = {
        {"x", "dd", MAP_COMMAND},
        {"a b", "i two words\x1b", MAP_COMMAND},
        {"|", "a|b", MAP_COMMAND},
        {"\x16q", "\x16\x16", MAP_COMMAND},
        {"\x1b[15~", "ihello\x1b", MAP_COMMAND},
        {"\n", "j", MAP_COMMAND},
        {"\r", "k\r", MAP_COMMAND},
        {"q\t", "\tx", MAP_INPUT | MAP_OPEN},
        {" lead", " x", MAP_INPUT | MAP_OPEN},
        {"#1", "visual dd", MAP_INPUT | MAP_COMMAND | MAP_OPEN},
        {"v", "visual  two blanks", MAP_INPUT | MAP_COMMAND | MAP_OPEN},
        {"long", std::string(300, 'x'), MAP_COMMAND},
        {std::string("n\0ul", 4), "x", MAP_COMMAND},
    };
    for (const auto &t : table)
        mapinsert(t.lhs, t.rhs, nullptr, t.flags);
    const std::vector<Saved> before = snapshot();
    // The rows "#1" and "v" each split into an input map and a command map, so 13 rows make 15
    // entries.
    ASSERT_EQ(before.size(), std::size(table) + 2) << "each visual map is two maps";

    Editor ed("abc\n");
    Buffer *custom = bufalloc("Kovra custom test", 0, true);
    mapsave(custom);
    const std::string lines = vt::text(custom);
    // Without the ^V the parser would take the blank for the gap between "map!" and its first
    // argument.
    EXPECT_NE(lines.find("map! \x16 lead"), std::string::npos) << "a leading blank is quoted";
    // Emptied first, so that everything in the second snapshot comes from the saved lines.
    vt::clearmaps();
    readback(ed.win, lines);
    EXPECT_EQ(snapshot(), before) << lines;
}

TEST_F(MapTable, InterfaceKeysWithNamesAreNotSaved) {
    // Static, so that the labels outlive the test body: the maps stay in the list until TearDown.
    static const char up[] = "<Up>", f1[] = "#1";
    mapinsert("\x1b[A", "k", up, MAP_COMMAND);
    mapinsert("\x1bOP", "x", f1, MAP_COMMAND);
    Buffer *custom = bufalloc("Kovra custom test2", 0, true);
    mapsave(custom);
    // The "<Up>" map is left out, while the one labelled "#1" is written under that label instead
    // of its raw key sequence.
    EXPECT_EQ(vt::text(custom), "map #1 x\n");
}

TEST_F(MapTable, ListingColumns) {
    static const char f1[] = "#1 the first function key";
    mapinsert("ab", "\x1b" "dd", nullptr, MAP_COMMAND);
    mapinsert("\x1bOP", "visual x", f1, MAP_INPUT | MAP_OPEN);
    mapinsert("ins", "nope", nullptr, MAP_INPUT);
    std::vector<std::string> lines;
    // maplist gives one line a call and nothing at the end, and remembers its place between calls,
    // so a listing has to be read to its end.
    while (auto l = maplist(MAP_COMMAND))
        lines.push_back(*l);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "          ab        ^[dd\n");
    lines.clear();
    while (auto l = maplist(MAP_INPUT))
        lines.push_back(*l);
    ASSERT_EQ(lines.size(), 2u);
    // The label and the keys each fill a column of 10. The label is cut to 9 characters, which
    // leaves a blank before the keys.
    EXPECT_EQ(lines[0], "#1 the fi ^[OP      visual x\n");
    EXPECT_EQ(lines[1], "          ins       nope\n");
    EXPECT_EQ(maplist(MAP_INPUT), lines[0]) << "after its end the listing starts over";
    // The call above began a new round; this finishes it, so that the next listing starts at the
    // first map.
    while (maplist(MAP_INPUT)) {
    }
    mapinsert(std::string(30, 'k'), std::string(400, 'e'), nullptr, MAP_COMMAND);
    std::string last;
    while (auto l = maplist(MAP_COMMAND))
        last = *l;
    EXPECT_LE(last.size(), 200u);
    // Keys wider than their column are not cut: all 30 are shown, then one blank. The expansion is
    // what gets shortened to keep the line within 200.
    EXPECT_EQ(last.substr(10, 31), std::string(30, 'k') + " ");
    EXPECT_TRUE(last.ends_with("e\n"));
    mapinsert("teh", "the", nullptr, MAP_ABBR | MAP_INPUT);
    EXPECT_EQ(maplist(MAP_ABBR | MAP_INPUT), std::optional<std::string>("          teh       the\n"));
}

TEST_F(MapTable, DeletingAndBreakpoints) {
    mapinsert("x", "dd", nullptr, MAP_COMMAND);
    mapinsert("x", "X", nullptr, MAP_INPUT | MAP_OPEN);
    // A true third argument deletes the map. When it is false the map stays, and the fourth
    // argument sets or clears its breakpoint.
    EXPECT_FALSE(mapdelete("y", MAP_COMMAND, true, false));
    EXPECT_TRUE(mapdelete("x", MAP_COMMAND, false, true));
    EXPECT_TRUE(maps->flags & MAP_BREAK);
    EXPECT_TRUE(mapdelete("x", MAP_COMMAND, false, false));
    EXPECT_FALSE(maps->flags & MAP_BREAK);
    EXPECT_TRUE(mapdelete("x", MAP_COMMAND, true, false));
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->cooked, "X") << "the input map stays";
    EXPECT_FALSE(maps->next);
    mapinsert("teh", "the", nullptr, MAP_ABBR | MAP_INPUT);
    EXPECT_TRUE(mapdelete("teh", MAP_ABBR | MAP_INPUT, true, false));
    EXPECT_FALSE(abbrs);
}

TEST_F(MapTable, AbbreviationLookup) {
    mapinsert("teh", "the", nullptr, MAP_ABBR | MAP_INPUT);
    mapinsert("eh", "short", nullptr, MAP_ABBR | MAP_INPUT);
    mapinsert("cl", "command line", nullptr, MAP_ABBR | MAP_COMMAND);
    std::size_t n = 0;
    // The text is passed backwards, from the cursor towards the line's start, so "het" stands for
    // a typed "teh". n receives the length of the abbreviation.
    EXPECT_EQ(mapabbr("het", n, false), std::optional<std::string>("the"));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(mapabbr("het ", n, false), std::optional<std::string>("the"));
    EXPECT_EQ(mapabbr("hetx", n, false), std::optional<std::string>()) << "xteh";
    // Reads "-eh": the '-' is no part of a word, so "eh" stands alone here, unlike in "teh".
    EXPECT_EQ(mapabbr("he-", n, false), std::optional<std::string>("short"));
    EXPECT_EQ(mapabbr("lc", n, false), std::optional<std::string>());
    EXPECT_EQ(mapabbr("lc", n, true), std::optional<std::string>("command line"));
    EXPECT_EQ(mapabbr("het", n, true), std::optional<std::string>());
}

TEST_F(MapTable, TracingStepsThroughAnExpansion) {
    mapinsert("z", "xx", nullptr, MAP_COMMAND);
    Editor ed("abcdef\n");
    o_num(og::maptrace) = 's';
    o_num(og::maplog) = 'r';
    vt::record = {};
    // The step is shown and then waits, before the map has been expanded.
    EXPECT_EQ(eventkeys(vt::onegw, "z"), MAPWAIT_NONE);
    EXPECT_EQ(ed.text(), "abcdef\n") << "waiting at the step after the map";
    ASSERT_FALSE(vt::record.messages.empty());
    EXPECT_EQ(vt::record.messages.back(), "map:" + std::string(48, ' ') + " z");
    (void)eventkeys(vt::onegw, " ");
    EXPECT_EQ(ed.text(), "bcdef\n") << "the next step shows the queue and runs its first key";
    // The queue is set flush right: 46 blanks and " x x" end at the same column as 48 blanks and "
    // z".
    EXPECT_EQ(vt::record.messages.back(), "cmd:" + std::string(46, ' ') + " x x");
    (void)eventkeys(vt::onegw, "r"); // run on without stopping
    EXPECT_EQ(ed.text(), "cdef\n");
    EXPECT_EQ(o_letter(og::maptrace), 'r');
    Buffer *log = buffind("Kovra map log");
    ASSERT_TRUE(log);
    // The log also holds the last step, which ran without stopping after the r.
    EXPECT_EQ(vt::text(log), "map: z\ncmd: x x\ncmd: x\n");
    EXPECT_EQ(o_letter(og::maplog), 'a');

    o_num(og::maptrace) = 's';
    (void)eventkeys(vt::onegw, "z");
    (void)eventkeys(vt::onegw, "\x03"); // ^C at a step discards the rest
    // The ^C came while z was waiting to be expanded, so no x ran and the text stays as it was.
    EXPECT_FALSE(mapbusy());
    EXPECT_EQ(ed.text(), "cdef\n");
    // Options are global, and a suite in this process that does not call resetoptions() would
    // otherwise stop at every step.
    o_num(og::maptrace) = 'o';
    o_num(og::maplog) = 'o';
}

TEST_F(MapTable, ABreakpointStartsStepping) {
    mapinsert("z", "x", nullptr, MAP_COMMAND);
    ASSERT_TRUE(mapdelete("z", MAP_COMMAND, false, true));
    Editor ed("abc\n");
    // Tracing is set to run on without stopping, so only the breakpoint on z can switch it to
    // stepping.
    o_num(og::maptrace) = 'r';
    (void)eventkeys(vt::onegw, "z");
    EXPECT_EQ(o_letter(og::maptrace), 's');
    EXPECT_EQ(ed.text(), "abc\n");
    (void)eventkeys(vt::onegw, "r");
    EXPECT_EQ(ed.text(), "bc\n");
    o_num(og::maptrace) = 'o';
}

TEST_F(MapTable, VisualMapsAndControlO) {
    // with remap on only the first key of the expansion gets a ^O; the
    // rest is matched again and passed on plainly
    mapinsert("#5", "visual 0x", nullptr, MAP_INPUT | MAP_COMMAND | MAP_OPEN);
    Editor ed("abc\n");
    // The 0 gets the ^O and moves to the line's start; input then resumes there and x goes in as
    // text before "abc1".
    ed.keys("A1#5");
    EXPECT_EQ(ed.text(), "xabc1\n") << "0 ran as a command, x was typed";
    ed.keys("\x1b");
    o_num(og::remap) = 0;
    // A2 makes "xabc12"; then 0 and x both run as commands, and x deletes the leading x.
    ed.keys("A2#5\x1b");
    EXPECT_EQ(ed.text(), "abc12\n") << "each key of the expansion ran as a command";
}

TEST_F(MapTable, RepeatingMapsAnimate) {
    // a macro that calls itself redraws every animation-th time round
    mapinsert("z", "jz", nullptr, MAP_COMMAND);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line\n";
    Editor ed(text);
    o_num(og::optimize) = 1;
    o_num(og::animation) = 3;
    ed.keys("z");
    EXPECT_EQ(ed.cursor().first, 40) << "it ran until j failed";
    EXPECT_FALSE(mapbusy());
}

} // namespace
