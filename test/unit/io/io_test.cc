// The I/O layer over real files and a real shell: opening rules and their
// messages, line-end conversion both ways, control-character stripping,
// filters, the safe overwrite, path search, line-end guess and completion.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/io.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "unit/common/capture.hh"

namespace fs = std::filesystem;

namespace {

using testutil::capture;
using testutil::captured;
using testutil::contents;

// Drives ioopen, ioread, iowrite and ioclose against files made in a fresh directory, which is the
// current one while a test runs, so tests use relative names. The calls take no handle: there is
// one open transfer at a time, and an ioopen that succeeds has to be ended by ioclose or iocancel
// before the next. The fixture's read and write wrap such a round trip, and capture with captured
// collects the messages of a failing call. Path search, line-end guess and completion run on the
// same directory without a transfer.
void put(const fs::path &p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Everything the open transfer delivers, in pieces of `piece` bytes.
std::string readall(std::size_t piece) {
    std::string out;
    std::vector<char> buf(piece);
    long n;
    while ((n = ioread(buf)) > 0)
        out.append(buf.data(), static_cast<std::size_t>(n));
    return out;
}

class Io : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kovraioXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "tmp");
        o_settext(og::directory, (dir / "tmp").string());
        o_settext(og::shell, "/bin/sh");
        o_settext(og::home, (dir / "home").string());
        oldcwd = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(oldcwd);
        for (unsigned o : {og::directory, og::shell, og::home})
            o_settext(o, std::nullopt);
        o_num(og::writeany) = o_num(og::beautify) = o_num(og::safer) = 0;
        o_num(og::completebinary) = 0;
        fs::remove_all(dir);
    }
    std::string read(const fs::path &name, char eol, std::size_t piece = 4096) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(ioopen(name.string(), 'r', false, false, eol));
        std::string text = readall(piece);
        EXPECT_TRUE(ioclose());
        return text;
    }
    bool write(const fs::path &name, std::string_view text, char eol, char mode = 'w',
               bool force = true) {
        if (!ioopen(name.string(), mode, false, force, eol))
            return false;
        const bool all = iowrite(text) == static_cast<long>(text.size());
        // ioclose stands first so that the transfer is ended even when iowrite took less than the
        // whole text.
        return ioclose() && all;
    }
    fs::path dir, oldcwd;
};

} // namespace

TEST_F(Io, LineEndsBothWays) {
    // The \r inside the third line has no \n after it, so 'd' must leave it alone; 'u' and 't'
    // pass the bytes through unchanged.
    put("dos", "one\r\ntwo\r\nlone\rcr\r\n");
    EXPECT_EQ(read("dos", 'd'), "one\ntwo\nlone\rcr\n");
    EXPECT_EQ(read("dos", 'u'), "one\r\ntwo\r\nlone\rcr\r\n");
    EXPECT_EQ(read("dos", 't'), "one\r\ntwo\r\nlone\rcr\r\n");
    EXPECT_EQ(read("dos", 'd', 10), "one\ntwo\nlone\rcr\n") << "small reads share the read-ahead";
    // A large read after a small one gets what the read-ahead still holds first.
    ASSERT_TRUE(ioopen("dos", 'r', false, false, 'd'));
    std::vector<char> small(3), large(4096);
    ASSERT_EQ(ioread(small), 3);
    std::string mixed(small.data(), 3);
    for (long n; (n = ioread(large)) > 0;)
        mixed.append(large.data(), static_cast<std::size_t>(n));
    EXPECT_TRUE(ioclose());
    EXPECT_EQ(mixed, "one\ntwo\nlone\rcr\n");

    // A "\r\n" split between two 4096-byte pieces is still one newline.
    std::string big(4095, 'a');
    // The \r is byte 4096, the last of the first piece, and the \n opens the second, so the reader
    // has to hold the \r back until it sees what follows.
    big += "\r\nb\r\n";
    put("split", big);
    EXPECT_EQ(read("split", 'd'), std::string(4095, 'a') + "\nb\n");

    put("mac", "a\rb");
    EXPECT_EQ(read("mac", 'm'), "a\nb");
    ASSERT_TRUE(write("mac", "a\nb", 'm'));
    EXPECT_EQ(contents("mac"), "a\rb");
    ASSERT_TRUE(write("dosout", "x\ny\n", 'd'));
    EXPECT_EQ(contents("dosout"), "x\r\ny\r\n");
    ASSERT_TRUE(write("binout", "x\r\ny\n", 'b'));
    EXPECT_EQ(contents("binout"), "x\r\ny\n");
}

TEST_F(Io, Beautify) {
    put("esc", "a\033[1mb\tc\fd\001\n");
    // Just the ESC and \001 bytes go; the [1m after ESC is ordinary text and stays, as do tab,
    // form feed and newline. Mode 'b' ignores the option.
    o_num(og::beautify) = 1;
    EXPECT_EQ(read("esc", 't'), "a[1mb\tc\fd\n");
    EXPECT_EQ(read("esc", 't', 1), "a[1mb\tc\fd\n");
    EXPECT_EQ(read("esc", 'b'), "a\033[1mb\tc\fd\001\n");
    // 5000 exceeds the 4096-byte buffer, so the first piece shrinks to nothing; ioread must go on
    // to the next piece, as returning 0 would end readall early.
    put("allctl", std::string(5000, '\001') + "x");
    EXPECT_EQ(read("allctl", 't'), "x") << "a piece of nothing but control characters is not the end";
}

TEST_F(Io, OpeningRulesAndMessages) {
    put("exists", "old\n");
    fs::create_directory("adir");
    put("ro", "r\n");
    fs::permissions("ro", fs::perms::owner_read);
    const struct {
        const char *name;
        char mode;
        bool force;
        const char *message; // nullptr: opens
    } cases[] = {
        {"exists", 'w', false, "exists exists"},
        {"adir", 'r', false, "adir is not a file"},
        {"adir", 'w', true, "adir is not a file"},
        {"missing", 'r', false, "missing doesn't exist"},
        {"ro", 'w', true, "ro unwritable"},
        {"nodir/x", 'w', true, "can't write nodir/x"},
        {"http://h/x", 'r', false, "URLs are not supported"},
        {"mailto:a@b", 'r', false, "unsupported protocol"},
        {"/dev/null", 'w', false, nullptr},
        {"exists", 'w', true, nullptr},
        {"file:exists", 'r', false, nullptr},
    };
    for (const auto &c : cases) {
        capture();
        const bool opened = ioopen(c.name, c.mode, false, c.force, 't');
        const std::string said = captured();
        if (c.message) {
            EXPECT_FALSE(opened) << c.name;
            EXPECT_NE(said.find(c.message), std::string::npos) << c.name << ": " << said;
        } else {
            EXPECT_TRUE(opened) << c.name << ": " << said;
            // Cancelling drops the forced write of exists that was opened but given no data, which
            // is why the old text is still there after the loop.
            iocancel();
        }
    }
    EXPECT_EQ(contents("exists"), "old\n");
    o_num(og::writeany) = 1;
    EXPECT_TRUE(write("exists", "new\n", 't', 'w', false));
    EXPECT_EQ(contents("exists"), "new\n");
    EXPECT_TRUE(write("exists", "more\n", 't', 'a', false));
    EXPECT_EQ(contents("exists"), "new\nmore\n");
}

TEST_F(Io, OnlyParsedFilterArgumentsRunCommands) {
    // A file whose name begins with "!" is simply read.
    put("!touch ran", "text\n");
    EXPECT_EQ(read("!touch ran", 't'), "text\n");
    capture();
    // Without IoBang::filter the ! is part of the name, so this fails as a missing file; had a
    // shell run, ran2 would exist.
    EXPECT_FALSE(ioopen("!touch ran2", 'r', false, false, 't'));
    (void)captured();
    EXPECT_FALSE(fs::exists("ran"));
    EXPECT_FALSE(fs::exists("ran2"));

    ASSERT_TRUE(ioopen("!echo hi", 'r', false, false, 't', IoBang::filter));
    EXPECT_EQ(readall(4096), "hi\n");
    EXPECT_TRUE(ioclose());

    o_num(og::safer) = 1;
    capture();
    EXPECT_FALSE(ioopen("!echo hi", 'r', false, false, 't', IoBang::filter));
    EXPECT_NE(captured().find("unsafe filter"), std::string::npos);
    ASSERT_TRUE(ioopen("!echo hi", 'r', true, false, 't', IoBang::filter));
    EXPECT_EQ(readall(4096), "hi\n");
    EXPECT_TRUE(ioclose());
    o_num(og::safer) = 0;

    capture();
    EXPECT_FALSE(ioopen("!cat", 'a', false, false, 't', IoBang::filter));
    EXPECT_NE(captured().find("can't append to filter"), std::string::npos);
}

TEST_F(Io, Filters) {
    // Written: a megabyte in; with no window its output is not shown.
    const std::string big(1 << 20, 'z');
    ASSERT_TRUE(ioopen("!cat > out", 'w', false, false, 't', IoBang::filter));
    EXPECT_EQ(iowrite(big), static_cast<long>(big.size()));
    EXPECT_TRUE(ioclose());
    EXPECT_EQ(contents("out"), big);
    // og::directory points here, so a finished filter has left no temporary file behind.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    // Read: a megabyte out, in small and large pieces.
    ASSERT_TRUE(ioopen("!head -c 1048576 /dev/zero | tr '\\0' y", 'r', false, false, 't',
                       IoBang::filter));
    EXPECT_EQ(readall(50), std::string(1 << 20, 'y'));
    EXPECT_TRUE(ioclose());

    // The exit status decides the result; a missing command says so.
    ASSERT_TRUE(ioopen("!exit 4", 'r', false, false, 't', IoBang::filter));
    EXPECT_EQ(readall(4096), "");
    EXPECT_FALSE(ioclose());
    ASSERT_TRUE(ioopen("!nosuchcommand-kovra", 'r', false, false, 't', IoBang::filter));
    (void)readall(4096);
    capture();
    EXPECT_FALSE(ioclose());
    EXPECT_NE(captured().find("can't run nosuchcommand-kovra"), std::string::npos);

    // No file nosh exists, so now the shell can't be started and ioopen itself fails.
    o_settext(og::shell, (dir / "nosh").string());
    capture();
    EXPECT_FALSE(ioopen("!true", 'r', false, false, 't', IoBang::filter));
    EXPECT_NE(captured().find("can't run true"), std::string::npos);
}

TEST_F(Io, FailedWriteLeavesTheFileAsItWas) {
    put("f", "precious\n");
    std::string big(200000, 'x');
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process; ignored, a write past the limit fails with
    // an error that the I/O layer can report.
    auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    // Lowering the soft limit alone lets the test raise it again afterwards without privilege.
    // 8192 is far below the 200000 bytes to be written.
    lim.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &lim);
    capture();
    ASSERT_TRUE(ioopen("f", 'w', false, true, 'd'));
    EXPECT_LT(iowrite(big), static_cast<long>(big.size()));
    EXPECT_FALSE(ioclose());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldsig);
    EXPECT_NE(captured().find("left as it was"), std::string::npos);
    EXPECT_EQ(contents("f"), "precious\n");

    // The same through iocancel, as when the user interrupts a write.
    ASSERT_TRUE(ioopen("f", 'w', false, true, 't'));
    EXPECT_EQ(iowrite("half"), 4);
    capture();
    iocancel();
    (void)captured();
    EXPECT_EQ(contents("f"), "precious\n");
}

TEST_F(Io, PathSearch) {
    fs::create_directories("home/.kovra");
    fs::create_directory("d");
    put("name", "here\n");
    put("d/name", "there\n");
    put("d/tags", "t\n");
    const std::string path = "~/.kovra:.:" + (dir / "d").string();
    EXPECT_EQ(iopath(path, "name", false), "name");
    // No path means go on behind the last hit: the current directory gave name, so d is next, and
    // the call after that finds the list used up.
    EXPECT_EQ(iopath(std::nullopt, "name", false), (dir / "d/name").string());
    EXPECT_EQ(iopath(std::nullopt, "name", false), std::nullopt);
    // A call with a path starts over, so the new file in the first element wins over the one in
    // the current directory.
    put("home/.kovra/name", "mine\n");
    EXPECT_EQ(iopath(path, "name", false), (dir / "home/.kovra/name").string());
    // An empty element is "."; "./" is the current buffer's directory.
    EXPECT_EQ(iopath("nowhere::x", "name", false), "name");
    EXPECT_EQ(iopath("./", "name", false, (dir / "d").string()), (dir / "d/name").string());
    // Elements that are files themselves; the ":" of "://" separates nothing.
    EXPECT_EQ(iopath("nofile:d/tags", "tags", true), "d/tags");
    EXPECT_EQ(iopath("http://h/tags:d/tags", "tags", true), "http://h/tags");
}

TEST_F(Io, LineEndGuess) {
    // The last row with its one \n counts as text and the first with two as unix, yet a single
    // \r\n in g9 below already makes dos.
    const struct { const char *text, *mode; } cases[] = {
        {"a\nb\n", "unix"}, {"a\r\nb\r\n", "dos"}, {"a\rb\r", "mac"},
        {"abc", "text"}, {"a\0b\n", "binary"}, {"ab\n", "text"},
    };
    int i = 0;
    for (const auto &c : cases) {
        const std::string name = "g" + std::to_string(i++);
        // length stops at the NUL after a, giving 1; the 3 added bring in the NUL, b and newline.
        put(name, std::string_view(c.text, std::char_traits<char>::length(c.text) +
                                               (std::string_view(c.mode) == "binary" ? 3 : 0)));
        EXPECT_EQ(ioeol(name), c.mode) << c.text;
    }
    EXPECT_EQ(ioeol("http://h/x"), "binary");
    EXPECT_EQ(ioeol("mailto:a@b"), "binary") << "every protocol but file:";
    put("g9", "a\r\n");
    EXPECT_EQ(ioeol("file:g9"), "dos");
}

TEST_F(Io, Completion) {
    fs::create_directories("src/sub");
    put("src/main.c", "int main;\n");
    put("src/make.c", "x\n");
    put("src/.mailrc", "x\n");
    // The explicit 3 keeps the string from ending at its leading NUL. Those bytes make the file
    // binary, so src/ma doesn't offer it until completebinary is set, when the count of names goes
    // from 2 to 3.
    put("src/mab.o", std::string("\0\1\2", 3));
    put("src/a b#c", "x\n");
    // A single match gets the given character appended, a directory gets / in its place, and an
    // ambiguous name gets neither.
    EXPECT_EQ(iofilename("src/mai", ' '), "src/main.c ");
    EXPECT_EQ(iofilename("src/ma", ' '), "src/ma") << "main.c and make.c: nothing to add";
    EXPECT_EQ(iofilename("src/s", ' '), "src/sub/");
    EXPECT_EQ(iofilename("src/.ma", ' '), "src/.mailrc ");
    EXPECT_EQ(iofilename("src/a", ' '), "src/a\\ b\\#c ");
    // The typed backslash is taken off to compare with the real name, and the answer is quoted
    // afresh.
    EXPECT_EQ(iofilename("src/a\\ b", '\t'), "src/a\\ b\\#c\t");
    EXPECT_EQ(iofilename("src/zz", ' '), "src/zz");
    EXPECT_EQ(iofilename("src/Ma", ' '), "src/Ma") << "names compare byte for byte";
    std::vector<std::string> names;
    EXPECT_EQ(iofilename("src/ma", ' ', &names), "src/ma");
    // A directory is read in no fixed order, so sort before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"src/main.c", "src/make.c"}));
    o_num(og::completebinary) = 1;
    names.clear();
    EXPECT_EQ(iofilename("src/ma", ' ', &names), "src/ma");
    EXPECT_EQ(names.size(), 3u);
    fs::create_directories("home/docs");
    EXPECT_EQ(iofilename("~/do", ' '), (dir / "home/docs/").string());
    // The directory part stays as typed, so that the common prefix is
    // compared with what was typed.
    put("long1.c", "x\n");
    put("long2.c", "x\n");
    EXPECT_EQ(iofilename("./lo", ' '), "./long");
    EXPECT_EQ(iofilename("./long1", ' '), "./long1.c ");
    EXPECT_EQ(iofilename("src//mai", ' '), "src//main.c ");
    names.clear();
    EXPECT_EQ(iofilename("./long", ' ', &names), "./long");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"./long1.c", "./long2.c"}));
}

TEST_F(Io, UrlOrLocal) {
    EXPECT_TRUE(urlremote("http://h/x"));
    EXPECT_TRUE(urlremote("ftp://h/x"));
    EXPECT_FALSE(urlremote("file:x"));
    EXPECT_FALSE(urlremote("mailto:a@b"));
    EXPECT_FALSE(urlremote("ftp:x"));
    EXPECT_EQ(urllocal("file:x"), "x");
    EXPECT_EQ(urllocal("file:///etc/x"), "/etc/x");
    EXPECT_EQ(urllocal("file://localhost/etc/x"), "/etc/x");
    // c: isn't taken as a protocol, so the name comes back whole.
    EXPECT_EQ(urllocal("c:x"), "c:x");
    EXPECT_EQ(urllocal("http://h/x"), std::nullopt);
}
