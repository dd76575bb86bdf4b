// The key path: maps matched whole and in part, the waits mapdo asks for,
// remapping, visual maps, recording, and the bounds of the queue.
#include "unit/vi/fixture.hh"

#include <string>

namespace {

using vt::Editor;

class Maps : public testing::Test {
protected:
    void SetUp() override {
        vt::session();
        o_num(og::remap) = 1;
        o_num(og::timeout) = 1;
        o_num(og::errorbells) = 1;
        o_num(og::pollfrequency) = 20;
    }
    void TearDown() override {
        vt::clearmaps();
        mapflush(); // the keys typed ahead too
    }
    // One key as typed, with the wait mapdo answers.
    static MapWait type(std::string_view k) { return eventkeys(vt::onegw, k); }
};

TEST_F(Maps, RemapFollowsMapsIntoMaps) {
    mapinsert("x", "dd", nullptr, MAP_COMMAND);
    mapinsert("q", "x", nullptr, MAP_COMMAND);
    {
        Editor ed("1\n2\n3\n");
        ed.keys("x");
        EXPECT_EQ(ed.text(), "2\n3\n");
        ed.keys("q");
        EXPECT_EQ(ed.text(), "3\n");
    }
    o_num(og::remap) = 0;
    Editor ed("abc\ndef\n");
    ed.keys("q");
    EXPECT_EQ(ed.text(), "bc\ndef\n"); // q gives the x command itself
}

TEST_F(Maps, PartialMatchesWait) {
    mapinsert("ab", "x", nullptr, MAP_COMMAND);
    mapinsert("abc", "dd", nullptr, MAP_COMMAND);
    Editor ed("12345\nline\n");
    EXPECT_EQ(type("a"), MAPWAIT_USER);
    EXPECT_EQ(type("b"), MAPWAIT_USER); // complete, but abc may follow
    EXPECT_EQ(ed.text(), "12345\nline\n");
    EXPECT_EQ(type(""), MAPWAIT_NONE); // the wait expired: ab applies
    EXPECT_EQ(ed.text(), "2345\nline\n");
    EXPECT_EQ(type("a"), MAPWAIT_USER);
    EXPECT_EQ(type("b"), MAPWAIT_USER);
    EXPECT_EQ(type("c"), MAPWAIT_NONE);
    EXPECT_EQ(ed.text(), "line\n");

    o_num(og::timeout) = 0;
    EXPECT_EQ(type("a"), MAPWAIT_NONE); // no time-out: wait for the next key as long as it takes
    EXPECT_EQ(ed.text(), "line\n");
    EXPECT_EQ(type("b"), MAPWAIT_NONE);
    EXPECT_EQ(type("c"), MAPWAIT_NONE);
    EXPECT_EQ(ed.text(), "");
}

TEST_F(Maps, InterfaceKeysWaitTheKeyTime) {
    static const char label[] = "<Up>";
    mapinsert("\x1b[A", "k", label, MAP_COMMAND);
    Editor ed("one\ntwo\n", 2, 1);
    EXPECT_EQ(type("\x1b"), MAPWAIT_KEY);
    EXPECT_EQ(type("[A"), MAPWAIT_NONE);
    EXPECT_EQ(ed.cursor().first, 1);
    vt::record = {};
    EXPECT_EQ(type("\x1b"), MAPWAIT_KEY);
    EXPECT_EQ(type(""), MAPWAIT_NONE); // a lone Escape: refused in command mode
    EXPECT_EQ(vt::record.beeps, 1);
}

TEST_F(Maps, ControlOBypassesTheNextKey) {
    mapinsert("x", "dd", nullptr, MAP_COMMAND);
    Editor ed("abc\ndef\n");
    ed.keys("\x0fx");
    EXPECT_EQ(ed.text(), "bc\ndef\n");
}

TEST_F(Maps, ContextsOfMaps) {
    mapinsert("Q", "dd", nullptr, MAP_INPUT | MAP_OPEN); // map! Q dd
    Editor ed("abc\n");
    ed.keys(":s/b/Q/\r");
    EXPECT_EQ(ed.text(), "addc\n") << "an input map acts on the ex line";
    ed.keys("0Q");
    EXPECT_EQ(ed.text(), "addc\n") << "but not in command mode (Q there opens ex mode)";
}

TEST_F(Maps, CommandMapsActNotInOpenMode) {
    mapinsert("x", "dd", nullptr, MAP_COMMAND);
    Editor ed("abc\nxyz\n");
    ed.win->state->mapflags = MAP_COMMAND | MAP_OPEN; // the command state of open mode
    ed.keys("x");
    EXPECT_EQ(ed.text(), "bc\nxyz\n");
}

TEST_F(Maps, VisualMapsRunTheirKeysAsCommands) {
    mapinsert("#1", "visual x", nullptr, MAP_INPUT | MAP_COMMAND);
    const MapEntry *input = nullptr;
    for (const MapEntry *m = maps; m; m = m->next)
        if (m->flags & MAP_INPUT)
            input = m;
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->flags & MAP_VISUAL);
    EXPECT_EQ(input->cooked, "x");
    for (const MapEntry *m = maps; m; m = m->next)
        EXPECT_TRUE(!(m->flags & MAP_COMMAND) || !(m->flags & MAP_VISUAL));
}

TEST_F(Maps, AFailingCommandStopsTheMap) {
    mapinsert("z", "lllx", nullptr, MAP_COMMAND);
    Editor ed("ab\n");
    ed.keys("z");
    EXPECT_EQ(ed.text(), "ab\n") << "the second l fails: x never runs";
}

TEST_F(Maps, RecordingHoldsWhatWasTyped) {
    Editor ed("one two three four five six\n");
    // an upper-case name appends to what the cut buffer holds
    const struct {
        const char *keys, *recorded;
    } steps[] = {{"[adw]a", "dw"}, {"[Ax]A", "dwx"}, {"[Adw]A", "dwxdw"}};
    for (const auto &s : steps) {
        ed.keys(s.keys);
        char *a = cutmemory('a');
        ASSERT_TRUE(a) << s.keys;
        EXPECT_STREQ(a, s.recorded) << s.keys;
        safefree(a);
    }
    EXPECT_EQ(maplrnchar(','), ',');
    ed.keys("[b");
    EXPECT_EQ(maplrnchar(','), 'b');
    ed.keys("l");
    ed.keys("k"); // fails on the first line: the recording stops
    EXPECT_EQ(maplrnchar(','), ',');
}

TEST_F(Maps, RecordingKeysDeliveredTogether) {
    Editor ed("one two three\n");
    (void)type("[adw]a"); // one read brings them all
    char *a = cutmemory('a');
    ASSERT_TRUE(a);
    EXPECT_STREQ(a, "dw");
    safefree(a);
    (void)type("@a");
    EXPECT_EQ(ed.text(), "three\n");
}

TEST_F(Maps, LongRecordingsReplay) {
    std::string text(5000, 'y');
    text += "\n";
    Editor ed(text);
    std::string keys = "[a";
    keys.append(1200, 'x');
    keys += "]a";
    (void)type(keys);
    EXPECT_EQ(b_num(ed.buf, ob::bufchars), 5001 - 1200);
    ed.keys("@a"); // more than 500 keys at once
    EXPECT_EQ(b_num(ed.buf, ob::bufchars), 5001 - 2400);
}

TEST_F(Maps, TheQueueHasABound) {
    Editor ed("abc\n");
    const std::string flood(2 * 1024 * 1024, 'l');
    vt::record = {};
    EXPECT_EQ(type(flood), MAPWAIT_NONE);
    ed.keys("");
    EXPECT_EQ(ed.lastmessage(), "more than 1048576 keys pending");
    EXPECT_FALSE(mapbusy());
    EXPECT_EQ(ed.cursor(), std::make_pair(1L, 1L)) << "nothing of the flood ran";
}

TEST_F(Maps, AMapThatOnlyExpandsStops) {
    // two maps that expand into each other (an expansion that starts with
    // its own keys does not map them again)
    mapinsert("x", "qy", nullptr, MAP_COMMAND);
    mapinsert("q", "xz", nullptr, MAP_COMMAND);
    Editor ed("abc\n");
    ed.keys("x");
    EXPECT_EQ(ed.lastmessage(), "recursive map");
    EXPECT_FALSE(mapbusy());
    EXPECT_EQ(ed.text(), "abc\n");
}

TEST_F(Maps, AMapThatRunsForeverStopsAtTheInterrupt) {
    mapinsert("x", "jkx", nullptr, MAP_COMMAND);
    Editor ed("one\ntwo\n");
    o_num(og::pollfrequency) = 1;
    vt::record.abortafter = 5000;
    ed.keys("x");
    EXPECT_GE(vt::record.polls, 5000);
    EXPECT_FALSE(mapbusy());
    EXPECT_EQ(ed.lastmessage(), "aborted");
}

TEST_F(Maps, ControlVBypassesInputMaps) {
    const struct {
        const char *lhs, *rhs;
        uint32_t flags;
        const char *text, *keys, *after;
    } table[] = {
        {"x", "yy", MAP_INPUT, "abc\n", "ix\x16x\x1b", "yyxabc\n"},
        {"q", "QQ", MAP_INPUT | MAP_OPEN, "\n", "iq\x16q\x1b", "QQq\n"},
    };
    for (const auto &t : table) {
        mapinsert(t.lhs, t.rhs, nullptr, t.flags);
        Editor ed(t.text);
        ed.keys(t.keys);
        EXPECT_EQ(ed.text(), t.after) << t.keys;
        vt::clearmaps();
    }
}

TEST_F(Maps, KeysTypedAheadOutliveAFailure) {
    mapinsert("q", "hhx", nullptr, MAP_COMMAND);
    mapinsert("z", "hx", nullptr, MAP_COMMAND);
    Editor ed("abcdefg\n");
    // each read fails once (one bell) and the x typed after the failure runs
    const struct {
        const char *read, *after;
    } table[] = {
        {"3\x1bx", "bcdefg\n"}, // Escape cancels the count
        {"\x1bx", "cdefg\n"},   // a lone Escape rings
        {"hx", "defg\n"},        // h fails at the line's start
        {"lqx", "efg\n"},        // the map stops at its second h
        {"zx", "fg\n"},          // the map's h fails and its x goes with it
    };
    for (const auto &t : table) {
        (void)eventdraw(vt::onegw); // as the interface's loop draws before each read
        vt::record = {};
        (void)type(t.read);
        EXPECT_EQ(ed.text(), t.after) << t.read;
        EXPECT_EQ(vt::record.beeps, 1) << t.read;
        EXPECT_FALSE(mapbusy()) << t.read;
    }
}

TEST_F(Maps, TheInterruptKeyDropsWhatWasTypedAhead) {
    Editor ed("abcdef\n");
    o_num(og::pollfrequency) = 1;
    vt::record.abortafter = 0;
    (void)type("xxx");
    vt::record.abortafter = -1;
    EXPECT_EQ(ed.text(), "abcdef\n");
    EXPECT_FALSE(mapbusy());
}

TEST_F(Maps, EachTypedKeyIsAnActionOfItsOwn) {
    Editor ed("one two three\n");
    b_num(ed.buf, ob::undolevels) = 5;
    // each read: u takes back the last command typed only
    const struct {
        const char *read, *after;
    } table[] = {
        {"dwx", "wo three\n"},
        {"u", "two three\n"},
        {"xxu", "wo three\n"},
        {"3iab\x1bu", "wo three\n"}, // a counted input is still one change
    };
    for (const auto &t : table) {
        (void)type(t.read);
        EXPECT_EQ(ed.text(), t.after) << t.read;
    }
}

TEST_F(Maps, AMacroIsUndoneAsOne) {
    Editor ed("dwdw\none two three four\n");
    b_num(ed.buf, ob::undolevels) = 5;
    ed.keys("\"ay$j@a");
    EXPECT_EQ(ed.text(), "dwdw\nthree four\n");
    ed.keys("u");
    EXPECT_EQ(ed.text(), "dwdw\none two three four\n");
}

} // namespace
