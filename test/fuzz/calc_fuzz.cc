// libFuzzer target for the expression evaluator and the message formatter.
//
// Input: one flag byte, then NUL-separated pieces. Bit 0 of the flag byte
// selects message mode; the first piece is the expression, the next ones
// (at most 9) are its arguments. The expression is also tried as a
// translation text and as a number in another base, and the arguments go
// through msg as typed arguments. The expression is also the text of a set
// command, its value goes to an option through optputstr, and option-name
// completion runs over it; the global options are set up afresh each time.
// Messages are written to /dev/null.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc.hh"
#include "message/message.hh"
#include "options/options.hh"

namespace {

bool setup() {
    optglobinit();
    msglog("/dev/null");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    static const bool ready = setup();
    (void)ready;
    if (size == 0)
        return 0;
    const bool msgmode = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);

    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const auto nul = input.find('\0', start);
        pieces.emplace_back(input.substr(start, nul - start));
        if (nul == std::string_view::npos || pieces.size() == 10)
            break;
        start = nul + 1;
    }
    const std::string expr = pieces.front();
    const std::span<const std::string> args(pieces.data() + 1, pieces.size() - 1);

    (void)calculate(expr, args, msgmode);
    (void)calculate(expr, args, !msgmode);
    std::string number = expr;
    (void)calcbase10(number);
    (void)calctrue(expr);

    msgsettranslations(expr);
    msg(LEVEL_INFO, "[ss]$1 $2", args.empty() ? "" : args[0], expr);
    msg(LEVEL_ERROR, "[s]$1:", expr);
    (void)msgtranslate(args.empty() ? std::string_view("True") : std::string_view(args[0]));
    msgsettranslations(std::nullopt);

    optglobinit();
    std::string out;
    (void)optset(msgmode, expr, out, 5000);
    (void)optset(false, "", out, 5000);
    (void)optset(false, "all", out, 5000);
    const auto eq = expr.find('=');
    if (eq != std::string::npos)
        (void)optputstr(std::string_view(expr).substr(0, eq),
                        std::string_view(expr).substr(eq + 1), msgmode);
    (void)optcomplete(expr, expr.size());
    (void)optcomplete(expr, expr.size() / 2);
    (void)optsavetext();
    optglobinit();
    return 0;
}
