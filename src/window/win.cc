#include "window/window.hh"

Window *windows = nullptr;
Window *windefault = nullptr;
