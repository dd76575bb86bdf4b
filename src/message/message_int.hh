// Private to message: the translation lookup that msg and msgtranslate share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest message text; longer texts and translations are cut.
inline constexpr std::size_t MSG_TEXTMAX = 199;

// The translation of the terse text (without type prefix), or the terse
// text itself; at most MSG_TEXTMAX characters either way.
std::string msglookup(std::string_view terse);
