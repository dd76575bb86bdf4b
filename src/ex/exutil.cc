// Small helpers shared by the command handlers.
#include "ex/ex_int.hh"

#include "window/window.hh"

Buffer *exwinbuffer(Window *win) { return win && win->cursor ? win->cursor->buffer : nullptr; }

int exshowing(const Buffer *buf) {
    int n = 0;
    for (Window *w = windows; w; w = w->next)
        if (exwinbuffer(w) == buf)
            ++n;
    return n;
}

Buffer *exbufferoffile(std::string_view name) {
    for (Buffer *b = kovra_buffers; b; b = b->next) {
        const char *f = b_text(b, ob::filename);
        // The null test must come first: comparing a string_view with a null pointer is undefined
        // behaviour.
        if (f && name == f)
            return b;
    }
    return nullptr;
}

void exappendtext(Buffer *buf, std::string_view text) {
    if (text.empty())
        return;
    const Mark end{nullptr, buf, b_num(buf, ob::bufchars)};
    bufreplace(end, end, text.data(), static_cast<long>(text.size()));
}

long exlinestart(Buffer *buf, long line) {
    if (line > b_num(buf, ob::buflines))
        return b_num(buf, ob::bufchars);
    Mark m{nullptr, buf, 0};
    if (line < 1 || !marksetline(&m, line))
        return 0;
    return m.offset;
}
