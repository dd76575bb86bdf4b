// Local files written as transactions: what survives a write that fails
// part-way, and what an overwrite keeps of the file it overwrites.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "options/options.hh"
#include "os/os.hh"
#include "unit/common/capture.hh"

namespace fs = std::filesystem;

namespace {

using testutil::capture;
using testutil::captured;
using testutil::contents;

class Txt : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kovratxtXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "backups");
        o_settext(og::directory, (dir / "backups").string());
    }
    void TearDown() override {
        o_settext(og::directory, std::nullopt);
        fs::remove_all(dir);
    }
    // Writes text to name as one transaction; the result of txtclose.
    bool write(const fs::path &name, std::string_view text) {
        EXPECT_EQ(txtopen(name.string(), TxtMode::write, false), 0);
        (void)txtwrite(text);
        return txtclose();
    }
    fs::path dir;
};

// Files may grow to `limit` bytes while it lives; writing beyond fails with EFBIG.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldsig_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~SizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldsig_);
    }

private:
    rlimit old_;
    void (*oldsig_)(int);
};

} // namespace

TEST_F(Txt, OverwriteKeepsInodeModeLinksAndSymlinks) {
    const fs::path file = dir / "crontab", link = dir / "hard", sym = dir / "sym";
    std::ofstream(file) << "old text that is longer than the new\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(file, link);
    fs::create_symlink(file, sym);
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    ASSERT_TRUE(write(sym, "new\n"));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_TRUE(fs::is_symlink(sym));
    EXPECT_EQ(contents(file), "new\n");
    EXPECT_EQ(contents(link), "new\n");
    EXPECT_TRUE(fs::is_empty(dir / "backups")) << "the backup is removed after the commit";
}

TEST_F(Txt, NewFilesGetTheUsualMode) {
    const mode_t old = umask(022);
    ASSERT_TRUE(write(dir / "new", "x\n"));
    umask(old);
    EXPECT_EQ(fs::status(dir / "new").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(contents(dir / "new"), "x\n");
}

TEST_F(Txt, WriteErrorPartWayLeavesTheOldFile) {
    const fs::path file = dir / "f";
    const std::string old = "the old text\n";
    std::ofstream(file) << old;
    capture();
    {
        SizeLimit limit(4096);
        ASSERT_EQ(txtopen(file.string(), TxtMode::write, false), 0);
        const std::string big(100000, 'n');
        EXPECT_LT(txtwrite(big), static_cast<long>(big.size()));
        EXPECT_FALSE(txtclose());
    }
    EXPECT_NE(captured().find("left as it was"), std::string::npos);
    EXPECT_EQ(contents(file), old);
    EXPECT_TRUE(fs::is_empty(dir / "backups"));

    // A new file that cannot be written completely is not left behind.
    {
        SizeLimit limit(4096);
        ASSERT_EQ(txtopen((dir / "g").string(), TxtMode::write, false), 0);
        EXPECT_LT(txtwrite(std::string(100000, 'n')), 100000);
        capture();
        EXPECT_FALSE(txtclose());
        (void)captured();
    }
    EXPECT_FALSE(fs::exists(dir / "g"));

    // Appending that fails is cut back to the old length.
    {
        SizeLimit limit(4096);
        ASSERT_EQ(txtopen(file.string(), TxtMode::append, false), 0);
        EXPECT_LT(txtwrite(std::string(100000, 'n')), 100000);
        capture();
        EXPECT_FALSE(txtclose());
        (void)captured();
    }
    EXPECT_EQ(contents(file), old);
}

TEST_F(Txt, CancelPutsTheOldTextBack) {
    const fs::path file = dir / "f";
    std::ofstream(file) << "old\n";
    ASSERT_EQ(txtopen(file.string(), TxtMode::write, false), 0);
    EXPECT_EQ(txtwrite("new text, half of it"), 20);
    capture();
    txtcancel();
    (void)captured();
    EXPECT_EQ(contents(file), "old\n");
}

TEST_F(Txt, NoBackupNoOverwrite) {
    // Without a place for the backup the file is not touched at all.
    const fs::path file = dir / "f";
    std::ofstream(file) << "old\n";
    o_settext(og::directory, (dir / "missing").string());
    capture();
    EXPECT_EQ(txtopen(file.string(), TxtMode::write, false), -1);
    EXPECT_NE(captured().find("can't back up"), std::string::npos);
    EXPECT_EQ(contents(file), "old\n");
}

TEST_F(Txt, AppendAndRead) {
    const fs::path file = dir / "f";
    std::ofstream(file) << "one\n";
    ASSERT_EQ(txtopen(file.string(), TxtMode::append, false), 0);
    EXPECT_EQ(txtwrite("two\n"), 4);
    EXPECT_TRUE(txtclose());
    ASSERT_EQ(txtopen(file.string(), TxtMode::read, false), 0);
    char buf[64];
    EXPECT_EQ(txtread(buf), 8);
    EXPECT_EQ(std::string_view(buf, 8), "one\ntwo\n");
    EXPECT_EQ(txtread(buf), 0);
    EXPECT_TRUE(txtclose());
    EXPECT_EQ(txtpeek(file.string(), 3), "one");
    EXPECT_EQ(txtpeek((dir / "none").string(), 3), std::nullopt);
    EXPECT_EQ(txtopen((dir / "none").string(), TxtMode::read, false), ENOENT);
    EXPECT_EQ(txtopen(dir.string(), TxtMode::write, false), EISDIR);
}

TEST_F(Txt, DevicesAreWrittenDirectly) {
    ASSERT_EQ(txtopen("/dev/null", TxtMode::write, false), 0);
    EXPECT_EQ(txtwrite("x"), 1);
    EXPECT_TRUE(txtclose());
    ASSERT_EQ(txtopen("/dev/full", TxtMode::write, false), 0);
    EXPECT_EQ(txtwrite("x"), 0);
    EXPECT_FALSE(txtclose());
}
