// The more prompt: after text output scrolled over a full-screen window the
// user sees it until a key is typed; the key that starts another command
// line of the same kind is not used up by the prompt.
#include <cstdint>
#include <string_view>

#include "buffer/buffer.hh"
#include "draw/draw.hh"
#include "vi/vi.hh"
#include "vi/vi_int.hh"
#include "window/window.hh"

namespace {

constexpr std::string_view MOREPROMPT = "Hit <Enter> to continue\n";

// The pass-through key is the state's info.
CommandResult moreparse(int key, void *info) {
    const char pass = static_cast<char>(reinterpret_cast<std::uintptr_t>(info));
    if (pass && key == static_cast<unsigned char>(pass))
        mapunget(std::string_view(&pass, 1), false);
    return CMD_DONE;
}

CommandResult moreperform(Window *win) {
    EditState *st = win->state;
    Mark *cursor = st->cursor;
    bufreplace(Mark{nullptr, cursor->buffer, 0}, *cursor, nullptr, 0);
    drawopenedit(win);
    win->di->drawstate = DRAW_OPENEDIT;
    return CMD_DONE;
}

// Enter is a key like any other here, not the end of a command line.
CommandResult moreenter(Window *) { return CMD_MORE; }

CursorShape moreshape(Window *) { return CURSOR_COMMAND; }

} // namespace

void morepush(Window *win, char key) {
    if (mapbusy())
        return;
    Buffer *buf = bufalloc("Kovra more", 0, true);
    bufreplace(Mark{nullptr, buf, 0}, Mark{nullptr, buf, b_num(buf, ob::bufchars)},
               MOREPROMPT.data(), static_cast<long>(MOREPROMPT.size()));
    EditState *below = win->state;
    EditState *st = statepush(win, ST_OPEN | ST_POP);
    st->parse = moreparse;
    st->perform = moreperform;
    st->enter = moreenter;
    st->shape = moreshape;
    st->info = reinterpret_cast<void *>(static_cast<std::uintptr_t>(static_cast<unsigned char>(key)));
    st->modename = "More";
    st->top = markalloc(buf, 0);
    st->bottom = markalloc(buf, b_num(buf, ob::bufchars));
    st->cursor = markalloc(buf, b_num(buf, ob::bufchars) - 1);
    st->acton = below;
    below->savedwantcol = win->wantcol;
}
