// blk: raw block I/O of the session file on POSIX files, or in memory for
// the "ram" session.
#include "os/os.hh"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "os/os_int.hh"

namespace {

constexpr unsigned MAXNAMENUMBER = 99999;

int fd = -1;                  // the open session file, or -1
int dirhandle = -1;               // its directory, where a temporary file is deleted by name
bool ram = false;             // the "ram" session is open
bool broken = false;          // a request on the file has failed
unsigned bsize = 0;           // block size of the open session
std::string name;             // the open file's name
std::string foundin;          // the directory of the -r search, with its "/"
std::vector<std::unique_ptr<uint8_t[]>> blklist; // blocks of the "ram" session; null: never written
uint8_t ramroots[2][BLKROOTBYTES];               // its commit records
uint64_t ramend = 0;                             // bytes of the "ram" session written
uint64_t reserved = 0;        // the file has space allocated up to here
uint32_t ownpid = 0;          // this process's id, asked when a file is opened (every commit stores it)
dev_t helddev = 0;            // the locked file, while fd is open
ino_t heldino = 0;
uint8_t *records = nullptr;   // the file's commit records mapped shared, once a commit stores one
long recordbytes = 0;         // the mapping's length

[[noreturn]] void failed(int err) {
    broken = true;
    msgfatal("[ss]session file $1: $2", name, std::strerror(err));
}

// Whole transfers at an offset, retried after signals. Reads fail with
// errno 0 when the file ends first.
bool readall(void *buf, std::size_t n, uint64_t at) {
    auto *p = static_cast<uint8_t *>(buf);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = 0;
            return false;
        }
        p += got; n -= static_cast<std::size_t>(got); at += static_cast<uint64_t>(got);
    }
    return true;
}

void writeall(const void *buf, std::size_t n, uint64_t at) {
    const auto *p = static_cast<const uint8_t *>(buf);
    while (n > 0) {
        const ssize_t put = pwrite(fd, p, n, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            failed(put < 0 ? errno : ENOSPC);
        p += put; n -= static_cast<std::size_t>(put); at += static_cast<uint64_t>(put);
    }
}

void readfailed() {
    if (errno == 0) {
        broken = true;
        msgfatal("[s]session file $1 is cut short", name);
    }
    failed(errno);
}

void closefd() {
    if (records)
        munmap(records, static_cast<std::size_t>(recordbytes));
    records = nullptr;
    if (fd >= 0)
        close(fd);
    fd = -1;
    heldino = 0;
    if (dirhandle >= 0)
        close(dirhandle);
    dirhandle = -1;
}

// The first element of sessionpath that is a directory we may create files
// in, with a "/" at its end.
std::string sessiondir() {
    if (!o_text(og::sessionpath))
        o_settext(og::sessionpath, ".");
    std::string_view list = o_text(og::sessionpath);
    std::string chosen;
    for (;;) {
        std::size_t cut = 0;
        while (cut < list.size() && !(list[cut] == ':' && list.substr(cut + 1, 2) != "//"))
            ++cut;
        std::string elem(list.substr(0, cut));
        if (elem.empty())
            elem = ".";
        if (elem.size() > 1 && elem.back() == '/')
            elem.pop_back();
        struct stat st;
        if (stat(elem.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(elem.c_str(), W_OK | X_OK) == 0) {
            chosen = elem;
            break;
        }
        if (cut >= list.size())
            break;
        list.remove_prefix(cut + 1);
    }
    if (chosen.empty())
        chosen = ".";
    if (chosen.back() != '/')
        chosen += '/';
    return chosen;
}

// Every way to a session file starts here.
void starting() {
    broken = false;
    reserved = 0;
    ownpid = static_cast<uint32_t>(getpid());
}

bool isram() { return o_text(og::session) && std::strcmp(o_text(og::session), "ram") == 0; }

void openram(unsigned blksize) {
    ram = true;
    starting();
    bsize = blksize;
    name = "ram";
    blklist.clear();
    std::memset(ramroots, 0, sizeof ramroots);
    ramend = 0;
}

// Locks the freshly opened fd against other programs; false when one has it.
// The lock is a record lock, which belongs to this process alone: a child
// started for a filter holds a copy of fd between its fork and its exec, and
// a lock of the open file (flock) would stay with that copy when the editor
// is killed, so that -r found the file busy for a moment after a crash.
bool lockfd() {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

// Locks the freshly opened fd and checks that it is this user's regular
// file; anything but ok closes it again.
BlkTry judgeopen() {
    if (!lockfd()) {
        closefd();
        return BlkTry::busy;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closefd();
        return BlkTry::notfile;
    }
    if (st.st_uid != geteuid()) {
        closefd();
        return BlkTry::foreign;
    }
    helddev = st.st_dev;
    heldino = st.st_ino;
    return BlkTry::ok;
}

// The file named by the session option, or made for it, must be ours to
// keep: a refusal is fatal.
void mustkeep() {
    switch (judgeopen()) {
    case BlkTry::ok:
    case BlkTry::missing:
    case BlkTry::unreadable: return;
    case BlkTry::busy: msgfatal("session file busy");
    case BlkTry::notfile: msgfatal("[s]$1 is not a session file", name);
    case BlkTry::foreign: msgfatal("[s]session file $1 belongs to another user", name);
    }
}

} // namespace

int osint::closeheld(int other) {
    struct stat st;
    const bool held = fd >= 0 && other != fd && heldino != 0 && fstat(other, &st) == 0 &&
                      st.st_ino == heldino && st.st_dev == helddev;
    const int rc = close(other);
    // Another editor may have taken the lock in the moment it was down:
    // the file is then no longer ours to write.
    if (held && !lockfd()) {
        broken = true;
        msgfatal("session file busy");
    }
    return rc;
}

bool blkopen(unsigned blksize) {
    if (isram()) {
        openram(blksize);
        return true;
    }
    starting();
    bsize = blksize;
    name = o_text(og::session);
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        msgfatal("[ss]session file $1: $2", name, std::strerror(errno));
    mustkeep();
    o_num(og::tempsession) = 0;
    if (created)
        o_num(og::newsession) = 1;
    return created;
}

void blkcreate(unsigned blksize) {
    if (isram()) {
        openram(blksize);
        return;
    }
    starting();
    bsize = blksize;
    const std::string dir = sessiondir();
    for (unsigned n = 1; n <= MAXNAMENUMBER && fd < 0; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "KVR%05u.SES", n);
        name = dir + number;
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            msgfatal("[ss]session file $1: $2", name, std::strerror(errno));
    }
    if (fd < 0)
        msgfatal("[s]no unused session file name in $1", dir);
    mustkeep();
    o_settext(og::session, name);
    o_num(og::tempsession) = 1;
    o_num(og::newsession) = 1;
}

std::vector<std::string> blkfound() {
    foundin = sessiondir();
    std::vector<std::pair<unsigned, std::string>> numbered;
    if (DIR *d = opendir(foundin.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string_view n = e->d_name;
            unsigned number = 0;
            if (n.size() != 12 || !n.starts_with("KVR") || !n.ends_with(".SES"))
                continue;
            bool digits = true;
            for (const char c : n.substr(3, 5)) {
                digits = digits && c >= '0' && c <= '9';
                number = number * 10 + static_cast<unsigned>(c - '0');
            }
            if (digits && number >= 1)
                numbered.emplace_back(number, foundin + std::string(n));
        }
        closedir(d);
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> names;
    for (auto &[number, n] : numbered)
        names.push_back(std::move(n));
    return names;
}

BlkTry blktry(const std::string &path, bool generated) {
    starting();
    name = path;
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (generated ? O_NOFOLLOW : 0));
    if (fd < 0) {
        switch (errno) {
        case ENOENT: return BlkTry::missing;
        case ELOOP:
        case EISDIR: return BlkTry::notfile;
        default: return BlkTry::unreadable;
        }
    }
    return judgeopen();
}

void blkrelease() {
    closefd();
}

void blkuse(unsigned blksize) { bsize = blksize; }

void blktakeover() {
    if (ram)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0)
        failed(errno);
    // Opened once the file is kept, whichever way it was found: a temporary
    // file is deleted there by name even if the directory moves meanwhile.
    if (dirhandle < 0)
        dirhandle = open(dirdir(name).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    o_settext(og::session, name);
}

void blkread(std::span<uint8_t> buf, uint32_t n) {
    blkreadrun(buf.data(), n, 1);
}

void blkreadrun(uint8_t *buf, uint32_t first, uint32_t count) {
    if (ram) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = first + i;
            if (n < blklist.size() && blklist[n])
                std::memcpy(buf + static_cast<std::size_t>(i) * bsize, blklist[n].get(), bsize);
            else
                std::memset(buf + static_cast<std::size_t>(i) * bsize, 0, bsize);
        }
        return;
    }
    if (!readall(buf, static_cast<std::size_t>(count) * bsize, static_cast<uint64_t>(first) * bsize))
        readfailed();
}

void blkwriterun(std::span<const uint8_t *const> bufs, uint32_t first) {
    if (broken)
        return;
    if (ram) {
        for (std::size_t i = 0; i < bufs.size(); ++i) {
            const std::size_t n = first + i;
            if (n >= blklist.size())
                blklist.resize(std::max(n + 1, blklist.size() * 2));
            if (!blklist[n])
                blklist[n] = std::make_unique<uint8_t[]>(bsize);
            std::memcpy(blklist[n].get(), bufs[i], bsize);
        }
        ramend = std::max<uint64_t>(ramend, (static_cast<uint64_t>(first) + bufs.size()) * bsize);
        return;
    }
    // A commit's run is a few blocks: their list needs no allocation.
    iovec few[16];
    std::vector<iovec> many(bufs.size() > std::size(few) ? bufs.size() : 0);
    const std::span<iovec> iov(many.empty() ? few : many.data(), bufs.size());
    for (std::size_t i = 0; i < bufs.size(); ++i)
        iov[i] = {const_cast<uint8_t *>(bufs[i]), bsize};
    uint64_t at = static_cast<uint64_t>(first) * bsize;
    // A large growing file gets its space ahead of the writes, an eighth of
    // its size at a time: writing into space already allocated is several
    // times cheaper than extending the file page by page. Small files (most
    // sessions) take only what they use; where the file system cannot
    // allocate ahead, the writes extend the file.
    const uint64_t end = at + static_cast<uint64_t>(bufs.size()) * bsize;
    if (end > reserved && end < (uint64_t{8} << 20)) {
        reserved = end;
    } else if (end > reserved) {
        const uint64_t from = std::max(reserved, blkbytes());
        const uint64_t ahead = from / 8;
        if (from < end &&
            fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(end - from + ahead)) == 0)
            reserved = end + ahead;
        else
            reserved = end;
    }
    std::size_t next = 0;
    while (next < iov.size()) {
        const ssize_t put = pwritev(fd, &iov[next], static_cast<int>(std::min<std::size_t>(iov.size() - next, IOV_MAX)),
                                    static_cast<off_t>(at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            failed(put < 0 ? errno : ENOSPC);
        // Whole blocks done move on; a block cut short is finished alone.
        std::size_t done = static_cast<std::size_t>(put);
        at += done;
        while (next < iov.size() && done >= iov[next].iov_len) {
            done -= iov[next].iov_len;
            ++next;
        }
        if (done > 0) {
            const auto *p = static_cast<const uint8_t *>(iov[next].iov_base);
            writeall(p + done, iov[next].iov_len - done, at);
            at += iov[next].iov_len - done;
            ++next;
        }
    }
}

bool blkreadroot(unsigned slot, uint8_t *rec) {
    if (ram) {
        std::memcpy(rec, ramroots[slot], BLKROOTBYTES);
        return true;
    }
    if (readall(rec, BLKROOTBYTES, slot * BLKROOTBYTES))
        return true;
    if (errno != 0)
        failed(errno);
    return false;
}

void blkwriteroot(unsigned slot, const uint8_t *rec, bool store) {
    if (broken)
        return;
    if (ram) {
        std::memcpy(ramroots[slot], rec, BLKROOTBYTES);
        return;
    }
    // Stored into the page cache through a shared mapping of the file's
    // first page, the record costs no system call. The kernel writes the
    // page back as it would the same pwrite. A kill while it is stored
    // tears only this record, whose sum then fails: the other slot holds.
    // Both records lie within the file, which never gets shorter than
    // its first data block.
    if (store && !records) {
        recordbytes = sysconf(_SC_PAGESIZE);
        void *m = mmap(nullptr, static_cast<std::size_t>(recordbytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m != MAP_FAILED)
            records = static_cast<uint8_t *>(m);
    }
    if (store && records)
        std::memcpy(records + slot * BLKROOTBYTES, rec, BLKROOTBYTES);
    else
        writeall(rec, BLKROOTBYTES, slot * BLKROOTBYTES);
}

void blksync() {
    if (ram || fd < 0 || broken)
        return;
    int rc;
    do
        rc = fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL)
        failed(errno);
}

void blktrim(uint64_t bytes) {
    if (ram || fd < 0 || broken)
        return;
    int rc;
    do
        rc = ftruncate(fd, static_cast<off_t>(bytes));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        failed(errno);
}

void blkclose() {
    if (ram) {
        blklist.clear();
        ram = false;
        return;
    }
    if (fd < 0)
        return;
    if (o_bool(og::tempsession)) {
        if (dirhandle >= 0)
            unlinkat(dirhandle, std::string(dirfile(name)).c_str(), 0);
        else
            unlink(name.c_str());
    }
    closefd();
}

void blkabandon() {
    blklist.clear();
    ram = false;
    closefd();
}

uint64_t blkbytes() {
    if (ram)
        return ramend;
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool blkbroken() { return broken; }

const std::string &blkname() { return name; }

uint32_t blkpid() { return ownpid; }

uint64_t blknow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
