// The shared search state and the line search of ex addresses.
#include "buffer/buffer.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"
#include "session/session.hh"

std::unique_ptr<Regexp> searchre;
int searchforward = 1;
int searchhasdelta = 0;
int searchdelta = 0;

long regsearchline(Regexp &re, Buffer *buf, long line, bool forward) {
    const long lines = b_num(buf, ob::buflines);
    guipoll(true);
    long n = line;
    long offset = -1; // start of line n when known without asking the block layer
    for (long tried = 0;; ++tried) {
        if (forward) {
            ++n;
            if (n > lines) {
                if (!o_bool(og::wrapscan)) {
                    msg(LEVEL_ERROR, "no match below");
                    return 0;
                }
                n = 1;
                offset = 0;
            }
        } else {
            --n;
            offset = -1;
            if (n < 1) {
                if (!o_bool(og::wrapscan)) {
                    msg(LEVEL_ERROR, "no match above");
                    return 0;
                }
                n = lines;
            }
        }
        if (n == line || tried >= lines) {
            msg(LEVEL_ERROR, "no match");
            return 0;
        }
        if (offset < 0)
            offset = lowline(buf->headblk, n);
        if (regexec(re, Mark{nullptr, buf, offset}, true))
            return n;
        if (reginterrupted || guipoll(false))
            return 0;
        offset = forward ? re.nextline : -1;
    }
}
