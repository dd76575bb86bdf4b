// calc: the expression evaluator, in normal and message mode.
//
//   calculate     evaluate an expression; its value, or nullopt after an error
//   calctrue      the truth test of values
//   calcnumber    is a text a decimal number
//   calcbase10    rewrite a hexadecimal, octal or character literal as decimal
//   calcsel       replace a buffer's text between two marks by its value
//
// Every value is a string. In message mode only "$" substitutions,
// parenthesised expressions and backslashes are special outside parentheses;
// the message layer formats every message that way.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct Mark;

// Evaluates `expr` (up to its first NUL byte); "$1", "$2", ... refer to the
// elements of `args`. Reports an error at LEVEL_ERROR and returns nullopt on
// failure. The value is valid until the next call of this function.
[[nodiscard]] std::optional<std::string_view> calculate(std::string_view expr,
                                                        std::span<const std::string> args,
                                                        bool msgmode);

// False for "", "0", "false", "no" and the text of the "false" option; true
// for anything else. A null pointer is false.
bool calctrue(std::string_view value);
bool calctrue(const char *value);

// An optional "-", then decimal digits with at most one "." that is not the
// last character; "0" may not be followed by anything.
bool calcnumber(std::string_view text);

// True when `text` is a number; also true after rewriting a hexadecimal
// ("0x" and lower-case digits), octal ("0" and digits 0-7) or character
// literal ('c' or '\c') as its signed decimal value. False, leaving the text
// alone, for anything else.
bool calcbase10(std::string &text);

// Evaluates the text from..to in normal mode and replaces it by its value;
// false, leaving the text alone, when the evaluation fails.
[[nodiscard]] bool calcsel(const Mark &from, const Mark &to);
