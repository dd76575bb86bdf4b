// The value of a piece of buffer text replacing that text.
#include "calc/calc.hh"

#include "buffer/buffer.hh"

bool calcsel(const Mark &from, const Mark &to) {
    const std::string text = buftext(from, to);
    const auto value = calculate(text, {}, false);
    if (!value)
        return false;
    bufreplace(from, to, value->data(), static_cast<long>(value->size()));
    return true;
}
