// Path splitting and joining, URL recognition, wildcards, the directory
// search and permission codes, on a real directory tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "os/os.hh"

namespace fs = std::filesystem;

// The split falls at the last slash. Without one the directory is ".", a trailing slash leaves an
// empty file name, and the root keeps its slash as the directory. Colons and backslashes don't
// separate anything, so "c:main.c" and "a\\b" are whole file names.
TEST(Dir, DirectoryParts) {
    const struct { const char *path, *dir, *file; } cases[] = {
        {"/src/main.c", "/src", "main.c"},
        {"/main.c", "/", "main.c"},
        {"src/main.c", "src", "main.c"},
        {"main.c", ".", "main.c"},
        {"a/b/", "a/b", ""},
        {"c:main.c", ".", "c:main.c"},
        {"/a/b:c", "/a", "b:c"},
        {"/", "/", ""},
        {"a\\b", ".", "a\\b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dirdir(c.path), c.dir) << c.path;
        EXPECT_EQ(dirfile(c.path), c.file) << c.path;
    }
}

// An absolute file name wins over the directory. Both "." and "" add no prefix, and a directory
// that already ends in a slash gets no second one, so "src/" and "y" give "src/y".
TEST(Dir, Joins) {
    const struct { const char *dir, *file, *joined; } cases[] = {
        {"/edit", "/tmp/x", "/tmp/x"},
        {"src", "/y", "/y"},
        {".", "y", "y"},
        {"/", "y", "/y"},
        {"src", "y", "src/y"},
        {"", "y", "y"},
        {"src/", "y", "src/y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dirpath(c.dir, c.file), c.joined) << c.dir << " + " << c.file;
}

TEST(Dir, UrlOrLocalName) {
    const struct { const char *name, *scheme; } cases[] = {
        {"http://h/x", "http"}, {"ftp://h/x", "ftp"}, {"ab://h/x", "ab"},
        {"file:x", "file"}, {"mailto:a@b", "mailto"}, {"file:///x", "file"},
        {"ftp:x", ""}, {"c:x", ""}, {"ab:x", ""}, {"notes:todo.txt", ""},
        {"std::string.html", ""}, {"/x", ""}, {"x", ""}, {"1a://x", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dirscheme(c.name), c.scheme) << c.name;
}

// With partial set the pattern is a literal prefix: "a*" accepts "a*b" but not "axb". Otherwise it
// must cover the whole name. In both modes case counts and a leading dot has to be given
// explicitly, so "*rc" and "" both miss dot files. A "]" right after "[" belongs to the set.
TEST(Dir, Wildcards) {
    const struct { const char *name, *pattern; bool partial, match; } cases[] = {
        {"main.c", "*.c", false, true},
        {"main.c", "*.C", false, false},
        {"Alpha", "[ab]*", false, false},
        {"alpha", "[ab]*", false, true},
        {"beta", "[ab]*", false, true},
        {"beta", "[a-c]*", false, true},
        {"delta", "[!a-c]*", false, true},
        {"ac", "a?c", false, false},
        {"abc", "a?c", false, true},
        {"]x", "[]a]x", false, true},
        {"a[b", "a[b", false, true},
        {".bashrc", "*rc", false, false},
        {".bashrc", ".*", false, true},
        {"main.c", "ma", true, true},
        {"Main.c", "ma", true, false},
        {".main", "", true, false},
        {".main", ".ma", true, true},
        {"a*b", "a*", true, true},
        {"axb", "a*", true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wildcmp(c.name, c.pattern, c.partial), c.match)
            << c.name << " ~ " << c.pattern << (c.partial ? " (prefix)" : "");
    // An unclosed "[" still counts as wild here, although wildcmp above matches it as an ordinary
    // character.
    EXPECT_TRUE(diriswild("a[b"));
    EXPECT_TRUE(diriswild("*"));
    EXPECT_TRUE(diriswild("a?"));
    EXPECT_FALSE(diriswild("plain.c"));
}

// Each test runs with a fresh temporary tree as its working directory, so the relative names below
// resolve inside it.
class DirTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kovradirXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        oldcwd = fs::current_path();
        fs::current_path(root);
        fs::create_directory("src");
        for (const char *name : {"src/main.c", "src/make.c", "src/Makefile", "src/.mailrc",
                                 "src/other.c", "top.c"})
            std::ofstream(name) << "x\n";
    }
    void TearDown() override {
        // The working directory belongs to the whole process, so it is put back before the tree
        // under it goes away.
        fs::current_path(oldcwd);
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(root);
    }
    // Runs a search to its end and returns the names sorted, because a directory lists its entries
    // in no fixed order. The list is never empty: dirfirst gives back the pattern itself when
    // nothing matches.
    std::vector<std::string> all(std::string_view pattern, bool partial) {
        std::vector<std::string> names{dirfirst(pattern, partial)};
        while (auto n = dirnext())
            names.push_back(*n);
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path root, oldcwd;
};

TEST_F(DirTree, Searches) {
    using V = std::vector<std::string>;
    // Makefile drops out because case counts, .mailrc because the prefix has no dot.
    EXPECT_EQ(all("src/ma", true), (V{"src/main.c", "src/make.c"}));
    EXPECT_EQ(all("src/.ma", true), (V{"src/.mailrc"}));
    EXPECT_EQ(all("src/*.c", false), (V{"src/main.c", "src/make.c", "src/other.c"}));
    EXPECT_EQ(all("*.c", false), (V{"top.c"}));
    // The directory part comes back on each name just as it was given, here absolute.
    EXPECT_EQ(all(root.string() + "/*.c", false), (V{root.string() + "/top.c"}));
    // No wildcard: the name itself, no search.
    EXPECT_EQ(dirfirst("src/none", false), "src/none");
    EXPECT_EQ(dirnext(), std::nullopt);
    // Nothing matches, or the directory is missing: the pattern, then none.
    EXPECT_EQ(dirfirst("src/*.zz", false), "src/*.zz");
    EXPECT_EQ(dirnext(), std::nullopt);
    EXPECT_EQ(dirfirst("nodir/*.c", false), "nodir/*.c");
    EXPECT_EQ(dirnext(), std::nullopt);
    // A new search replaces an unfinished one.
    (void)dirfirst("src/*.c", false);
    EXPECT_EQ(dirfirst("*.c", false), "top.c");
    // A name from src would turn up here if the first search were still alive.
    EXPECT_EQ(dirnext(), std::nullopt);
}

TEST_F(DirTree, Permissions) {
    std::ofstream("ro") << "x";
    fs::permissions("ro", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::ofstream("rw") << "x";
    fs::permissions("rw", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream("none") << "x";
    fs::permissions("none", fs::perms::none);
    EXPECT_EQ(dirperm("missing"), DIRPERM_NEW);
    EXPECT_EQ(dirperm("src"), DIRPERM_NOTFILE);
    EXPECT_EQ(dirperm("/dev/null"), DIRPERM_NOTFILE);
    // Root may normally write a 0444 file, yet the answer must be the same for root, so asking the
    // kernel whether writing is allowed isn't enough.
    EXPECT_EQ(dirperm("ro"), DIRPERM_READONLY);
    EXPECT_EQ(dirperm("rw"), DIRPERM_READWRITE);
    EXPECT_EQ(dirperm("file:rw"), DIRPERM_READWRITE);
    EXPECT_EQ(dirperm("file://" + (root / "ro").string()), DIRPERM_READONLY);
    // "rw" is a regular file, so nothing can exist below it.
    EXPECT_EQ(dirperm("rw/x"), DIRPERM_BADPATH);
    EXPECT_EQ(dirperm("ftp://h/x"), DIRPERM_READWRITE);
    EXPECT_EQ(dirperm("http://h/x"), DIRPERM_READONLY);
    // Without "//" this is no URL but a local name, and no such file exists.
    EXPECT_EQ(dirperm("ftp:x"), DIRPERM_NEW);
    // The checks the superuser passes anyway run as another user.
    fs::create_directory("locked");
    std::ofstream("locked/f") << "x";
    fs::permissions("locked", fs::perms::none);
    std::ofstream("theirs") << "x";
    fs::permissions("theirs", fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    const struct { const char *name; DirPerm perm; } asuser[] = {
        {"none", DIRPERM_UNREADABLE},
        {"locked/f", DIRPERM_BADPATH},
        {"theirs", DIRPERM_READONLY}, // another user's 0644 file
    };
    if (geteuid() == 0) {
        // mkdtemp makes the directory 0700; the other user needs search permission to reach the
        // files by name.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // Giving up root can't be undone, so a child does it and the parent stays able to clean
        // up.
        const pid_t pid = fork();
        if (pid == 0) {
            int bad = 0;
            // The group goes first, since after setuid the process may no longer change it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
            for (std::size_t i = 0; i < std::size(asuser); ++i)
                if (dirperm(asuser[i].name) != asuser[i].perm)
                    bad |= 1 << i;
            // Failures travel in the exit status, one bit per row: rows 0 and 2 failing give 1 + 4
            // = 5. The highest sum is 7, so 100 can only mean that the user change failed.
            _exit(bad);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "bit i set: case i failed as user nobody";
    } else {
        // The "theirs" row is left out here, because an ordinary user running the test owns that
        // file and may write it.
        EXPECT_EQ(dirperm("none"), DIRPERM_UNREADABLE);
        EXPECT_EQ(dirperm("locked/f"), DIRPERM_BADPATH);
    }
    // Without this an ordinary user couldn't empty the directory in TearDown.
    fs::permissions("locked", fs::perms::owner_all);
}

TEST_F(DirTree, CurrentDirectory) {
    // The expected path is made canonical because /tmp may itself be reached through a symbolic
    // link.
    EXPECT_EQ(fs::path(dircwd()), fs::canonical(root));
    EXPECT_TRUE(dirchdir("src"));
    EXPECT_EQ(fs::path(dircwd()), fs::canonical(root / "src"));
    EXPECT_FALSE(dirchdir("nosuch"));
    EXPECT_EQ(fs::path(dircwd()), fs::canonical(root / "src"));
}
