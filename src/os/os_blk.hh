// Part of the os interface; include "os/os.hh".
//
//   blkopen               the session file named by the session option, made when missing
//   blkcreate             a new "KVR%05d.SES" in the first usable directory of sessionpath
//   blkfound, blktry      the existing "KVR%05d.SES" files; open one to judge it
//   blkrelease            close a judged file without writing anything
//   blkuse                the block size the open file turned out to have
//   blktakeover           keep the open file: mode 0600, deleted at the end when temporary
//   blkread, blkreadrun   move whole blocks from the file
//   blkwriterun           write a run of consecutive blocks in one request
//   blkreadroot, blkwriteroot  the two 512-byte commit records at the start of the file
//   blksync               force the file's data to disk
//   blktrim               cut the file to a length
//   blkclose, blkabandon  close (deleting a temporary file); close without writing
//   blkbytes, blkbroken   bytes in the file; whether a request failed
//   blkname               the open file's name, for messages
//
// One session file per process; the "ram" session keeps everything in
// memory. Block numbers are plain numbers here: the session layer gives
// them their meaning. A failed read, write or sync is fatal, with a message
// that names the file and the system's reason; after one, blkbroken() is
// true and nothing more is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The size of each of the two commit records at byte offsets 0 and 512.
inline constexpr unsigned BLKROOTBYTES = 512;

// The file named by the session option ("ram": the memory session), opened
// for reading and writing and locked against other programs; made with mode
// 0600 when missing. A busy file or one that cannot be opened is fatal.
// True when this call made the file.
[[nodiscard]] bool blkopen(unsigned blksize);
// A new generated file: the first unused "KVR%05d.SES" of the directory
// chosen from sessionpath. Sets the session option and tempsession.
void blkcreate(unsigned blksize);
// The names of the existing generated files in that directory, in number order.
std::vector<std::string> blkfound();

// Why an existing file cannot be judged or taken over.
enum class BlkTry {
    ok,         // open and locked
    missing,    // no such file
    busy,       // another program has it open
    notfile,    // a symbolic link, a directory or some other non-file
    foreign,    // another user's file
    unreadable, // refused by the system (permissions, ...)
};
// Opens an existing file to judge it (generated: a name of the -r search,
// which must be this user's regular file and no symbolic link). On ok it is
// the open file until blkrelease or blktakeover.
[[nodiscard]] BlkTry blktry(const std::string &name, bool generated);
// Closes the file blktry opened without writing anything.
void blkrelease();
// The block size of the open file, once its commit record has told it.
void blkuse(unsigned blksize);
// Keeps the file blktry or blkopen opened: it gets mode 0600 and becomes
// the session option's value; with tempsession set it is deleted by name,
// in the directory it was found in, when it is closed.
void blktakeover();

// Reads block n (blksize bytes).
void blkread(std::span<uint8_t> buf, uint32_t n);
// Reads count consecutive blocks from first into buf (count * blksize bytes).
void blkreadrun(uint8_t *buf, uint32_t first, uint32_t count);
// Writes the given block images as blocks first, first+1, ... in one request.
void blkwriterun(std::span<const uint8_t *const> bufs, uint32_t first);
// The commit record in slot 0 or 1; false when the file ends before it.
[[nodiscard]] bool blkreadroot(unsigned slot, uint8_t *rec);
// Writes a commit record after the blocks it names were written. store:
// it may go into the page cache without a system call of its own (when
// no fdatasync is to order it); else it is written with one.
void blkwriteroot(unsigned slot, const uint8_t *rec, bool store);
void blksync();
// Cuts (or extends) the file to `bytes`.
void blktrim(uint64_t bytes);
// Closes the file, deleting it when tempsession is set.
void blkclose();
// Closes the file without writing to it; the file is kept.
void blkabandon();
// Bytes in the open file (in the memory session: as far as it was written).
uint64_t blkbytes();
bool blkbroken();
const std::string &blkname();
// This process's id, stored in the commit records while the file is open.
uint32_t blkpid();
// The wall-clock time in nanoseconds, stored with each commit.
uint64_t blknow();
