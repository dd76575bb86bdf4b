// Private to calc: the pieces the evaluator shares with its functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text may fill this many bytes of the result buffer, separators between
// pending operands included; one step more is "result too long".
inline constexpr std::size_t CALC_RESULTMAX = 1021;

// The 64-bit value of a number text (its integer part: "1.5" counts as 1);
// nullopt when that does not fit in 64 bits.
std::optional<int64_t> calcint(std::string_view number);
// Compares the values of two number texts exactly, whatever their size:
// negative, 0 or positive.
int calccompare(std::string_view a, std::string_view b);
// What calcbase10 found in a text.
enum class CalcLiteral { none, number, overflow };
// calcbase10 with the overflow told apart: a hexadecimal or octal literal
// of more than 64 bits is left alone and is `overflow`.
CalcLiteral calcliteral(std::string &text);
// Reports an arithmetic result or operand that does not fit in 64 bits; false.
bool calcoverflow();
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
