// Memory that is there or the program ends: the fatal "no memory".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "buffer/buffer.hh"

namespace {

[[noreturn]] void nomemory() { msgfatal("no memory"); }

// Installed when this file is linked in: a failed operator new ends the
// program with the same message as a failed safealloc.
const bool newhandler = (std::set_new_handler(nomemory), true);

} // namespace

void *safealloc(std::size_t count, std::size_t size) {
    (void)newhandler;
    if (size && count > SIZE_MAX / size)
        nomemory();
    void *p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p)
        nomemory();
    return p;
}

char *safedup(const char *text) {
    const std::size_t len = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (!copy)
        nomemory();
    std::memcpy(copy, text, len + 1);
    return copy;
}

void safefree(void *p) { std::free(p); }
