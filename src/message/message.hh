// message: every report to the user goes through msg.
//
//   msg            format, translate, evaluate and deliver one message
//   msgfatal       a LEVEL_FATAL message: keeps the session file, never returns
//   msglog         send both streams to a log file (-o)
//   msghide        hide warnings and errors while a command is being tried
//   msgflush       deliver the queued messages
//   msgtranslate   the translation of a terse text, unformatted
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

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

void msglog(const char *filename);
int msghide(int flag);
void msgflush();
std::string msgtranslate(std::string_view terse);
