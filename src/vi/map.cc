// The key path: one queue of pending keys between the interface and the
// state stack, the key maps that rewrite it, and the recording of typed keys
// into cut buffers.
#include <algorithm>
#include <optional>
#include <string>

#include "buffer/buffer.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

MapEntry *maps = nullptr;
MapEntry *abbrs = nullptr;

namespace {

// The pending keys, stored back to front: the next key is queue.back(), so
// that taking a key and pushing keys in front are both cheap whatever the
// queue's length (a long recording replayed by @ is one push).
std::string queue;
// Keys at the head of the queue that start no map, or came from an expansion
// that must not be mapped again: they go to the states unmatched.
std::size_t resolved = 0;
// Typed keys at the tail of the queue that have not yet left it: they are
// recorded as they leave, so that a recording holds what was typed whatever
// the reads that delivered it.
std::size_t typed = 0;
// The cut buffers being recorded into: bit (letter & 31) per letter.
uint32_t learning = 0;
// The last applied map runs as vi commands: each settled key gets a ^O.
bool lastvisual = false;
// Expansions in a row that passed no key on (a map expanding into itself).
long expansions = 0;
// Redraws of a repeating map are spaced by the animation option.
long frames = 0;
// Tracing: the keys in the queue were typed by the user (no expansion is
// being traced); single-stepping waits for a key.
bool tracereal = true;
bool tracestep = false;
// The next entry maplist gives, and whether a listing is under way.
const MapEntry *listnext = nullptr;
bool listing = false;

char head(std::size_t i) { return queue[queue.size() - 1 - i]; }

// A key as listings and traces show it: a control character as a caret and
// the character XOR 64.
void showkey(std::string &out, char key) {
    const auto c = static_cast<unsigned char>(key);
    if (c < 32 || c == 127) {
        out += '^';
        out += static_cast<char>(c ^ 64);
    } else {
        out += key;
    }
}

// One step of the key queue shown (and logged) while maptrace is on; with
// "step" the next key typed only lets the expansion go on.
void trace(const char *where) {
    if (o_letter(og::maptrace) == 'o')
        return;
    tracereal = false;
    std::size_t n = queue.size();
    while (n > 24)
        n -= 10;
    std::string image;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(head(i));
        if (c >= 32 && c != 127)
            image += ' ';
        showkey(image, static_cast<char>(c));
    }
    msg(LEVEL_PROGRESS, "[sSdd]$1:($2>>50)", where, image, static_cast<long>(resolved),
        static_cast<long>(queue.size()));
    if (windefault && windefault->gw) {
        (void)eventdraw(windefault->gw);
        if (gui && gui->flush)
            gui->flush();
    }
    if (o_letter(og::maplog) != 'o') {
        Buffer *log = bufalloc("Kovra map log", 0, true);
        if (o_letter(og::maplog) == 'r') {
            bufreplace(Mark{nullptr, log, 0}, Mark{nullptr, log, b_num(log, ob::bufchars)}, nullptr, 0);
            o_num(og::maplog) = 'a';
        }
        const std::string line = std::string(where) + ":" + image + "\n";
        const Mark end{nullptr, log, b_num(log, ob::bufchars)};
        bufreplace(end, end, line.data(), static_cast<long>(line.size()));
    }
    if (o_letter(og::maptrace) == 's' &&
        !(windefault && windefault->state && (windefault->state->mapflags & MAP_NOMAP)))
        tracestep = true;
}

// The context bits of a map or a lookup.
constexpr uint32_t BOTH = MAP_INPUT | MAP_COMMAND;

// The raw keys of a map as the interface names them: a key name such as
// "<Up>" becomes its sequence.
std::string_view keysof(std::string_view rawin, const char **label) {
    if (gui && gui->keylabel) {
        const char *newlabel = nullptr, *newraw = nullptr;
        const int n = gui->keylabel(rawin, &newlabel, &newraw);
        if (n > 0 && newraw) {
            *label = newlabel;
            return std::string_view(newraw, static_cast<std::size_t>(n));
        }
    }
    return rawin;
}

void record(std::string_view keys) {
    for (int letter = 'a'; letter <= 'z'; ++letter) {
        if (!(learning & (1u << (letter & 31))))
            continue;
        Buffer *cb = cutbuffer(static_cast<char>(letter), false);
        if (!cb)
            continue;
        const Mark end{nullptr, cb, b_num(cb, ob::bufchars)};
        bufreplace(end, end, keys.data(), static_cast<long>(keys.size()));
    }
}

// Takes n keys off the head of the queue. Typed keys among them are
// recorded, and each starts a user action of its own: what it does (the
// keys of a map or of @ included) is undone as one, however many keys a read
// delivered.
std::string take(std::size_t n) {
    std::string keys(queue.rbegin(), queue.rbegin() + static_cast<long>(n));
    queue.resize(queue.size() - n);
    if (typed > queue.size()) {
        const std::size_t t = typed - queue.size();
        typed = queue.size();
        ++eventcounter;
        if (learning)
            record(std::string_view(keys).substr(n - t));
    }
    resolved = n >= resolved ? 0 : resolved - n;
    return keys;
}

// Room for n more keys, or a message and nothing queued.
bool room(std::size_t n) {
    if (queue.size() + n <= MAPQUEUE_MAX)
        return true;
    msg(LEVEL_ERROR, "[d]more than $1 keys pending", static_cast<long>(MAPQUEUE_MAX));
    mapflush();
    return false;
}

void pushfront(std::string_view keys) {
    queue.append(keys.rbegin(), keys.rend());
}

bool applies(const MapEntry *m, uint32_t context) {
    return (m->flags & context) == context;
}

// The queue's head begins with the keys of m (full), or is a prefix of them.
bool headmatches(const MapEntry *m, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (head(i) != m->rawin[i])
            return false;
    return true;
}

} // namespace

void mapinsert(std::string_view rawin, std::string_view cooked, const char *label,
               uint32_t flags) {
    MapEntry **list = flags & MAP_ABBR ? &abbrs : &maps;
    if (cooked.size() > 7 && cooked.starts_with("visual ")) {
        cooked.remove_prefix(7);
        flags |= MAP_VISUAL | MAP_INPUT;
    }
    const uint32_t both = BOTH;
    if ((flags & both) == both) {
        mapinsert(rawin, cooked, label, flags & ~MAP_COMMAND);
        mapinsert(rawin, cooked, label, flags & ~MAP_INPUT);
        return;
    }
    if (!(flags & both))
        return;
    if (flags & MAP_COMMAND)
        flags &= ~MAP_VISUAL;
    if (!label && !(flags & MAP_ABBR))
        rawin = keysof(rawin, &label);
    MapEntry **at = list;
    for (; *at; at = &(*at)->next) {
        MapEntry *m = *at;
        if ((m->flags & both) == (flags & both) && m->rawin == rawin) {
            m->cooked = cooked;
            m->flags = flags;
            return;
        }
    }
    *at = new MapEntry{nullptr, label, std::string(rawin), std::string(cooked), flags, false};
}

MapWait mapdo(std::string_view keys) {
    const bool timedout = keys.empty();
    if (!tracereal && guipoll(false)) {
        tracereal = true;
        mapflush();
        return MAPWAIT_NONE;
    }
    if (tracestep && !keys.empty()) {
        // a key typed at a step only says how to go on
        tracestep = false;
        const char first = keys.front();
        keys.remove_prefix(1);
        if (first == 3) {
            tracereal = true;
            mapflush();
            return MAPWAIT_NONE;
        }
        if (first == 'r')
            o_num(og::maptrace) = 'r';
    }
    if (!keys.empty())
        tracereal = true;
    if (!keys.empty()) {
        if (!room(keys.size()))
            return MAPWAIT_NONE;
        queue.insert(queue.begin(), keys.rbegin(), keys.rend());
        typed += keys.size();
    }

    for (;;) {
        while (resolved > 0) {
            if (!windows || !windefault)
                return MAPWAIT_NONE;
            // a run of settled keys that never ends (a map that keeps
            // feeding itself keys) stops at the interrupt key
            if (guipoll(false)) {
                mapflush();
                return MAPWAIT_NONE;
            }
            if (!tracereal)
                trace("cmd");
            const char key = take(1)[0];
            expansions = 0;
            if (lastvisual)
                statekey(15);
            if (windefault && windefault->state)
                windefault->state->mapflags &= ~MAP_NOMAP;
            statekey(static_cast<unsigned char>(key));
            takefocus();
            if (resolved == 0)
                lastvisual = false;
            if (tracestep)
                return MAPWAIT_NONE;
        }
        if (queue.empty()) {
            for (MapEntry *m = maps; m; m = m->next)
                m->repeating = false;
            return MAPWAIT_NONE;
        }
        if (!windefault || !windefault->state)
            return MAPWAIT_NONE;

        uint32_t context = 0;
        EditState *top = windefault->state;
        if (top->mapflags & MAP_NOMAP)
            top->mapflags &= ~MAP_NOMAP;
        else
            context = top->mapflags & (MAP_INPUT | MAP_COMMAND | MAP_OPEN);

        MapEntry *full = nullptr;
        bool userpartial = false, keypartial = false;
        if (context & (MAP_INPUT | MAP_COMMAND)) {
            const std::size_t qty = queue.size();
            for (MapEntry *m = maps; m; m = m->next) {
                if (!applies(m, context) || m->rawin.empty())
                    continue;
                const std::size_t len = m->rawin.size();
                if (len > qty) {
                    if (!timedout && headmatches(m, qty))
                        (m->label ? keypartial : userpartial) = true;
                } else if (headmatches(m, len) && (!full || len > full->rawin.size())) {
                    full = m;
                }
            }
        }
        if (userpartial || keypartial) {
            if (!o_bool(og::timeout))
                return MAPWAIT_NONE;
            return userpartial ? MAPWAIT_USER : MAPWAIT_KEY;
        }
        if (!full) {
            resolved = 1;
            continue;
        }

        // a map that only ever expands into itself passes no key on
        if (++expansions > MAPEXPAND_MAX) {
            msg(LEVEL_ERROR, "recursive map");
            mapalert();
            return MAPWAIT_NONE;
        }
        if (queue.size() - full->rawin.size() + full->cooked.size() > MAPQUEUE_MAX) {
            (void)room(full->cooked.size());
            return MAPWAIT_NONE;
        }
        if (!full->label && o_bool(og::optimize)) {
            if (full->repeating && ++frames > o_num(og::animation)) {
                frames = 0;
                mapanimate(windefault);
            }
            for (MapEntry *m = maps; m; m = m->next)
                if (m != full)
                    m->repeating = false;
            full->repeating = true;
        }
        if ((full->flags & MAP_BREAK) && o_letter(og::maptrace) == 'r')
            o_num(og::maptrace) = 's';
        trace("map");
        const std::string cooked = full->cooked; // the map may be redefined meanwhile
        const bool visual = (full->flags & MAP_VISUAL) != 0;
        (void)take(full->rawin.size());
        pushfront(cooked);
        lastvisual = visual;
        // with remap, an expansion that starts with the map's own keys does
        // not map those again (it would only grow)
        resolved = !o_bool(og::remap) ? cooked.size()
                   : cooked.starts_with(full->rawin) ? full->rawin.size() : 0;
        if (tracestep)
            return MAPWAIT_NONE;
    }
}

void mapunget(std::string_view keys, bool remap) {
    if (keys.empty() || !room(keys.size()))
        return;
    trace("ung");
    pushfront(keys);
    if (remap)
        resolved = 0;
    else
        resolved += keys.size();
}

void mapalert() {
    if (!tracereal && !queue.empty())
        trace(":::");
    tracestep = false;
    learning = 0;
    resolved = 0;
    queue.resize(typed); // the typed keys are the tail, stored first
    lastvisual = false;
    expansions = 0;
}

void mapflush() {
    mapalert();
    queue.clear();
    typed = 0;
}

bool mapbusy() { return !queue.empty(); }

CommandResult maplearn(char letter, bool start) {
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')))
        return CMD_ERROR;
    const uint32_t bit = 1u << (letter & 31);
    if (start) {
        learning |= bit;
        if (letter >= 'a' && letter <= 'z') {
            // an empty character yank empties the cut buffer
            Buffer *any = windefault && windefault->cursor ? windefault->cursor->buffer : bufdefault;
            if (!any)
                return CMD_ERROR;
            Mark from{nullptr, any, 0}, to{nullptr, any, 0};
            cutyank(letter, from, to, 'c', false);
        }
        if (Buffer *cb = cutbuffer(letter, true)) {
            // the keys go in as they are typed: characters, no line of their own
            b_num(cb, ob::putstyle) = 'c';
            b_num(cb, ob::partiallastline) = 0;
        }
        return CMD_DONE;
    }
    if (!(learning & bit))
        return CMD_DONE;
    learning &= ~bit;
    Buffer *cb = cutbuffer(letter, false);
    if (!cb)
        return CMD_ERROR;
    // The stopping command was recorded too: "]x" or "@x" goes.
    const long len = b_num(cb, ob::bufchars);
    if (len > 1) {
        const Mark last{nullptr, cb, len - 1}, before{nullptr, cb, len - 2};
        const int c = scanchar(&before);
        if (scanchar(&last) == static_cast<unsigned char>(letter) && (c == ']' || c == '@'))
            bufreplace(before, Mark{nullptr, cb, len}, nullptr, 0);
    }
    return CMD_DONE;
}

char maplrnchar(char c) {
    for (int letter = 'a'; letter <= 'z'; ++letter)
        if (learning & (1u << (letter & 31)))
            return static_cast<char>(letter);
    return c;
}

bool mapdelete(std::string_view rawin, uint32_t flags, bool del, bool breakpoint) {
    if ((flags & BOTH) == BOTH) {
        const bool input = mapdelete(rawin, flags & ~MAP_COMMAND, del, breakpoint);
        const bool command = mapdelete(rawin, flags & ~MAP_INPUT, del, breakpoint);
        return input || command;
    }
    MapEntry **list = flags & MAP_ABBR ? &abbrs : &maps;
    const char *label = nullptr;
    if (!(flags & MAP_ABBR))
        rawin = keysof(rawin, &label);
    for (MapEntry **at = list; *at; at = &(*at)->next) {
        MapEntry *m = *at;
        if ((m->flags & BOTH) != (flags & BOTH) || m->rawin != rawin)
            continue;
        if (del) {
            if (listnext == m)
                listnext = m->next;
            *at = m->next;
            delete m;
        } else if (breakpoint) {
            m->flags |= MAP_BREAK;
        } else {
            m->flags &= ~MAP_BREAK;
        }
        return true;
    }
    return false;
}

std::optional<std::string> mapabbr(std::string_view reversed, std::size_t &rawlen,
                                   bool commandline) {
    const MapEntry *best = nullptr;
    for (const MapEntry *m = abbrs; m; m = m->next) {
        if (((m->flags & MAP_INPUT) != 0) == commandline)
            continue;
        const std::size_t n = m->rawin.size();
        if (n == 0 || n > reversed.size() || (best && n <= best->rawin.size()))
            continue;
        if (!std::equal(m->rawin.rbegin(), m->rawin.rend(), reversed.begin()))
            continue;
        if (n < reversed.size() && kvrisalnum(static_cast<unsigned char>(reversed[n])))
            continue;
        best = m;
    }
    if (!best)
        return std::nullopt;
    rawlen = best->rawin.size();
    return best->cooked;
}

std::optional<std::string> maplist(uint32_t flags) {
    // listing and saved lines never run past this, newline included
    constexpr std::size_t LINEMAX = 200;
    if (!listing) {
        listnext = flags & MAP_ABBR ? abbrs : maps;
        listing = true;
    }
    const uint32_t contexts = flags & (BOTH | MAP_OPEN);
    while (listnext && !(listnext->flags & contexts))
        listnext = listnext->next;
    if (!listnext) {
        listing = false;
        return std::nullopt;
    }
    const MapEntry *m = listnext;
    listnext = m->next;
    std::string line = m->label ? std::string(m->label).substr(0, 9) : std::string();
    line.resize(10, ' ');
    const auto add = [&](std::string_view keys) {
        for (const char k : keys) {
            std::string shown;
            showkey(shown, k);
            if (line.size() + shown.size() > LINEMAX - 1)
                return;
            line += shown;
        }
    };
    add(m->rawin);
    do
        line += ' ';
    while (line.size() < 20);
    if (m->flags & MAP_VISUAL)
        add("visual ");
    add(m->cooked);
    line.resize(std::min(line.size(), LINEMAX - 1));
    line += '\n';
    return line;
}

void mapsave(Buffer *buf) {
    // ^V makes the ex command read the next character as it is
    const auto quoted = [](std::string &out, std::string_view keys, std::string_view special,
                           bool lead) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const char k = keys[i];
            if (special.find(k) != std::string_view::npos ||
                (lead && i == 0 && (k == ' ' || k == '\t')))
                out += '\x16';
            out += k;
        }
    };
    std::string text;
    for (const MapEntry *m = maps; m; m = m->next) {
        if (m->label && m->label[0] != '#')
            continue; // the interface defines its named keys itself
        text += m->flags & MAP_INPUT ? "map! " : "map ";
        if (m->label)
            text += m->label;
        else
            quoted(text, m->rawin, std::string_view(" \t|\x16\x1b\n\r", 7), false);
        text += ' ';
        // the command half of a map that acts everywhere (it has the open
        // context too) comes back only from a visual map
        const bool visual = (m->flags & MAP_VISUAL) || (m->flags & (MAP_COMMAND | MAP_OPEN)) == (MAP_COMMAND | MAP_OPEN);
        if (visual)
            text += "visual ";
        quoted(text, m->cooked, std::string_view("|\x16\x1b\n\r", 5), !visual);
        text += '\n';
    }
    const Mark end{nullptr, buf, b_num(buf, ob::bufchars)};
    bufreplace(end, end, text.data(), static_cast<long>(text.size()));
}
