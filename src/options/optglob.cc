#include "options/options.hh"

OptionValue optglob[og::count];
OptionValue lpval[olp::count];
OptionValue optuser[26];

void o_settext(unsigned i, std::optional<std::string_view> text) {
    if (text)
        optglob[i].text = std::string(*text);
    else
        optglob[i].text.reset();
}
