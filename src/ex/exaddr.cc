// ex line addresses.
#include <algorithm>
#include <cstring>

#include "ex/ex_int.hh"
#include "message/message.hh"
#include "options/options.hh"

namespace {
bool isdigitc(int c) { return c >= '0' && c <= '9'; }
} // namespace

bool exaddress(ExSource &src, ExCommand &xinf) {
    // With nothing left to read this succeeds and leaves lastline as the caller set it.
    if (src.atend())
        return true;
    Buffer *buf = xinf.position.buffer;
    long line = markline(xinf.position);
    const long last = b_num(buf, ob::buflines);
    xinf.exactoffset = 0;
    const int c = src.peek();
    if (c == '$') {
        ++src.pos;
        line = last;
    } else if (c == '.') {
        ++src.pos;
    } else if (isdigitc(c)) {
        const long n = src.number();
        // Zero passes as a plain number; the lower bound is checked only after a delta.
        if (n > last) {
            msg(LEVEL_ERROR, "bad line number");
            return false;
        }
        line = n;
    } else if (c == '\'' || c == '`') {
        ++src.pos;
        const int name = src.get();
        if (name < 'a' || name > 'z') {
            msg(LEVEL_ERROR, "bad mark name");
            return false;
        }
        Mark *m = namedmark[name - 'a'];
        if (!m) {
            msg(LEVEL_ERROR, "[C]'$1 unset", static_cast<char>(name));
            return false;
        }
        // A mark may carry the command into another buffer only before any address was given,
        // since a range can't cover two buffers.
        if (m->buffer != buf) {
            if (xinf.addrgiven) {
                msg(LEVEL_ERROR, "would span buffers");
                return false;
            }
            buf = m->buffer;
            xinf.position = Mark{nullptr, buf, m->offset};
        }
        line = markline(*m);
        if (c == '`')
            xinf.exactoffset = m->offset;
    } else if (c == '/' || c == '?') {
        ++src.pos;
        const std::string pattern = regbuildtext(static_cast<char>(c), src.text, src.pos);
        Mark cursor = xinf.position;
        std::unique_ptr<Regexp> re = regcomp(pattern, &cursor);
        if (!re)
            return false;
        const long found = regsearchline(*re, buf, line, c == '/');
        if (found <= 0)
            return false;
        line = found;
        // Read before the move below, which leaves re empty.
        xinf.exactoffset = re->leave;
        if (o_bool(og::saveregexp)) {
            searchre = std::move(re);
            searchforward = c == '/';
            searchhasdelta = 0;
            searchdelta = 0;
        }
    }
    src.skipwhite();
    bool delta = false;
    while (src.peek() == '+' || src.peek() == '-' || isdigitc(src.peek())) {
        delta = true;
        if (isdigitc(src.peek())) {
            line += src.number();
        } else {
            const int sign = src.get();
            long run = 1;
            while (src.peek() == sign) {
                ++src.pos;
                ++run;
            }
            // Repeated signs are themselves the count, so a number is taken only after a single
            // sign: "+5" adds 5, "++" adds 2, and "++5" adds 2 and then 5 on the next turn.
            if (run == 1 && isdigitc(src.peek()))
                run = src.number();
            line += sign == '+' ? run : -run;
        }
        line = std::clamp(line, -EXBIGNUMBER, EXBIGNUMBER); // any number of huge deltas
        src.skipwhite();
    }
    if (delta && (line < 1 || line > last)) {
        msg(LEVEL_ERROR, "bad delta");
        return false;
    }
    xinf.lastline = line;
    return true;
}

bool exparseaddress(std::string_view text, std::size_t &pos, ExCommand &xinf) {
    ExSource src{.text = text, .pos = pos};
    const bool ok = exaddress(src, xinf);
    // Written back on failure too, so the caller sees how far the parser got.
    pos = src.pos;
    return ok;
}
