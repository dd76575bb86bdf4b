#include "os/os.hh"
void osinit(const char *) {}
