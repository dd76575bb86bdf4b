// The one open transfer: opening by kind of name, reading with line-end
// conversion and control-character stripping, writing, closing.
#include <algorithm>
#include <array>
#include <cerrno>

#include "gui/gui.hh"
#include "io/io.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "window/window.hh"

// Runs a single transfer at a time over a local file, a standard stream or a filter, with its
// whole state in io. ioopen cancels whatever is still open, picks the channel from the name and
// records the direction that ioread and iowrite check. Reads pass through rawread, which converts
// line ends, and cleanread, which drops control characters; small requests are served from a
// read-ahead buffer. ioclose finishes the transfer and reports success, iocancel abandons it, and
// both end in reset, which leaves the channel at none.
IoShowOutput ioshowoutput{};

namespace {

enum class Channel {
    none,   // nothing open
    stdio,  // the standard input or output
    file,   // a local file
    filter, // a filter program
};

// Smaller requests go through tinybuf, so rawread is handed at least this many bytes. It relies on
// that: with a held "\r" put in front, a one-byte buffer would have no room left to read into, and
// the piece would look like the last one.
constexpr std::size_t TINYSIZE = 100;

// The one transfer.
struct Transfer {
    Channel channel = Channel::none;
    bool reading = false, writing = false; // direction
    char convert = 'b';                    // line-end mode of a local file
    bool cvtcr = false;                    // a "\r" held back from the previous dos piece
    bool beautify = false;                 // drop control characters from what is read
    bool guiprg = false;                   // the interface runs the filter
    std::string command;                   // the filter's command line
    std::string name;                      // the local file's name, for messages
    std::array<char, TINYSIZE> tinybuf;    // read-ahead for small reads
    std::size_t tinyqty = 0;               // bytes in tinybuf
    std::size_t tinyused = 0;              // bytes of tinybuf already handed out
};

Transfer io;

bool guiprgopen(const std::string &command, bool willwrite, bool willread) {
    if (io.guiprg)
        return gui->prgopen(command, willwrite, willread);
    return prgopen(command, willwrite, willread);
}

// Falls back to the os layer's close when the interface opens filters but has no close of its own.
int guiprgclose() {
    return io.guiprg && gui->prgclose ? gui->prgclose() : prgclose();
}

// A filter being read has no input to wait for, so prggo follows at once; for one being written,
// ioclose calls it when all the text is in. The output of a written filter is asked for only when
// the os layer runs it, which is also the only case in which ioclose reads it back.
bool openfilter(std::string_view command, char mode, bool prgsafe) {
    if (o_bool(og::safer) && !prgsafe) {
        msg(LEVEL_ERROR, "unsafe filter");
        return false;
    }
    if (mode == 'a') {
        msg(LEVEL_ERROR, "can't append to filter");
        return false;
    }
    io.command = std::string(command);
    io.guiprg = gui && gui->prgopen;
    const bool ok = mode == 'r' ? guiprgopen(io.command, false, true) && prggo()
                                : guiprgopen(io.command, true, !io.guiprg);
    if (!ok) {
        // The open may have succeeded and only prggo failed, so the filter is closed here.
        if (mode == 'r')
            (void)guiprgclose();
        msg(LEVEL_ERROR, "[s]can't run $1", io.command);
        return false;
    }
    io.channel = Channel::filter;
    io.reading = mode == 'r';
    io.writing = !io.reading;
    return true;
}

void refused(DirPerm p, const std::string &name) {
    switch (p) {
    case DIRPERM_INVALID: msg(LEVEL_ERROR, "[s]malformed file name $1", name); return;
    case DIRPERM_BADPATH: msg(LEVEL_ERROR, "[s]bad path $1", name); return;
    case DIRPERM_NOTFILE: msg(LEVEL_ERROR, "[s]$1 is not a file", name); return;
    case DIRPERM_NEW: msg(LEVEL_ERROR, "[s]$1 doesn't exist", name); return;
    case DIRPERM_UNREADABLE: msg(LEVEL_ERROR, "[s]$1 unreadable", name); return;
    case DIRPERM_READONLY: msg(LEVEL_ERROR, "[s]$1 unwritable", name); return;
    case DIRPERM_READWRITE: msg(LEVEL_ERROR, "[s]$1 exists", name); return;
    }
}

bool openfile(std::string_view name, char mode, bool force) {
    const std::optional<std::string> local = urllocal(name);
    if (!local) {
        msg(LEVEL_ERROR, "unsupported protocol");
        return false;
    }
    const DirPerm p = dirperm(*local);
    TxtMode how;
    if (mode == 'r') {
        if (p != DIRPERM_READONLY && p != DIRPERM_READWRITE) {
            refused(p, *local);
            return false;
        }
        how = TxtMode::read;
    } else if (mode == 'a' && p == DIRPERM_READWRITE) {
        how = TxtMode::append;
    } else if (p == DIRPERM_NOTFILE || p == DIRPERM_NEW ||
               (p == DIRPERM_READWRITE && (force || o_bool(og::writeany)))) {
        // Appending to a file that does not exist yet lands here too and creates it. An existing
        // writable file needs force or the writeany option; a read-only one is refused even with
        // force. DIRPERM_NOTFILE is let through, and a directory is then caught by the EISDIR
        // answer below.
        how = TxtMode::write;
    } else {
        refused(p, *local);
        return false;
    }
    const int err = txtopen(*local, how, io.convert == 't');
    if (err == EISDIR) {
        refused(DIRPERM_NOTFILE, *local);
        return false;
    }
    if (err < 0)
        return false;
    if (err > 0) {
        msg(LEVEL_ERROR, how == TxtMode::read ? "[ss]can't read $1: $2" : "[ss]can't write $1: $2",
            *local, txterror(err));
        return false;
    }
    // Set only once the open has succeeded, so after a failure the channel is still none.
    io.channel = Channel::file;
    io.name = *local;
    io.reading = how == TxtMode::read;
    io.writing = !io.reading;
    return true;
}

// One piece straight from the channel.
long rawread(std::span<char> buf) {
    switch (io.channel) {
    case Channel::stdio: return txtread(buf);
    case Channel::filter: return prgread(buf);
    case Channel::file: break;
    case Channel::none: return -1;
    }
    std::size_t held = 0;
    if (io.cvtcr) {
        buf[0] = '\r';
        held = 1;
        io.cvtcr = false;
    }
    const long got = txtread(buf.subspan(held));
    if (got < 0) {
        // Not an end of file: the caller keeps what came before, and says
        // nothing more of why.
        msg(LEVEL_ERROR, "[ss]can't read $1: $2", io.name, txterror(errno));
        return got;
    }
    std::size_t n = held + static_cast<std::size_t>(got);
    if (io.convert == 'd') {
        std::size_t out = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!(buf[i] == '\r' && i + 1 < n && buf[i + 1] == '\n'))
                buf[out++] = buf[i];
        n = out;
        // "a\r" followed by "\nb" comes out as "a" and "\nb". A piece that is just "\r" is handed
        // out, not held, because a length of 0 would mean the end; this is also how a "\r" ending
        // the file gets through.
        if (n > 1 && buf[n - 1] == '\r') {
            io.cvtcr = true; // judged with the next piece
            --n;
        }
    } else if (io.convert == 'm') {
        std::replace(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), '\r', '\n');
    }
    return static_cast<long>(n);
}

// A piece with control characters dropped when asked; never 0 before the end.
long cleanread(std::span<char> buf) {
    for (;;) {
        const long got = rawread(buf);
        if (got <= 0 || !io.beautify)
            return got;
        std::size_t out = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            const auto c = static_cast<unsigned char>(buf[i]);
            // The unsigned cast keeps bytes from 128 up, which would compare as negative where
            // char is signed.
            if (c >= 32 || c == '\t' || c == '\n' || c == '\f')
                buf[out++] = buf[i];
        }
        // A piece made up wholly of dropped characters leads to another read, not to a false end
        // of file.
        if (out > 0)
            return static_cast<long>(out);
    }
}

// convert and beautify are left alone, since ioopen sets both on each call.
void reset() {
    io.channel = Channel::none;
    io.reading = io.writing = false;
    io.cvtcr = false;
    io.guiprg = false;
    io.command.clear();
    io.name.clear();
    io.tinyqty = io.tinyused = 0;
}

} // namespace

bool ioopen(std::string_view name, char mode, bool prgsafe, bool force, char eol, IoBang bang) {
    if (io.channel != Channel::none)
        iocancel();
    reset();
    // Folded together before the next test, so both modes read without beautify.
    if (eol == 'u')
        eol = 'b';
    io.beautify = o_bool(og::beautify) && eol != 'b';
    io.convert = eol;
    if (mode != 'r' && mode != 'w' && mode != 'a')
        return false;
    // The standard streams get no line-end conversion, whatever eol says; mode 'a' writes like
    // 'w'.
    if (name.empty()) {
        txtstdio(mode == 'r' ? TxtMode::read : TxtMode::write);
        io.channel = Channel::stdio;
        io.reading = mode == 'r';
        io.writing = !io.reading;
        return true;
    }
    if (bang == IoBang::filter && name.starts_with('!'))
        return openfilter(name.substr(1), mode, prgsafe);
    if (urlremote(name)) {
        msg(LEVEL_ERROR, "[s]can't open $1: URLs are not supported", name);
        return false;
    }
    return openfile(name, mode, force);
}

long ioread(std::span<char> buf) {
    if (!io.reading)
        return -1;
    // Large requests skip tinybuf only once it is drained, or bytes would come out of order. With
    // 40 bytes left, a request for 300 returns 40, so a short count is not the end.
    if (buf.size() >= TINYSIZE && io.tinyused >= io.tinyqty)
        return cleanread(buf);
    if (io.tinyused >= io.tinyqty) {
        const long got = cleanread(io.tinybuf);
        if (got <= 0)
            return got;
        io.tinyqty = static_cast<std::size_t>(got);
        io.tinyused = 0;
    }
    const std::size_t n = std::min(buf.size(), io.tinyqty - io.tinyused);
    std::copy_n(io.tinybuf.begin() + static_cast<std::ptrdiff_t>(io.tinyused), n, buf.begin());
    io.tinyused += n;
    return static_cast<long>(n);
}

// Counts bytes of text, not of what the conversion produced. In dos mode "ab\ncd" goes out as
// "ab\r\n" and "cd"; if the second write falls short the result is 3, the last point known to be
// complete.
long iowrite(std::string_view text) {
    if (!io.writing)
        return -1;
    switch (io.channel) {
    case Channel::stdio: return txtwrite(text);
    case Channel::filter: return prgwrite(text);
    case Channel::file: break;
    case Channel::none: return -1;
    }
    if (io.convert != 'd' && io.convert != 'm')
        return txtwrite(text);
    const std::string_view eol = io.convert == 'd' ? "\r\n" : "\r";
    std::size_t done = 0;
    std::string line;
    while (done < text.size()) {
        const std::size_t nl = text.find('\n', done);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        line.assign(text.substr(done, end - done));
        if (nl != std::string_view::npos)
            line += eol;
        if (txtwrite(line) != static_cast<long>(line.size()))
            break;
        done = nl == std::string_view::npos ? end : end + 1;
    }
    return static_cast<long>(done);
}

bool ioclose() {
    bool ok = true;
    switch (io.channel) {
    case Channel::none:
        return false;
    case Channel::stdio:
    case Channel::file:
        ok = txtclose();
        break;
    case Channel::filter: {
        // Stays true for a filter that was read. When prggo fails it turns false, which silences
        // the messages on exit status but still makes the result false.
        bool ran = true;
        if (io.writing) {
            ran = prggo();
            Window *win = windefault;
            if (ran && win && ioshowoutput.complete)
                ioshowoutput.complete(win);
            if (ran && win && !io.guiprg && ioshowoutput.text) {
                const long oldrefresh = o_num(og::exrefresh);
                o_num(og::exrefresh) = 1;
                std::array<char, 1024> piece;
                long got;
                while ((got = prgread(piece)) > 0) {
                    ioshowoutput.text(win, std::string_view(piece.data(), static_cast<std::size_t>(got)));
                    // A true result from guipoll stops the display early; the filter is closed all
                    // the same.
                    if (guipoll(false))
                        break;
                }
                o_num(og::exrefresh) = oldrefresh;
            }
        }
        const int status = guiprgclose();
        // The shell's own codes for a command it could not find or run.
        if (ran && (status == 126 || status == 127))
            msg(LEVEL_ERROR, "[s]can't run $1", io.command);
        else if (ran && status != 0)
            msg(LEVEL_ERROR, "[s]$1 failed", io.command);
        ok = ran && status == 0;
        break;
    }
    }
    // Comes last because guiprgclose needs guiprg and the messages need command.
    reset();
    return ok;
}

// Harmless when nothing is open. A filter is closed with its status ignored and its output not
// shown.
void iocancel() {
    switch (io.channel) {
    case Channel::none:
        return;
    case Channel::stdio:
    case Channel::file:
        txtcancel();
        break;
    case Channel::filter:
        (void)guiprgclose();
        break;
    }
    reset();
}
