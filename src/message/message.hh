// message: every report to the user goes through msg.
//
//   msg            format, translate, evaluate and deliver one message
//   msgfatal       a LEVEL_FATAL message: keeps the session file, never returns
//   msglog         send both streams to a log file (-o)
//   msghide        hide warnings and errors while a command is being tried
//   msgflush       deliver the queued messages
//   msgtranslate   the translation of a terse text, unformatted
//   msgsettranslations, msglanguagefiles   the translation text and where
//                  start-up looks for it
//   msgcrlf        whether printed lines end in CR LF (the terminal is raw)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

enum MessageLevel : int {
    LEVEL_PROGRESS = 0, // shown at once, never queued
    LEVEL_INFO = 1,     // queued while a window exists
    LEVEL_WARNING = 2,  // queued; hidden while trying
    LEVEL_ERROR = 3,    // shown at once during start-up, queued later
    LEVEL_FATAL = 4,    // shown, then the session is kept and the program ends
};

// One argument of a message; the type letter of the terse text's prefix
// ("d", "s", "c") decides how it is converted.
struct MsgArg {
    long number = 0;          // for "d" and "c"
    std::string_view text;    // for "s"
    bool isnull = false;      // a null string pointer, shown as "NULL"

    template <class T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    MsgArg(T n) : number(static_cast<long>(n)) {}
    MsgArg(const char *s) : text(s ? s : ""), isnull(s == nullptr) {}
    MsgArg(std::string_view s) : text(s) {}
    MsgArg(const std::string &s) : text(s) {}
};

void msgv(MessageLevel level, std::string_view terse, std::span<const MsgArg> args);

template <class... A>
void msg(MessageLevel level, std::string_view terse, const A &...args) {
    const std::array<MsgArg, sizeof...(A)> list{MsgArg(args)...};
    msgv(level, terse, list);
}

template <class... A>
[[noreturn]] void msgfatal(std::string_view terse, const A &...args) {
    msg(LEVEL_FATAL, terse, args...);
    __builtin_unreachable();
}

// Both streams to the file `filename` (created or emptied); a null name or a
// file that cannot be opened means the standard output and error again.
void msglog(const char *filename);
// Sets the hiding switch; returns its previous value for the caller to restore.
int msghide(int flag);
void msgflush();
// The translation of `terse` (a text without type prefix), at most 199
// characters, neither substituted nor evaluated; `terse` itself when the
// "terse" option is set or nothing matches.
std::string msgtranslate(std::string_view terse);

// The text of the translation buffer "Kovra messages"; nullopt while there
// is no such buffer. Entries are looked up in it at every message.
void msgsettranslations(std::optional<std::string> text);
// The names to search along kovrapath for the translation file, most
// specific first: for the first non-empty of LC_ALL, LC_MESSAGES and LANG
// ("C" and "POSIX" are no language) "<value>/kovra.msg", then without its
// "@modifier", without its ".codeset" and the language alone; last
// "kovra.msg" itself.
std::vector<std::string> msglanguagefiles();

// Set by the terminal layer: true while its output processing is off (raw
// mode), when a line printed on the information stream needs "\r\n".
extern bool msgcrlf;
