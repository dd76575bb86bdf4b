// One local file at a time, and the write transaction that never leaves a
// user's file half-written.
//
//   overwrite of an existing plain file:
//     open O_RDWR -> copy old text to backup, sync backup -> write new text
//     from offset 0 -> commit: cut to new length, sync, remove backup
//                   -> failure: copy backup back, cut to old length, sync,
//                      remove backup (kept and named if that fails too)
//   new file:  O_CREAT|O_EXCL 0666 (minus umask) -> commit: sync file and
//              directory -> failure: remove the file
//   append:    remember the old length -> failure: cut back to it
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os.hh"
#include "os/os_int.hh"

namespace {

using osint::Fd;

enum class Undo {
    none,    // reading, or a device or FIFO: nothing to undo
    restore, // an existing file: its old text is in the backup
    remove,  // a new file: remove it
    cut,     // appending: cut back to oldsize
};

// The one open local file.
struct TxtFile {
    Fd fd;                  // the file
    std::string name;       // its name as given
    TxtMode mode = TxtMode::read;
    Undo undo = Undo::none; // how a failed write is undone
    Fd backup;              // the old text of an overwritten file
    std::string backupname; // the backup's name
    off_t oldsize = 0;      // length before writing
    off_t written = 0;      // bytes written since opening
    int writeerr = 0;       // errno of the first failed write; 0 when none
    bool borrowed = false;  // fd is a standard stream, left open by txtclose
};

TxtFile txt;

// Copies the whole of from into to, from offset 0 of both; 0 or an errno.
int copyall(int from, int to) {
    off_t in = 0, out = 0;
    for (;;) {
        const ssize_t n = copy_file_range(from, &in, to, &out, 1 << 20, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        break; // no kernel copy between these files: copy by hand from where it stopped
    }
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = pread(from, buf.data(), buf.size(), in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        in += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buf.data() + done, static_cast<std::size_t>(n - done), out);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += w;
            out += w;
        }
    }
}

// A synced copy of the open file's text; 0 or an errno.
int makebackup() {
    const int fd = osint::maketempfile(txt.backupname);
    if (fd < 0)
        return errno;
    txt.backup.reset(fd);
    int err = copyall(txt.fd.get(), fd);
    if (!err && fdatasync(fd) != 0)
        err = errno;
    if (err) {
        unlink(txt.backupname.c_str());
        txt.backup.reset();
    }
    return err;
}

void syncdir(const std::string &name) {
    Fd dir(open(dirdir(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        (void)fsync(dir.get());
}

// Undoes a write; true when the file is as it was before txtopen.
bool undo() {
    switch (txt.undo) {
    case Undo::none:
        return true;
    case Undo::remove:
        return unlink(txt.name.c_str()) == 0;
    case Undo::cut:
        return ftruncate(txt.fd.get(), txt.oldsize) == 0 && fsync(txt.fd.get()) == 0;
    case Undo::restore: {
        const bool ok = copyall(txt.backup.get(), txt.fd.get()) == 0 &&
                        ftruncate(txt.fd.get(), txt.oldsize) == 0 && fsync(txt.fd.get()) == 0;
        if (ok)
            unlink(txt.backupname.c_str());
        else
            msg(LEVEL_ERROR, "[ss]$1 damaged; its old text is in $2", txt.name, txt.backupname);
        return ok;
    }
    }
    return false;
}

// Ends the transaction by undoing it; reports what became of the file.
void rollback() {
    if (undo() && txt.undo != Undo::none)
        msg(LEVEL_ERROR, "[s]$1 left as it was", txt.name);
}

void forget() {
    if (txt.borrowed)
        (void)txt.fd.release();
    txt.borrowed = false;
    txt.fd.reset();
    txt.backup.reset();
    txt.backupname.clear();
    txt.undo = Undo::none;
    txt.written = 0;
    txt.oldsize = 0;
    txt.writeerr = 0;
}

} // namespace

int txtopen(std::string_view name, TxtMode mode, bool) {
    forget();
    txt.name = std::string(name);
    txt.mode = mode;
    const char *path = txt.name.c_str();
    if (mode == TxtMode::read) {
        txt.fd.reset(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        return txt.fd ? 0 : errno;
    }
    struct stat st;
    const bool exists = stat(path, &st) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (!exists) {
        txt.fd.reset(open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (!txt.fd)
            return errno == EEXIST ? EBUSY : errno; // it appeared meanwhile: write nothing
        txt.undo = Undo::remove;
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        txt.fd.reset(open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | (mode == TxtMode::append ? O_APPEND : 0)));
        return txt.fd ? 0 : errno;
    }
    if (mode == TxtMode::append) {
        txt.fd.reset(open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY));
        if (!txt.fd)
            return errno;
        if (fstat(txt.fd.get(), &st) != 0)
            return errno;
        txt.oldsize = st.st_size;
        txt.undo = Undo::cut;
        return 0;
    }
    txt.fd.reset(open(path, O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!txt.fd)
        return errno;
    if (fstat(txt.fd.get(), &st) != 0)
        return errno;
    txt.oldsize = st.st_size;
    if (const int err = makebackup()) {
        msg(LEVEL_ERROR, "[ss]can't back up $1: $2", txt.name, txterror(err));
        forget();
        return -1;
    }
    txt.undo = Undo::restore;
    return 0;
}

void txtstdio(TxtMode mode) {
    forget();
    txt.name = mode == TxtMode::read ? "standard input" : "standard output";
    txt.mode = mode;
    txt.fd.reset(mode == TxtMode::read ? STDIN_FILENO : STDOUT_FILENO);
    txt.borrowed = true;
}

std::optional<std::string> txtpeek(std::string_view name, std::size_t size) {
    Fd fd(open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    std::string head(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd.get(), head.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

long txtread(std::span<char> buf) {
    for (;;) {
        const ssize_t n = read(txt.fd.get(), buf.data(), buf.size());
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

long txtwrite(std::string_view text) {
    if (txt.writeerr)
        return 0;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(txt.fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            txt.writeerr = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    txt.written += static_cast<off_t>(done);
    return static_cast<long>(done);
}

bool txtclose() {
    if (!txt.fd)
        return false;
    bool ok = true;
    if (txt.mode != TxtMode::read) {
        if (txt.writeerr) {
            ok = false;
        } else if (txt.undo != Undo::none) {
            int err = 0;
            if (txt.undo == Undo::restore && ftruncate(txt.fd.get(), txt.written) != 0)
                err = errno;
            if (!err && fsync(txt.fd.get()) != 0)
                err = errno;
            if (err) {
                msg(LEVEL_ERROR, "[ss]can't write $1: $2", txt.name, txterror(err));
                ok = false;
            }
        }
        if (!ok) {
            rollback();
        } else {
            if (txt.undo == Undo::restore)
                unlink(txt.backupname.c_str());
            if (txt.undo == Undo::remove)
                syncdir(txt.name);
        }
    }
    forget();
    return ok;
}

void txtcancel() {
    if (!txt.fd)
        return;
    if (txt.mode != TxtMode::read)
        rollback();
    forget();
}

std::string_view txterror(int err) {
    return std::strerror(err);
}
