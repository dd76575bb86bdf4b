// regexp: regular expressions, searching and substitution.
//
//   regcomp        compile a pattern text into a Regexp (empty: the previous one)
//   regexec        match a Regexp from a mark to the end of that line
//   regsub         build (and optionally put in place) the replacement of a match
//   regtilde       expand "~" in a replacement text with the previous replacement
//   regbuild       copy a delimited pattern out of a command line
//   regerror       report a compile error
//   regsearchline  find the next or previous line that matches (ex addresses)
//   searchre ...   the shared search state
//   forward, backward, searchenter   the vi searches (m_search is with vi)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Buffer;
struct Mark;
struct Window;
enum class Enc : uint8_t;
enum CommandResult : int; // ex/ex.hh

// Operator codes of the instruction program; each stands after a 0x00 byte.
// An ordinary byte of the program matches that character.
enum : uint8_t {
    RE_EOL = 0x01,     // "$" at the end: the current character is a newline
    RE_WSTART = 0x02,  // "\<": the previous character is not a word character
    RE_WEND = 0x03,    // "\>": the current character is not a word character
    RE_ANY = 0x04,     // any one character except newline
    RE_LEAVE = 0x05,   // "\=": record the offset in leave
    RE_BYTE = 0x06,    // UTF-8 programs: the invalid byte that follows (3 bytes in all)
    RE_STAR = 0x07,    // the next item 0 or more times
    RE_PLUS = 0x08,    // the next item 1 or more times
    RE_QUEST = 0x09,   // the next item 0 or 1 time
    RE_RANGE = 0x0A,   // the next item min..max times; min and max bytes follow
    RE_NUL = 0x0B,     // one NUL character
    RE_CLASS = 0x0C,   // 0x0C..0x15: bracket expression 0..9
    RE_OPEN = 0x16,    // 0x16..0x1F: opening of group 0..9
    RE_CLOSE = 0x20,   // 0x20..0x29: closing of group 0..9
};
inline constexpr int RE_NSUB = 10;      // group 0 (the whole match) and 1..9
inline constexpr int RE_NCLASS = 10;    // bracket expressions in one pattern
inline constexpr int RE_UNLIMITED = 255; // max of a counted range without limit

// What a bracket expression of a UTF-8 program holds from code point 0x80
// on; its bitmap holds ASCII (bits 0-127) and invalid bytes (bits 128-255).
struct RegWideClass {
    std::vector<std::pair<char32_t, char32_t>> ranges; // members, first..last
    uint16_t bits = 0;       // code points of any of these OSW_* classes are members
    bool word = false;       // word characters are members ("\w")
    bool complement = false; // the set above ASCII is the complement of the above
};

// One compiled pattern: owned by whoever called regcomp.
struct Regexp {
    std::array<long, RE_NSUB> substart; // start of the match (0) and of each group, or -1
    std::array<long, RE_NSUB> subend;   // end of the match (0) and of each group, or -1
    long leave = -1;                    // where a search leaves the cursor ("\=" or the start)
    long nextline = 0;                  // first offset after the examined line's newline
    Buffer *buffer = nullptr;           // buffer of the last successful execution
    long minlen = 0;                    // no match is shorter than this
    unsigned char firstch = 0;          // every match begins with this character; 0: unknown
    int anchored = 0;                   // the pattern began with "^"
    unsigned char nclasses = 0;         // bracket expressions used in classes
    std::array<std::array<uint8_t, 32>, RE_NCLASS> classes{}; // bit c of byte c/8: c is a member
    std::string program;                // the instruction program (bytes, may hold 0x00)
    // A UTF-8 program (for a "utf-8" buffer) matches characters: an
    // ordinary character is its whole sequence, "." and the bracket
    // expressions take one character of any length. A Latin-1 program
    // matches bytes.
    bool utf8 = false;
    std::array<RegWideClass, RE_NCLASS> wide{}; // UTF-8 programs: members above ASCII
    // What compiling the pattern again for the other encoding needs, when
    // it meets a buffer of that encoding.
    struct {
        std::string text;                // the pattern text
        std::optional<std::string> word; // what "\@" took, if used
        bool magic = true;               // the magic option when compiled
        char nonascii = 'm';             // the nonascii option when compiled
        int failed = -1;                 // the encoding whose compile failed (0 latin1, 1 utf-8)
    } source;
    // The line the last execution examined, so that later executions in the
    // same line need not find its end again: valid while the buffer's change
    // counter is unchanged, or moved on by regsub's own replacement.
    struct {
        const Buffer *buffer = nullptr; // its buffer, or none
        long changes = -1;              // the buffer's change counter then
        long from = 0;                  // an offset in the line (the earliest start seen)
        long end = 0;                   // offset of its newline, or of the buffer's end
        long next = 0;                  // nextline of that line
    } seen;
};

// Compiles `pattern` (up to its end or a NUL). An empty pattern is the
// previous one remembered while "saveregexp" is on. `cursor` is used by
// "\@" only and is then left just after the word. Errors are reported.
// The program is made for the encoding of the cursor's buffer (Latin-1
// without one), or for `enc` when given; an execution in a buffer of the
// other encoding compiles it again for that one.
[[nodiscard]] std::unique_ptr<Regexp> regcomp(std::string_view pattern, Mark *cursor,
                                              std::optional<Enc> enc = std::nullopt);

// 1 when `re` matches between `start` and the end of its line, else 0.
// `bol` tells that `start` is the first character of a line. Sets nextline
// always, and the offsets, leave and buffer on success.
[[nodiscard]] int regexec(Regexp &re, const Mark &start, bool bol);

// The replacement of the last match of `re` built from `text`; with
// `replace` the matched text in re.buffer is replaced by it. nullopt after
// an error, which is reported; the buffer is then unchanged.
[[nodiscard]] std::optional<std::string> regsub(Regexp &re, std::string_view text, bool replace);

// `text` with "~" ("\~" without magic) replaced by the previous replacement,
// or nullopt after reporting that there is none. The result is valid until
// the next call of this function; with "saveregexp" on it also becomes the
// previous replacement.
[[nodiscard]] std::optional<std::string_view> regtilde(std::string_view text);

// Copies a pattern out of a command line. `*refp` points just after the
// opening delimiter in the top scan; it is left after
// the closing delimiter, or at the newline or the end (null) that ended it.
[[nodiscard]] std::string regbuild(char delim, const char **refp);
// The same over a command line held in `text`, from `pos` (just after the
// opening delimiter); `pos` is left as regbuild leaves its pointer, and
// `closed` tells whether the closing delimiter was there.
[[nodiscard]] std::string regbuildtext(char delim, std::string_view text, std::size_t &pos,
                                       bool *closed = nullptr);

// Reports a compile error at LEVEL_ERROR. The text is a message text: a
// pattern item holding a parenthesis is written with the message escapes
// (the text "too many \\\(s" shows as "too many \(s").
void regerror(std::string_view text);

// The pattern text remembered for an empty pattern, or nullptr.
const std::string *regprevious();

// Set when an interrupt from the user stopped the last regexec; callers that
// loop over lines stop too.
extern bool reginterrupted;

// The line search of "/re/" and "?re?" addresses: the next line after
// `line` (previous before it) whose text matches from its start, wrapping
// past the ends when "wrapscan" is on. Returns the line number and sets the
// match in `re`, or returns 0 after reporting "no match below", "no match
// above" or "no match" (no message after an interrupt).
[[nodiscard]] long regsearchline(Regexp &re, Buffer *buf, long line, bool forward);

// The shared search state of "/", "?", "n", "N" and ex search addresses.
extern std::unique_ptr<Regexp> searchre; // the pattern of the last search, or none
extern int searchforward;                // direction of the last search: 1 forward
extern int searchhasdelta;               // the last search carried a line offset
extern int searchdelta;                  // that line offset
extern int autoselect;                   // the current search ends by selecting the match

// One search from the cursor of win's top state, which moves to the match;
// CMD_ERROR after "no match below", "no match above", "no match" or an
// interrupt.
[[nodiscard]] CommandResult forward(Window *win);
[[nodiscard]] CommandResult backward(Window *win);
// Enter on a "/" or "?" pattern line: compiles the pattern and reads its
// suffix ("n" or "v", then a line offset).
[[nodiscard]] CommandResult searchenter(Window *win);
