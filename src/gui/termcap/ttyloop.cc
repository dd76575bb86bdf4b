// The termcap interface's life: taking the terminal, the event loop, giving
// the terminal up around programs and suspension, and handing it back.
#include <algorithm>
#include <cstdlib>
#include <termcap.h>

#include "gui/termcap/termcap_int.hh"
#include "os/os.hh"
#include "vi/vi.hh"
#include "window/window.hh"

namespace tcap {

namespace {

// How long the map layer asked the next read to wait.
MapWait lastwait = MAPWAIT_NONE;

// The program was stopped: a job that its shell stopped gets no SIGWINCH,
// so the size is looked at again when it continues.
bool stopped = false;

void exposeevery() {
    for (TermWindow *w = twins; w; w = w->next)
        exposeall(w);
}

// Full screen again: a fresh bottom line, the editor's screen and keypad,
// and nothing of the screen taken as known.
void fullscreen() {
    ttych('\r');
    send(caps.CE, ttycolumns());
    send(caps.TI);
    send(caps.KS);
    reset();
}

const std::string &shapestring(int shape) {
    switch (shape) {
    case CURSOR_INSERT: return caps.CI;
    case CURSOR_REPLACE: return caps.CR;
    case CURSOR_COMMAND: return caps.CV;
    case CURSOR_QUOTE: return caps.CX;
    default: return caps.CQ;
    }
}

void setshape(int shape) {
    const std::string &s = shapestring(shape);
    if (!s.empty() && s != prevesc) {
        send(s);
        prevesc = s;
    }
}

// The program was continued after a stop from outside, or the terminal's
// size may have changed.
void afterinterruption() {
    if (ttycontinued()) {
        takeback();
        exposeevery();
        stopped = true;
    }
    const bool winch = ttyresized();
    if (!winch && !stopped)
        return;
    stopped = false;
    const int rows = ttyrows(), columns = ttycolumns();
    // After a SIGWINCH the terminal may have cut or moved what it showed,
    // whatever the new size: every window is laid out and painted again.
    if (ttygetsize() && current &&
        (winch || rows != ttyrows() || columns != ttycolumns())) {
        reset();
        // A screen too low for every window may have squeezed this one below
        // the least height; it gets that back once there is room again.
        chgsize(current, nwindows == 1 ? ttyrows() : std::max(current->height, MINHEIGHT), true);
    }
}

void afterprogram() {
    if (afterprg == 2) {
        afterprg = 1;
        ttyraw(&ttyerasekey);
        reset();
    } else if (afterprg == 1 && windefault && windefault->state &&
               !(windefault->state->flags & ST_OPEN)) {
        afterprg = 0;
        fullscreen();
        exposeevery();
    }
}

} // namespace

void takeback() {
    ttyraw(&ttyerasekey);
    ospeed = static_cast<short>(ttyspeed());
    fullscreen();
    // At once: whatever is written next, such as a message printed before
    // the first window, belongs on the editor's screen, not the shell's.
    ttyflush();
}

namespace {

// The shell's screen, keypad and cursor back, and a fresh line at the bottom.
void leavescreen(int (*out)(int)) {
    for (const std::string *cap : {&caps.TE, &caps.KE, &caps.RC})
        if (!cap->empty())
            tputs(cap->c_str(), 1, out);
    if (!caps.CM.empty())
        tputs(tgoto(caps.CM.c_str(), 0, ttyrows() - 1), 1, out);
    out('\n');
}

std::string *captured = nullptr;
int capture(int c) {
    *captured += static_cast<char>(c);
    return c;
}

} // namespace

void ttysuspend() {
    endcurrentfont();
    if (prevesc != caps.CQ)
        send(caps.CQ);
    prevesc = caps.CQ;
    leavescreen(ttych);
    ttyflush();
    ttynormal();
}

void leavebytes() {
    std::string bytes;
    captured = &bytes;
    for (const std::string *cap : {&caps.ME, &caps.CQ})
        if (!cap->empty())
            tputs(cap->c_str(), 1, capture);
    leavescreen(capture);
    captured = nullptr;
    ttyleavebytes(bytes);
}

int init(int argc, char **) {
    starttcap();
    ttyinit();
    send(caps.SC);
    ttyerasekey = '\b';
    takeback();
    (void)ttygetsize();
    physx = physy = -100;
    keymaps();
    return argc;
}

void loop() {
    // Whatever has arrived is taken in one read: keys that came together
    // (a paste, keys typed ahead of a slow answer) are handled before the
    // next drawing, which shows only the screen after the last of them.
    char keys[4096];
    while (twins) {
        afterinterruption();
        for (TermWindow *w = twins; w; w = w->next)
            if (w != current)
                w->shape = eventdraw(gwof(w));
        if (!current)
            break;
        current->shape = eventdraw(gwof(current));
        if (!current)
            break;
        movecurs(current);
        setshape(current->shape);
        // a wait of 0 tenths (keytime 0) does not wait at all
        const int timeout = lastwait == MAPWAIT_USER  ? static_cast<int>(o_num(og::usertime))
                            : lastwait == MAPWAIT_KEY ? static_cast<int>(o_num(og::keytime))
                                                      : -1;
        ttyflush();
        const int n = ttykeys(keys, sizeof keys, timeout, ttyerasekey);
        if (n < 0)
            continue;
        lastwait = eventkeys(gwof(current), std::string_view(keys, static_cast<std::size_t>(n)));
        afterprogram();
    }
}

void term() {
    if (!shellsterminal)
        ttysuspend();
}

bool prgopen(std::string_view command, bool willwrite, bool willread) {
    isread = willread;
    if (!willread)
        ttysuspend();
    if (::prgopen(command, willwrite, willread))
        return true;
    if (!willread)
        takeback();
    return false;
}

int prgclose() {
    const int status = ::prgclose();
    if (!isread) {
        ttyraw(&ttyerasekey);
        reset();
        afterprg = 2;
        afterscrl = 0;
    }
    return status;
}

int suspend(bool shell) {
    if (shell || !ttyjobcontrol())
        return 1;
    eventsuspend();
    ttysuspend();
    shellsterminal = true;
    ttystop();
    // Ended while stopped ("kill %1" continues the job in the background
    // after its signal): the terminal stays the shell's. Taking it back
    // from the background would only stop the job again.
    ttyendifpending();
    shellsterminal = false;
    takeback();
    exposeevery();
    stopped = true;
    return 0;
}

} // namespace tcap
