// Part of the os interface; include "os/os.hh".
//
//   blkopen, blkclose     open (or create) the session file, and close it
//   blkread, blkwrite     move one whole block between memory and the file
//   blkwriterun           write a run of consecutive blocks in one request
//   blkzero               make a run of blocks read back as zero bytes
//   blksync               force the file to disk
//   blkabandon            close without writing anything more (fatal end)
//   blkcount, blkbroken   blocks in the file; whether an I/O request failed
//
// One session file per process. The "ram" session keeps its blocks in memory.
// Block numbers are plain unsigned numbers here; the session layer gives them
// their meaning.
#pragma once

#include <cstdint>
#include <span>

// Judges an existing session file before anything is written into it: gets
// its block 0 (of the file's block size) and may read further blocks with
// blkread (all below blkcount()). False refuses the file.
using BlkCheck = bool (*)(std::span<const uint8_t> block0);

// Opens the session file named by the session option, or a new or existing
// "KVR%05d.SES" in the first usable directory of sessionpath. `header` is a
// superblock image of the blksize option's size; on return its first 16
// bytes hold the file's superblock fields. False when the file's pid field
// says another program has it open and `force` is false. Failures to open,
// a busy file, and a file that is no session file are fatal.
[[nodiscard]] bool blkopen(bool force, std::span<uint8_t> header, BlkCheck check);
// Clears the pid field, closes the file and deletes it when tempsession is
// set. `scratch` is a work area of one block.
void blkclose(std::span<uint8_t> scratch);
// Closes the file without writing to it; the file is kept.
void blkabandon();
void blkread(std::span<uint8_t> buf, unsigned blkno);
void blkwrite(std::span<const uint8_t> buf, unsigned blkno);
// Writes blocks first, first+1, ... from the given block images at once.
void blkwriterun(std::span<const uint8_t *const> bufs, unsigned first);
// Blocks first .. first+count-1 become zero-filled blocks of the file.
void blkzero(unsigned first, unsigned count);
void blksync();
// The number of whole blocks in the open file (or in the "ram" session).
unsigned blkcount();
// True once a read or write of the open file has failed: the file may not
// hold what the session layer believes, so nothing more is written to it.
bool blkbroken();
