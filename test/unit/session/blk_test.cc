// The session file among processes: names, sharing, crashes and recovery,
// and the checks made before an existing file is written into.
#include "fixture.hh"

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "message/message.hh"

using namespace sestest;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void spit(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Another kovra: a child process that opens a session, reports that it has
// it, and waits until told to close it normally or to vanish as in a crash.
class Other {
public:
    // `session` empty: a generated name in `dir`.
    Other(const std::string &dir, const std::string &session, const std::string &text = "") {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            setoptions(2048, dir);
            if (!session.empty())
                o_settext(og::session, session);
            lowinit(record);
            if (!text.empty()) {
                const BlockNo h = lowalloc("left behind");
                lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
                sessync();
            }
            char c = 'r';
            if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
                _exit(2);
            if (c == 'c')
                sesclose();
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        pollfd p{ready[0], POLLIN, 0};
        char c = 0;
        ok_ = poll(&p, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c == 'r';
        close(ready[0]);
    }
    ~Other() { finish(true); }
    bool ready() const { return ok_; }
    // Lets the child end: closing the session, or crashing.
    void finish(bool closing) {
        if (pid_ <= 0)
            return;
        const char c = closing ? 'c' : 'x';
        if (write(go_, &c, 1) != 1)
            kill(pid_, SIGKILL);
        close(go_);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool ok_ = false;
};

class SessionFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makedir();
    }
    void TearDown() override {
        sesclose();
        std::filesystem::remove_all(dir);
    }
    void openfile(const std::string &session, bool recover = false, long blksize = 2048) {
        setoptions(blksize, dir);
        if (!session.empty())
            o_settext(og::session, session);
        o_num(og::recovering) = recover;
        reported.clear();
        lowinit(record);
    }
    // A closed session file holding one buffer.
    std::string sessionbytes(const std::string &path, long blksize = 2048) {
        openfile(path, false, blksize);
        const BlockNo h = lowalloc("kept");
        const std::string text(static_cast<std::size_t>(blksize * 3), 'k');
        lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
        sesclose();
        return slurp(path);
    }
    std::string dir;
};

TEST_F(SessionFile, GeneratedNamesAreNumberedPrivateAndTemporary) {
    Other first(dir, "");
    ASSERT_TRUE(first.ready());
    EXPECT_TRUE(exists(dir + "/KVR00001.SES"));
    openfile("");
    EXPECT_STREQ(o_text(og::session), (dir + "/KVR00002.SES").c_str());
    EXPECT_TRUE(o_bool(og::tempsession));
    EXPECT_TRUE(o_bool(og::newsession));
    struct stat st;
    ASSERT_EQ(stat(o_text(og::session), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    first.finish(true);
    EXPECT_FALSE(exists(dir + "/KVR00001.SES"));
    sesclose();
    EXPECT_FALSE(exists(dir + "/KVR00002.SES"));
}

// A temporary session named relative to the current directory is deleted
// where it was made, even after the editor changed its directory, and a file
// of that name in the new directory is left alone.
TEST_F(SessionFile, TemporaryFileGoesWhereverTheEditorMoved) {
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::create_directories(dir + "/made");
    std::filesystem::create_directories(dir + "/moved");
    spit(dir + "/moved/KVR00001.SES", "someone else's\n");
    std::filesystem::current_path(dir);
    setoptions(2048, "made");
    reported.clear();
    lowinit(record);
    EXPECT_STREQ(o_text(og::session), "made/KVR00001.SES");
    std::filesystem::current_path(dir + "/moved");
    sesclose();
    std::filesystem::current_path(old);
    EXPECT_FALSE(exists(dir + "/made/KVR00001.SES"));
    EXPECT_EQ(slurp(dir + "/moved/KVR00001.SES"), "someone else's\n");
}

TEST_F(SessionFile, ForeignNamesArePassedOver) {
    spit(dir + "/target", "not yours");
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/KVR00001.SES").c_str()), 0);
    openfile("");
    EXPECT_STREQ(o_text(og::session), (dir + "/KVR00002.SES").c_str());
    EXPECT_EQ(slurp(dir + "/target"), "not yours");
}

TEST_F(SessionFile, TheFirstUsableDirectoryOfSessionpath) {
    std::filesystem::create_directory(dir + "/tmp");
    setoptions(2048, dir + "/nodir:" + dir + "/tmp/");
    lowinit(record);
    EXPECT_STREQ(o_text(og::session), (dir + "/tmp/KVR00001.SES").c_str());
}

TEST_F(SessionFile, BusyWhileAnotherProgramHasIt) {
    const std::string path = dir + "/named.ses";
    Other holder(dir, path);
    ASSERT_TRUE(holder.ready());
    EXPECT_EXIT(openfile(path), ::testing::ExitedWithCode(1), "session file busy");
}

TEST_F(SessionFile, CrashedSessionIsInUseUntilRecovered) {
    const std::string path = dir + "/crashed.ses";
    {
        Other crashing(dir, path, "survives\n");
        ASSERT_TRUE(crashing.ready());
        crashing.finish(false);
    }
    const std::string before = slurp(path);
    EXPECT_NE(sesdecode::decode(path).root.pid, 0u);
    EXPECT_EXIT(openfile(path), ::testing::ExitedWithCode(1), "already in use");
    EXPECT_EQ(slurp(path), before);
    openfile(path, true);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].name, "left behind");
    EXPECT_EQ(reported[0].chars, 9);
    EXPECT_EQ(reported[0].lines, 1);
    EXPECT_EQ(readtext(reported[0].head), "survives\n");
    EXPECT_FALSE(o_bool(og::tempsession));
    sesclose();
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(sesdecode::decode(path).root.pid, 0u);
}

// A fatal error keeps the session file as the last commit left it: what
// changed after that commit is not written.
TEST_F(SessionFile, AFatalErrorKeepsTheLastCommit) {
    EXPECT_EXIT(
        {
            openfile("");
            const BlockNo h = lowalloc("precious");
            lowinsert(h, 0, "committed\n", 10);
            sessync();
            lowinsert(h, 0, "not yet ", 8);
            msgfatal("[s]$1", "something broke");
        },
        ::testing::ExitedWithCode(1), "something broke");
    const std::string path = dir + "/KVR00001.SES";
    ASSERT_TRUE(exists(path));
    const sesdecode::Session s = sesdecode::decode(path);
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    ASSERT_NE(s.find("precious"), nullptr);
    EXPECT_EQ(s.find("precious")->text, "committed\n");
    EXPECT_NE(s.root.pid, 0u);
    openfile("", true);
    EXPECT_STREQ(o_text(og::session), path.c_str());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(readtext(reported[0].head), "committed\n");
}

TEST_F(SessionFile, ANewFileGetsAWholeFirstBlock) {
    for (const long size : {512L, 2048L, 8192L}) {
        const std::string path = dir + "/first" + std::to_string(size);
        openfile(path, false, size);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, std::max(1024L, size));
        EXPECT_EQ(sesdecode::decode(path).problems, std::vector<std::string>{});
        sesclose();
        openfile(path, false, 2048);
        EXPECT_EQ(o_num(og::blksize), size); // the file's own block size wins
        sesclose();
    }
}

// An empty file holds nothing to lose (a session that died as it made its
// file): it is taken as a new session.
TEST_F(SessionFile, AnEmptyFileBecomesANewSession) {
    const std::string path = dir + "/empty.ses";
    spit(path, "");
    openfile(path, true);
    EXPECT_TRUE(reported.empty());
    sesclose();
    EXPECT_EQ(sesdecode::decode(path).problems, std::vector<std::string>{});
}

// Files that are not sound session files are refused before anything is
// written, each with its reason.
TEST_F(SessionFile, RefusesWhatIsNoSessionFile) {
    const std::string path = dir + "/valid.ses";
    const std::string good = sessionbytes(path);
    const sesdecode::Session s = sesdecode::decode(path);
    ASSERT_EQ(s.problems, std::vector<std::string>{});
    const unsigned slot = s.root.seq & 1;
    auto with = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
        std::string b = good;
        for (const uint8_t c : bytes)
            b[at++] = static_cast<char>(c);
        return b;
    };
    // The committed record with a field changed and its sum made right,
    // and the other record spoilt so that it cannot stand in.
    auto root = [&](std::size_t at, uint32_t value) {
        std::string b = good;
        for (int i = 0; i < 4; ++i)
            b[slot * 512 + at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
        const uint32_t sum = sesdecode::crc32c(0, b.substr(slot * 512, 508));
        for (int i = 0; i < 4; ++i)
            b[slot * 512 + 508 + static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i) & 0xff);
        b[(1 - slot) * 512] = 'x';
        return b;
    };
    // The earlier format: its magic word first, then the pid, the block size
    // and a table of 16-bit block numbers.
    std::string oldformat(3 * 2048, '\0');
    oldformat.replace(0, 10, std::string("\xAD\xDE\x00\x02\x01\x00\x00\x00\x00\x08", 10));
    std::string later = with(6, {3, 0});
    later[512 + 6] = 3;
    const struct {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"an ordinary file", "line one\nline two\n", "is not a session file"},
        {"half a record", good.substr(0, 300), "is not a session file"},
        {"a file of the earlier format", oldformat, "is a session file of another format"},
        {"a later version", later, "is a session file of another format"},
        {"both records spoilt", with(40, {0xff}).replace(512 + 40, 1, "\xff"), "is damaged"},
        {"cut at a block boundary", good.substr(0, 2 * 2048), "is damaged"},
        {"a block size -b refuses", root(8, 3000), "is damaged"},
        {"a directory beyond the end", root(36, 0x7fff), "is damaged"},
        {"more blocks than the file has", root(32, static_cast<uint32_t>(good.size() / 2048 + 3)), "is damaged"},
    };
    for (const auto &c : cases) {
        const std::string bad = dir + "/bad.ses";
        spit(bad, c.bytes);
        for (const bool recover : {false, true}) {
            EXPECT_EXIT(openfile(bad, recover), ::testing::ExitedWithCode(1), c.reason) << c.what;
            EXPECT_TRUE(slurp(bad) == c.bytes) << c.what << ": changed";
        }
    }
    // The unchanged file is still accepted.
    openfile(path);
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(SessionFile, ANamedFileOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file away";
    const std::string path = dir + "/theirs.ses";
    const std::string bytes = sessionbytes(path);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EXIT(openfile(path, true), ::testing::ExitedWithCode(1), "belongs to another user");
    EXPECT_TRUE(slurp(path) == bytes);
}

// A file taken over becomes private to its owner.
TEST_F(SessionFile, ATakenFileGetsMode0600) {
    const std::string path = dir + "/open.ses";
    (void)sessionbytes(path);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    openfile(path, true);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// One damaged text block costs the buffer that uses it, with every version
// of it; the other buffers come back.
TEST_F(SessionFile, ADamagedBlockCostsItsBuffer) {
    const std::string path = dir + "/hurt.ses";
    openfile(path);
    const BlockNo a = lowalloc("hurt"), b = lowalloc("whole");
    const std::string ta(6000, 'a'), tb = "fine\n";
    lowinsert(a, 0, ta.data(), static_cast<long>(ta.size()));
    lowinsert(b, 0, tb.data(), static_cast<long>(tb.size()));
    const BlockNo v = lowdup(a);
    lowsetversion(v, LowRole::undo, 1, 0, 0);
    lowinsert(a, 0, "x", 1);
    sesclose();
    std::string bytes = slurp(path);
    const sesdecode::Session s = sesdecode::decode(path);
    const uint32_t victim = s.find("hurt")->entries.back().blk;
    bytes[static_cast<std::size_t>(victim) * 2048 + 100] ^= 0x20;
    spit(path, bytes);
    ASSERT_NE(sesdecode::decodebytes(bytes).problems, std::vector<std::string>{});

    testing::internal::CaptureStderr();
    openfile(path, true);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("session file " + path + ": buffer hurt damaged"), std::string::npos) << said;
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].name, "whole");
    EXPECT_EQ(readtext(reported[0].head), tb);
    // The damaged buffer's blocks are free again, and the next commit is sound.
    const BlockNo c = lowalloc("after");
    lowinsert(c, 0, ta.data(), static_cast<long>(ta.size()));
    sessync();
    const sesdecode::Session after = sesdecode::decode(path);
    EXPECT_EQ(after.problems, std::vector<std::string>{});
    EXPECT_EQ(after.find("hurt"), nullptr);
    EXPECT_EQ(after.find("after")->text, ta);
}

// Faults a crash cannot make (the sums are right, the structure is not) are
// no file this editor wrote: refused, untouched.
TEST_F(SessionFile, RefusesContradictionsWithRightSums) {
    const std::string path = dir + "/made.ses";
    openfile(path, false, 512);
    const BlockNo h = lowalloc("tree");
    const std::string text(512 * 200, 't');
    lowinsert(h, 0, text.data(), static_cast<long>(text.size()));
    sesclose();
    const std::string good = slurp(path);
    const sesdecode::Session s = sesdecode::decode(path);
    const sesdecode::Header &hd = *s.find("tree");
    ASSERT_GE(hd.height, 1u);
    // Writes a 32-bit value into block n and puts its sum right.
    auto patch = [&](std::string b, uint32_t n, std::size_t at, uint32_t value, unsigned bytes = 4) {
        for (unsigned i = 0; i < bytes; ++i)
            b[n * 512 + at + i] = static_cast<char>(value >> (8 * i) & 0xff);
        const uint32_t sum = sesdecode::blocksum(n, b.substr(n * 512, 512));
        for (int i = 0; i < 4; ++i)
            b[n * 512 + 508 + static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i) & 0xff);
        return b;
    };
    const uint32_t root = hd.root, leaf = hd.nodes[1], text0 = hd.entries[0].blk;
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"a node that lists itself", patch(good, root, 4, root)},
        {"a leaf listed as a text block", patch(good, leaf, 4, root)},
        {"a text block listed as a leaf", patch(good, root, 4, text0)},
        {"a child beyond the end", patch(good, root, 4, 0x00ffffff)},
        {"totals that disagree", patch(good, root, 8, 3, 1)},
        {"more newlines than the text holds", patch(good, leaf, 10, 7, 2)},
        {"an empty text block", patch(good, leaf, 8, 0, 2)},
    };
    for (const auto &c : cases) {
        const std::string bad = dir + "/bad.ses";
        spit(bad, c.bytes);
        EXPECT_EXIT(openfile(bad, true, 512), ::testing::ExitedWithCode(1), "is damaged") << c.what;
        EXPECT_TRUE(slurp(bad) == c.bytes) << c.what << ": changed";
    }
}

// With -r and no -f: the session committed last; the others are named; a
// live, foreign or broken file counts as missing.
TEST_F(SessionFile, RecoveryTakesTheNewestAndNamesTheOthers) {
    Other live(dir, "");
    ASSERT_TRUE(live.ready());
    spit(dir + "/KVR00002.SES", "garbage, not a session");
    {
        Other crashing(dir, dir + "/elsewhere.ses", "in a symlink\n");
        ASSERT_TRUE(crashing.ready());
        crashing.finish(false);
    }
    ASSERT_EQ(symlink((dir + "/elsewhere.ses").c_str(), (dir + "/KVR00003.SES").c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/KVR00004.SES"));
    for (const char *name : {"/KVR00006.SES", "/KVR00005.SES"}) {
        Other crashing(dir, dir + name, std::string(name + 1) + "\n");
        ASSERT_TRUE(crashing.ready());
        crashing.finish(false);
    }
    testing::internal::CaptureStdout();
    openfile("", true);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(o_text(og::session), (dir + "/KVR00005.SES").c_str());
    EXPECT_TRUE(o_bool(og::tempsession)); // a normal end deletes it
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(readtext(reported[0].head), "KVR00005.SES\n");
    EXPECT_NE(said.find("other sessions left behind: " + dir + "/KVR00006.SES"), std::string::npos) << said;
    sesclose();
    EXPECT_FALSE(exists(dir + "/KVR00005.SES"));
    EXPECT_TRUE(exists(dir + "/KVR00006.SES"));
}

TEST_F(SessionFile, NothingToRecoverSaysWhy) {
    EXPECT_EXIT(openfile("", true), ::testing::ExitedWithCode(1), "no such session");
    spit(dir + "/KVR00001.SES", "not a session\n");
    EXPECT_EXIT(openfile("", true), ::testing::ExitedWithCode(1),
                "KVR00001.SES is not a session file\nno such session");
}

TEST_F(SessionFile, RamSessionTouchesNoFile) {
    openfile("ram");
    const BlockNo h = lowalloc("in memory");
    const std::string text(5000, 'r');
    lowinsert(h, 0, text.data(), 5000);
    sessync();
    EXPECT_EQ(readtext(h), text);
    sesclose();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Block numbers of 32 bits: a session of far more than 65,535 blocks.
TEST_F(SessionFile, ManyBlocks) {
    const std::string path = dir + "/many.ses";
    openfile(path, false, 512);
    const BlockNo h = lowalloc("growing");
    const std::string chunk(1 << 20, 'f');
    for (int i = 0; i < 40; ++i)
        lowinsert(h, lowlength(h), chunk.data(), static_cast<long>(chunk.size()));
    sesclose();
    const sesdecode::Session s = sesdecode::decode(path);
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    EXPECT_GT(s.root.nblocks, 80000u);
    EXPECT_EQ(s.find("growing")->text.size(), 40u << 20);
    openfile(path, false, 512);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].chars, 40L << 20);
}

} // namespace
