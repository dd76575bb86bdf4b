// A first form of the message layer: formats "$1".."$9" from the typed
// arguments and prints on the standard streams. Translation, queueing and
// expression evaluation plug in here.
#include "message/message.hh"

#include <cstdio>
#include <cstdlib>

#include "options/options.hh"

namespace {

std::string format(std::string_view terse, std::span<const MsgArg> args, bool &ok) {
    std::string_view types;
    if (!terse.empty() && terse.front() == '[') {
        const auto close = terse.find(']');
        if (close != std::string_view::npos) {
            types = terse.substr(1, close - 1);
            terse.remove_prefix(close + 1);
        }
    }
    std::string conv[9];
    for (std::size_t i = 0; i < types.size() && i < 9 && i < args.size(); ++i) {
        switch (types[i]) {
        case 'd': case 'D': conv[i] = std::to_string(args[i].number); break;
        case 's': case 'S': conv[i] = args[i].isnull ? "NULL" : std::string(args[i].text); break;
        case 'c': case 'C': conv[i] = std::string(1, static_cast<char>(args[i].number)); break;
        default: std::abort();
        }
    }
    std::string out;
    ok = true;
    for (std::size_t i = 0; i < terse.size(); ++i) {
        const char c = terse[i];
        if (c == '\\' && i + 1 < terse.size()) {
            out += terse[++i];
        } else if (c == '$' && i + 1 < terse.size() && terse[i + 1] >= '1' && terse[i + 1] <= '9') {
            out += conv[terse[++i] - '1'];
        } else {
            out += c;
        }
    }
    if (out.size() > 199)
        out.resize(199);
    return out;
}

} // namespace

void msgv(MessageLevel level, std::string_view terse, std::span<const MsgArg> args) {
    bool ok;
    const std::string text = format(terse, args, ok);
    if (level >= LEVEL_ERROR)
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stdout, "%s\n", text.c_str());
    if (level == LEVEL_ERROR && !(optglob[og::exitcode].flags & OPT_CHANGED))
        o_num(og::exitcode) = 1;
    if (level == LEVEL_FATAL)
        std::exit(1);
}

void msglog(const char *) {}
int msghide(int flag) {
    static int hiding = 0;
    const int old = hiding;
    hiding = flag;
    return old;
}
void msgflush() {}
std::string msgtranslate(std::string_view terse) { return std::string(terse); }
