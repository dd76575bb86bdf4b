// One local file at a time, and the write transaction that leaves under a
// file's name, at every instant, either its old text or its new text whole.
//
//   replace (a plain file with one link that a new file can equal):
//     a draft in the same directory (unnamed with O_TMPFILE, else named
//     ".NAME.kovraXXXXXX") with the old file's owner, group, extended
//     attributes and mode; the new text goes there -> commit: fsync, give it
//     a temporary name, rename it over the old name, fsync the directory
//                   -> failure: drop the draft; the old file was never touched
//   new file: the same, 0666 minus the umask, linked to its name at the
//     commit only if nothing has taken the name meanwhile
//   in place (several links, an owner or group a new file cannot have, a
//     directory we may not write, attributes that cannot be copied): a
//     backup of the old text as a draft, synced, then linked to its fixed
//     name (".NAME.kovra-old" beside the file, else "kovra-old-UID-DEV-INODE"
//     in the directory option's directory or /tmp) and its directory synced
//     -> the new text from offset 0 -> commit: cut to the new length, fsync,
//     remove the backup
//                   -> failure: copy the backup back, cut, fsync; the backup
//                      stays only when the file then differs from both texts
//     A backup left by a kill is found by the next load (txtleftover).
//   append: remember the old length -> failure: cut back to it
// A symbolic link stays a link: the file it names is written. A draft gets
// a name only once it is whole and synced, so a kill never leaves a
// half-made file under a name that means something.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
    replace, // the new text is in a file of its own until the commit
    inplace, // the file itself is overwritten: its old text is in the backup
    cut,     // appending: cut back to oldsize
};

// The one open local file.
struct TxtFile {
    Fd fd;                  // the file written: the new file, or the old one in place
    std::string name;       // its name as given, for messages
    std::string target;     // the file's own name: a symbolic link resolved
    TxtMode mode = TxtMode::read;
    Undo undo = Undo::none;
    bool fresh = false;     // replace: no file had the name
    std::string newname;    // replace: the new file's temporary name; empty while it has none
    struct stat old {};     // replace: the file replaced
    Fd backup;              // in place: the old text
    std::string backupname;
    off_t oldsize = 0;      // length before writing
    off_t written = 0;      // bytes written since opening
    uint64_t digest = 0;    // in place: of the new text written, to tell it apart
    int writeerr = 0;       // errno of the first failed write; 0 when none
    bool borrowed = false;  // fd is a standard stream, left open by txtclose
};

TxtFile txt;

constexpr uint64_t DIGESTSTART = 14695981039346656037ull; // FNV-1a

uint64_t digestmore(uint64_t h, std::string_view text) {
    for (const unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string errtext(int err) { return std::strerror(err); }

int syncdir(const std::string &dir) {
    Fd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d)
        return errno;
    return fsync(d.get()) == 0 ? 0 : errno;
}

// Reads a file from offset `at` to its end in pieces; false when a read fails.
template <typename Piece>
bool readeach(int fd, Piece piece, off_t at = 0) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        piece(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        at += n;
    }
}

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
    int err = 0;
    const bool read = readeach(from, [&](std::string_view piece) {
        for (std::size_t done = 0; !err && done < piece.size();) {
            const ssize_t w = pwrite(to, piece.data() + done, piece.size() - done, out);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                err = errno;
            } else {
                done += static_cast<std::size_t>(w);
                out += w;
            }
        }
    }, in);
    return err ? err : read ? 0 : errno;
}

bool sametext(int a, int b) {
    struct stat sa, sb;
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> other(1 << 16);
    off_t at = 0;
    bool same = true;
    const bool read = readeach(a, [&](std::string_view piece) {
        if (!same)
            return;
        const ssize_t n = pread(b, other.data(), piece.size(), at);
        same = n == static_cast<ssize_t>(piece.size()) &&
               std::memcmp(other.data(), piece.data(), piece.size()) == 0;
        at += static_cast<off_t>(piece.size());
    });
    return read && same;
}

// ---------------------------------------------------------------- drafts

// Whether unnamed files can be given a name: linkat through /proc.
bool canlinkunnamed() { return access("/proc/self/fd", X_OK) == 0; }

// An empty draft in dir with `mode` (the umask applies): unnamed where the
// file system allows, else named `stem` and six random characters. fd and
// tmpname are set (tmpname empty for an unnamed one). 0 or an errno.
int draft(const std::string &dir, std::string_view stem, mode_t mode, Fd &fd, std::string &tmpname) {
    tmpname.clear();
    if (canlinkunnamed()) {
        fd.reset(open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (fd)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    std::string name = dirpath(dir, std::string(stem) + "XXXXXX");
    const int made = mkostemp(name.data(), O_CLOEXEC);
    if (made < 0)
        return errno;
    fd.reset(made);
    tmpname = std::move(name);
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(made, mode & ~mask) != 0) {
        const int err = errno;
        unlink(tmpname.c_str());
        fd.reset();
        tmpname.clear();
        return err;
    }
    return 0;
}

// Gives a draft the name `name`, which must be free. 0 or an errno (EEXIST
// when the name is taken).
int draftlink(const Fd &fd, std::string &tmpname, const std::string &name) {
    if (!tmpname.empty()) {
        if (link(tmpname.c_str(), name.c_str()) != 0)
            return errno;
        unlink(tmpname.c_str());
        tmpname.clear();
        return 0;
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(fd.get());
    return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives an unnamed draft a free temporary name beginning with `stem`.
int draftname(const Fd &fd, std::string &tmpname, const std::string &stem) {
    if (!tmpname.empty())
        return 0;
    for (unsigned attempt = 0;; ++attempt) {
        std::string name = stem + std::to_string(getpid()) + "-" + std::to_string(attempt);
        std::string none;
        const int err = draftlink(fd, none, name);
        if (!err) {
            tmpname = std::move(name);
            return 0;
        }
        if (err != EEXIST || attempt > 1000)
            return err;
    }
}

// The temporary names of the new file: ".NAME.kovra" and something unique.
std::string newstem(const std::string &target) {
    return dirpath(dirdir(target), "." + std::string(dirfile(target)) + ".kovra");
}

// Drops the new file; the old one was never touched.
void dropnewfile() {
    txt.fd.reset();
    if (!txt.newname.empty())
        unlink(txt.newname.c_str());
    txt.newname.clear();
}

// ---------------------------------------------------------------- backups

// The backup names of a file, beside it and in the directory for temporary
// files. The second holds the file's identity, which an overwrite in place
// keeps, and the user's, as that directory may be shared.
std::string besidename(const std::string &target) {
    return dirpath(dirdir(target), "." + std::string(dirfile(target)) + ".kovra-old");
}

std::string elsewherename(const struct stat &st) {
    const char *dir = o_text(og::directory);
    return dirpath(dir && *dir ? dir : "/tmp",
                   "kovra-old-" + std::to_string(geteuid()) + "-" + std::to_string(st.st_dev) + "-" +
                       std::to_string(st.st_ino));
}

// The file's own name: a symbolic link is followed to the file it names.
std::optional<std::string> ownname(const std::string &name) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return name;
    char *real = realpath(name.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string r(real);
    std::free(real);
    return r;
}

// A backup that is ours: a plain file, not a link, owned by us.
bool isourbackup(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// Makes the synced backup of the open file under its fixed name; 0, or -1
// after the message. The backup gets the name only once it is whole: a
// backup found under that name is always a true copy.
int makebackup(const struct stat &st) {
    const std::string beside = besidename(txt.target), elsewhere = elsewherename(st);
    for (const std::string *name : {&beside, &elsewhere}) {
        if (isourbackup(*name)) {
            msg(LEVEL_ERROR, "[ss]$1 not written: $2 holds the old text of an interrupted save; move it away first",
                txt.name, *name);
            return -1;
        }
    }
    int err = 0;
    for (const std::string *name : {&beside, &elsewhere}) {
        std::string tmpname;
        err = draft(dirdir(*name), std::string(dirfile(*name)) + ".", 0600, txt.backup, tmpname);
        if (!err)
            err = copyall(txt.fd.get(), txt.backup.get());
        if (!err && fsync(txt.backup.get()) != 0)
            err = errno;
        if (!err) {
            err = draftlink(txt.backup, tmpname, *name);
            if (!err && (err = syncdir(dirdir(*name))) != 0)
                unlink(name->c_str());
        }
        if (!tmpname.empty())
            unlink(tmpname.c_str());
        if (!err) {
            txt.backupname = *name;
            return 0;
        }
        txt.backup.reset();
        if (err == EEXIST) // not ours: the other place
            continue;
        if (err != EACCES && err != EPERM && err != EROFS)
            break; // the place is right but the copy fails: say so
    }
    msg(LEVEL_ERROR, "[ss]can't back up $1: $2", txt.name, errtext(err));
    return -1;
}

// Copies the extended attributes of path to fd; false when one cannot be
// copied (the new file would not be what the user has).
bool copyxattrs(const std::string &path, int fd) {
    ssize_t size = listxattr(path.c_str(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = listxattr(path.c_str(), names.data(), names.size());
    if (size < 0)
        return false;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const char *name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t len = getxattr(path.c_str(), name, nullptr, 0);
        if (len < 0)
            return false;
        value.resize(static_cast<std::size_t>(len));
        if (getxattr(path.c_str(), name, value.data(), value.size()) != len ||
            fsetxattr(fd, name, value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file everything the old one had that a file can be given;
// false when something cannot be kept.
bool likeold(const struct stat &st) {
    const int fd = txt.fd.get();
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    // A change of owner clears the set-id bits: the mode comes after it.
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && fchown(fd, st.st_uid, st.st_gid) != 0)
        return false;
    if (!copyxattrs(txt.target, fd) || fchmod(fd, st.st_mode & 07777) != 0 || fstat(fd, &now) != 0)
        return false;
    return now.st_uid == st.st_uid && now.st_gid == st.st_gid &&
           (now.st_mode & 07777) == (st.st_mode & 07777);
}

// ---------------------------------------------------------------- failures

// Removes a name the transaction made; false after the message when it
// stays (a backup left behind would later be taken for a cut-short save's).
bool removename(const std::string &name) {
    if (unlink(name.c_str()) == 0 || errno == ENOENT)
        return true;
    msg(LEVEL_ERROR, "[ss]can't remove $1: $2", name, errtext(errno));
    return false;
}

// Puts the old text back into a file overwritten in place and tells what
// became of it; `why` is the error that ended the write.
void restore(int why) {
    if (why)
        msg(LEVEL_ERROR, "[ss]can't write $1: $2", txt.name, errtext(why));
    const int fd = txt.fd.get();
    const bool put = copyall(txt.backup.get(), fd) == 0 && ftruncate(fd, txt.oldsize) == 0 &&
                     fsync(fd) == 0;
    if (put || sametext(fd, txt.backup.get())) {
        msg(LEVEL_ERROR, "[s]$1 left as it was", txt.name);
        (void)removename(txt.backupname);
        return;
    }
    uint64_t now = DIGESTSTART;
    struct stat st;
    if (readeach(fd, [&](std::string_view piece) { now = digestmore(now, piece); }) &&
        fstat(fd, &st) == 0 && st.st_size == txt.written && now == txt.digest) {
        msg(LEVEL_ERROR, "[s]$1 holds the new text, but it may not be on disk", txt.name);
        (void)removename(txt.backupname);
        return;
    }
    msg(LEVEL_ERROR, "[ss]$1 damaged; its old text is in $2", txt.name, txt.backupname);
}

// Ends a write that failed or was given up; `why` is the error, 0 for none.
// Silent on the way out of the program, which says nothing more.
void rollback(int why, bool silent) {
    switch (txt.undo) {
    case Undo::none:
        if (why && !silent)
            msg(LEVEL_ERROR, "[ss]can't write $1: $2", txt.name, errtext(why));
        return;
    case Undo::replace:
        dropnewfile();
        if (!silent) {
            if (why)
                msg(LEVEL_ERROR, "[ss]can't write $1: $2", txt.name, errtext(why));
            if (!txt.fresh)
                msg(LEVEL_ERROR, "[s]$1 left as it was", txt.name);
        }
        return;
    case Undo::inplace:
        if (silent) {
            // The backup stays when the old text cannot be put back: the next
            // load reports it.
            if (copyall(txt.backup.get(), txt.fd.get()) == 0 && ftruncate(txt.fd.get(), txt.oldsize) == 0 &&
                fsync(txt.fd.get()) == 0)
                unlink(txt.backupname.c_str());
            return;
        }
        restore(why);
        return;
    case Undo::cut:
        if (why && !silent)
            msg(LEVEL_ERROR, "[ss]can't write $1: $2", txt.name, errtext(why));
        if (ftruncate(txt.fd.get(), txt.oldsize) == 0 && fsync(txt.fd.get()) == 0) {
            if (!silent)
                msg(LEVEL_ERROR, "[s]$1 left as it was", txt.name);
        } else if (!silent) {
            msg(LEVEL_ERROR, "[s]$1 keeps part of what was appended", txt.name);
        }
        return;
    }
}

void forget() {
    if (txt.borrowed)
        (void)txt.fd.release();
    txt = TxtFile{};
}

// ---------------------------------------------------------------- opening

// Starts the overwrite of an existing plain file in place; 0, an errno, or
// -1 after the message.
int openinplace(const struct stat &st) {
    txt.fd.reset(open(txt.target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!txt.fd)
        return errno;
    struct stat now;
    if (fstat(txt.fd.get(), &now) != 0)
        return errno;
    txt.oldsize = now.st_size;
    if (makebackup(st) != 0) {
        txt.fd.reset();
        return -1;
    }
    txt.undo = Undo::inplace;
    txt.digest = DIGESTSTART;
    return 0;
}

// Starts the writing of a plain file: a new file beside it when the result
// can be what the user has, else in place.
int openwrite(const struct stat *st) {
    const std::string dir = dirdir(txt.target);
    if (!st) {
        txt.fresh = true;
        const int err = draft(dir, dirfile(newstem(txt.target)), 0666, txt.fd, txt.newname);
        if (err)
            return err;
        txt.undo = Undo::replace;
        return 0;
    }
    const bool mayrebuild = st->st_nlink == 1 && (geteuid() == 0 || st->st_uid == geteuid());
    if (mayrebuild && draft(dir, dirfile(newstem(txt.target)), 0600, txt.fd, txt.newname) == 0) {
        if (likeold(*st)) {
            txt.old = *st;
            txt.undo = Undo::replace;
            return 0;
        }
        dropnewfile();
    }
    return openinplace(*st);
}

} // namespace

int txtopen(std::string_view name, TxtMode mode, bool) {
    forget();
    txt.name = std::string(name);
    txt.target = txt.name;
    txt.mode = mode;
    const char *path = txt.name.c_str();
    if (mode == TxtMode::read) {
        txt.fd.reset(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        return txt.fd ? 0 : errno;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno != ENOENT)
            return errno;
        struct stat link;
        if (lstat(path, &link) == 0) // a link to nothing: nothing is made through it
            return EEXIST;
        return openwrite(nullptr);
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
    const std::optional<std::string> own = ownname(txt.name);
    if (!own)
        return errno;
    txt.target = *own;
    return openwrite(&st);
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
    if (txt.undo == Undo::inplace)
        txt.digest = digestmore(txt.digest, text.substr(0, done));
    txt.written += static_cast<off_t>(done);
    return static_cast<long>(done);
}

namespace {

// The name of the old file may not be replaced (a sticky directory, a
// mount point): the new text goes over the old one in place after all,
// where the commit goes on (-2), or the old file stays as it was (an
// errno, or -3 when that has been reported).
int overinplace() {
    Fd copy(open(txt.newname.c_str(), O_RDONLY | O_CLOEXEC));
    unlink(txt.newname.c_str());
    txt.newname.clear();
    if (!copy)
        return errno;
    if (const int opened = openinplace(txt.old))
        return opened > 0 ? opened : -3;
    uint64_t digest = DIGESTSTART;
    struct stat st;
    if (!readeach(copy.get(), [&](std::string_view piece) { digest = digestmore(digest, piece); }) ||
        fstat(copy.get(), &st) != 0)
        return errno;
    txt.digest = digest;
    txt.written = st.st_size;
    if (const int err = copyall(copy.get(), txt.fd.get()))
        return err;
    return -2;
}

// The commit of a new file: synced, named, put in the old one's place. 0
// when done; an errno, after which the old file is as it was; -1 when the
// failure has been reported and the file has the new text; -2 and -3 as
// overinplace says.
int commitreplace() {
    if (fsync(txt.fd.get()) != 0)
        return errno;
    if (txt.fresh) {
        // the name must still be free
        if (const int err = draftlink(txt.fd, txt.newname, txt.target))
            return err;
        if (osint::closeheld(txt.fd.release()) != 0 && errno != EINTR) {
            const int err = errno;
            txt.newname = txt.target; // removed as the new file that failed
            return err;
        }
    } else {
        if (const int err = draftname(txt.fd, txt.newname, newstem(txt.target)))
            return err;
        if (osint::closeheld(txt.fd.release()) != 0 && errno != EINTR)
            return errno;
        if (rename(txt.newname.c_str(), txt.target.c_str()) != 0) {
            const int err = errno;
            if (err != EPERM && err != EACCES && err != EBUSY && err != EXDEV)
                return err;
            return overinplace();
        }
        txt.newname.clear();
    }
    if (const int err = syncdir(dirdir(txt.target))) {
        msg(LEVEL_ERROR, "[ss]$1 may not be on disk: $2", txt.name, errtext(err));
        return -1;
    }
    return 0;
}

} // namespace

bool txtclose() {
    if (!txt.fd)
        return false;
    bool ok = true;
    if (txt.mode != TxtMode::read) {
        int err = txt.writeerr;
        if (!err && txt.undo == Undo::replace) {
            err = commitreplace();
            if (err == -1) { // the file has the new text; the doubt is reported
                forget();
                return false;
            }
            if (err == -2)
                err = 0;
        }
        if (!err && txt.undo == Undo::inplace &&
            (ftruncate(txt.fd.get(), txt.written) != 0 || fsync(txt.fd.get()) != 0))
            err = errno;
        if (!err && txt.undo == Undo::cut && fsync(txt.fd.get()) != 0)
            err = errno;
        if (!err && txt.undo == Undo::none && !txt.borrowed && osint::closeheld(txt.fd.release()) != 0 &&
            errno != EINTR)
            err = errno;
        if (err) {
            // An opening that failed part-way in the commit has said why.
            rollback(err > 0 ? err : 0, false);
            ok = false;
        } else if (txt.undo == Undo::inplace) {
            ok = removename(txt.backupname);
        }
    }
    forget();
    return ok;
}

void txtcancel() {
    if (!txt.fd)
        return;
    if (txt.mode != TxtMode::read)
        rollback(txt.writeerr, false);
    forget();
}

void txtabandon() {
    if (txt.fd && txt.mode != TxtMode::read)
        rollback(0, true);
    forget();
}

std::optional<std::string> txtleftover(std::string_view name) {
    const std::optional<std::string> own = ownname(std::string(name));
    struct stat st;
    if (!own || stat(own->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    for (const std::string &backup : {besidename(*own), elsewherename(st)})
        if (isourbackup(backup))
            return backup;
    return std::nullopt;
}

std::string_view txterror(int err) {
    return std::strerror(err);
}
