// Local files written as transactions: what survives a write that fails
// part-way, and what an overwrite keeps of the file it overwrites.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "options/options.hh"
#include "os/os.hh"
#include "unit/common/capture.hh"

namespace fs = std::filesystem;

namespace {

using testutil::capture;
using testutil::captured;
using testutil::contents;

// Each test gets its own directory, with og::directory pointing at "backups" inside it. Stray
// files beside the target and stray backups in the second place can thus be checked separately.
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
        // The option outlives the test, so it is cleared rather than left pointing at a removed
        // directory.
        o_settext(og::directory, std::nullopt);
        fs::remove_all(dir);
    }
    // Writes text to name as one transaction; the result of txtclose.
    bool write(const fs::path &name, std::string_view text) {
        // The count from txtwrite is dropped on purpose: a write that fails also makes txtclose
        // return false, as the tests of write errors show.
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
        // SIGXFSZ kills the process by default. Only when it is ignored does the write return with
        // EFBIG.
        oldsig_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        // Only the soft limit is lowered; an ordinary user couldn't raise the hard one again in
        // the destructor. The limit holds for the whole process, not just for the file under test.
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

// The names in a directory, sorted.
std::vector<std::string> names(const fs::path &dir) {
    // directory_iterator leaves out "." and ".." but no other dot names, so a forgotten
    // ".f.kovra-old" shows up in these lists.
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Txt, PlainFileIsReplacedKeepingModeOwnerGroupAndAttributes) {
    const fs::path file = dir / "crontab";
    std::ofstream(file) << "old text that is longer than the new\n";
    ASSERT_EQ(chmod(file.c_str(), 02640), 0);
    // Not every file system takes user attributes; where this one doesn't, the check further down
    // is skipped.
    const bool xattrs = setxattr(file.c_str(), "user.kovra", "v", 1, 0) == 0;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0); // root keeps any owner
    }
    struct stat before, after;
    // Taken after chmod and chown, so the comparison is with the mode and owner the file really
    // ended up with.
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    ASSERT_TRUE(write(file, "new\n"));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // A different inode means that a second file took over the name, so the mode, owner, group and
    // attributes checked next had to be carried over to it.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (xattrs) {
        char value[8] = {};
        EXPECT_EQ(getxattr(file.c_str(), "user.kovra", value, sizeof value), 1);
        EXPECT_EQ(value[0], 'v');
    }
    EXPECT_EQ(contents(file), "new\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"backups", "crontab"}));
    EXPECT_TRUE(fs::is_empty(dir / "backups"));
}

// Replacing the file would split the pair: one name would get the new text while the other kept
// the old. A second link therefore forces the write into the existing inode.
TEST_F(Txt, HardLinkedFileIsOverwrittenInPlace) {
    const fs::path file = dir / "f", link = dir / "hard";
    // The old text is longer than the new, so a missing truncation would leave a visible tail.
    std::ofstream(file) << "old text that is longer than the new\n";
    fs::create_hard_link(file, link);
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_TRUE(write(link, "new\n"));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(contents(file), "new\n");
    EXPECT_EQ(contents(link), "new\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"backups", "f", "hard"})) << "backup removed";
    EXPECT_TRUE(fs::is_empty(dir / "backups"));
}

TEST_F(Txt, SymbolicLinkStaysALinkToTheFileWritten) {
    fs::create_directory(dir / "real");
    const fs::path file = dir / "real" / "f", sym = dir / "sym";
    std::ofstream(file) << "old\n";
    fs::create_symlink("real/f", sym);
    ASSERT_TRUE(write(sym, "new\n"));
    // Had the new file been put in place of sym itself, sym would now be a plain file and real/f
    // would still hold the old text.
    EXPECT_TRUE(fs::is_symlink(sym));
    EXPECT_EQ(fs::read_symlink(sym), "real/f");
    EXPECT_EQ(contents(file), "new\n");
    EXPECT_EQ(names(dir / "real"), std::vector<std::string>{"f"});
    // A link to a hard-linked file: in place, through the link.
    fs::create_hard_link(file, dir / "other");
    // The file now has two names, so this write goes into the same inode and must show under
    // "other" too.
    ASSERT_TRUE(write(sym, "newer\n"));
    EXPECT_TRUE(fs::is_symlink(sym));
    EXPECT_EQ(contents(dir / "other"), "newer\n");
    EXPECT_EQ(names(dir / "real"), std::vector<std::string>{"f"});
    // A link to nothing makes nothing.
    fs::create_symlink("nowhere", dir / "dangling");
    // A positive result is an errno value. The link's target is not created, as the next line
    // checks.
    EXPECT_EQ(txtopen((dir / "dangling").string(), TxtMode::write, false), EEXIST);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// Run as the user nobody in a child (when we are root): a file another user
// owns, in a directory we may write and in one we may not.
TEST_F(Txt, OwnerThatCannotBeKeptMeansInPlace) {
    // A replacement made by an ordinary user would belong to that user, and giving it to root
    // isn't allowed. To keep the owner, the file has to be overwritten in place even where the
    // directory is writable.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    fs::create_directory(dir / "open");
    fs::create_directory(dir / "shut");
    // mkdtemp's 0700 would keep the child from reaching anything below.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "open").c_str(), 0777), 0);
    // Nobody normally can't create files in "shut", so the backup for that case needs this second
    // place.
    ASSERT_EQ(chmod((dir / "backups").c_str(), 0777), 0);
    for (const char *sub : {"open", "shut"}) {
        std::ofstream(dir / sub / "f") << "root's old text\n";
        ASSERT_EQ(chmod((dir / sub / "f").c_str(), 0666), 0);
    }
    struct stat before[2];
    ASSERT_EQ(stat((dir / "open" / "f").c_str(), &before[0]), 0);
    ASSERT_EQ(stat((dir / "shut" / "f").c_str(), &before[1]), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        int bad = 0;
        for (int i = 0; i < 2; ++i) {
            const fs::path f = dir / (i ? "shut" : "open") / "f";
            // Each case has two bits: 1 and 2 for "open", 4 and 8 for "shut". A failed close in
            // "shut" gives 2 << 2 = 8. The largest sum is 15, well clear of the 100 for a failed
            // user change.
            if (txtopen(f.string(), TxtMode::write, false) != 0)
                bad |= 1 << (2 * i);
            (void)txtwrite("nobody's new text\n");
            if (!txtclose())
                bad |= 2 << (2 * i);
        }
        _exit(bad);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: open failed, close failed (open, then shut)";
    for (int i = 0; i < 2; ++i) {
        const fs::path sub = dir / (i ? "shut" : "open");
        struct stat after;
        ASSERT_EQ(stat((sub / "f").c_str(), &after), 0);
        // The same inode, still owned by root, shows that the file was written in place.
        EXPECT_EQ(after.st_ino, before[i].st_ino);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(contents(sub / "f"), "nobody's new text\n");
        EXPECT_EQ(names(sub), std::vector<std::string>{"f"});
    }
    EXPECT_TRUE(fs::is_empty(dir / "backups"));
}

TEST_F(Txt, NewFilesGetTheUsualMode) {
    // A known umask makes the expected mode certain: 0666 without 022 is 0644. It applies to the
    // whole process, so it is put back right after the write.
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
    // replaced, then (with a second name) in place
    for (const fs::path &name : {fs::path(dir / "f"), dir / "hard"}) {
        if (name == dir / "hard")
            fs::create_hard_link(file, name);
        capture();
        {
            SizeLimit limit(4096);
            ASSERT_EQ(txtopen(name.string(), TxtMode::write, false), 0);
            const std::string big(100000, 'n');
            // Of 100000 bytes at most 4096 fit, so the count comes back short.
            EXPECT_LT(txtwrite(big), static_cast<long>(big.size()));
            // The limit is still in force while txtclose brings the old text back; its 13 bytes
            // fit well under 4096.
            EXPECT_FALSE(txtclose());
        }
        EXPECT_EQ(captured(), "can't write " + name.string() + ": File too large\n" + name.string() +
                                  " left as it was\n");
        // Checked through "f" in both rounds, so in the second it proves that the shared inode has
        // its old text again.
        EXPECT_EQ(contents(file), old);
        EXPECT_TRUE(fs::is_empty(dir / "backups"));
    }
    // Back to one name, so that the listings below show only what the later writes leave.
    fs::remove(dir / "hard");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"backups", "f"}));

    // A new file that cannot be written completely is not left behind.
    {
        SizeLimit limit(4096);
        ASSERT_EQ(txtopen((dir / "g").string(), TxtMode::write, false), 0);
        EXPECT_LT(txtwrite(std::string(100000, 'n')), 100000);
        // Capturing starts only after the failed write, so the message expected below has to come
        // from txtclose. It has no "left as it was" line, since there was no old file.
        capture();
        EXPECT_FALSE(txtclose());
        EXPECT_EQ(captured(), "can't write " + (dir / "g").string() + ": File too large\n");
    }
    EXPECT_FALSE(fs::exists(dir / "g"));
    EXPECT_EQ(names(dir), (std::vector<std::string>{"backups", "f"}));

    // Appending that fails is cut back to the old length.
    {
        SizeLimit limit(4096);
        // An append works on the file itself, so undoing it means cutting off whatever went in
        // after the first 13 bytes.
        ASSERT_EQ(txtopen(file.string(), TxtMode::append, false), 0);
        EXPECT_LT(txtwrite(std::string(100000, 'n')), 100000);
        capture();
        EXPECT_FALSE(txtclose());
        (void)captured();
    }
    EXPECT_EQ(contents(file), old);
}

TEST_F(Txt, CancelKeepsTheOldText) {
    const fs::path file = dir / "f";
    std::ofstream(file) << "old\n";
    // The first round cancels a replacement, the second an overwrite in place, where the old text
    // has to survive in the shared inode.
    for (bool linked : {false, true}) {
        if (linked)
            fs::create_hard_link(file, dir / "hard");
        ASSERT_EQ(txtopen(file.string(), TxtMode::write, false), 0);
        EXPECT_EQ(txtwrite("new text, half of it"), 20);
        capture();
        txtcancel();
        EXPECT_EQ(captured(), file.string() + " left as it was\n");
        EXPECT_EQ(contents(file), "old\n");
    }
    fs::remove(dir / "hard");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"backups", "f"}));
    // The way out of a dying program says nothing and keeps the old text.
    fs::create_hard_link(file, dir / "hard");
    ASSERT_EQ(txtopen(file.string(), TxtMode::write, false), 0);
    EXPECT_EQ(txtwrite("new"), 3);
    capture();
    txtabandon();
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(contents(file), "old\n");
    // No ".f.kovra-old" may remain, or the next load would take it for the leftover of an
    // interrupted save.
    EXPECT_EQ(names(dir), (std::vector<std::string>{"backups", "f", "hard"}));
}

// An overwrite in place cut short leaves its backup; the next load finds it,
// and no save in place goes over it.
TEST_F(Txt, LeftoverBackupIsFoundAndKept) {
    const fs::path file = dir / "f";
    std::ofstream(file) << "damaged\n";
    // The second name makes the save below an overwrite in place, the kind that needs the backup's
    // name.
    fs::create_hard_link(file, dir / "hard");
    EXPECT_EQ(txtleftover(file.string()), std::nullopt);
    std::ofstream(dir / ".f.kovra-old") << "old\n";
    EXPECT_EQ(txtleftover(file.string()), (dir / ".f.kovra-old").string());
    fs::create_symlink("f", dir / "sym");
    // The link is followed first: the backup is looked for beside f and under f's name, not as
    // ".sym.kovra-old".
    EXPECT_EQ(txtleftover((dir / "sym").string()), (dir / ".f.kovra-old").string());
    capture();
    // The result is -1 here, not an errno value, and the reason has already been printed.
    EXPECT_EQ(txtopen(file.string(), TxtMode::write, false), -1);
    EXPECT_EQ(captured(), file.string() + " not written: " + (dir / ".f.kovra-old").string() +
                              " holds the old text of an interrupted save; move it away first\n");
    // With f damaged, the leftover may be the only good copy, so it must come through the refused
    // save unchanged.
    EXPECT_EQ(contents(dir / ".f.kovra-old"), "old\n");
    EXPECT_EQ(contents(file), "damaged\n");
    // The second place, found by the file's identity from any of its names.
    fs::remove(dir / ".f.kovra-old");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The name is built from the effective user, the device and the inode, not from the file's
    // name. That is why asking for "hard" finds the same backup as asking for "f" would.
    const fs::path elsewhere = dir / "backups" /
                               ("kovra-old-" + std::to_string(geteuid()) + "-" + std::to_string(st.st_dev) +
                                "-" + std::to_string(st.st_ino));
    std::ofstream(elsewhere) << "old\n";
    EXPECT_EQ(txtleftover((dir / "hard").string()), elsewhere.string());
    fs::remove(elsewhere);
    EXPECT_EQ(txtleftover((dir / "hard").string()), std::nullopt);
}

TEST_F(Txt, NoBackupNoOverwrite) {
    // Without a place for the backup the file is not touched at all: beside
    // it the name is another user's, and the directory for temporary files
    // is missing.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's file";
    const fs::path file = dir / "f";
    std::ofstream(file) << "old\n";
    // The hard link forces the overwrite in place, which can't start without a backup.
    fs::create_hard_link(file, dir / "hard");
    std::ofstream(dir / ".f.kovra-old") << "theirs\n";
    // Because it belongs to another user, this file isn't taken for our own interrupted save: the
    // message below is about backing up, not about a leftover.
    ASSERT_EQ(chown((dir / ".f.kovra-old").c_str(), 65534, 65534), 0);
    o_settext(og::directory, (dir / "missing").string());
    capture();
    EXPECT_EQ(txtopen(file.string(), TxtMode::write, false), -1);
    // The error shown is that of the missing directory, the second place for a backup.
    EXPECT_EQ(captured(), "can't back up " + file.string() + ": No such file or directory\n");
    EXPECT_EQ(contents(file), "old\n");
    EXPECT_EQ(contents(dir / ".f.kovra-old"), "theirs\n");
}

TEST_F(Txt, AppendAndRead) {
    const fs::path file = dir / "f";
    std::ofstream(file) << "one\n";
    ASSERT_EQ(txtopen(file.string(), TxtMode::append, false), 0);
    EXPECT_EQ(txtwrite("two\n"), 4);
    EXPECT_TRUE(txtclose());
    ASSERT_EQ(txtopen(file.string(), TxtMode::read, false), 0);
    char buf[64];
    // Four old bytes and four appended ones arrive in one read; the 0 from the next read marks the
    // end of the file.
    EXPECT_EQ(txtread(buf), 8);
    EXPECT_EQ(std::string_view(buf, 8), "one\ntwo\n");
    EXPECT_EQ(txtread(buf), 0);
    EXPECT_TRUE(txtclose());
    // txtpeek takes the name itself and needs no txtopen before it. For a missing file it gives
    // nullopt, where txtopen returns ENOENT.
    EXPECT_EQ(txtpeek(file.string(), 3), "one");
    EXPECT_EQ(txtpeek((dir / "none").string(), 3), std::nullopt);
    EXPECT_EQ(txtopen((dir / "none").string(), TxtMode::read, false), ENOENT);
    EXPECT_EQ(txtopen(dir.string(), TxtMode::write, false), EISDIR);
}

// Replacing a device would put a regular file under its name, so the bytes go straight to it.
TEST_F(Txt, DevicesAreWrittenDirectly) {
    ASSERT_EQ(txtopen("/dev/null", TxtMode::write, false), 0);
    EXPECT_EQ(txtwrite("x"), 1);
    EXPECT_TRUE(txtclose());
    ASSERT_EQ(txtopen("/dev/full", TxtMode::write, false), 0);
    // Writes to /dev/full fail with ENOSPC. txtwrite then returns 0, and the reason appears only
    // when txtclose reports it, without a line about old text.
    EXPECT_EQ(txtwrite("x"), 0);
    capture();
    EXPECT_FALSE(txtclose());
    EXPECT_EQ(captured(), "can't write /dev/full: No space left on device\n");
}
