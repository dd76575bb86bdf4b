// The vi cases of test/vicases, each run in a process of its own (the
// editor's searches, marks, cut buffers and maps are global), through the
// event layer one key at a time.
#include "unit/vi/fixture.hh"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "ex/ex.hh"

namespace {

// Turns the *.cases files under test/vicases into parameterized gtest cases. readcases parses the
// files into ViCase values; for each value the test body forks, the child plays the keys in run
// and sends the differences through a pipe as text, and the parent passes the case if that text is
// empty. An absent want means that the text must end as it began, while an absent cursor or
// message is not checked at all. The bell is checked in both directions: it must ring with fails
// and must not ring without it.
struct ViCase {
    std::string file, name;
    std::vector<std::string> settings;
    int rows = 24, columns = 80;
    std::vector<std::string> text;
    std::optional<std::vector<std::string>> want;
    long line = 1, col = 1;
    std::optional<std::pair<long, long>> cursor;
    std::string keys;
    std::optional<std::string> message;
    bool fails = false;
    char encoding = 0; // 'u': the buffer takes its bytes as UTF-8; 0: as a new buffer has it
};

// Keys and "~" lines in vi notation.
std::string keysof(std::string_view s) {
    // The names are compared exactly, so <esc> is not Esc and stays as five ordinary characters.
    static const std::pair<std::string_view, char> named[] = {
        {"Esc", 27}, {"CR", 13}, {"NL", 10}, {"BS", 8}, {"Tab", 9}, {"Space", ' '},
        {"Del", 127}, {"Nul", 0}, {"lt", '<'}, {"Bar", '|'},
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            // A '<' that opens no known name is kept as it stands, so a key string such as "<yl
            // needs no escape. <lt> is for text that would otherwise read as a name.
            const std::size_t close = s.find('>', i);
            if (close != std::string_view::npos) {
                const std::string_view name = s.substr(i + 1, close - i - 1);
                bool found = false;
                for (const auto &[n, c] : named)
                    if (name == n) {
                        out += c;
                        found = true;
                    }
                if (!found && name.size() == 3 && (name[0] == 'C' || name[0] == 'c') && name[1] == '-') {
                    // Control keys keep the low five bits of the upper-case letter: <C-v> is 'V',
                    // 86, and 86 & 31 gives 22. <C-[> gives 27, the same as <Esc>.
                    out += static_cast<char>(std::toupper(static_cast<unsigned char>(name[2])) & 31);
                    found = true;
                }
                if (found) {
                    // The loop's own ++i then steps past the '>'.
                    i = close;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

std::vector<ViCase> readcases() {
    std::vector<ViCase> all;
    const std::filesystem::path dir = std::filesystem::path(KOVRA_SOURCE_DIR) / "test" / "vicases";
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".cases")
            files.push_back(e.path());
    // directory_iterator promises no order; sorting gives the cases the same order on each
    // machine.
    std::sort(files.begin(), files.end());
    for (const auto &path : files) {
        std::ifstream in(path);
        std::string line;
        // Points at the text or want lines being filled, inside an element of all. It is cleared
        // before a "case" line appends to all, since growing the vector would leave it dangling.
        std::vector<std::string> *block = nullptr;
        while (std::getline(in, line)) {
            // A blank line or a '#' line also ends the block, so an empty line of text has to be
            // written as a lone "|".
            if (line.empty() || line[0] == '#') {
                block = nullptr;
                continue;
            }
            if (line[0] == '|' || line.starts_with("~ ") || line == "~") {
                // Drops the marker and at most one space: "| abc" and "|abc" both give "abc", and
                // "|  abc" keeps one leading space.
                std::string t = line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1);
                if (block)
                    block->push_back(line[0] == '~' ? keysof(t) : t);
                else
                    ADD_FAILURE() << path << ": a text line outside text or want: " << line;
                continue;
            }
            block = nullptr;
            std::istringstream words(line);
            std::string word;
            words >> word;
            std::string rest;
            std::getline(words, rest);
            // Only the separating space goes; further spaces belong to the value, as for keys that
            // begin with a space.
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            if (word == "case") {
                all.emplace_back();
                all.back().file = path.filename().string();
                all.back().name = rest;
                continue;
            }
            // Without this check all.back() below would be called on an empty vector.
            if (all.empty()) {
                ADD_FAILURE() << path << ": no case before " << line;
                continue;
            }
            ViCase &c = all.back();
            std::istringstream args(rest);
            if (word == "set") {
                c.settings.push_back(rest);
            } else if (word == "size") {
                // x swallows the letter between the numbers: "10x40" gives 10 rows and 40 columns.
                char x;
                args >> c.rows >> x >> c.columns;
            } else if (word == "text") {
                block = &c.text;
            } else if (word == "want") {
                // Makes want present even when no lines follow, which asks for an empty text and
                // not for an unchanged one.
                c.want.emplace();
                block = &*c.want;
            } else if (word == "start") {
                args >> c.line >> c.col;
            } else if (word == "cursor") {
                std::pair<long, long> p;
                args >> p.first >> p.second;
                c.cursor = p;
            } else if (word == "keys") {
                // Several keys lines of a case are joined with nothing between them.
                c.keys += keysof(rest);
            } else if (word == "message") {
                c.message = rest;
            } else if (word == "fails") {
                c.fails = true;
            } else if (word == "encoding") {
                if (rest == "utf-8")
                    c.encoding = 'u';
                else
                    ADD_FAILURE() << path << ": unknown encoding " << rest;
            } else if (word != "differs") {
                // A "differs" line is accepted without effect; other unknown words are reported,
                // so that a misspelt line does not quietly weaken its case.
                ADD_FAILURE() << path << ": unknown line " << line;
            }
        }
    }
    return all;
}

// The last line gets its newline too, and no lines at all give an empty string.
std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines)
        s += l + "\n";
    return s;
}

// Runs the case; the differences found, empty when it passed. It runs in a
// process forked from the suite: what the tests before it left is cleared.
std::string run(const ViCase &c) {
    vt::resetoptions();
    for (Buffer *b = kovra_buffers; b; b = b->next)
        if (!b_bool(b, ob::internal))
            b_num(b, ob::modified) = 0;
    vt::Editor ed(joined(c.text), c.line, c.col, c.rows, c.columns);
    if (c.encoding) {
        // the start column is a byte's: the wanted column is the cursor's cell
        b_num(ed.buf, ob::encoding) = c.encoding;
        ed.win->wantcol = ed.win->md->mark2col(ed.win, *ed.win->cursor, true);
    }
    // The check of fails counts beeps, and these need errorbells. It is set before the case's own
    // settings so that a case can still turn it off.
    o_num(og::errorbells) = 1;
    for (const auto &s : c.settings)
        if (exstring(ed.win, "set " + s) != CMD_DONE)
            return "the setting '" + s + "' failed\n";
    // The buffer edits a file "f", as in a terminal. Keys that end the editor
    // (ZZ, ZQ) leave what that file holds: the start text unless they wrote
    // it. A file of the name may be an earlier case's.
    const std::string file = (vt::scratchdir() / "f").string();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    b_settext(ed.buf, ob::filename, file);
    // Cleared after the set-up, so that only messages and beeps caused by the keys are counted.
    vt::record = {};
    ed.keys(c.keys);
    std::string got;
    if (winofgw(vt::onegw)) {
        got = ed.text();
    } else { // the buffer may have gone with its window
        std::ifstream in(file);
        // A file that cannot be opened was not written by the keys, so the start text stands for
        // the result.
        got = in ? std::string(std::istreambuf_iterator<char>(in), {}) : joined(c.text);
    }
    std::ostringstream out;
    const std::string want = joined(c.want ? *c.want : c.text);
    if (got != want)
        out << "text:\n" << got << "wanted:\n" << want;
    // Once the keys have closed the window there is no cursor to compare, and a wanted one is
    // passed over.
    if (c.cursor && winofgw(vt::onegw) && ed.cursor() != *c.cursor)
        out << "cursor " << ed.cursor().first << " " << ed.cursor().second << ", wanted "
            << c.cursor->first << " " << c.cursor->second << "\n";
    if (c.message && ed.lastmessage() != *c.message)
        out << "message '" << ed.lastmessage() << "', wanted '" << *c.message << "'\n";
    if (c.fails != (vt::record.beeps > 0)) {
        out << (c.fails ? "no bell rang" : "the bell rang") << "; the messages:\n";
        for (const auto &m : vt::record.messages)
            out << "  " << m << "\n";
    }
    return out.str();
}

// gtest names a failing case by this.
void PrintTo(const ViCase &c, std::ostream *os) { *os << c.file << ": " << c.name; }

class Cases : public testing::TestWithParam<ViCase> {};

TEST_P(Cases, Runs) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const std::string diff = run(GetParam());
        (void)!write(fds[1], diff.data(), diff.size());
        // _exit skips the exit handlers and the stdio flush of the copied gtest process, which
        // would otherwise repeat output of the parent.
        _exit(diff.empty() ? 0 : 1);
    }
    // The parent must close its own write end, or the read loop would never see the end of the
    // pipe.
    close(fds[1]);
    std::string diff;
    char piece[4096];
    // Reads to the end before waitpid: a child with more differences than the pipe holds would
    // block in write while the parent waited for it.
    for (ssize_t n; (n = read(fds[0], piece, sizeof piece)) > 0;)
        diff.append(piece, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // False when a signal ended the child. The exit code itself is not compared, as the text tells
    // more.
    ASSERT_TRUE(WIFEXITED(status)) << GetParam().file << ": " << GetParam().name << " crashed";
    EXPECT_EQ(diff, "") << GetParam().file << ": case " << GetParam().name;
}

// gtest takes only letters, digits and underscores here: case "u, twice" of undo.cases becomes
// undo_u__twice. Names must stay unique after this, so two cases of a file may not differ in
// punctuation alone.
std::string nameof(const testing::TestParamInfo<ViCase> &info) {
    std::string n = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.name;
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// The files are read when gtest registers its tests, so a new case or a new .cases file needs no
// change here.
INSTANTIATE_TEST_SUITE_P(Vi, Cases, testing::ValuesIn(readcases()), nameof);

} // namespace
