// The key path: one queue of pending keys between the interface and the
// state stack, the key maps that rewrite it, and the recording of typed keys
// into cut buffers.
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

char head(std::size_t i) { return queue[queue.size() - 1 - i]; }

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

// Takes n keys off the head of the queue; typed keys among them are recorded.
std::string take(std::size_t n) {
    std::string keys(queue.rbegin(), queue.rbegin() + static_cast<long>(n));
    queue.resize(queue.size() - n);
    if (typed > queue.size()) {
        const std::size_t t = typed - queue.size();
        typed = queue.size();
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
    mapalert();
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
    const uint32_t both = MAP_INPUT | MAP_COMMAND;
    if ((flags & both) == both) {
        mapinsert(rawin, cooked, label, flags & ~MAP_COMMAND);
        mapinsert(rawin, cooked, label, flags & ~MAP_INPUT);
        return;
    }
    if (!(flags & both))
        return;
    if (flags & MAP_COMMAND)
        flags &= ~MAP_VISUAL;
    if (!label && !(flags & MAP_ABBR) && gui && gui->keylabel) {
        const char *newlabel = nullptr, *newraw = nullptr;
        const int n = gui->keylabel(rawin, &newlabel, &newraw);
        if (n > 0 && newraw) {
            rawin = std::string_view(newraw, static_cast<std::size_t>(n));
            label = newlabel;
        }
    }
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
    if (guipoll(false)) {
        mapalert();
        return MAPWAIT_NONE;
    }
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
                mapalert();
                return MAPWAIT_NONE;
            }
            const char key = take(1)[0];
            expansions = 0;
            if (lastvisual)
                statekey(15);
            if (windefault && windefault->state)
                windefault->state->mapflags &= ~MAP_NOMAP;
            statekey(static_cast<unsigned char>(key));
            if (resolved == 0)
                lastvisual = false;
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
        const std::string cooked = full->cooked; // the map may be redefined meanwhile
        const bool visual = (full->flags & MAP_VISUAL) != 0;
        (void)take(full->rawin.size());
        pushfront(cooked);
        lastvisual = visual;
        resolved = o_bool(og::remap) ? 0 : cooked.size();
    }
}

void mapunget(std::string_view keys, bool remap) {
    if (keys.empty() || !room(keys.size()))
        return;
    pushfront(keys);
    if (remap)
        resolved = 0;
    else
        resolved += keys.size();
}

void mapalert() {
    learning = 0;
    resolved = 0;
    typed = 0;
    queue.clear();
    lastvisual = false;
    expansions = 0;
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
