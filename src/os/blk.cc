// blk: raw block I/O of the session file on POSIX files, or in memory for
// the "ram" session.
#include "os/os.hh"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <climits>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"

namespace {

constexpr uint32_t MAGIC = 0x0200DEAD;
constexpr std::size_t HEADERBYTES = 16; // magic, pid, blksize, nextsuper and the first two slots
constexpr unsigned RAMGROW = 1024;      // slots added to the "ram" session at a time
constexpr unsigned MAXNAMENUMBER = 99999;

int fd = -1;                  // the open session file, or -1
int dirfd = -1;               // its directory, where a temporary file is deleted by name
bool ram = false;             // the "ram" session is open
bool broken = false;          // a read or write of the file has failed
unsigned bsize = 0;           // block size of the open session
uint64_t filesize = 0;        // bytes in the open file, as this program left them
uint64_t written = 0;         // bytes from here up to filesize are zeros this program made
uint64_t covered = 0;         // end of the blocks the session layer has made part of the file
std::vector<std::unique_ptr<uint8_t[]>> blklist; // blocks of the "ram" session; null: never written

uint32_t get32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put32(uint8_t *p, uint32_t v) {
    p[0] = v & 0xff; p[1] = v >> 8 & 0xff; p[2] = v >> 16 & 0xff; p[3] = v >> 24;
}
unsigned get16(const uint8_t *p) { return p[0] | p[1] << 8; }

bool goodblksize(unsigned n) {
    return n == 512 || n == 1024 || n == 2048 || n == 4096 || n == 8192;
}

// Whole transfers at an offset, retried after signals; false on an error or
// when the file ends first.
bool readall(void *buf, std::size_t n, uint64_t at) {
    auto *p = static_cast<uint8_t *>(buf);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got; n -= static_cast<std::size_t>(got); at += static_cast<uint64_t>(got);
    }
    return true;
}

bool writeall(const void *buf, std::size_t n, uint64_t at) {
    const auto *p = static_cast<const uint8_t *>(buf);
    while (n > 0) {
        const ssize_t put = pwrite(fd, p, n, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put; n -= static_cast<std::size_t>(put); at += static_cast<uint64_t>(put);
    }
    filesize = std::max(filesize, at);
    written = std::max(written, at);
    covered = std::max(covered, at);
    return true;
}

void closefd() {
    if (fd >= 0)
        close(fd);
    fd = -1;
    if (dirfd >= 0)
        close(dirfd);
    dirfd = -1;
}

// Deletes the session file by its name in the directory it was opened in,
// which the current directory need no longer be.
void removefile(const std::string &name) {
    if (dirfd >= 0)
        unlinkat(dirfd, std::string(dirfile(name)).c_str(), 0);
    else
        unlink(name.c_str());
}

[[noreturn]] void writefailed(unsigned blkno) {
    broken = true;
    msgfatal("[d]blkwrite failed on block $1", blkno);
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

enum class Verdict { ok, busy, refused };

// Takes the lock that keeps other programs out, then judges the open file's
// contents without writing anything. On success `header` holds its first
// 16 bytes and bsize its block size.
Verdict judge(std::span<uint8_t> header, BlkCheck check, bool generated) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Verdict::busy : Verdict::refused;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (generated && st.st_uid != geteuid()))
        return Verdict::refused;
    filesize = written = covered = static_cast<uint64_t>(st.st_size);
    uint8_t first[HEADERBYTES];
    if (filesize < HEADERBYTES || !readall(first, HEADERBYTES, 0) || get32(first) != MAGIC)
        return Verdict::refused;
    const unsigned size = get16(first + 8);
    if (!goodblksize(size) || filesize < size || filesize % size != 0)
        return Verdict::refused;
    bsize = size;
    std::vector<uint8_t> block0(size);
    if (!readall(block0.data(), size, 0))
        return Verdict::refused;
    if (check && !check(block0))
        return Verdict::refused;
    std::memcpy(header.data(), first, HEADERBYTES);
    return Verdict::ok;
}

} // namespace

bool blkopen(bool force, std::span<uint8_t> header, BlkCheck check) {
    broken = false;
    if (o_text(og::session) && std::strcmp(o_text(og::session), "ram") == 0) {
        ram = true;
        bsize = static_cast<unsigned>(header.size());
        blklist.clear();
        blklist.resize(RAMGROW);
        blklist[0] = std::make_unique<uint8_t[]>(bsize);
        std::memcpy(blklist[0].get(), header.data(), bsize);
        return true;
    }

    const std::string dir = sessiondir();
    bool created = false;
    if (o_text(og::session)) {
        const std::string name = o_text(og::session);
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            msgfatal("no such session");
        if (created) {
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                closefd();
                msgfatal("session file busy");
            }
        } else {
            switch (judge(header, check, false)) {
            case Verdict::ok: break;
            case Verdict::busy: closefd(); msgfatal("session file busy");
            case Verdict::refused: closefd(); msgfatal("no such session");
            }
        }
    } else {
        o_num(og::tempsession) = 1;
        const bool recovering = o_bool(og::recovering);
        std::string name;
        for (unsigned n = 1; n <= MAXNAMENUMBER && fd < 0; ++n) {
            char number[16];
            std::snprintf(number, sizeof number, "KVR%05u.SES", n);
            name = dir + number;
            if (!recovering) {
                fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0 && errno == EEXIST)
                    continue;
                if (fd < 0)
                    msgfatal("no such session");
                created = true;
                if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    closefd();
                    msgfatal("session file busy");
                }
            } else {
                // A name that cannot be opened (missing, a symbolic link, a
                // directory, unreadable), a live session, another user's
                // file or one that is no session file is passed over.
                fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0)
                    continue;
                if (judge(header, check, true) != Verdict::ok)
                    closefd();
            }
        }
        if (fd < 0)
            msgfatal("no such session");
        o_settext(og::session, name);
    }

    dirfd = open(dirdir(o_text(og::session)).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!created) {
        o_num(og::tempsession) = 0;
    } else {
        o_num(og::newsession) = 1;
        bsize = static_cast<unsigned>(header.size());
        filesize = written = covered = 0;
        // A whole first block, and never less than the 2048 bytes that
        // earlier session files began with.
        std::vector<uint8_t> first(std::max<std::size_t>(2048, bsize));
        std::memcpy(first.data(), header.data(), bsize);
        if (!writeall(first.data(), first.size(), 0)) {
            removefile(o_text(og::session));
            closefd();
            msgfatal("no such session");
        }
        if (!readall(header.data(), HEADERBYTES, 0)) {
            broken = true;
            msgfatal("blkopen's read failed");
        }
    }

    if (get32(header.data() + 4) != 0 && !force) {
        closefd();
        return false;
    }
    put32(header.data() + 4, static_cast<uint32_t>(getpid()));
    if (!writeall(header.data(), HEADERBYTES, 0))
        writefailed(0);
    return true;
}

void blkclose(std::span<uint8_t> scratch) {
    if (ram) {
        blklist.clear();
        ram = false;
        return;
    }
    if (fd < 0)
        return;
    blkread(scratch, 0);
    put32(scratch.data() + 4, 0);
    blkwrite(scratch, 0);
    // The file ends with the last block in use, not with what was
    // extended ahead of need.
    if (filesize > covered && ftruncate(fd, static_cast<off_t>(covered)) != 0)
        writefailed(static_cast<unsigned>(covered / bsize));
    if (o_bool(og::tempsession) && o_text(og::session))
        removefile(o_text(og::session));
    closefd();
}

void blkabandon() {
    blklist.clear();
    ram = false;
    closefd();
}

void blkread(std::span<uint8_t> buf, unsigned blkno) {
    if (ram) {
        if (blkno < blklist.size() && blklist[blkno])
            std::memcpy(buf.data(), blklist[blkno].get(), bsize);
        else
            std::memset(buf.data(), 0, bsize);
        return;
    }
    if (!readall(buf.data(), bsize, static_cast<uint64_t>(blkno) * bsize)) {
        broken = true;
        msgfatal("blkread failed");
    }
}

void blkwrite(std::span<const uint8_t> buf, unsigned blkno) {
    if (ram) {
        while (blkno >= blklist.size())
            blklist.resize(blklist.size() + RAMGROW);
        if (!blklist[blkno])
            blklist[blkno] = std::make_unique<uint8_t[]>(bsize);
        std::memcpy(blklist[blkno].get(), buf.data(), bsize);
        return;
    }
    if (!writeall(buf.data(), bsize, static_cast<uint64_t>(blkno) * bsize))
        writefailed(blkno);
}

void blkwriterun(std::span<const uint8_t *const> bufs, unsigned first) {
    if (ram || bufs.size() == 1) {
        for (std::size_t i = 0; i < bufs.size(); ++i)
            blkwrite({bufs[i], bsize}, first + static_cast<unsigned>(i));
        return;
    }
    std::vector<iovec> iov(bufs.size());
    for (std::size_t i = 0; i < bufs.size(); ++i)
        iov[i] = {const_cast<uint8_t *>(bufs[i]), bsize};
    uint64_t at = static_cast<uint64_t>(first) * bsize;
    std::size_t next = 0;
    while (next < iov.size()) {
        const ssize_t put = pwritev(fd, &iov[next], static_cast<int>(std::min<std::size_t>(iov.size() - next, IOV_MAX)),
                                    static_cast<off_t>(at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            writefailed(static_cast<unsigned>(at / bsize));
        // Whole blocks done move on; a block cut short is finished alone.
        std::size_t done = static_cast<std::size_t>(put);
        at += done;
        while (next < iov.size() && done >= iov[next].iov_len) {
            done -= iov[next].iov_len;
            ++next;
        }
        if (done > 0) {
            const auto *p = static_cast<const uint8_t *>(iov[next].iov_base);
            if (!writeall(p + done, iov[next].iov_len - done, at))
                writefailed(static_cast<unsigned>(at / bsize));
            at += iov[next].iov_len - done;
            ++next;
        }
    }
    filesize = std::max(filesize, at);
    written = std::max(written, at);
    covered = std::max(covered, at);
}

void blkzero(unsigned first, unsigned count) {
    if (ram) {
        for (unsigned n = first; n < first + count && n < blklist.size(); ++n)
            if (blklist[n])
                std::memset(blklist[n].get(), 0, bsize);
        return;
    }
    // Bytes this program has never written are zero already: those past
    // the end of the file come from extending it, a good way ahead of need
    // so that a growing session does not extend it block by block.
    const uint64_t from = static_cast<uint64_t>(first) * bsize;
    const uint64_t to = static_cast<uint64_t>(first + count) * bsize;
    const uint64_t stale = std::min(to, written);
    if (from < stale) {
        static const std::vector<uint8_t> zeros(65536);
        for (uint64_t at = from; at < stale; at += zeros.size())
            if (!writeall(zeros.data(), std::min<uint64_t>(zeros.size(), stale - at), at))
                writefailed(static_cast<unsigned>(at / bsize));
    }
    if (to > filesize) {
        const uint64_t ahead = std::max<uint64_t>(filesize / 8, 64ull * bsize);
        const uint64_t size = std::max(to, filesize + ahead / bsize * bsize);
        int rc;
        do
            rc = ftruncate(fd, static_cast<off_t>(size));
        while (rc != 0 && errno == EINTR);
        if (rc != 0)
            writefailed(static_cast<unsigned>(filesize / bsize));
        filesize = size;
    }
    covered = std::max(covered, to);
}

void blksync() {
    if (ram || fd < 0)
        return;
    if (fdatasync(fd) != 0 && errno != EINVAL) {
        broken = true;
        msgfatal("blksync failed");
    }
}

unsigned blkcount() {
    if (ram)
        return static_cast<unsigned>(blklist.size());
    return bsize ? static_cast<unsigned>(filesize / bsize) : 0;
}

bool blkbroken() { return broken; }
