// Part of the os interface; include "os/os.hh".
//
//   txtopen, txtread, txtwrite, txtclose, txtcancel    one local file at a time
//   txtabandon                                         a write given up without a word
//   txtleftover                                        the backup a cut-short save left
//   txtstdio                                           the standard input or output instead
//   txtpeek                                            the first bytes of some other file
//
// Writing a file is a transaction: at every instant the file's name holds
// either its old text or its new text, whole. A plain file with one link
// whose owner, group, extended attributes and mode a new file can be given
// gets its new text in a new file in its directory, which replaces it at
// the commit (synced, renamed over it, the directory synced). Any other
// existing file (several links, another owner, a directory we may not
// write) is overwritten in place after a synced copy of its old text under
// a fixed name: ".NAME.kovra-old" beside it, else "kovra-old-UID-DEV-INODE"
// in the directory option's directory (else /tmp); a kill in the middle
// leaves that copy, which the next load of the file reports. A symbolic
// link stays a link: the file it names is written. A new file is created
// 0666 minus the umask and gets its name only at the commit. txtclose
// commits; after a failed write, a failed sync, or on txtcancel, the old
// text stays or is put back, the result is a failure and the messages say
// which error it was and what became of the file. Appending is undone by
// cutting the file back to its old length. Devices and FIFOs are written
// directly.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// What txtopen does: read, write (create or overwrite) or append.
enum class TxtMode { read, write, append };

// 0 when the file is open; else the errno of the failure, or -1 when the
// failure has already been reported (the backup could not be made).
// `binary` makes no difference on this system.
[[nodiscard]] int txtopen(std::string_view name, TxtMode mode, bool binary);
// Makes the standard input (read) or output (write, append) the open file;
// txtclose leaves the stream itself open.
void txtstdio(TxtMode mode);
// Up to size bytes from the start of name, without disturbing the open file;
// nullopt when it cannot be read.
std::optional<std::string> txtpeek(std::string_view name, std::size_t size);
// The number of bytes read, 0 at the end, -1 on error.
long txtread(std::span<char> buf);
// The number of bytes written; short after an error, which txtclose undoes.
long txtwrite(std::string_view text);
// Closes the file; for writing, commits or (after an error) restores the old
// text. False after a failure, which has been reported.
[[nodiscard]] bool txtclose();
// Gives up a write: the old text is put back, a new file removed.
void txtcancel();
// txtcancel without messages, for the way out of a program that is ending.
void txtabandon();
// The backup of its old text that an overwrite in place of name left when
// it was cut short, if there is one of ours.
std::optional<std::string> txtleftover(std::string_view name);
// The system's text for an errno value.
std::string_view txterror(int err);
