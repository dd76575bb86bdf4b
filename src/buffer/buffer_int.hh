// Private declarations shared inside the buffer folder.
#pragma once

#include "buffer/buffer.hh"

// A plain position (on no list).
inline Mark markat(Buffer *buf, long offset) { return Mark{nullptr, buf, offset}; }
// The character at offset as an unsigned byte, or -1 outside the text.
int bufchar(Buffer *buf, long offset);

// Takes an undo version now; wipe also drops the redo versions (bufedit.cc).
void bufdo(Buffer *buf, bool wipe);
// Frees a version record and its storage.
void undofree(UndoVersion *v);
// Frees every version of a buffer: undo, redo and the line version.
void undofreeall(Buffer *buf);
// After a restart: the largest list order any stored version holds, so
// that versions stored from now on come after it.
void undorestarted(long highest);

// Is c a cut buffer name that can be looked up without a message (cut.cc)?
bool cutknown(char c);

// Makes buf a new, empty buffer named name, as bufalloc would, keeping the
// record (buf.cc): the numbered cut buffers age at every deletion. No mark
// may point into it.
void bufrenew(Buffer *buf, std::string_view name);

// The user buffer whose bufid is id, or nullptr (buf.cc).
Buffer *bufbyid(long id);
