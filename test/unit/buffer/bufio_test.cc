// Loading and saving real files: line ends, the missing final newline,
// appending, ranges, refusals, file modes and links, failed writes, and
// empty files in every write mode.
#include "fixture.hh"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

using bt::at;
namespace fs = std::filesystem;

// The directory is made on the first call and the same path is returned afterwards. Files in it
// outlive the test that wrote them, so a test that needs a name to be absent removes it first.
fs::path dir() {
    static const fs::path d = [] {
        auto p = bt::scratchdir() / "files";
        fs::create_directories(p);
        return p;
    }();
    return d;
}

// Loads name with readeol mode (through the defaults a new buffer copies).
Buffer *load(const fs::path &name, char mode) {
    bt::session();
    // The default is shared by later buffers, so the old mode goes back as soon as the load
    // returns, before a caller can assert anything.
    const long old = b_num(bufdefopts, ob::readeol);
    b_num(bufdefopts, ob::readeol) = mode;
    Buffer *buf = bufload(nullptr, name.c_str(), false);
    b_num(bufdefopts, ob::readeol) = old;
    return buf;
}

// The end mark sits at bufchars, one past the last character. Without force an existing file is
// refused, so the name must be free.
bool writewhole(Buffer *buf, const std::string &name, bool force = false) {
    return bufwrite(at(buf, 0), at(buf, b_num(buf, ob::bufchars)), name.c_str(), force);
}

// The two texts are std::string because the binary case holds a NUL byte; its lengths, 6 on disk
// and 7 in the buffer, are given explicitly so that the NUL does not end them.
struct EolCase {
    const char *name;
    char mode;
    std::string file;      // on disk
    std::string buffer;    // in the buffer after loading
    bool pll;              // the last line had no newline
};

TEST(BufIo, LineEndsRoundTrip) {
    o_num(og::writeeol) = 's';
    const EolCase cases[] = {
        {"unix.txt", 'u', "a\nb\n", "a\nb\n", false},
        {"dos.txt", 'd', "a\r\nb\r\n", "a\nb\n", false},
        {"mac.txt", 'm', "a\rb\r", "a\nb\n", false},
        {"text.txt", 't', "a\r\nb\r\n", "a\r\nb\r\n", false},
        {"bin.dat", 'b', std::string("\0\x01z\r\nq", 6), std::string("\0\x01z\r\nq\n", 7), true},
    };
    for (const EolCase &c : cases) {
        const fs::path p = dir() / c.name;
        bt::writefile(p, c.file);
        Buffer *buf = load(p, c.mode);
        EXPECT_EQ(bt::text(buf), c.buffer) << c.name;
        EXPECT_EQ(b_bool(buf, ob::partiallastline), c.pll) << c.name;
        EXPECT_FALSE(b_bool(buf, ob::modified));
        EXPECT_FALSE(b_bool(buf, ob::newfile));
        // Saving goes back over the file just loaded and must reproduce it byte for byte. For
        // bin.dat the newline added on loading has to be dropped again, 7 characters giving 6
        // bytes.
        ASSERT_TRUE(bufsave(buf, false, true)) << c.name;
        EXPECT_EQ(bt::readfile(p), c.file) << c.name;
        buffree(buf);
    }
}

TEST(BufIo, MissingFinalNewline) {
    const fs::path p = dir() / "partial.txt";
    bt::writefile(p, "one\ntwo");
    Buffer *buf = load(p, 'b');
    EXPECT_EQ(bt::text(buf), "one\ntwo\n");
    EXPECT_TRUE(b_bool(buf, ob::partiallastline));
    ASSERT_TRUE(bufsave(buf, false, true));
    EXPECT_EQ(bt::readfile(p), "one\ntwo");
    // Only the mode changes, not the text. In 'b' the save left out the added newline and wrote 7
    // bytes; in 't' it writes all 8 and clears partiallastline, since the file's last line is now
    // complete.
    b_num(buf, ob::readeol) = 't';
    ASSERT_TRUE(bufsave(buf, false, true));
    EXPECT_EQ(bt::readfile(p), "one\ntwo\n");
    EXPECT_FALSE(b_bool(buf, ob::partiallastline));
    buffree(buf);
}

TEST(BufIo, RangesAppendAndRefusals) {
    const fs::path src = dir() / "range.txt", other = dir() / "other.txt";
    bt::writefile(src, "1\n2\n3\n");
    bt::writefile(other, "old\n");
    Buffer *buf = load(src, 't');
    {
        bt::Messages m;
        // Offsets 2 to 4 cover "2\n", the end being exclusive. Without force an existing target is
        // refused and must stay untouched.
        EXPECT_FALSE(bufwrite(at(buf, 2), at(buf, 4), other.c_str(), false));
        EXPECT_TRUE(m.has(other.string() + " exists"));
    }
    EXPECT_EQ(bt::readfile(other), "old\n");
    ASSERT_TRUE(bufwrite(at(buf, 2), at(buf, 4), other.c_str(), true));
    EXPECT_EQ(bt::readfile(other), "2\n");
    {
        bt::Messages m;
        // Appending needs no force although the file exists, and the blank after >> is not part of
        // the name. Offsets 0 to 4 are "1\n2\n", hence two lines added behind the "2\n" already
        // there.
        ASSERT_TRUE(bufwrite(at(buf, 0), at(buf, 4), (">> " + other.string()).c_str(), false));
        EXPECT_TRUE(m.has("appended 2 lines to " + other.string()));
    }
    EXPECT_EQ(bt::readfile(other), "2\n1\n2\n");
    const fs::path fresh = dir() / "fresh.txt";
    fs::remove(fresh);
    ASSERT_TRUE(bufwrite(at(buf, 4), at(buf, 6), fresh.c_str(), false));
    EXPECT_EQ(bt::readfile(fresh), "3\n");
    EXPECT_STREQ(b_text(buf, ob::filename), src.c_str()); // a range renames nothing

    b_num(buf, ob::readonly) = 1;
    {
        bt::Messages m;
        EXPECT_FALSE(bufsave(buf, false, true));
        EXPECT_TRUE(m.has(src.string() + " readonly"));
    }
    // The second argument overrides readonly; the same call with false was refused just above.
    EXPECT_TRUE(bufsave(buf, true, true));
    buffree(buf);

    Buffer *internal = bufalloc("Kovra io-internal", 0, true);
    {
        bt::Messages m;
        EXPECT_FALSE(bufsave(internal, false, true));
        EXPECT_TRUE(m.has("Kovra io-internal is used internally by kovra"));
    }
    buffree(internal);
}

TEST(BufIo, UnnamedBufferTakesTheName) {
    Buffer *buf = bt::userbuf("hello\n");
    {
        bt::Messages m;
        EXPECT_FALSE(bufsave(buf, false, false));
        EXPECT_TRUE(m.has("no file name"));
    }
    const fs::path p = dir() / "named-now.txt";
    fs::remove(p);
    // Writing the whole text of an unnamed buffer gives it the file's name and clears modified,
    // unlike the range write in the previous test, which left the buffer's own file name alone.
    ASSERT_TRUE(writewhole(buf, p.string()));
    EXPECT_STREQ(b_name(buf), p.c_str());
    EXPECT_STREQ(b_text(buf, ob::filename), p.c_str());
    EXPECT_FALSE(b_bool(buf, ob::modified));
    EXPECT_TRUE(b_bool(buf, ob::edited));
    EXPECT_TRUE(bufunload(buf, false, false));
}

TEST(BufIo, NewFilesFollowTheUmaskAndSavingKeepsTheFile) {
    Buffer *buf = bt::userbuf("data\n");
    for (mode_t mask : {022, 077, 002}) {
        const fs::path p = dir() / ("mode" + std::to_string(mask));
        // The umask matters only when a file is created, so a leftover from an earlier run would
        // keep its old mode and spoil the check. Mask 022 should give 0644, 077 gives 0600 and 002
        // gives 0664.
        fs::remove(p);
        const mode_t old = umask(mask);
        ASSERT_TRUE(bufwrite(at(buf, 0), at(buf, 5), p.c_str(), false));
        umask(old);
        struct stat st{};
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << mask;
    }
    buffree(buf);

    const fs::path target = dir() / "linked.txt", hard = dir() / "hard.txt",
                   sym = dir() / "sym.txt";
    // Both links must go first, because creating a link throws when the name is taken.
    fs::remove(hard);
    fs::remove(sym);
    bt::writefile(target, "before\n");
    ::chmod(target.c_str(), 0640);
    fs::create_hard_link(target, hard);
    fs::create_symlink(target, sym);
    struct stat was{};
    ASSERT_EQ(stat(target.c_str(), &was), 0);
    Buffer *viasym = load(sym, 't');
    bufreplace(at(viasym, 0), at(viasym, 6), "after", 5);
    ASSERT_TRUE(bufsave(viasym, false, false));
    struct stat now{};
    ASSERT_EQ(stat(target.c_str(), &now), 0);
    // The save must write through the symbolic link into the existing inode. Renaming a new file
    // into place would change the inode, drop the link count to 1 and leave "before" in the hard
    // link.
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode & 0777, 0640u);
    EXPECT_EQ(now.st_nlink, 2u);
    EXPECT_TRUE(fs::is_symlink(sym));
    EXPECT_EQ(bt::readfile(hard), "after\n");
    buffree(viasym);
}

TEST(BufIo, EmptyFileInEveryWriteMode) {
    Buffer *buf = bt::userbuf("");
    const fs::path fresh = dir() / "empty-new", old = dir() / "empty-old",
                   app = dir() / "empty-app", viafilter = dir() / "empty-filter";
    fs::remove(fresh);
    fs::remove(viafilter);
    bt::writefile(old, "x\n");
    bt::writefile(app, "keep\n");
    ASSERT_TRUE(bufwrite(at(buf, 0), at(buf, 0), fresh.c_str(), false));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
    ASSERT_TRUE(bufwrite(at(buf, 0), at(buf, 0), old.c_str(), true));
    EXPECT_EQ(fs::file_size(old), 0u);
    ASSERT_TRUE(bufwrite(at(buf, 0), at(buf, 0), (">>" + app.string()).c_str(), false));
    EXPECT_EQ(bt::readfile(app), "keep\n");
    // The command has to run even though there is no text to feed it: it is the shell's
    // redirection that creates the file.
    ASSERT_TRUE(bufwrite(at(buf, 0), at(buf, 0), ("!cat >" + viafilter.string()).c_str(), false,
                         true));
    EXPECT_TRUE(fs::exists(viafilter));
    EXPECT_EQ(fs::file_size(viafilter), 0u);
    for (char mode : {'b', 'd', 'm', 't'}) {
        b_num(buf, ob::readeol) = mode;
        // With the flag set on an empty text there is no final newline to leave out, and no mode
        // may add one, so the size stays 0. Force is needed because fresh exists from the first
        // write.
        b_num(buf, ob::partiallastline) = 1;
        ASSERT_TRUE(bufwrite(at(buf, 0), at(buf, 0), fresh.c_str(), true));
        EXPECT_EQ(fs::file_size(fresh), 0u) << mode;
    }
    buffree(buf);
    Buffer *loaded = load(fresh, 't');
    EXPECT_EQ(b_num(loaded, ob::bufchars), 0);
    EXPECT_FALSE(b_bool(loaded, ob::partiallastline));
    buffree(loaded);
}

TEST(BufIo, NamesNeverRunCommands) {
    const fs::path p = dir() / "!echo hi";
    bt::writefile(p, "plain file\n");
    Buffer *buf = load(p, 't');
    EXPECT_EQ(bt::text(buf), "plain file\n");
    buffree(buf);
    const fs::path missing = dir() / "new-file.txt";
    fs::remove(missing);
    // A missing file is no error: the load still returns a buffer, empty and marked newfile.
    Buffer *nb = load(missing, 't');
    EXPECT_TRUE(b_bool(nb, ob::newfile));
    EXPECT_EQ(b_num(nb, ob::bufchars), 0);
    buffree(nb);
}

// A filter's output read into an empty buffer is reported by its line count,
// not announced as a file.
TEST(BufIo, FilterReadIsNotAnnouncedAsAFile) {
    Buffer *buf = bt::userbuf("");
    bt::Messages m;
    Mark start = at(buf, 0);
    // With true as the last argument the leading ! runs a command, and its output goes in at the
    // mark.
    ASSERT_TRUE(bufread(start, "!echo hi", true));
    EXPECT_EQ(bt::text(buf), "hi\n");
    EXPECT_FALSE(m.has("reading")) << m.text();
    EXPECT_TRUE(m.has("read 1 lines")) << m.text();
    buffree(buf);
}

// A write that fails half-way leaves the user's file as it was.
[[noreturn]] void failingwrite(const std::string &name) {
    // Going over the file size limit raises SIGXFSZ, which by default kills the process. Ignored,
    // it lets the write fail with an error that bufwrite can report.
    signal(SIGXFSZ, SIG_IGN);
    // Written in dos mode the file needs twice the session's room for the
    // text, so the limit stops the file but not the session.
    std::string big(300000, '\n');
    Buffer *buf = bt::userbuf(big);
    b_num(buf, ob::readeol) = 'd';
    o_num(og::writeeol) = 's';
    // The 300000 newlines become 600000 bytes as \r\n, well over the limit of 450000, while the
    // text itself stays below it.
    rlimit lim{450000, 450000};
    setrlimit(RLIMIT_FSIZE, &lim);
    const bool ok = bufwrite(at(buf, 0), at(buf, b_num(buf, ob::bufchars)), name.c_str(), true);
    const bool kept = bt::readfile(name) == "precious\n";
    // The parent matches this line on stderr, so both words matter: "failed kept" is the one
    // passing result. The exit code is 0 whatever happened, and _Exit skips the exit handlers and
    // static destructors.
    std::fprintf(stderr, "%s %s\n", ok ? "succeeded" : "failed", kept ? "kept" : "lost");
    std::_Exit(0);
}

TEST(BufIoDeathTest, FailedWriteKeepsTheFile) {
    // In this style the child runs the test binary afresh instead of going on from a bare fork.
    // The lowered limit and the ignored signal end with that child and do not reach the other
    // tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path p = dir() / "precious.txt";
    bt::writefile(p, "precious\n");
    EXPECT_EXIT(failingwrite(p.string()), ::testing::ExitedWithCode(0), "failed kept");
    EXPECT_EQ(bt::readfile(p), "precious\n");
}

} // namespace
