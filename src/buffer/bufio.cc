// Loading and saving: moving text between buffers and files through the I/O
// layer, the file-event scripts, and the decision whether a buffer may go.
#include <memory>
#include <span>
#include <string>

#include "buffer/buffer.hh"
#include "buffer/buffer_chr.hh"
#include "buffer/buffer_int.hh"
#include "ex/ex.hh"
#include "gui/gui.hh"
#include "io/io.hh"
#include "os/os.hh"

namespace {

// Characters read per insertion: a file's text reaches the tree in runs of
// hundreds of blocks, each run one insertion and one read request.
constexpr std::size_t READPIECE = 1 << 20;

// Runs one of the file-event scripts, if it exists, with buf's options as
// the "buf" group; false when the script failed.
bool eventscript(const char *script, Buffer *buf) {
    Buffer *sb = buffind(script);
    if (!sb || b_num(sb, ob::bufchars) == 0)
        return true;
    Buffer *was = bufdefault;
    bufoptions(buf);
    Mark top = markat(sb, 0), bottom = markat(sb, b_num(sb, ob::bufchars));
    Window *win = bufhooks.defaultwin ? bufhooks.defaultwin() : nullptr;
    const CommandResult r = experform(win, &top, &bottom);
    bufoptions(was);
    return r == CMD_DONE;
}

// The newlines in [from, to): the tree keeps the line totals, so no text
// is read (a write of a buffer bigger than the cache read it all twice).
long countlines(const Mark &from, const Mark &to) {
    if (from.offset >= to.offset)
        return 0;
    return markline(to) - markline(from);
}

// The named marks into buf are put back where the newest version recorded
// them; one recorded at or past the new end is freed.
void restorenamed(Buffer *buf) {
    const UndoVersion *v = buf->undo;
    if (!v)
        return;
    for (int i = 0; i < 26; ++i) {
        Mark *m = namedmark[i];
        if (v->namedmarks[i] == -1 || !m || m->buffer != buf)
            continue;
        if (v->namedmarks[i] >= b_num(buf, ob::bufchars))
            markfree(m);
        else
            m->offset = v->namedmarks[i];
    }
}

// Names reach the I/O layer as files, whatever their first character: only
// the filter commands' own argument (bufwrite's "!", read's "!") runs a program.
// guess, when given, is fed every piece read: a load learns the encoding
// its text suggests without reading the whole buffer back.
bool readfile(Mark &mark, const char *filename, bool filter, ChrGuess *guess) {
    Buffer *buf = mark.buffer;
    const bool announce = b_num(buf, ob::bufchars) == 0 && filename[0] != '!' &&
                          (o_num(og::verbose) != 0 || !b_bool(buf, ob::internal));
    if (!ioopen(filename, 'r', false, false, b_letter(buf, ob::readeol),
                filter ? IoBang::filter : IoBang::file))
        return false;
    if (announce)
        msg(LEVEL_PROGRESS, "[s]reading $1", filename);
    const long oldlines = b_num(buf, ob::buflines);
    // Not cleared first: a small file touches only the memory it fills.
    const auto room = std::make_unique_for_overwrite<char[]>(READPIECE);
    const std::span<char> piece(room.get(), READPIECE);
    for (;;) {
        if (guipoll(false)) {
            iocancel();
            return false;
        }
        const long got = ioread(piece);
        if (got < 0) {
            // A read error is not an end of file: a buffer that silently
            // holds only part of its file would later overwrite the rest.
            iocancel();
            return false;
        }
        if (got == 0)
            break;
        if (guess && !guess->settled())
            guess->feed(piece.data(), static_cast<std::size_t>(got));
        bufreplace(mark, mark, piece.data(), got);
        mark.offset += got;
    }
    if (!ioclose())
        return false;
    if (announce)
        msg(bufmsgtype, "[sdd]read $1, $2 lines, $3 chars", filename, b_num(buf, ob::buflines),
            b_num(buf, ob::bufchars));
    else if (!b_bool(buf, ob::internal))
        msg(bufmsgtype, "[d]read $1 lines", b_num(buf, ob::buflines) - oldlines);
    return true;
}

} // namespace

Buffer *bufload(const char *bufname, const char *filename, bool reload) {
    Buffer *buf = bufalloc(bufname ? bufname : filename, 0, bufname != nullptr);
    if (b_num(buf, ob::bufchars) > 0) {
        if (!reload)
            return buf;
        const long cursor = bufhooks.defaultcursor ? bufhooks.defaultcursor(buf) : -1;
        bufwilldo(markat(buf, cursor >= 0 ? cursor : 0), true);
        bufreplace(markat(buf, 0), markat(buf, b_num(buf, ob::bufchars)), nullptr, 0);
    }
    b_settext(buf, ob::filename, filename);
    b_num(buf, ob::edited) = 1;
    b_num(buf, ob::readonly) = o_bool(og::defaultreadonly);
    b_num(buf, ob::newfile) = 0;
    switch (dirperm(filename)) {
    case DIRPERM_NEW: b_num(buf, ob::newfile) = 1; break;
    case DIRPERM_READWRITE: break;
    case DIRPERM_INVALID:
    case DIRPERM_BADPATH:
    case DIRPERM_NOTFILE:
    case DIRPERM_UNREADABLE:
    case DIRPERM_READONLY: b_num(buf, ob::readonly) = 1; break;
    }
    const bool internal = b_bool(buf, ob::internal);
    if (!internal && !eventscript("Kovra before reading", buf))
        return buf;
    // The encoding is guessed from the pieces read when they are the whole
    // text (the script before reading may have put some there).
    ChrGuess guess;
    const bool guessed = b_num(buf, ob::bufchars) == 0;
    if (b_bool(buf, ob::newfile)) {
        msg(bufmsgtype, "[sdd]$1 [NEW FILE]", filename, 0, 0);
    } else {
        Mark start = markat(buf, 0);
        // A restart says so of a text whose reading failed half way.
        const bool whole = readfile(start, filename, false, guessed ? &guess : nullptr);
        lowsetincomplete(buf->headblk, !whole);
        if (!whole) {
            b_num(buf, ob::edited) = 0;
            return buf;
        }
        // An overwrite in place that a kill cut short left the old text: an
        // error, so that scripts and every interface show it at once.
        if (!internal)
            if (const std::optional<std::string> old = txtleftover(filename))
                msg(LEVEL_ERROR,
                    "[ss]an interrupted save of $1 left its old text in $2; to get it back, copy $2 over $1 and remove $2",
                    filename, *old);
    }
    const bool partial = bufendline(buf, b_num(buf, ob::bufchars));
    if (partial)
        guess.feed("\n", 1);
    b_num(buf, ob::partiallastline) = partial;
    // before "after reading", which may set it otherwise
    if (guessed)
        chrguessset(buf, guess);
    else
        chrguessbuf(buf);
    b_num(buf, ob::modified) = 0;
    b_num(buf, ob::errlines) = b_num(buf, ob::buflines);
    restorenamed(buf);
    if (!internal)
        (void)eventscript("Kovra after reading", buf);
    if (bufhooks.tagbuild)
        bufhooks.tagbuild(buf);
    buf->willdocursor = 0;
    return buf;
}

bool bufread(Mark &mark, const char *filename, bool filter) {
    return readfile(mark, filename, filter, nullptr);
}

Buffer *bufpath(const char *path, const char *filename, const char *bufname) {
    if (Buffer *b = bufexact(bufname))
        return b;
    std::string bufdir;
    if (bufdefault && b_text(bufdefault, ob::filename))
        bufdir = dirdir(b_text(bufdefault, ob::filename));
    const std::optional<std::string> found =
        iopath(path ? std::optional<std::string_view>(path) : std::nullopt, filename, false, bufdir);
    if (!found)
        return nullptr;
    return bufload(bufname, found->c_str(), true);
}

// As in bufread, only a parsed filter argument runs a program: a buffer's
// own file name that begins with "!" is written as a file.
bool bufwrite(const Mark &from, const Mark &to, const char *filename, bool force, bool filter) {
    Buffer *buf = from.buffer;
    std::string_view name = filename ? filename : "";
    const bool append = !filter && name.starts_with(">>");
    if (append) {
        name.remove_prefix(2);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
    }
    const long chars = b_num(buf, ob::bufchars);
    const bool whole = from.offset == 0 && to.offset == chars;
    const char *own = b_text(buf, ob::filename);
    const bool ownfile = own && std::string_view(filename ? filename : "") == own;
    const bool saving = whole && ownfile && !append && !filter;

    if (whole && ownfile && b_bool(buf, ob::readonly) && !force && !filter) {
        msg(LEVEL_ERROR, "[s]$1 readonly", name);
        return false;
    }
    const bool exempt = whole && ownfile && b_bool(buf, ob::edited) && !b_bool(buf, ob::newfile);
    if (!exempt && !force && !append && !filter && dirperm(name) != DIRPERM_NEW) {
        msg(LEVEL_ERROR, "[s]$1 exists", name);
        return false;
    }
    if (saving && !eventscript("Kovra before writing", buf) && !force)
        return false;

    const char readeol = b_letter(buf, ob::readeol);
    const char writeeol = o_letter(og::writeeol);
    const char eol = writeeol == 's' || readeol == 'b' ? readeol : writeeol;
    Mark end = to;
    if (whole) {
        if (b_bool(buf, ob::partiallastline) && (eol == 'b' || readeol == 'b') && chars > 0 &&
            bufchar(buf, chars - 1) == '\n')
            end.offset = chars - 1;
        else
            b_num(buf, ob::partiallastline) = 0;
    }
    const long lines = countlines(from, to);

    // The checks above decided about overwriting: the I/O layer is told to
    // go ahead.
    if (!ioopen(name, append ? 'a' : 'w', false, true, eol,
                filter ? IoBang::filter : IoBang::file))
        return false;
    if (whole && !filter)
        msg(LEVEL_PROGRESS, "[s]writing $1", name);
    long written = 0;
    // A file gets the text in pieces of WRITEPIECE bytes, not one request
    // per block; a filter gets each block as it comes.
    constexpr std::size_t WRITEPIECE = 64 * 1024;
    std::string piece;
    const auto flush = [&](std::string_view text) {
        const long n = static_cast<long>(text.size());
        const bool ok = iowrite(text) == n;
        piece.clear();
        if (!ok) {
            // a file's own error, and what became of the file, come from
            // the I/O layer
            if (filter)
                msg(LEVEL_ERROR, "broken pipe");
            iocancel();
            return false;
        }
        written += n;
        return true;
    };
    if (from.offset < end.offset) {
        if (!filter)
            piece.reserve(WRITEPIECE + 4096);
        Scan scan(&from);
        for (long o = from.offset; o < end.offset && scan.get();) {
            if (guipoll(false)) {
                iocancel();
                return false;
            }
            const long n = std::min(scan.right(), end.offset - o);
            const std::string_view block(scan.get(), static_cast<std::size_t>(n));
            if (filter) {
                if (!flush(block))
                    return false;
            } else {
                piece.append(block);
                if (piece.size() >= WRITEPIECE && !flush(piece))
                    return false;
            }
            o += n;
            const Mark next = markat(buf, o);
            if (o < end.offset)
                scan.seek(&next);
        }
        if (!piece.empty() && !flush(piece))
            return false;
    }
    if (!ioclose()) // a failing filter has been reported too
        return false;
    if (!filter) {
        if (append)
            msg(bufmsgtype, "[ds]appended $1 lines to $2", lines, name);
        else
            msg(bufmsgtype, "[sdd]wrote $1, $2 lines, $3 chars", name, lines, written);
    }
    if (saving)
        (void)eventscript("Kovra after writing", buf);
    if (whole && !append && !filter) {
        if (!b_text(buf, ob::filename)) {
            b_settext(buf, ob::filename, name);
            // Names stay unique: a buffer that holds this file already keeps
            // the name (two of one name would merge at a restart).
            const Buffer *holder = bufexact(name);
            if (!holder || holder == buf)
                buftitle(buf, name);
        }
        b_num(buf, ob::modified) = 0;
        b_num(buf, ob::newfile) = 0;
        if (name == b_text(buf, ob::filename)) {
            b_num(buf, ob::readonly) = 0;
            b_num(buf, ob::edited) = 1;
        }
    }
    return true;
}

bool bufsave(Buffer *buf, bool force, bool always) {
    if (b_bool(buf, ob::internal)) {
        msg(LEVEL_ERROR, "[s]$1 is used internally by kovra", b_name(buf));
        return false;
    }
    if (!always && !b_bool(buf, ob::modified))
        return true;
    const char *file = b_text(buf, ob::filename);
    if (!file) {
        msg(LEVEL_ERROR, "no file name");
        return false;
    }
    const std::string name(file);
    return bufwrite(markat(buf, 0), markat(buf, b_num(buf, ob::bufchars)), name.c_str(), force);
}

bool bufunload(Buffer *buf, bool force, bool save) {
    if (b_bool(buf, ob::internal) || (bufhooks.shown && bufhooks.shown(buf)))
        return false;
    if (b_bool(buf, ob::retain) && !force && !o_bool(og::tempsession))
        return false;
    if (!b_bool(buf, ob::modified)) {
        buffree(buf);
        return true;
    }
    const char *file = b_text(buf, ob::filename);
    if (b_bool(buf, ob::readonly) || !file) {
        if (force)
            buffree(buf);
        return force;
    }
    if (!save)
        return false;
    const std::string name(file);
    if (!bufwrite(markat(buf, 0), markat(buf, b_num(buf, ob::bufchars)), name.c_str(), force))
        return false;
    buffree(buf);
    return true;
}
