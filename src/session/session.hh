// session: the session file, its block cache, block storage and text scanning.
//
//   sesopen, sesclose, sesabandon       open the session file; close it; leave it as it is
//   sessync                             commit: the current state becomes the one on disk
//   lowinit                             open the session and report its stored buffers
//   lowalloc, lowdup, lowfree           create, duplicate (undo version) and free storage
//   lowtitle                            rename a buffer's storage
//   lowsetchanges, lowsetversion        store a header's counters; what a version is
//   lowsetincomplete                    mark the text of a load that did not finish
//   lowline, lowoffset, lowlength       line numbers, offsets and the blocks holding them
//   lowinsert, lowdelete, lowreplace    change text
//   lowpaste                            copy text from one buffer (or place) to another
//   scanalloc, scanstring, scandup      start a scan of a buffer, a string, or a copy of one
//   scanseek, scannext, scanprev        move a scan
//   scanchar, scanmark, scanright       read at a mark, the scan's position, its window
//   scanfree                            end the newest scan
//   Scan                                a scan as a scoped object
//   scanbufferops                       how scans find a buffer's storage (set by the buffer layer)
//
// The cache and the raw block layer (ses*, blk*) are reached only through these.
#pragma once

#include <cstdint>
#include <string_view>

struct Buffer;
struct CacheBlock;

// The number of a block in the session file; 0 means none. Storage
// functions name a buffer's header by a BlockNo too: a handle that stays
// the same for the header's life, whatever blocks hold it.
using BlockNo = uint32_t;

// A position in a buffer. Marks made by the buffer layer's markalloc are
// listed on their buffer and move with edits; other Mark values (on the stack,
// scan__markbuf) have the same layout and move with nothing.
struct Mark {
    Mark *next;     // next mark of the same buffer's list
    Buffer *buffer; // the buffer, or null for a position in a string
    long offset;    // character offset from the start of the text
};

// ---- the session file -------------------------------------------------------

// Opens or creates the session (force: take it over even when its commit
// record says another program has it, as -r does). A file that is not a
// sound session file is refused, untouched, with the reason. Failures are
// fatal.
void sesopen(bool force);
// Commits, clears the pid field and closes the file, or deletes it when
// tempsession is set. Safe at any time: with no session open it does
// nothing, and after an I/O failure it closes the file without writing.
void sesclose();
// Closes the file without writing anything more (a fatal end): the file
// keeps its last commit, which -r brings back.
void sesabandon();
// Commits: every buffer and undo version as it stands now becomes the
// state the file holds, all at once; a crash at any moment leaves either
// this state or the one committed before, whole. Nothing is written when
// nothing changed. Called at the end of each top-level command and when
// the editor goes idle waiting for a key; never in the middle of a
// command, so that what a crash leaves is the state after a completed
// command. With the sync option set, the commit is forced to disk.
void sessync();

// ---- block storage ----------------------------------------------------------

// What a stored header holds: the current text of a buffer, or one of its
// versions.
enum class LowRole : uint8_t { text = 0, undo = 1, redo = 2, line = 3 };

// One stored header, as the restart callback sees it.
struct LowHeader {
    std::string_view name; // the buffer's name (valid only during the call)
    long chars, lines;     // totals of its text
    long changes;          // the buffer's change counter when stored
    long changepos;        // the version's cursor, or where the latest change was
    long line;             // of a line version, the line it belongs to
    LowRole role;          // what the header is
    bool incomplete;       // the text of a load that did not finish
};

// The restart callback of lowinit, called once for every header found in
// the session file. Several headers may carry one name: a buffer's current
// text and its versions. The callback may read the text (lowline, scans,
// ...) but must not create, free or change storage while the walk runs.
using LowProc = void (*)(BlockNo head, const LowHeader &header);

// sesopen(recovering), then reports every stored header to proc. Buffers
// whose blocks were found damaged are named and left out.
void lowinit(LowProc proc);
// A new, empty header named name (cut to blksize - 64 bytes).
[[nodiscard]] BlockNo lowalloc(std::string_view name);
// A new header with head's name, counters, role and text; the two share
// the text until either changes, and a change copies only what it touches.
[[nodiscard]] BlockNo lowdup(BlockNo head);
// Releases head and one reference to everything its text uses.
void lowfree(BlockNo head);
void lowtitle(BlockNo head, std::string_view name);
// Stores the header's counters: the buffer layer keeps changes larger than
// that of any older version.
void lowsetchanges(BlockNo head, long changes, long changepos);
// Stores what the header is, its place among the versions of its role (in
// the changes field: the larger, the nearer the front of its list; for the
// current text, the buffer's counter), the cursor to restore with it and,
// for a line version, its line.
void lowsetversion(BlockNo head, LowRole role, long order, long cursor, long line);
void lowsetincomplete(BlockNo head, bool incomplete);
// The offset of the first character of line (1-based); for a line beyond the
// end, the buffer's length; 0 in an empty buffer.
long lowline(BlockNo head, long line);
// The text block holding offset (0 in an empty buffer). Any output may be
// null: inoff the offset within the block, left its characters from offset to
// its end, line the line number of offset. A boundary between blocks belongs
// to the later block; an offset at or past the end gives the last block with
// inoff = its length and left 0; a negative offset counts as 0.
BlockNo lowoffset(BlockNo head, long offset, uint16_t *inoff, uint16_t *left, long *line);
// The number of characters stored for head.
long lowlength(BlockNo head);
// Each returns the change in the number of newlines: lowinsert the newlines
// inserted, lowdelete minus those deleted (characters from..to-1),
// lowreplace the sum of both, lowpaste those copied.
long lowinsert(BlockNo head, long offset, const char *text, long length);
long lowdelete(BlockNo head, long from, long to);
long lowreplace(BlockNo head, long from, long to, const char *text, long length);
// Copies characters from..to-1 of src to dstoffset of dst. dst may be src,
// but dstoffset must not lie strictly between from and to.
long lowpaste(BlockNo dst, long dstoffset, BlockNo src, long from, long to);

// ---- scanning ---------------------------------------------------------------

// One active scan. Scans form a stack (scan__top); each holds a lock on the
// text block under its window so that the window's bytes stay in memory.
struct ScanContext {
    ScanContext *below;   // the context under this one on the stack
    Buffer *buffer;       // the buffer being scanned, or null for a string
    BlockNo head;         // that buffer's header block
    BlockNo block;        // the text block locked for the window, 0 if none
    CacheBlock *locked;   // its record in the cache
    const char *start;    // first character of the window
    const char *end;      // just past the last character of the window
    const char **cursor;  // the caller's character-pointer variable
    long startoffset;     // buffer offset of the window's first character
};

extern ScanContext *scan__top;
extern Mark scan__markbuf;

// How scans find the storage of a Buffer, a record of the buffer layer, which
// installs this before any buffer is scanned.
struct ScanBufferOps {
    BlockNo (*headblk)(const Buffer *buf); // the buffer's current header block
};
void scanbufferops(const ScanBufferOps *ops);

// The character pointer a scan hands out is null whenever the scan is outside
// the text. Scans are freed in the reverse order of their creation.
const char *scanalloc(const char **cp, const Mark *mark);
const char *scanstring(const char **cp, const char *text);
const char *scandup(const char **cp, const char *const *other);
void scanfree(const char **cp);
const char *scanseek(const char **cp, const Mark *mark);
const char *scan__next(const char **cp);
const char *scan__prev(const char **cp);
// The character at mark as an unsigned byte, or 0 outside the text.
int scanchar(const Mark *mark);

// The top scan's pointer one character on (or back): null past either end.
inline const char *scannext(const char **cp) {
    return *cp + 1 < scan__top->end ? ++*cp : scan__next(cp);
}
inline const char *scanprev(const char **cp) {
    return *cp > scan__top->start ? --*cp : scan__prev(cp);
}
// The position of the top scan's character, in scan__markbuf.
inline Mark *scanmark(const char *const *cp) {
    scan__markbuf.buffer = scan__top->buffer;
    scan__markbuf.offset = scan__top->startoffset + (*cp - scan__top->start);
    return &scan__markbuf;
}
// Characters from the pointer to the end of the window.
inline long scanright(const char *const *cp) { return scan__top->end - *cp; }

#ifndef NDEBUG
// Live scans of buf (debug builds): editing a buffer while one lives is a bug.
int scanlive(const Buffer *buf);
#endif

// A scan that lives as long as the object: scanalloc or scanstring in the
// constructor, scanfree in the destructor, so that scopes keep the order.
class Scan {
public:
    explicit Scan(const Mark *mark) { scanalloc(&cp_, mark); }
    explicit Scan(const char *text) { scanstring(&cp_, text); }
    Scan(const Scan &) = delete;
    Scan &operator=(const Scan &) = delete;
    ~Scan() { scanfree(&cp_); }

    const char *get() const { return cp_; }
    const char *next() { return scannext(&cp_); }
    const char *prev() { return scanprev(&cp_); }
    const char *seek(const Mark *mark) { return scanseek(&cp_, mark); }
    Mark *mark() const { return scanmark(&cp_); }
    long right() const { return scanright(&cp_); }
    // The pointer variable itself, for the function forms.
    const char **ptr() { return &cp_; }

private:
    const char *cp_ = nullptr;
};
