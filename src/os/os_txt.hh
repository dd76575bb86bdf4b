// Part of the os interface; include "os/os.hh".
//
//   txtopen, txtread, txtwrite, txtclose, txtcancel    one local file at a time
//   txtstdio                                           the standard input or output instead
//   txtpeek                                            the first bytes of some other file
//
// Writing a file is a transaction. Writing over an existing plain file first
// copies its old text to a private backup (mode 0600 in the `directory`
// option's directory, else /tmp), then writes the new text in place, so the
// file keeps its inode, mode, owner, hard links and the symbolic links that
// lead to it. txtclose commits: the file is cut to what was written and
// synced to disk, and the backup is removed. When any write failed, when the
// sync fails, or on txtcancel, the old text is put back instead (a new file
// is removed), and the result is a failure. Appending is undone by cutting
// the file back to its old length. Devices and FIFOs are written directly.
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
// The system's text for an errno value.
std::string_view txterror(int err);
