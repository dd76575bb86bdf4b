// Private to calc: the pieces the evaluator shares with its functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text may fill this many bytes of the result buffer, separators between
// pending operands included; one step more is "result too long".
inline constexpr std::size_t CALC_RESULTMAX = 1021;

// The 32-bit value of a number text; values beyond the range saturate.
int32_t calcint(std::string_view number);
// A number without a decimal point, as hex, octal, char and "~" require.
bool calcinteger(std::string_view text);
// The text of the "true" or "false" option.
std::string_view calcbool(bool value);
// The character a backslash and `c` stand for inside a string literal, or
// inside a character literal with `charlit` (which adds "\0"); -1 for a
// backslash-newline, which stands for nothing.
int calcescape(char c, bool charlit);

// Calls the built-in function `name` with the argument text `arg`; false
// after reporting an error.
[[nodiscard]] bool calcfunction(std::string_view name, std::string_view arg, std::string &out);
