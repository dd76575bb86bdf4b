// The buffer registry, the buffer options and the rebuild from a restarted
// session file.
#include "fixture.hh"

#include <cstdlib>
#include <cstring>

namespace {

using bt::at;

// Freeing the second of three untitled buffers must make its name available again, while the
// others keep theirs.
TEST(Buffer, UntitledNamesAreReused) {
    bt::session();
    Buffer *one = bufalloc(nullptr, 0, false);
    Buffer *two = bufalloc(nullptr, 0, false);
    Buffer *three = bufalloc(nullptr, 0, false);
    const std::string n1 = b_name(one), n2 = b_name(two), n3 = b_name(three);
    ASSERT_TRUE(n1.starts_with("Kovra untitled #"));
    EXPECT_NE(n1, n2);
    EXPECT_NE(n2, n3);
    EXPECT_EQ(b_num(three, ob::bufid), b_num(two, ob::bufid) + 1);
    buffree(two);
    Buffer *again = bufalloc(nullptr, 0, false);
    EXPECT_EQ(b_name(again), n2);
    buffree(one);
    buffree(three);
    buffree(again);
}

// The buffers are made in the order b, a, so a list kept in order of creation would fail.
TEST(Buffer, ListSortedAndNamesUnique) {
    bt::session();
    Buffer *b = bufalloc("sort-b", 0, false);
    Buffer *a = bufalloc("sort-a", 0, false);
    // Asking for an existing name returns that buffer, and the true passed here does not turn it
    // into an internal one.
    EXPECT_EQ(bufalloc("sort-b", 0, true), b);
    EXPECT_FALSE(b_bool(b, ob::internal));
    const char *prev = "";
    for (Buffer *p = kovra_buffers; p; p = p->next) {
        EXPECT_LE(std::strcmp(prev, b_name(p)), 0);
        prev = b_name(p);
    }
    // The new title sorts behind sort-b, so the buffer has to change its place in the list as well
    // as its name.
    buftitle(a, "sort-c");
    EXPECT_STREQ(b_name(a), "sort-c");
    EXPECT_EQ(buffind("sort-a"), nullptr);
    EXPECT_EQ(buffind("sort-c"), a);
    prev = "";
    for (Buffer *p = kovra_buffers; p; p = p->next) {
        EXPECT_LE(std::strcmp(prev, b_name(p)), 0);
        prev = b_name(p);
    }
    buffree(a);
    buffree(b);
}

// A quote and one letter name a cut buffer, a quote and several letters the initials of a buffer's
// name, and a number, with or without #, the bufid.
TEST(Buffer, FindByInitialsCutNameAndNumber) {
    bt::session();
    Buffer *list = bufalloc("Kovra buffer list", 0, true);
    Buffer *user = bufalloc("find-me", 0, false);
    Mark from = at(user, 0), to = at(user, 0);
    bufreplace(from, to, "text\n", 5);
    // Moved behind the 5 inserted characters, so that the yank takes the whole text.
    to.offset = 5;
    cutyank('a', from, to, 'c', false);
    EXPECT_EQ(buffind("\"a"), buffind("Kovra cut buffer a"));
    EXPECT_NE(buffind("\"a"), nullptr);
    EXPECT_EQ(buffind("\"Kbl"), list);
    const std::string id = std::to_string(b_num(user, ob::bufid));
    EXPECT_EQ(buffind(id), user);
    EXPECT_EQ(buffind("#" + id), user);
    EXPECT_EQ(buffind("\"%"), nullptr);
    EXPECT_EQ(buffind("no such buffer"), nullptr);

    b_settext(user, ob::filename, "find-me.txt");
    const std::string hash = "#" + id;
    const char *cp = hash.c_str();
    EXPECT_EQ(buffilenumber(cp), std::optional<std::string>("find-me.txt"));
    // buffilenumber moves the pointer it is given and leaves it on the last digit, not behind it.
    EXPECT_EQ(*cp, hash.back());
    o_settext(og::previousfile, "prev.txt");
    const char *bare = "#";
    // A # without a number stands for the previous file, and an unknown number gives nothing.
    EXPECT_EQ(buffilenumber(bare), std::optional<std::string>("prev.txt"));
    const char *none = "#999999";
    EXPECT_EQ(buffilenumber(none), std::nullopt);
    buffree(user);
}

// A new buffer takes its options from bufdefopts when it is made. Changing the defaults later
// leaves existing buffers alone: old keeps 8 while young starts with 4.
TEST(Buffer, DefaultsComeFromTheDefaultOptionsBuffer) {
    bt::session();
    ASSERT_NE(bufdefopts, nullptr);
    EXPECT_STREQ(b_name(bufdefopts), "Kovra default options");
    EXPECT_EQ(b_num(bufdefopts, ob::tabstop), 8);
    EXPECT_STREQ(b_text(bufdefopts, ob::ccprg), "gcc -c ($1?$1:$2)");
    Buffer *old = bufalloc("defaults-old", 0, false);
    // optset works on the buffer chosen here, so the next ts=4 changes the defaults and not old.
    bufoptions(bufdefopts);
    std::string out;
    ASSERT_TRUE(optset(false, "ts=4", out, 1000));
    Buffer *young = bufalloc("defaults-new", 0, false);
    EXPECT_EQ(b_num(old, ob::tabstop), 8);
    EXPECT_EQ(b_num(young, ob::tabstop), 4);
    EXPECT_EQ(b_letter(young, ob::putstyle), 'c');
    EXPECT_TRUE(young->options[ob::bufname].flags & OPT_LOCKED);
    bufoptions(young);
    EXPECT_EQ(optgetstr("bufname"), std::optional<std::string>("defaults-new"));
    // Locked against set, although buftitle can still rename a buffer.
    EXPECT_FALSE(optset(false, "bufname=x", out, 1000));
    ASSERT_TRUE(optset(false, "ts=8", out, 1000)); // young's own
    bufoptions(bufdefopts);
    // Setting young's own tabstop left the default at 4. It goes back to 8 here, the value this
    // test expects at its start.
    ASSERT_TRUE(optset(false, "ts=8", out, 1000));
    buffree(old);
    buffree(young);
    EXPECT_EQ(bufdefault, bufdefopts);
}

// A mark left in a freed buffer must not dangle: it moves to offset 0 of bufdefopts. The mark
// itself still belongs to the caller, who frees it.
TEST(Buffer, FreeMovesMarksAndFreesVersions) {
    Buffer *buf = bt::userbuf("some text\n");
    b_num(buf, ob::undolevels) = 3;
    // A new event count makes the change a user action of its own, so bufwilldo keeps a version
    // and buffree has one to free.
    ++eventcounter;
    bufwilldo(at(buf, 0), true);
    bufreplace(at(buf, 0), at(buf, 4), "more", 4);
    ASSERT_NE(buf->undo, nullptr);
    Mark *m = markalloc(buf, 5);
    buffree(buf);
    EXPECT_EQ(m->buffer, bufdefopts);
    EXPECT_EQ(m->offset, 0);
    markfree(m);
}

// The 3000 lines make 28890 characters, more than one block can hold, so the copy has to cross
// block borders.
TEST(Buffer, MemoryCopiesAcrossBlocks) {
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += "line " + std::to_string(i) + "\n";
    Buffer *buf = bt::userbuf(big);
    EXPECT_EQ(b_num(buf, ob::buflines), 3000);
    char *copy = bufmemory(at(buf, 100), at(buf, 20000));
    // The end is exclusive: 20000 - 100 gives 19900 characters. Building the string without a
    // length also checks that the copy ends in a NUL.
    EXPECT_EQ(std::string(copy), big.substr(100, 19900));
    safefree(copy);
    EXPECT_EQ(bt::text(buf), big);
    buffree(buf);
}

// ---- restart: a crashed session reopened with -r

// The session file shared by the parent and the re-executed children.
std::string restartfile() {
    // A re-executed child inherits the variable and so gets the parent's path, instead of working
    // out one of its own.
    if (const char *p = std::getenv("KOVRA_TEST_RESTART"))
        return p;
    const std::string p = (bt::scratchdir() / "RESTART.SES").string();
    setenv("KOVRA_TEST_RESTART", p.c_str(), 1);
    return p;
}

// Each entry is the whole text at one stage, not an addition to the one before.
const char *const states[] = {"first draft\n", "second draft\n", "third draft\n",
                              "fourth draft\n"};

// Edits a user buffer through three user actions and a cut buffer, writes
// everything out and dies without closing the session.
[[noreturn]] void crash(const std::string &file) {
    optglobinit();
    o_settext(og::session, file);
    bufinit();
    eventcounter = 10;
    Buffer *buf = bufalloc("notes.txt", 0, false);
    b_num(buf, ob::undolevels) = 10;
    // Inserted before the first bufwilldo, so this text is what the first user action saves as a
    // version.
    bufreplace(at(buf, 0), at(buf, 0), states[0], static_cast<long>(std::strlen(states[0])));
    for (int i = 1; i < 4; ++i) {
        // Each pass saves the present text and then replaces all of it. After the third the buffer
        // holds the fourth draft, with the first three as versions.
        ++eventcounter;
        bufwilldo(at(buf, 0), true);
        bufreplace(at(buf, 0), at(buf, b_num(buf, ob::bufchars)), states[i],
                   static_cast<long>(std::strlen(states[i])));
    }
    Mark from = at(buf, 0), to = at(buf, 6);
    cutyank('q', from, to, 'c', false);
    sessync();
    // Leaves without running destructors or exit handlers, so nothing gets a chance to close the
    // session.
    std::_Exit(0);
}

// The exit code 1 makes the parent's EXPECT_EXIT fail, and the reason goes to stderr, where the
// parent can show it.
[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "restart: %s\n", why.c_str());
    std::_Exit(1);
}

[[noreturn]] void recover(const std::string &file) {
    optglobinit();
    o_settext(og::session, file);
    // Has to be set before bufinit, which opens the session and rebuilds the buffers.
    o_num(og::recovering) = 1;
    bufinit();
    Buffer *buf = buffind("notes.txt");
    if (!buf)
        fail("no buffer");
    // The saved versions carry the buffer's name too, so a rebuild that took each header for a
    // buffer would count more than one.
    int same = 0;
    for (Buffer *b = kovra_buffers; b; b = b->next)
        same += std::string_view(b_name(b)) == "notes.txt";
    if (same != 1)
        fail("versions became buffers");
    if (bt::text(buf) != states[3])
        fail("current text is " + bt::text(buf));
    if (!b_bool(buf, ob::readonly) || !b_bool(buf, ob::modified))
        fail("not read-only and modified");
    if (!b_text(buf, ob::filename) || std::string(b_text(buf, ob::filename)) != "notes.txt")
        fail("no file name");
    int versions = 0;
    for (UndoVersion *v = buf->undo; v; v = v->next, ++versions)
        if (v->next && v->next->changes > v->changes)
            fail("undo list not newest first");
    // Three versions, and the line version apart from them.
    if (versions != 3)
        fail("undo list has " + std::to_string(versions) + " versions");
    if (!buf->undoline)
        fail("no line version");
    // The yank took the 6 characters of "fourth", and the cut buffer holds them with a newline
    // added.
    Buffer *cut = buffind("Kovra cut buffer q");
    if (!cut || !b_bool(cut, ob::internal) || b_bool(cut, ob::modified) ||
        bt::text(cut) != "fourth\n")
        fail("cut buffer q lost");
    eventcounter = 100;
    b_num(buf, ob::undolevels) = 10; // options are not kept in the session file
    // One step back gives the third draft and another the second. The count -2 then redoes both
    // steps and must end at the fourth.
    if (bufundo(at(buf, 0), 1) < 0 || bt::text(buf) != states[2])
        fail("undo gives " + bt::text(buf));
    if (bufundo(at(buf, 0), 1) < 0 || bt::text(buf) != states[1])
        fail("second undo gives " + bt::text(buf));
    if (bufundo(at(buf, 0), -2) < 0 || bt::text(buf) != states[3])
        fail("redo gives " + bt::text(buf));
    std::fprintf(stderr, "restart ok\n");
    std::_Exit(0);
}

// The order matters: recover reads the file that crash left behind. The threadsafe style
// re-executes the program for each child, so the two share nothing but that file and the
// environment.
TEST(BufferRestartDeathTest, CrashedSessionComesBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Called in the parent first, so that the variable is set before a child starts.
    const std::string file = restartfile();
    EXPECT_EXIT(crash(file), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(recover(file), ::testing::ExitedWithCode(0), "restart ok");
}

} // namespace
