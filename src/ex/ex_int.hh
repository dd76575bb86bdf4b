// Private declarations of the ex module.
#pragma once

#include <cstddef>
#include <string_view>

#include "ex/ex.hh"


// Larger than any line number or count: where typed numbers saturate.
inline constexpr long EXBIGNUMBER = 1'000'000'000'000L;
// One more decimal digit of a number that saturates at EXBIGNUMBER.
constexpr long exnumstep(long n, char digit) {
    return n >= EXBIGNUMBER / 10 ? EXBIGNUMBER : n * 10 + (digit - '0');
}

// The text a command is parsed from: a copy of buffer text or a string.
struct ExSource {
    std::string_view text;  // the ex text
    std::size_t pos = 0;    // the parser's position in it
    bool frombuffer = false; // buffer text: an unfinished command waits for more
    bool history = false;   // the interactive command line ("Kovra ex history")

    int peek(std::size_t ahead = 0) const {
        return pos + ahead < text.size() ? static_cast<unsigned char>(text[pos + ahead]) : -1;
    }
    bool atend() const { return pos >= text.size(); }
    int get() { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1; }
    void skipwhite() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    }
    // A run of decimal digits; a huge number stops growing at EXBIGNUMBER
    // instead of overflowing.
    long number() {
        long n = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            n = exnumstep(n, text[pos++]);
        return n;
    }
};

// Parses one command at src.pos into xinf; on CMD_DONE src.pos stands after
// the command's terminating "|" or newline.
[[nodiscard]] CommandResult exparse(Window *win, ExSource &src, ExCommand &xinf);
// Runs one parsed command.
[[nodiscard]] CommandResult exexecute(ExCommand &xinf);
// The position in cmdnames of the first entry with that identity, -1 if none.
int exindexof(ExIdent ident);
// The first entry but the alias entry whose name begins with prefix, or
// nullptr.
const ExCommandDesc *exlookup(std::string_view prefix);
// One address at src.pos into xinf.lastline.
[[nodiscard]] bool exaddress(ExSource &src, ExCommand &xinf);
// The last print style used, for autoprint.
extern int expflag;

// The buffer of the window's cursor, or nullptr.
Buffer *exwinbuffer(Window *win);
// The number of windows whose cursor is in buf.
int exshowing(const Buffer *buf);
// The buffer already holding the file name, or nullptr.
Buffer *exbufferoffile(std::string_view name);
// Asks the interface for a new window on buf running the ex commands of
// attributes, and gives the focus back to win (where the command ran) for
// the rest of its work; false after a message when no window could be made.
[[nodiscard]] bool exnewwindow(Window *win, Buffer *buf, std::string_view attributes);
// Appends text at the end of buf.
void exappendtext(Buffer *buf, std::string_view text);
// A line number's start offset in buf; the end of the buffer past the last line.
long exlinestart(Buffer *buf, long line);
