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
    EXPECT_NE(sesdecode::decode(path).pid, 0u);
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
    EXPECT_EQ(sesdecode::decode(path).pid, 0u);
}

TEST_F(SessionFile, TemporaryFileSurvivesAFatalError) {
    EXPECT_EXIT(
        {
            openfile("");
            const BlockNo h = lowalloc("precious");
            lowinsert(h, 0, "unsaved work\n", 13);
            msgfatal("[s]$1", "something broke");
        },
        ::testing::ExitedWithCode(1), "something broke");
    const std::string path = dir + "/KVR00001.SES";
    ASSERT_TRUE(exists(path));
    const sesdecode::Session s = sesdecode::decode(path);
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    ASSERT_NE(s.find("precious"), nullptr);
    EXPECT_EQ(s.find("precious")->text, "unsaved work\n");
    o_num(og::recovering) = 1;
    openfile("", true);
    EXPECT_STREQ(o_text(og::session), path.c_str());
    ASSERT_EQ(reported.size(), 1u);
}

TEST_F(SessionFile, ANewFileGetsAWholeFirstBlock) {
    for (const long size : {512L, 2048L, 8192L}) {
        const std::string path = dir + "/first" + std::to_string(size);
        openfile(path, false, size);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, std::max(2048L, size));
        sesclose();
        openfile(path, false, 2048);
        EXPECT_EQ(o_num(og::blksize), size); // the file's own block size wins
        sesclose();
    }
}

// Files that are not session files are refused before anything is written.
TEST_F(SessionFile, RefusesWhatIsNoSessionFile) {
    const std::string path = dir + "/valid.ses";
    const std::string good = sessionbytes(path);
    auto with = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
        std::string b = good;
        for (const uint8_t c : bytes)
            b[at++] = static_cast<char>(c);
        return b;
    };
    const unsigned firsthead = static_cast<uint8_t>(good[12]) | static_cast<uint8_t>(good[13]) << 8;
    const std::size_t chain = (static_cast<uint8_t>(good[firsthead * 2048 + 12]) |
                               static_cast<uint8_t>(good[firsthead * 2048 + 13]) << 8) * 2048u;
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"an ordinary file", "line one\nline two\n"},
        {"an empty file", ""},
        {"half a block", good.substr(0, 1024)},
        {"cut at a block boundary", good.substr(0, 2 * 2048)},
        {"a block size -b refuses", with(8, {0x00, 0x03})},
        {"an odd block size", with(8, {0x01, 0x08})},
        {"a slot beyond the end", with(12, {0xff, 0x7f})},
        {"a continuation beyond the end", with(10, {0x00, 0x40})},
        {"a chain that loops", with(chain, {static_cast<uint8_t>(chain / 2048), 0})},
        {"a block of more than blksize characters", with(chain + 4, {0x00, 0x10})},
        // Freed when the list is read, the block would come back to life
        // when the chain block is next written.
        {"an entry after the end of a chain block's list",
         with(chain + 2 + 10 * 6, {static_cast<uint8_t>(good[chain + 2]), static_cast<uint8_t>(good[chain + 3]), 1, 0, 0, 0})},
    };
    for (const auto &c : cases) {
        const std::string bad = dir + "/bad.ses";
        spit(bad, c.bytes);
        EXPECT_EXIT(openfile(bad), ::testing::ExitedWithCode(1), "no such session") << c.what;
        EXPECT_EQ(slurp(bad), c.bytes) << c.what;
    }
    // The unchanged file is still accepted.
    openfile(path);
    EXPECT_EQ(reported.size(), 1u);
}

// One text block listed more often than an allocation count can hold is no
// file this editor wrote (every listing needs its own header and chain):
// accepting it would wrap the count and hand the block out again.
TEST_F(SessionFile, RefusesATextBlockListedTooOften) {
    constexpr unsigned bs = 512, E = (bs - 2) / 6;
    const unsigned chains = 65536 / E + 1, text = 2 + chains;
    std::string b(static_cast<std::size_t>(text + 1) * bs, '\0');
    auto put16 = [&](std::size_t at, unsigned v) {
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>(v >> 8);
    };
    put16(0, 0xDEAD);
    put16(2, 0x0200);
    put16(8, bs);
    put16(12, 1);     // the one header
    put16(bs + 12, 2); // its first chain block
    for (unsigned c = 2; c < 2 + chains; ++c) {
        put16(c * bs, c + 1 < 2 + chains ? c + 1 : 0);
        for (unsigned s = 0; s < E; ++s) {
            put16(c * bs + 2 + s * 6, text);
            put16(c * bs + 4 + s * 6, 1);
        }
    }
    b[text * bs] = 't';
    const std::string bad = dir + "/often.ses";
    spit(bad, b);
    EXPECT_EXIT(openfile(bad), ::testing::ExitedWithCode(1), "no such session");
    EXPECT_EQ(slurp(bad), b);
}

// A crash can leave a text block written and its chain entry not, or the
// reverse. The newline counts of a restarted session come from the text, so
// that line numbers stay right and nothing reads past a block.
TEST_F(SessionFile, RestartCountsNewlinesInTheText) {
    const std::string path = dir + "/lines.ses";
    std::string model;
    for (int i = 1; model.size() < 3 * 2048; ++i)
        model += "line " + std::to_string(i) + "\n";
    openfile(path);
    const BlockNo h = lowalloc("lines");
    lowinsert(h, 0, model.data(), static_cast<long>(model.size()));
    sesclose();

    std::string bytes = slurp(path);
    const sesdecode::Session s = sesdecode::decode(path);
    ASSERT_EQ(s.heads.size(), 1u);
    ASSERT_GE(s.heads[0].entries.size(), 2u);
    const std::size_t entries = s.heads[0].chains[0] * 2048u + 2;
    auto setnlines = [&](std::size_t i, unsigned v) {
        bytes[entries + i * 6 + 4] = static_cast<char>(v & 0xff);
        bytes[entries + i * 6 + 5] = static_cast<char>(v >> 8);
    };
    setnlines(0, s.heads[0].entries[0].nlines + 40);
    setnlines(1, s.heads[0].entries[1].nlines - 30);
    spit(path, bytes);

    openfile(path);
    ASSERT_EQ(reported.size(), 1u);
    const long lines = std::count(model.begin(), model.end(), '\n');
    EXPECT_EQ(reported[0].lines, lines);
    EXPECT_EQ(readtext(reported[0].head), model);
    long start = 0;
    for (long line = 1; line <= lines; ++line) {
        ASSERT_EQ(lowline(reported[0].head, line), start) << line;
        start = static_cast<long>(model.find('\n', static_cast<std::size_t>(start))) + 1;
    }
}

// The format lets a chain block before the last hold fewer entries than it
// could (the list of each chain block ends at its first empty slot). Such a
// chain reads as the whole list and stays whole through later changes.
TEST_F(SessionFile, ChainBlocksThatAreNotFull) {
    constexpr unsigned bs = 512, E = (bs - 2) / 6, keep = E - 5;
    const std::string path = dir + "/loose.ses";
    std::string model;
    for (int i = 0; model.size() < 100 * 460; ++i)
        model += "row " + std::to_string(i) + "\n";
    openfile(path, false, bs);
    lowinsert(lowalloc("loose"), 0, model.data(), static_cast<long>(model.size()));
    sesclose();

    // Move the last five entries of the first chain block to the front of
    // the second.
    std::string b = slurp(path);
    const sesdecode::Session s = sesdecode::decode(path);
    ASSERT_EQ(s.heads.size(), 1u);
    ASSERT_EQ(s.heads[0].chains.size(), 2u);
    const std::size_t first = s.heads[0].chains[0] * bs + 2, second = s.heads[0].chains[1] * bs + 2;
    const std::size_t later = s.heads[0].entries.size() - E;
    ASSERT_LE(later + 5, E);
    std::string moved = b.substr(first + keep * 6, 5 * 6) + b.substr(second, later * 6);
    b.replace(second, moved.size(), moved);
    b.replace(first + keep * 6, 5 * 6, std::string(5 * 6, '\0'));
    spit(path, b);
    ASSERT_NE(sesdecode::decode(path).problems, std::vector<std::string>{});

    openfile(path, false, bs);
    ASSERT_EQ(reported.size(), 1u);
    const BlockNo h = reported[0].head;
    EXPECT_EQ(readtext(h), model);
    EXPECT_EQ(reported[0].chars, static_cast<long>(model.size()));
    const long mid = static_cast<long>(model.size() / 2);
    lowinsert(h, mid, "inserted\n", 9);
    model.insert(static_cast<std::size_t>(mid), "inserted\n");
    lowdelete(h, 100, 5000);
    model.erase(100, 4900);
    EXPECT_EQ(readtext(h), model);
    sessync();
    const sesdecode::Session after = sesdecode::decode(path);
    EXPECT_EQ(after.problems, std::vector<std::string>{});
    ASSERT_EQ(after.heads.size(), 1u);
    EXPECT_EQ(after.heads[0].text, model);
}

// With -r and no -f, a live, foreign or broken file counts as missing.
TEST_F(SessionFile, RecoveryPassesOverUnusableFiles) {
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
    {
        Other crashing(dir, dir + "/KVR00005.SES", "mine\n");
        ASSERT_TRUE(crashing.ready());
        crashing.finish(false);
    }
    openfile("", true);
    EXPECT_STREQ(o_text(og::session), (dir + "/KVR00005.SES").c_str());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(readtext(reported[0].head), "mine\n");
}

TEST_F(SessionFile, NothingToRecover) {
    EXPECT_EXIT(openfile("", true), ::testing::ExitedWithCode(1), "no such session");
}

TEST_F(SessionFile, RamSessionTouchesNoFile) {
    openfile("ram");
    const BlockNo h = lowalloc("in memory");
    const std::string text(5000, 'r');
    lowinsert(h, 0, text.data(), 5000);
    EXPECT_EQ(readtext(h), text);
    sesclose();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A session that would need more blocks than a block number can name stops
// with a message and leaves the file as the last complete change left it.
TEST_F(SessionFile, FullSessionStopsWithAConsistentFile) {
    const std::string path = dir + "/full.ses";
    const std::string chunk(1 << 20, 'f');
    EXPECT_EXIT(
        {
            openfile(path, false, 512);
            const BlockNo h = lowalloc("growing");
            for (;;)
                lowinsert(h, lowlength(h), chunk.data(), static_cast<long>(chunk.size()));
        },
        ::testing::ExitedWithCode(1), "session file full");
    const sesdecode::Session s = sesdecode::decode(path);
    EXPECT_EQ(s.problems, std::vector<std::string>{});
    ASSERT_NE(s.find("growing"), nullptr);
    const std::string &text = s.find("growing")->text;
    EXPECT_GT(text.size(), 0u);
    EXPECT_EQ(text.size() % chunk.size(), 0u);
    EXPECT_EQ(text.find_first_not_of('f'), std::string::npos);
    EXPECT_LE(s.filesize / 512, 65536u);
}

} // namespace
