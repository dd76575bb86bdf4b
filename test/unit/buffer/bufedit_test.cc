// Editing with undo and redo checked against a model, the line version,
// named marks, and what versions cost in the session file.
#include "fixture.hh"

#include <filesystem>
#include <random>
#include <vector>

namespace {

using bt::at;

// What undo and redo should give: a stack of older states of at most
// max(levels, 1), and a stack of undone ones that a new change empties.
struct Model {
    long levels;
    std::string cur;
    std::vector<std::string> undo, redo;

    void trim() {
        const std::size_t keep = static_cast<std::size_t>(std::max(levels, 1L));
        if (undo.size() > keep)
            undo.erase(undo.begin(), undo.end() - static_cast<long>(keep));
    }
    void edit(const std::string &next) {
        undo.push_back(cur);
        trim();
        redo.clear();
        cur = next;
    }
    bool step(bool back) {
        if (levels == 0)
            back = redo.empty();
        auto &from = back ? undo : redo;
        auto &onto = back ? redo : undo;
        if (from.empty())
            return false;
        onto.push_back(cur);
        cur = from.back();
        from.pop_back();
        trim();
        return true;
    }
};

class Undo : public ::testing::TestWithParam<long> {};

// One edit per user action, then undo and redo at random; with undolevels 0
// "u" alternates between the two newest states.
TEST_P(Undo, RandomSequencesFollowTheModel) {
    const long levels = GetParam();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        Buffer *buf = bt::userbuf("start\n");
        b_num(buf, ob::undolevels) = levels;
        Model model{levels, "start\n", {}, {}};
        for (int step = 0; step < 60; ++step) {
            ++eventcounter;
            const unsigned op = rng() % 4;
            const std::string now = bt::text(buf);
            if (op < 2) {
                const long len = static_cast<long>(now.size());
                const long from = static_cast<long>(rng() % (len + 1));
                const long to = from + static_cast<long>(rng() % (len - from + 1));
                std::string ins(rng() % 5, static_cast<char>('a' + rng() % 26));
                if (rng() % 3 == 0)
                    ins += '\n';
                if (from == to && ins.empty())
                    ins = "x";
                bufwilldo(at(buf, from), true);
                bufreplace(at(buf, from), at(buf, to), ins.data(), static_cast<long>(ins.size()));
                model.edit(now.substr(0, from) + ins + now.substr(to));
            } else {
                const bool back = op == 2;
                const bool ok = model.step(back);
                EXPECT_EQ(bufundo(at(buf, 0), back ? 1 : -1) >= 0, ok)
                    << "seed " << seed << " step " << step;
            }
            ASSERT_EQ(bt::text(buf), model.cur) << "seed " << seed << " step " << step;
            ASSERT_EQ(b_num(buf, ob::bufchars), static_cast<long>(model.cur.size()));
        }
        buffree(buf);
    }
}
INSTANTIATE_TEST_SUITE_P(Levels, Undo, ::testing::Values(0L, 1L, 3L, 20L));

TEST(UndoCases, LevelsAndRedo) {
    Buffer *buf = bt::userbuf("0\n");
    b_num(buf, ob::undolevels) = 3;
    for (const char *t : {"1\n", "2\n", "3\n", "4\n"}) {
        ++eventcounter;
        bufwilldo(at(buf, 0), true);
        bufreplace(at(buf, 0), at(buf, b_num(buf, ob::bufchars)), t, 2);
    }
    EXPECT_GE(bufundo(at(buf, 0), 3), 0); // three steps at once
    EXPECT_EQ(bt::text(buf), "1\n");
    EXPECT_EQ(bufundo(at(buf, 0), 1), -1);
    EXPECT_GE(bufundo(at(buf, 0), -2), 0);
    EXPECT_EQ(bt::text(buf), "3\n");
    ++eventcounter;
    bufwilldo(at(buf, 0), true);
    bufreplace(at(buf, 0), at(buf, 0), "new", 3);
    EXPECT_EQ(buf->redo, nullptr);
    EXPECT_EQ(bufundo(at(buf, 0), -1), -1);
    buffree(buf);
}

TEST(UndoCases, OneEventOneVersion) {
    Buffer *buf = bt::userbuf("aaa\nbbb\n");
    b_num(buf, ob::undolevels) = 5;
    ++eventcounter;
    bufwilldo(at(buf, 0), true);
    bufreplace(at(buf, 0), at(buf, 1), "A", 1);
    bufwilldo(at(buf, 4), true); // same event: no second version
    bufreplace(at(buf, 4), at(buf, 5), "B", 1);
    EXPECT_EQ(bt::text(buf), "Aaa\nBbb\n");
    EXPECT_TRUE(b_bool(buf, ob::modified));
    EXPECT_GE(bufundo(at(buf, 0), 1), 0);
    EXPECT_EQ(bt::text(buf), "aaa\nbbb\n");
    buffree(buf);
}

TEST(UndoCases, NamedMarkComesBack) {
    Buffer *buf = bt::userbuf("one\ntwo\nthree\n");
    b_num(buf, ob::undolevels) = 5;
    namedmark[2] = markalloc(buf, 5);
    ++eventcounter;
    bufwilldo(at(buf, 4), true);
    bufreplace(at(buf, 4), at(buf, 8), nullptr, 0);
    EXPECT_EQ(namedmark[2]->offset, 4);
    EXPECT_EQ(bufundo(at(buf, 0), 1), 4);
    ASSERT_NE(namedmark[2], nullptr);
    EXPECT_EQ(namedmark[2]->offset, 5);
    markfree(namedmark[2]);
    buffree(buf);
}

// U restores the last changed line as it was when the cursor first changed it.
TEST(UndoCases, LineVersion) {
    Buffer *buf = bt::userbuf("first\nsecond\n");
    b_num(buf, ob::undolevels) = 5;
    auto change = [&](long off, const char *t) {
        ++eventcounter;
        bufwilldo(at(buf, off), true);
        bufreplace(at(buf, off), at(buf, off), t, 1);
    };
    change(0, "1");
    change(1, "2");   // same line: the line version stays
    change(9, "x");   // second line: a new line version
    change(10, "y");
    EXPECT_EQ(bt::text(buf), "12first\nsxyecond\n");
    EXPECT_GE(bufundo(at(buf, 9), 0), 0);
    EXPECT_EQ(bt::text(buf), "12first\nsecond\n");
    EXPECT_EQ(bufundo(at(buf, 9), 0), -1); // used up
    EXPECT_GE(bufundo(at(buf, 9), 1), 0);  // and undone by u
    EXPECT_EQ(bt::text(buf), "12first\nsxyecond\n");
    buffree(buf);
}

TEST(UndoCases, InternalBuffersKeepNoVersions) {
    bt::session();
    Buffer *buf = bufalloc("Kovra undo-less", 0, true);
    ++eventcounter;
    bufwilldo(at(buf, 0), true);
    bufreplace(at(buf, 0), at(buf, 0), "x\n", 2);
    EXPECT_EQ(buf->undo, nullptr);
    EXPECT_FALSE(b_bool(buf, ob::modified));
    EXPECT_EQ(bufundo(at(buf, 0), 1), -1);
    buffree(buf);
}

// A version costs a header and a chain; the text blocks stay shared, so the
// session file does not grow by a copy of the text per version.
TEST(UndoCases, VersionsShareText) {
    std::string big;
    for (int i = 0; i < 4000; ++i)
        big += "a line of text number " + std::to_string(i) + "\n";
    Buffer *buf = bt::userbuf(big);
    b_num(buf, ob::undolevels) = 30;
    const auto file = bt::scratchdir() / "KVRTEST.SES";
    sessync();
    const auto before = std::filesystem::file_size(file);
    const long versions = 20;
    for (long i = 0; i < versions; ++i) {
        ++eventcounter;
        bufwilldo(at(buf, 0), true);
        bufreplace(at(buf, 0), at(buf, 1), "A", 1);
    }
    sessync();
    const auto grown = std::filesystem::file_size(file) - before;
    const auto blk = static_cast<std::uintmax_t>(o_num(og::blksize));
    // header + chain + the one text block copied before the change
    EXPECT_LE(grown, static_cast<std::uintmax_t>(versions) * 3 * blk + 16 * blk);
    EXPECT_LT(grown, big.size() * versions / 10); // a copy each would be versions * size
    buffree(buf);
}

// A redo back to a short text whose recorded cursor lay far beyond it
// (taken from the long version it undid) leaves no mark past the end.
TEST(UndoCases, RedoLeavesNoMarkPastTheEnd) {
    std::string tenlines;
    for (int i = 0; i < 10; ++i)
        tenlines += "012345678\n";
    Buffer *buf = bt::userbuf(tenlines);
    b_num(buf, ob::undolevels) = 5;
    Mark *elsewhere = markalloc(buf, 50); // say another window's cursor
    ++eventcounter;
    bufwilldo(at(buf, 90), true);
    bufreplace(at(buf, 10), at(buf, 100), nullptr, 0);
    ++eventcounter;
    ASSERT_GE(bufundo(at(buf, 9), 1), 0);
    elsewhere->offset = 50;
    ++eventcounter;
    ASSERT_GE(bufundo(at(buf, 50), -1), 0);
    EXPECT_EQ(b_num(buf, ob::bufchars), 10);
    EXPECT_LE(elsewhere->offset, 10);
    markfree(elsewhere);
    buffree(buf);
}

} // namespace

namespace {

TEST(Edit, ALastLineGetsItsNewline) {
    const struct {
        const char *text;
        long offset;
        bool added;
        const char *after;
    } table[] = {
        {"", 0, false, ""},
        {"abc", 3, true, "abc\n"},
        {"abc\n", 4, false, "abc\n"},
        {"ab\ncd\n", 2, true, "ab\n\ncd\n"}, // text inserted before a line
        {"ab\ncd\n", 3, false, "ab\ncd\n"},
        {"\xd0\xb6", 2, true, "\xd0\xb6\n"},
    };
    for (const auto &t : table) {
        Buffer *buf = bt::userbuf(t.text);
        EXPECT_EQ(bufendline(buf, t.offset), t.added) << t.text;
        EXPECT_EQ(bt::text(buf), t.after) << t.text;
    }
}

} // namespace
