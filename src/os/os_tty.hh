// Part of the os interface; include "os/os.hh". The terminal layer of the
// termcap and line-mode interfaces, on standard input and output.
//
//   ttyisterminal   standard input and output are both terminals
//   ttyisterminalin standard input is a terminal
//   ttyinit         remember the terminal's settings
//   ttyraw          raw mode for the editor; the erase key through the argument
//   ttynormal       the remembered settings again
//   ttyleavebytes   what leaves full screen, sent when the program crashes
//   ttyread         read keys, waiting at most a time-out
//   ttykeys         ttyread for an interface's loop: ends the editor after a
//                   hang-up or ending signal, a lone erase key as a backspace
//   ttyendifpending the emergency end, when a hang-up or ending signal came
//   ttywrite        write to the terminal
//   ttytermtype     the terminal type: TERM, else "linux"
//   ttysize         the terminal's size, from the system
//   ttyspeed        the output speed, for the termcap library's padding
//   ttypoll         an interrupt arrived since the last read
//   catchsig        the handler that records a signal for ttypoll
//   ttyresized      a SIGWINCH came since the last call
//   ttycontinued    a SIGCONT came since the last call
//   ttyjobcontrol   the program can be stopped and continued by its shell
//   ttystop         stop the program as ^Z does in a shell
//   ttyutf8         the locale's codeset is UTF-8
//   ttycells        cell text as the bytes that show it, one visible cell a byte
//   ttylinecells    the same for line-mode output, which moves with CR, LF, BS, TAB
//   ttyutf8cells, ttyutf8linecells   the same for UTF-8 text, on a UTF-8 terminal
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

[[nodiscard]] bool ttyisterminal();
[[nodiscard]] bool ttyisterminalin();
void ttyinit();
void ttyraw(char *erasekey);
void ttynormal();
// The bytes that leave the interface's full screen. Should the program
// crash while the terminal is in raw mode, they are written and the
// terminal's settings put back before it ends.
void ttyleavebytes(std::string_view bytes);
// Up to `size` keys into `buf`, waiting at most `timeout` tenths of a second
// (0: not at all), or for at least one byte when it is negative. The byte
// count, 0 after a time-out, -1 when a signal cut the wait short (a resize,
// a continue, an ending signal). A terminal that has gone (hang-up) records
// the emergency end and gives -1.
int ttyread(char *buf, int size, int timeout);
// ttyread, then the emergency end (the session kept) when a hang-up or an
// ending signal came; a lone erase key arrives as a backspace.
int ttykeys(char *buf, int size, int timeout, char erasekey);
// Ends the editor (the session kept) when a hang-up or an ending signal came.
void ttyendifpending();
void ttywrite(std::string_view text);
[[nodiscard]] const char *ttytermtype();
[[nodiscard]] bool ttysize(int *rows, int *columns);
[[nodiscard]] int ttyspeed();
[[nodiscard]] bool ttypoll(bool reset);
void catchsig(int sig);
[[nodiscard]] bool ttyresized();
[[nodiscard]] bool ttycontinued();
// Job control is possible when the program's process group is the
// terminal's foreground group and SIGTSTP was not ignored at start.
[[nodiscard]] bool ttyjobcontrol();
// Stops the program until its shell continues it; the terminal's modes are
// the caller's business before and after.
void ttystop();
// Whether LC_ALL, LC_CTYPE or LANG name a UTF-8 codeset; read once, after
// which the program stays in the "C" locale.
[[nodiscard]] bool ttyutf8();
// Appends the bytes that show `text` as cells: printable ASCII as it is;
// control bytes, DEL and 0x80-0x9F as "?", so nothing in a text can act as
// a terminal command; 0xA0-0xFF as the UTF-8 form of the Latin-1 character
// in a UTF-8 codeset, else raw.
void ttycells(std::string &out, std::string_view text);
// The same for a line of line-mode output, whose carriage returns,
// newlines, backspaces and tabs move the cursor as they should.
void ttylinecells(std::string &out, std::string_view text);
// Appends the bytes that show UTF-8 text on a UTF-8 terminal: valid
// sequences of printable characters as they are; control bytes, DEL, the
// C1 controls (U+0080-U+009F) and bytes that are no valid UTF-8 as "?".
void ttyutf8cells(std::string &out, std::string_view text);
// The same for line-mode output (CR, LF, BS and TAB move the cursor).
void ttyutf8linecells(std::string &out, std::string_view text);
