// The message layer: formatting a message from its terse text and typed
// arguments, and delivering it by level and by how far start-up has come.
//
// Delivery, in the order the routes are tried:
//   an error under an ex-only interface   its msg slot, else the error stream
//   verbose and no default window         at once
//   no interface yet                      printed on the streams
//   an error before the first event ends  at once
//   progress                              at once
//   information, warnings, errors         queued until msgflush
//   fatal                                 at once, and on the error stream
#include "message/message.hh"
#include "message/message_int.hh"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "buffer/buffer.hh"
#include "calc/calc.hh"
#include "draw/draw.hh"
#include "gui/gui.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "window/window.hh"

bool msgcrlf = false;

namespace {

FILE *infostream = nullptr; // chosen by the first message or by msglog
FILE *errstream = nullptr;
FILE *logfile = nullptr;    // the -o file while it is open
int hiding = 0;             // the switch msghide sets
bool inprogress = false;    // a message is being formatted or delivered
bool dying = false;         // the fatal end has begun

// The queue is the internal buffer "Kovra message queue": one line per
// message, "*" for an error or a blank, then the text. Messages are queued
// only while an interface runs, so the session is open. A message that the
// buffer layer raises while it changes the queue cannot be queued inside
// that change: it is dropped.
constexpr const char *QUEUENAME = "Kovra message queue";
bool queuebusy = false;

struct QueueBusy {
    QueueBusy() { queuebusy = true; }
    ~QueueBusy() { queuebusy = false; }
    QueueBusy(const QueueBusy &) = delete;
    QueueBusy &operator=(const QueueBusy &) = delete;
};

void queueappend(char marker, std::string_view text) {
    if (queuebusy)
        return;
    const QueueBusy guard;
    // A newline inside the text would end its line early; it becomes the
    // "?" that printing shows for any control byte.
    std::string line(1, marker);
    for (const char c : text)
        line += c == '\n' ? '?' : c;
    line += '\n';
    Buffer *buf = bufalloc(QUEUENAME, 0, true);
    const Mark end{nullptr, buf, b_num(buf, ob::bufchars)};
    bufreplace(end, end, line.data(), static_cast<long>(line.size()));
}

// The queued lines, which leave the queue.
std::string queuetake() {
    if (queuebusy)
        return {};
    Buffer *buf = buffind(QUEUENAME);
    if (!buf || b_num(buf, ob::bufchars) == 0)
        return {};
    const QueueBusy guard;
    const Mark from{nullptr, buf, 0}, to{nullptr, buf, b_num(buf, ob::bufchars)};
    std::string lines = buftext(from, to);
    bufreplace(from, to, nullptr, 0);
    return lines;
}

// A message is in progress from the start of its formatting until it has
// been delivered; messages raised meanwhile are dropped.
struct InProgress {
    InProgress() { inprogress = true; }
    ~InProgress() { inprogress = false; }
    InProgress(const InProgress &) = delete;
    InProgress &operator=(const InProgress &) = delete;
};

void choosestreams() {
    if (!infostream) {
        infostream = stdout;
        errstream = stderr;
    }
}

// The length of the UTF-8 sequence at the start of s when it is well formed
// and encodes a printable character (U+00A0 and above), else 0.
std::size_t utf8printable(std::string_view s) {
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (b(i) & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};
    return cp >= least[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF) ? n : 0;
}

// Writes one line. File names, replies and command output can carry
// control bytes; none reaches a terminal raw: each becomes "?". Bytes of
// well-formed UTF-8 pass, and so do other bytes from 0xA0 up.
void printline(FILE *f, std::string_view text, const char *end) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t n = utf8printable(text.substr(i))) {
            out += text.substr(i, n);
            i += n;
        } else {
            out += c < 0xA0 ? '?' : static_cast<char>(c);
            ++i;
        }
    }
    out += end;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fflush(f);
}

const char *infoend() { return msgcrlf ? "\r\n" : "\n"; }

// The error stream's copy of a fatal message waits until the interface has
// given the terminal back: written before, it would go with a full-screen
// interface's screen, and the user would not learn why the editor ended.
std::vector<std::string> fatallines;

void printerror(MessageLevel level, std::string_view text) {
    if (level == LEVEL_FATAL)
        fatallines.emplace_back(text);
    else
        printline(errstream, text, "\n");
}

// Printing: errors and fatal messages on the error stream, so that output
// sent to a file or pipe never hides them; the rest on the information stream.
void print(MessageLevel level, std::string_view text) {
    if (level >= LEVEL_ERROR)
        printerror(level, text);
    else
        printline(infostream, text, infoend());
}

// The interface's msg slot, else the drawing layer; any level but progress
// asks the drawing to keep the message in view.
void showinwindow(Window *win, MessageLevel level, std::string_view text) {
    if (!(gui->msg && gui->msg(win->gw, level, text)))
        drawmsg(win, level != LEVEL_PROGRESS, text);
}

// The script and quit interfaces write every error on the error stream at
// once, so a script's errors neither mix with its output nor wait for the end.
bool errorsonerrstream(MessageLevel level) {
    const GuiDriver *g = gui ? gui : chosengui;
    return level >= LEVEL_ERROR && g && g->exmodeonly;
}

void showatonce(MessageLevel level, std::string_view text) {
    if (!gui) {
        print(level, text);
    } else if (windefault) {
        showinwindow(windefault, level, text);
        if (level == LEVEL_FATAL)
            printerror(level, text);
    } else if (!(gui->msg && gui->exmodeonly && gui->msg(nullptr, level, text))) {
        print(level, text);
    }
}

void deliver(MessageLevel level, std::string_view text) {
    if (errorsonerrstream(level)) {
        GuiWin *gw = windefault ? windefault->gw : nullptr;
        if (!(gui && gui->msg && gui->msg(gw, level, text)))
            printerror(level, text);
    } else if (o_num(og::verbose) > 0 && !windefault) {
        showatonce(level, text);
    } else if (!gui) {
        print(level, text);
    } else if ((level == LEVEL_ERROR && eventcounter <= 1) || level == LEVEL_PROGRESS ||
               level == LEVEL_FATAL) {
        showatonce(level, text);
    } else {
        queueappend(level == LEVEL_ERROR ? '*' : ' ', text);
    }
}

// Keeps the session file for -r, restores the terminal and ends the program.
[[noreturn]] void fatalend() {
    if (!dying) {
        dying = true;
        txtabandon(); // a file being written keeps its old text
        o_num(og::tempsession) = 0;
        sesabandon();
        const GuiDriver *g = gui ? gui : chosengui;
        if (g && g->term)
            g->term();
    }
    for (const std::string &line : fatallines)
        printline(errstream, line, "\n");
    std::fflush(nullptr);
    std::exit(1);
}

// The typed arguments as texts, by the letters of the bracketed prefix.
// The prefix is a promise of the caller's code: breaking it aborts.
std::vector<std::string> convert(std::string_view types, std::span<const MsgArg> args) {
    if (types.size() > 9 || types.size() > args.size())
        std::abort();
    std::vector<std::string> out;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const MsgArg &a = args[i];
        switch (types[i]) {
        case 'd': case 'D': out.push_back(std::to_string(a.number)); break;
        case 's': case 'S': out.push_back(a.isnull ? "NULL" : std::string(a.text)); break;
        case 'c': case 'C': out.emplace_back(1, static_cast<char>(a.number)); break;
        default: std::abort();
        }
    }
    return out;
}

} // namespace

namespace {

// The terse text with "$1" to "$9" replaced by the arguments and nothing
// else evaluated.
std::string substituteonly(std::string_view terse, const std::vector<std::string> &conv) {
    std::string out;
    for (std::size_t i = 0; i < terse.size(); ++i) {
        if (terse[i] == '$' && i + 1 < terse.size() && terse[i + 1] >= '1' && terse[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(terse[i + 1] - '1');
            if (n < conv.size()) {
                out += conv[n];
                ++i;
            } else {
                out += '$'; // no such argument: the text stands
            }
        } else {
            out += terse[i];
        }
    }
    return out;
}

} // namespace

void msgv(MessageLevel level, std::string_view terse, std::span<const MsgArg> args) {
    choosestreams();
    if (inprogress || (hiding && (level == LEVEL_WARNING || level == LEVEL_ERROR))) {
        if (level == LEVEL_FATAL) {
            printerror(level, terse);
            fatalend();
        }
        return;
    }
    bool bell = false;
    {
        const InProgress guard;
        std::string_view types;
        if (terse.starts_with('[')) {
            if (const auto close = terse.find(']'); close != std::string_view::npos) {
                types = terse.substr(1, close - 1);
                terse.remove_prefix(close + 1);
            }
        }
        const std::vector<std::string> conv = convert(types, args);

        std::string text;
        if (level == LEVEL_FATAL && conv.empty()) {
            text = terse;
        } else {
            const std::string translated = msglookup(terse);
            auto value = calculate(translated, conv, true);
            if (!value && translated != terse) // no translation: the same text failed
                value = calculate(terse, conv, true);
            // A text that cannot be evaluated at all (an argument too long
            // for the evaluator, say) still names its arguments: "$1" to
            // "$9" are put in as they are, rather than shown as "$1".
            text = value ? std::string(*value) : substituteonly(terse, conv);
        }

        if (level == LEVEL_WARNING)
            bell = o_bool(og::warningbells);
        else if (level == LEVEL_ERROR)
            bell = o_bool(og::errorbells);
        if (text.starts_with('\a')) {
            text.erase(0, 1);
            bell = true;
        }
        if (text.size() > MSG_TEXTMAX)
            text.resize(MSG_TEXTMAX);

        if (!text.empty() || level == LEVEL_FATAL)
            deliver(level, text);
        // An error cancels the pending maps and stops every recording.
        if (level >= LEVEL_ERROR) {
            mapalert();
            if (eventcounter <= 1 && !optexplicit(optglob[og::exitcode]))
                o_num(og::exitcode) = 1;
        }
        if (level == LEVEL_FATAL)
            fatalend();
    }
    if (bell && gui && gui->beep && windefault)
        guibeep(windefault);
}

void msglog(const char *filename) {
    if (logfile)
        std::fclose(logfile);
    logfile = filename ? std::fopen(filename, "we") : nullptr;
    infostream = errstream = logfile;
}

int msghide(int flag) {
    const int old = hiding;
    hiding = flag;
    return old;
}

void msgflush() {
    if (gui && !windefault)
        return;
    const std::string lines = queuetake();
    if (lines.empty())
        return;
    choosestreams();
    const InProgress guard;
    std::string_view rest = lines;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.empty())
            continue;
        line = line.substr(0, MSG_TEXTMAX - 1);
        const MessageLevel level = line.front() == '*' ? LEVEL_ERROR : LEVEL_INFO;
        const std::string_view text = line.substr(1);
        if (gui)
            showinwindow(windefault, level, text);
        else
            printline(level == LEVEL_ERROR ? errstream : infostream, text, "\n");
    }
}
