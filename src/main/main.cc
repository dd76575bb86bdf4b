// Start-up: two passes over the command line, the fixed order in which the
// layers come up, and shut-down with the exitcode option's status.
#include "main/main.hh"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "buffer/buffer.hh"
#include "display/display.hh"
#include "buildinfo.hh"
#include "draw/draw.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "io/io.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "session/session.hh"
#include "window/window.hh"

std::optional<std::string> initialcommand;
std::optional<std::string> initialtag;
bool initialall = false;
std::vector<std::string> arglist;
int argnext = 0;

namespace {

// The three notice lines of -version, fixed when the program is built.
constexpr const char *versionnotice[] = {
    "Built from the kovra sources for " KOVRA_CREDIT,
    "This version of kovra is intended to be used only by its developers",
    "It comes with no warranty of any kind",
};

// Removes `count` arguments starting at `at`, keeping the terminating null.
void dropargs(int &argc, char **argv, int at, int count) {
    for (int i = at; i + count <= argc; ++i)
        argv[i] = argv[i + count];
    argc -= count;
}

[[noreturn]] void version() {
    msg(LEVEL_INFO, "[s]kovra $1", o_text(og::version) ? o_text(og::version) : KOVRA_VERSION_TEXT);
    for (const char *line : versionnotice)
        msg(LEVEL_INFO, "[s]$1", line);
    std::exit(0);
}

// The -G? listing, and after an unknown name the same listing behind the error.
[[noreturn]] void listguis(const char *name) {
    if (std::strcmp(name, "?") != 0)
        msg(LEVEL_ERROR, "[s]invalid gui $1", name);
    msg(LEVEL_INFO, "user interfaces:");
    bool defaultshown = false;
    for (const GuiDriver *g : allguis) {
        switch (g->test()) {
        case 0:
            msg(LEVEL_INFO, "[ss]   -G ($1<<12) $2 \\(UNAVAILABLE\\)", g->name, g->description);
            break;
        case 2:
            msg(LEVEL_INFO, "[ss]   -G ($1<<12) $2 \\(MAYBE\\)", g->name, g->description);
            break;
        default:
            if (!defaultshown)
                msg(LEVEL_INFO, "[ss]   -G ($1<<12) $2 \\(DEFAULT\\)", g->name, g->description);
            else
                msg(LEVEL_INFO, "[ss]   -G ($1<<12) $2", g->name, g->description);
            defaultshown = true;
            break;
        }
        if (g->usage)
            g->usage();
    }
    std::exit(0);
}

// The flags of the second pass that take a value, with the message shown
// when the value is missing.
const char *valuemissing(char flag) {
    switch (flag) {
    case 'b': return "-b requires a block size for the session file";
    case 'c': return "-c requires an initial command";
    case 'f': return "-f requires the name of a session file";
    case 'o': return "-o requires the name of a log file";
    case 't': return "-t requires a tag name";
    case 'w': return "-w requires a window size";
    default: return nullptr;
    }
}

void applyvalue(char flag, const char *value) {
    switch (flag) {
    case 'b': {
        const long size = std::atol(value);
        if (size != 512 && size != 1024 && size != 2048 && size != 4096 && size != 8192)
            usage("bad -b blksize: should be 512, 1024, 2048, 4096, or 8192");
        o_num(og::blksize) = size;
        break;
    }
    case 'c': initialcommand = value; break;
    case 'f': o_settext(og::session, value); break;
    case 'o': msglog(value); break;
    case 't': initialtag = value; break;
    case 'w': break; // consumed; the scroll amount is the window's own option
    default: break;
    }
}

// Applies a flag letter without a value; false if the letter is no flag.
bool applyflag(char flag) {
    switch (flag) {
    case 'a': initialall = true; return true;
    case 'e': o_num(og::initialstate) = 'e'; return true;
    case 'i': o_num(og::initialstate) = 'i'; return true;
    case 'r': o_num(og::recovering) = 1; return true;
    case 'R': o_num(og::defaultreadonly) = 1; return true;
    case 's': return true; // the first pass chose the script interface
    case 'S': o_num(og::safer) = 1; return true;
    case 'V': return true; // counted by the first pass
    case 'G': usage("only one \"-G gui\" is allowed");
    default: return false;
    }
}

} // namespace

void usage(const char *message) {
    static constexpr const char *lines[] = {
        "Usage: kovra [flags] [files]...",
        "Flags: -V          Verbose -- give more status information",
        "       -a          Create a separate window for each file",
        "       -r          Restart a session after a crash",
        "       -R          Mark new buffers as \"readonly\"",
        "       -e          Start in ex mode instead of vi mode",
        "       -i          Start in input mode instead of vi mode",
        "       -S          Set the \"safer\" option, for security",
        "       -w lines    Set scroll amount to \"lines\"",
        "       -f session  Use \"session\" as the session file",
        "       -G gui      Use the \"gui\" user interface \\(see below\\)",
        "       -c command  Execute \"command\" after loading first file",
        "       -s          Read a script from stdin and execute it",
        "       -t tag      Perform a tag search",
        "       -o logfile  Send messages to logfile instead of stderr",
        "       -b blksize  Use blocks of size \"blksize\"",
        "       +command    Archaic form of \"-c command\" flag",
        "       -           Archaic form of \"-s\" flag",
    };
    for (const char *line : lines)
        msg(LEVEL_INFO, line);

    // The interface names, marked by availability, in an 80-character area.
    std::string names;
    for (const GuiDriver *g : allguis) {
        std::string item;
        switch (g->test()) {
        case 0: item = std::string("(") + g->name + ")"; break;
        case 2: item = std::string(g->name) + "?"; break;
        default: item = g->name; break;
        }
        if (names.size() + (names.empty() ? 0 : 1) + item.size() > 79)
            break;
        if (!names.empty())
            names += ' ';
        names += item;
    }
    msg(LEVEL_INFO, "[s]User interfaces: $1", names);
    msg(LEVEL_INFO, "For more information about user interfaces, give the command 'kovra -G?'");
    msg(LEVEL_INFO, "[s]Report bugs to $1", KOVRA_BUGS_ADDRESS);
    if (message)
        msg(LEVEL_INFO, message);
    if (chosengui)
        chosengui->term();
    std::exit(0);
}

int choosegui(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] != '-')
            continue;
        if (arg[1] == 'G') {
            if (arg[2]) {
                o_settext(og::gui, arg + 2);
                dropargs(argc, argv, i, 1);
            } else if (i + 1 < argc) {
                o_settext(og::gui, argv[i + 1]);
                dropargs(argc, argv, i, 2);
            } else {
                usage("-G requires a user interface name");
            }
            break;
        }
        if (arg[1] == 'V') {
            for (const char *v = arg + 1; *v == 'V'; ++v)
                ++o_num(og::verbose);
        } else if (arg[1] == '\0' || arg[1] == 's') {
            o_settext(og::gui, "script");
            o_settext(og::kovrapath, std::nullopt);
            optglob[og::kovrapath].flags |= OPT_HIDDEN;
        } else if (!std::strcmp(arg, "-version") || !std::strcmp(arg, "--version") ||
                   !std::strcmp(arg, "-v")) {
            version();
        } else if (!std::strcmp(arg, "-help") || !std::strcmp(arg, "--help") ||
                   !std::strcmp(arg, "-?")) {
            usage(nullptr);
        }
    }

    const GuiDriver *chosen = nullptr;
    if (const char *name = o_text(og::gui)) {
        for (const GuiDriver *g : allguis)
            if (!std::strcmp(g->name, name)) {
                chosen = g;
                break;
            }
        if (!chosen)
            listguis(name);
    } else {
        const GuiDriver *maybe = nullptr;
        for (const GuiDriver *g : allguis) {
            const int t = g->test();
            if (t == 1) {
                chosen = g;
                break;
            }
            if (t == 2 && !maybe)
                maybe = g;
        }
        if (!chosen)
            chosen = maybe;
        if (!chosen) {
            msg(LEVEL_ERROR, "no gui available");
            std::exit(0);
        }
    }

    argc = chosen->init(argc, argv);
    if (argc <= 0)
        std::exit(0);
    chosengui = chosen;
    return argc;
}

int parseflags(int argc, char **argv) {
    o_settext(og::program, argv[0]);
    for (int i = 1; i < argc;) {
        const char *arg = argv[i];
        if (arg[0] == '+') {
            initialcommand = arg[1] ? arg + 1 : "$";
            dropargs(argc, argv, i, 1);
            continue;
        }
        if (arg[0] != '-') {
            ++i;
            continue;
        }
        if (arg[1] == '\0') { // "-": the script flag
            dropargs(argc, argv, i, 1);
            continue;
        }
        int consumed = 1;
        bool filename = false;
        for (const char *p = arg + 1; *p; ++p) {
            if (const char *missing = valuemissing(*p)) {
                if (p[1]) {
                    applyvalue(*p, p + 1);
                } else if (i + 1 < argc) {
                    applyvalue(*p, argv[i + 1]);
                    consumed = 2;
                } else {
                    usage(missing);
                }
                break;
            }
            if (!applyflag(*p)) {
                if (p != arg + 1)
                    usage(nullptr);
                filename = true; // not a flag: the argument names a file
                break;
            }
        }
        if (filename)
            ++i;
        else
            dropargs(argc, argv, i, consumed);
    }
    return argc;
}

void mainfirstcmd(Window *win) {
    if (initialcommand)
        (void)exstring(win, *initialcommand);
    if (initialtag)
        (void)exstring(win, "tag " + *initialtag);
}

void term() {
    if (gui)
        gui->term();
    gui = nullptr;
    msgflush();
    sesclose();
}

namespace {

// A support file along kovrapath into the buffer of that name. With -s
// there is no path and so no support file.
Buffer *supportfile(const char *file, const char *bufname) {
    const char *path = o_text(og::kovrapath);
    return path ? bufpath(path, file, bufname) : nullptr;
}

// Runs a whole buffer as ex commands without a window.
void runscript(Buffer *buf) {
    Mark top{nullptr, buf, 0};
    Mark bottom{nullptr, buf, b_num(buf, ob::bufchars)};
    (void)experform(nullptr, &top, &bottom);
}

// The message translations: the language's own file first, else (or when
// that is empty) the plain one. An existing buffer of that name is taken as
// it is, so an empty language file stays in force.
void loadtranslations() {
    const std::vector<std::string> names = msglanguagefiles();
    Buffer *buf = nullptr;
    for (std::size_t i = 0; i + 1 < names.size() && !buf; ++i)
        buf = supportfile(names[i].c_str(), "Kovra messages");
    if (!buf || b_num(buf, ob::bufchars) == 0)
        buf = supportfile(names.back().c_str(), "Kovra messages");
    if (buf) {
        const Mark top{nullptr, buf, 0};
        const Mark bottom{nullptr, buf, b_num(buf, ob::bufchars)};
        msgsettranslations(buftext(top, bottom));
    }
}

// Start-up, steps 1 to 15 of the fixed order.
void init(int argc, char **argv) {
    sigpipeignore();
    sigcatchend();
    osinit(argv[0]);
    optglobinit();
    argc = choosegui(argc, argv);
    argc = parseflags(argc, argv);
    wininit();
    bufinit();
    // What a filter that was written prints shows as ex output.
    ioshowoutput = {.complete = drawopencomplete, .text = drawextext};

    gui = chosengui;
    o_settext(og::gui, gui->name);

    Buffer *history = bufalloc("Kovra ex history", 0, true);
    history->options[ob::inputtab].value = 'e';
    Buffer *errors = bufalloc("Kovra error list", 0, true);
    errors->options[ob::undolevels].value = 0;

    if (Buffer *ini = supportfile("kovra.ini", "Kovra initialization")) {
        dispinit(true); // the display modes' own options are settable there
        runscript(ini);
        optsetdflt();
        dispinit(false);
    }

    loadtranslations();
    static constexpr const char *events[][2] = {
        {"kovra.brf", "Kovra before reading"},
        {"kovra.arf", "Kovra after reading"},
        {"kovra.bwf", "Kovra before writing"},
        {"kovra.awf", "Kovra after writing"},
    };
    for (const auto &ev : events)
        supportfile(ev[0], ev[1]);

    int first = 1;
    if (first < argc && !std::strcmp(argv[first], "--"))
        ++first;
    // The shell has expanded the names already: they are taken as given.
    arglist.clear();
    for (int i = first; i < argc; ++i)
        (void)exaddfilearg(arglist, argv[i], false);
    argnext = 0;

    if (arglist.empty()) {
        Buffer *untitled = bufalloc(nullptr, 0, false);
        (void)gui->creategw(b_name(untitled), "");
        return;
    }
    do {
        // After a restart a name the session brought back shows that text:
        // reading the file again would hide what the restart recovered.
        const std::string &name = arglist[static_cast<std::size_t>(argnext)];
        Buffer *buf = o_bool(og::recovering) ? bufexact(name) : nullptr;
        if (!buf)
            buf = bufload(nullptr, name.c_str(), true);
        ++argnext;
        if (!buf || !gui->creategw(b_name(buf), ""))
            break;
    } while (initialall && argnext < static_cast<int>(arglist.size()));
}

} // namespace

void mainrun(int argc, char **argv) {
    init(argc, argv);
    // Start-up's buffers, the files it loaded among them, are the first
    // state a crash can leave.
    sessync();
    gui->loop();
    // A hang-up or SIGTERM that cut the work short keeps the session.
    if (const char *why = sigendpending())
        msgfatal("[s]$1: session file kept", why);
    term();
    std::exit(static_cast<int>(o_num(og::exitcode)));
}
