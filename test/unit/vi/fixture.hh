// The vi suites' world: one real session file, the fake screen as the
// interface (with a recorder of bells and messages), and an editor window
// fed keys one at a time as a user types them, the window drawn before
// each key as an interface's loop draws it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/buffer.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "session/session.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"
#include "unit/buffer/fixture.hh"
#include "unit/common/fakescreen.hh"

namespace vt {

// What the interface was asked to do.
struct Record {
    long beeps = 0;
    std::vector<std::string> messages; // every message shown, oldest first
    bool destroyed = false;
    long polls = 0;      // calls of the interface's poll
    long abortafter = -1; // the poll reports an interrupt from this call on; -1 never
};
inline Record record;

inline void fbeep(GuiWin *) { ++record.beeps; }
inline bool fmsg(GuiWin *, MessageLevel, std::string_view text) {
    record.messages.emplace_back(text);
    return true;
}
inline void fdestroy(GuiWin *gw, bool) {
    record.destroyed = true;
    eventdestroy(gw);
}
inline bool fpoll(bool) {
    ++record.polls;
    return record.abortafter >= 0 && record.polls > record.abortafter;
}

// The one screen of the suites; windows are made on it.
inline fake::Screen &screen() {
    static fake::Screen scr(24, 80, fake::Caps{.scrollsblank = true, .scrollslastrow = true});
    return scr;
}

// The fake screen's driver, with the recorder's bell, messages, poll and
// window closing.
inline GuiDriver &driver() {
    static GuiDriver d = [] {
        GuiDriver g = screen().driver();
        g.beep = fbeep;
        g.msg = fmsg;
        g.poll = fpoll;
        g.destroygw = fdestroy;
        return g;
    }();
    return d;
}

using bt::scratchdir;

// The global options as the session opened with them.
inline std::vector<OptionValue> &startoptions() {
    static std::vector<OptionValue> saved;
    return saved;
}

// Opens the program's session once and makes the recorder the interface.
inline void session() {
    static const bool opened = [] {
        bt::session();
        wininit();
        gui = &driver();
        eventcounter = 2; // start-up is over: messages are queued for the window
        startoptions().assign(optglob, optglob + og::count);
        // the session file goes with the program (forked cases leave by _exit)
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchdir(), ec);
        });
        return true;
    }();
    (void)opened;
}

// The global options back as the session opened with them (the block
// layer's counters go on counting).
inline void resetoptions() {
    session();
    for (unsigned i = 0; i < og::count; ++i)
        if (i != og::blkhit && i != og::blkmiss && i != og::blkwrite)
            optglob[i] = startoptions()[i];
}

using bt::at;
using bt::text;

// Forgets every key map and abbreviation and whatever keys are pending.
inline void clearmaps() {
    for (MapEntry **list : {&maps, &abbrs}) {
        for (MapEntry *m = *list; m;) {
            MapEntry *next = m->next;
            delete m;
            m = next;
        }
        *list = nullptr;
    }
    mapalert();
}

// The handle of the one test window: the fake screen's.
inline GuiWin *const onegw = screen().gw();

// A window on a fresh buffer holding `content`, with the cursor at line
// `line`, byte column `col` (both from 1).
class Editor {
public:
    explicit Editor(const std::string &content, long line = 1, long col = 1, int rows = 24,
                    int columns = 80) {
        session();
        record = {};
        screen().resize(rows, columns);
        static int serial = 0;
        name_ = "vitest" + std::to_string(++serial);
        buf = bufalloc(name_.c_str(), 0, false);
        if (!content.empty())
            bufreplace(at(buf, 0), at(buf, 0), content.data(), static_cast<long>(content.size()));
        b_num(buf, ob::modified) = 0;
        if (!eventcreate(onegw, nullptr, name_, rows, columns))
            ADD_FAILURE() << "no window";
        win = winofgw(onegw);
        moveto(line, col);
    }
    Editor(const Editor &) = delete;
    Editor &operator=(const Editor &) = delete;
    ~Editor() {
        mapflush();
        if (winofgw(onegw))
            eventdestroy(onegw);
    }

    void moveto(long line, long col) {
        Mark m = at(buf, 0);
        if (marksetline(&m, line))
            win->cursor->offset = m.offset + col - 1;
        win->wantcol = col - 1;
    }

    // Types keys one at a time, then lets a pending map wait expire.
    Editor &keys(std::string_view k) {
        MapWait wait = MAPWAIT_NONE;
        for (const char c : k) {
            if (!winofgw(onegw))
                break;
            (void)eventdraw(onegw);
            wait = eventkeys(onegw, std::string_view(&c, 1));
        }
        if (wait != MAPWAIT_NONE && winofgw(onegw))
            (void)eventkeys(onegw, "");
        if (winofgw(onegw))
            (void)eventdraw(onegw); // shows the queued messages
        return *this;
    }

    std::string text() const { return vt::text(buf); }
    // The cursor of the window's state as (line, byte column), both from 1.
    std::pair<long, long> cursor() const {
        const EditState *acting = stateacting(win);
        const Mark *c = acting ? acting->cursor : win->cursor;
        Mark start = at(c->buffer, 0);
        const long line = markline(*c);
        (void)marksetline(&start, line);
        return {line, c->offset - start.offset + 1};
    }
    std::string lastmessage() const {
        return record.messages.empty() ? std::string() : record.messages.back();
    }

    Buffer *buf = nullptr;
    Window *win = nullptr;

private:
    std::string name_;
};

} // namespace vt
