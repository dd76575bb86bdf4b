// window: one view of one buffer, and the list of all windows.
//
//   windows, windefault     every window, and the one messages are drawn in
//   wininit, winalloc       default window options; a new window record
//   winfree                 release a window record
//
// The Window record grows with the event, drawing and display layers; the
// fields here are the ones the interface wrappers and line-mode output use.
#pragma once

struct Buffer;
struct GuiWin;

struct Window {
    Window *next;           // the next window on the list
    GuiWin *gw;             // the interface's handle
    Buffer *buf;            // the buffer shown
    int cursx, cursy;       // where the window believes the screen cursor is; -1 unknown
    int columns, rows;      // the window's size in cells
};

extern Window *windows;     // every window, newest first
extern Window *windefault;  // the window messages are drawn in; nullptr while none
