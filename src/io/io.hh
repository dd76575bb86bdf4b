// io: the file I/O layer over local files, standard streams, filters and URLs.
//
//   ioopen, ioread, iowrite, ioclose, iocancel   the one open transfer
//   iopath                                       a file along a ":" list of directories
//   ioeol                                        the line-end mode that suits a file
//   iofilename                                   completion of a partial file name
//   urlremote, urllocal                          URL or local name
//   ioshowoutput                                 where a written filter's output goes
//
// Line-end modes are the first letters of the readeol/writeeol words:
// 'u' unix, 'd' dos ("\r\n"), 'm' mac ("\r"), 't' text, 'b' binary. Only dos
// and mac convert: a buffer's lines always end in "\n".
//
// Writing a local file is a transaction: under the file's name there is at
// every instant either its old text or its new text, whole (the os layer's
// txt functions say how). ioclose commits (the file is synced before it
// returns true) or, when any iowrite came up short, keeps the old text and
// returns false; iocancel gives up and keeps the old text too. The messages
// name the system's error and what became of the file. A new file is
// created with mode 0666 minus the umask and only when the write succeeds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Window;

// Whether a name beginning with "!" is a filter command: only parsed filter
// arguments (the "!" of filter commands and operators, the tag program,
// lpout) say so. Any other name, wherever it came from, is a file name.
enum class IoBang : bool { file, filter };

// Opens name for mode 'r', 'w' or 'a'. prgsafe permits filters in safer
// mode; force permits overwriting an existing file; eol is the line-end mode.
// An empty name is the standard input ('r') or output.
[[nodiscard]] bool ioopen(std::string_view name, char mode, bool prgsafe, bool force, char eol,
                          IoBang bang = IoBang::file);
// The number of bytes read, 0 at the end, negative on an error.
long ioread(std::span<char> buf);
// The number of bytes accepted; less than text.size() means failure.
long iowrite(std::string_view text);
// True unless the transfer failed (a filter's exit status other than 0, a
// local file that could not be written and was put back).
[[nodiscard]] bool ioclose();
// Ends the transfer without committing it: a file being written keeps its old text.
void iocancel();

// The first place along the ":" list path where name is readable, or nullopt.
// A nullopt path continues the previous search after the element that
// matched. "~" at the start of an element is the home option; a leading "./"
// is bufdir (the current buffer's directory) when that is not empty. With
// acceptfile an element that is itself a readable file is a result.
std::optional<std::string> iopath(std::optional<std::string_view> path, std::string_view name,
                                  bool acceptfile, std::string_view bufdir = {});

// "binary", "unix", "dos", "mac" or "text" for an existing file.
std::string_view ioeol(std::string_view name);

// The completion of a partial file name: the one candidate (quoted, then "/"
// for a directory or endchar), else the longest common prefix of all
// candidates, else partial itself. With names, the candidates go there too,
// each directory followed by "/", in file-system order, for showing when
// nothing could be added.
std::string iofilename(std::string_view partial, char endchar,
                       std::vector<std::string> *names = nullptr);

// True when name is a URL whose protocol is neither "file" nor "mailto".
bool urlremote(std::string_view name);
// The local file name for name: itself when it is no URL, the path of a
// "file:" URL, nullopt for any other URL.
std::optional<std::string> urllocal(std::string_view name);

// How ioclose shows what a filter that was written printed, set by the
// drawing layer: complete finishes the window's open-mode line, text adds to
// its message area. While they are unset the output is not read.
struct IoShowOutput {
    void (*complete)(Window *win);                   // before the output
    void (*text)(Window *win, std::string_view text); // one piece of output
};
extern IoShowOutput ioshowoutput;
