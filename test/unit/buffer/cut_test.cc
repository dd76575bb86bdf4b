// Cut buffers: rotation of the numbered ones, shapes, appending and putting back.
#include "fixture.hh"

namespace {

using bt::at;

std::string cuttext(char name) {
    Buffer *cb = cutbuffer(name, false);
    return cb ? bt::text(cb) : std::string("<none>");
}

TEST(Cut, NumberedBuffersRotate) {
    Buffer *buf = bt::userbuf("one\ntwo\nthree\n");
    for (long start : {0L, 4L, 8L}) {
        Mark from = at(buf, start), to = at(buf, start + 3);
        cutyank(0, from, to, 'c', false);
    }
    EXPECT_EQ(cuttext('1'), "thr\n");
    EXPECT_EQ(cuttext('2'), "two\n");
    EXPECT_EQ(cuttext('3'), "one\n");
    buffree(buf);
}

TEST(Cut, ShapesAndPutting) {
    Buffer *buf = bt::userbuf("alpha\nbeta\ngamma\n");
    Mark from = at(buf, 6), to = at(buf, 11);
    cutyank('a', from, to, 'c', false); // line start to line start: whole lines
    Buffer *a = cutbuffer('a', false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b_letter(a, ob::putstyle), 'l');
    const Mark *r = cutput('a', nullptr, at(buf, 0), true, false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(bt::text(buf), "alpha\nbeta\nbeta\ngamma\n");

    Mark w1 = at(buf, 16), w2 = at(buf, 20); // "gamm", no newline
    cutyank('b', w1, w2, 'c', false);
    EXPECT_EQ(cuttext('b'), "gamm\n");
    EXPECT_TRUE(b_bool(cutbuffer('b', false), ob::partiallastline));
    Mark x1 = at(buf, 0), x2 = at(buf, 2);
    cutyank('B', x1, x2, 'c', false); // appending drops the added newline first
    EXPECT_EQ(cuttext('b'), "gammal\n");
    ASSERT_NE(cutput('b', nullptr, at(buf, 0), false, false, false), nullptr);
    EXPECT_EQ(bt::text(buf).substr(0, 8), "gammalal");

    bt::Messages m;
    EXPECT_EQ(cutput('z', nullptr, at(buf, 0), false, false, false), nullptr);
    EXPECT_TRUE(m.has("cut buffer z empty"));
    EXPECT_EQ(cutbuffer('%', true), nullptr);
    EXPECT_TRUE(m.has("bad cutbuf %"));
    EXPECT_EQ(cutput('.', nullptr, at(buf, 3), false, false, false)->offset, 3);
    char *replay = cutmemory('b');
    EXPECT_STREQ(replay, "gammal");
    safefree(replay);
    buffree(buf);
}

TEST(Cut, DeleteAndReport) {
    Buffer *buf = bt::userbuf("1\n2\n3\n4\n5\n");
    o_num(og::report) = 4;
    bt::Messages m;
    Mark from = at(buf, 0), to = at(buf, 8);
    cutyank('d', from, to, 'L', true);
    EXPECT_EQ(bt::text(buf), "5\n");
    EXPECT_TRUE(m.has("4 lines deleted"));
    o_num(og::report) = 5;
    buffree(buf);
}

bool columns1to2(char *type, long *left, long *right) {
    *type = 'r';
    *left = 1;
    *right = 2;
    return true;
}

// A rectangle cut out of three lines: each line loses its own piece only,
// and the cut buffer gets the pieces top-down.
TEST(Cut, RectangleYankAndDelete) {
    Buffer *buf = bt::userbuf("abcd\nefgh\nijkl\nmnop\n");
    bufhooks.selection = columns1to2;
    for (bool del : {false, true}) {
        Mark from = at(buf, 1), to = at(buf, 15);
        cutyank('r', from, to, 'r', del);
        EXPECT_EQ(cuttext('r'), "bc\nfg\njk\n");
    }
    EXPECT_EQ(bt::text(buf), "ad\neh\nil\nmnop\n");
    bufhooks.selection = nullptr;
    buffree(buf);
}

// Putting a rectangle: before the cursor's column, after it (also past a
// line's last character), and into a buffer that ends first.
TEST(Cut, RectanglePut) {
    Buffer *src = bt::userbuf("abcd\nefgh\n");
    bufhooks.selection = columns1to2;
    Mark from = at(src, 1), to = at(src, 10);
    cutyank('r', from, to, 'r', false);
    bufhooks.selection = nullptr;
    ASSERT_EQ(cuttext('r'), "bc\nfg\n");
    struct Case {
        const char *text;
        long at;
        bool after;
        const char *want;
    } cases[] = {
        {"xy\nzw\n", 1, false, "xbcy\nzfgw\n"},
        {"xy\nzw\n", 1, true, "xybc\nzwfg\n"},
        {"xy\nz\n", 0, true, "xbcy\nzfg\n"},
        {"xy\n", 0, false, "bcxy\n"},
    };
    for (const Case &c : cases) {
        Buffer *dst = bt::userbuf(c.text);
        ASSERT_NE(cutput('r', nullptr, at(dst, c.at), c.after, false, false), nullptr);
        EXPECT_EQ(bt::text(dst), c.want) << c.text << " at " << c.at << " after " << c.after;
        buffree(dst);
    }
    buffree(src);
}

} // namespace
