// buffer: buffers, marks, cut buffers, digraphs and character classes,
// loading and saving, editing with undo and redo.
//
//   bufinit                     the session's buffers and the default options
//   bufalloc, buffind           a buffer by name (made when missing); lookup
//   bufexact                    the buffer of exactly that name
//   buffilenumber               the file name that "#" or "#n" stands for
//   bufoptions                  make a buffer's options the "buf" group
//   buftitle, buffree           rename, destroy
//   bufmemory                   a copy of the text between two marks
//   bufload, bufread, bufpath   load a file, insert a file, load a support file
//   bufwrite, bufsave           write a range or the whole buffer
//   bufunload                   discard a buffer if it may go
//   bufwilldo                   announce a change: an undo version is due
//   bufreplace, bufpaste        the only ways text changes
//   bufendline                  give a last line its newline
//   bufundo                     undo, redo and the line version
//   bufhooks                    what the window, display and tags layers plug in
//   markalloc, markfree         marks listed on their buffer and moved by edits
//   markadjust                  move a buffer's marks after a change
//   markline, marksetline       line numbers of marks
//   marksetbuffer               move a mark to another buffer
//   MarkHandle                  an owning handle of a markalloc'ed mark
//   namedmark                   the marks a to z
//   safealloc, safedup, safefree memory that is there or the program ends
//   buildCHAR, buildstr         the growing-string builder
//   wordatcursor                the word under a cursor
//   addquotes, removequotes     backslash quoting
//   cutbuffer, cutyank, cutput  the cut buffers
//   cutmemory                   a cut buffer's text, to replay as keys
//   chr*                        characters of the buffer's encoding (buffer_chr.hh)
//   optsave                     append the saved options to a buffer
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message/message.hh"
#include "options/options.hh"
#include "session/session.hh"

struct Buffer;
struct Window;

// ---------------------------------------------------------------- marks

// Mark (session/session.hh): a buffer, an offset and the link of its
// buffer's list.

// The named marks a to z; an entry is nullptr while the mark is not set.
extern Mark *namedmark[26];

// A new mark at the front of buf's list.
Mark *markalloc(Buffer *buf, long offset);
// Takes the mark off its buffer's list (clearing its namedmark entry) and frees it.
void markfree(Mark *mark);
// Moves the marks of from's buffer after the text from..to was replaced by
// text delta characters longer (negative: shorter).
void markadjust(const Mark &from, const Mark &to, long delta);
// The line number of the mark.
long markline(const Mark &mark);
// The mark moved to the first character of line; nullptr (mark unchanged)
// when line is outside 1..buflines.
Mark *marksetline(Mark *mark, long line);
// Moves a mark to buf's list, keeping its offset.
void marksetbuffer(Mark *mark, Buffer *buf);

// Owns one markalloc'ed mark and frees it when it goes.
class MarkHandle {
public:
    MarkHandle() = default;
    MarkHandle(Buffer *buf, long offset) : m_(markalloc(buf, offset)) {}
    explicit MarkHandle(Mark *adopt) : m_(adopt) {}
    MarkHandle(const MarkHandle &) = delete;
    MarkHandle &operator=(const MarkHandle &) = delete;
    MarkHandle(MarkHandle &&o) noexcept : m_(o.m_) { o.m_ = nullptr; }
    MarkHandle &operator=(MarkHandle &&o) noexcept {
        if (this != &o) {
            reset();
            m_ = o.m_;
            o.m_ = nullptr;
        }
        return *this;
    }
    ~MarkHandle() { reset(); }
    void reset() {
        if (m_)
            markfree(m_);
        m_ = nullptr;
    }
    Mark *release() {
        Mark *m = m_;
        m_ = nullptr;
        return m;
    }
    Mark *get() const { return m_; }
    Mark *operator->() const { return m_; }
    Mark &operator*() const { return *m_; }
    explicit operator bool() const { return m_ != nullptr; }

private:
    Mark *m_ = nullptr;
};

// ---------------------------------------------------------------- memory and text helpers

// Zero-filled memory for count items of size bytes; never nullptr: running
// out of memory is the fatal "no memory". A new-handler installed with the
// first call turns a failed operator new into the same message.
void *safealloc(std::size_t count, std::size_t size);
// A heap copy of text (NUL-terminated), freed with safefree.
char *safedup(const char *text);
void safefree(void *p);

// Appends one character (buildCHAR) or a string (buildstr) to a growing heap
// text; a null *text starts a new one. Only one text is built at a time.
// The result is the new length; the text stays NUL-terminated.
std::size_t buildCHAR(char **text, char c);
std::size_t buildstr(char **text, const char *s);

// The first character of the word under cursor, or nullptr when the
// character there is no word character; cursor moves past the word. The
// result is an area of this function, valid until the next call of this function.
const Mark *wordatcursor(Mark &cursor);

// A backslash before every character of chars and before every backslash
// followed by a character that is neither a letter nor a digit nor the end.
std::string addquotes(std::string_view chars, std::string_view text);
// Drops each backslash that is followed by a backslash or a character of chars.
std::string removequotes(std::string_view chars, std::string_view text);

// ---------------------------------------------------------------- buffers

// Positions of the buffer options in Buffer::options and bdesc.
namespace ob {
enum : unsigned {
    filename,        //  0
    bufname,         //  1
    bufid,           //  2
    buflines,        //  3
    bufchars,        //  4
    retain,          //  5
    modified,        //  6
    edited,          //  7
    newfile,         //  8
    readonly,        //  9
    autoindent,      // 10
    inputtab,        // 11
    autotab,         // 12
    tabstop,         // 13
    ccprg,           // 14
    equalprg,        // 15
    keywordprg,      // 16
    makeprg,         // 17
    paragraphs,      // 18
    sections,        // 19
    shiftwidth,      // 20
    undolevels,      // 21
    textwidth,       // 22
    internal,        // 23
    bufdisplay,      // 24
    errlines,        // 25
    readeol,         // 26
    locked,          // 27
    partiallastline, // 28
    putstyle,        // 29
    encoding,        // 30
    count
};
static_assert(count == 31, "a buffer has 31 options");
} // namespace ob

extern const OptionDesc bdesc[ob::count]; // the "buf" group's descriptors

// One saved state of a buffer's text: a header of its own whose chain
// shares the text blocks of the versions around it.
struct UndoVersion {
    UndoVersion *next = nullptr; // the next (older) version of its list
    long changes = 0;            // the buffer's changes of this version (restart only)
    long cursor = 0;             // the cursor offset to restore
    long lines = 0;              // buflines of this version
    long chars = 0;              // bufchars of this version
    long namedmarks[26] = {};    // offsets of the named marks into this buffer, or -1
    BlockNo headblk = 0;         // the version's header block
};

// One tag definition of a buffer; built and freed by the tags layer.
struct TagDef {
    Mark where;       // the definition's position
    std::string name; // the tag name
};

struct Buffer {
    Buffer *next = nullptr;         // next in kovra_buffers, sorted by name
    Mark *marks = nullptr;          // the first mark pointing into this buffer
    UndoVersion *undo = nullptr;    // undo versions, newest first
    UndoVersion *redo = nullptr;    // redo versions, newest first
    UndoVersion *undoline = nullptr; // the version for undoing one line, or none
    BlockNo headblk = 0;            // the header block of the current text
    long changes = 0;               // increased by every change of the text
    long undocursor = 0;            // cursor offset recorded with the newest version
    long undolineno = 0;            // the line undoline belongs to
    long willdocursor = 0;          // cursor offset for the next version
    std::vector<TagDef> tagdefs;    // tag definitions sorted by offset (tags layer)
    bool willdo = false;            // a version must be taken before the next change
    long willdoevent = 0;           // eventcounter when willdo was last set
    OptionValue options[ob::count]; // the buffer options, in bdesc order
};

extern Buffer *kovra_buffers; // every buffer, sorted by name (byte order)
extern Buffer *bufdefopts;    // "Kovra default options"
extern Buffer *bufdefault;    // the buffer whose options form the "buf" group
// The level of the "read" and "wrote" reports (LEVEL_INFO or LEVEL_PROGRESS).
extern MessageLevel bufmsgtype;
// The count of user actions; the event layer increases it once per event.
extern long eventcounter;

// Typed access to one buffer option.
inline long &b_num(Buffer *buf, unsigned i) { return buf->options[i].value; }
inline bool b_bool(const Buffer *buf, unsigned i) { return buf->options[i].value != 0; }
inline char b_letter(const Buffer *buf, unsigned i) {
    return static_cast<char>(buf->options[i].value);
}
// The text of a text option, or nullptr when it has none.
inline const char *b_text(const Buffer *buf, unsigned i) {
    return buf->options[i].text ? buf->options[i].text->c_str() : nullptr;
}
// Replaces the text of a text option with an own copy (nullopt clears it).
void b_settext(Buffer *buf, unsigned i, std::optional<std::string_view> text);
// The buffer's name, never nullptr.
inline const char *b_name(const Buffer *buf) {
    const char *n = b_text(buf, ob::bufname);
    return n ? n : "";
}

// Opens the session (rebuilding its buffers with -r) and makes the
// default-options buffer.
void bufinit();
// The buffer named name, made when there is none; a null name makes a new
// untitled buffer. headblk 0 makes new storage; otherwise it is adopted.
Buffer *bufalloc(const char *name, BlockNo headblk, bool internal);
// By exact name, '"' and a cut buffer letter, '"' and initials, or number.
Buffer *buffind(std::string_view name);
// The buffer whose name is exactly name, or nullptr.
Buffer *bufexact(std::string_view name);
// cp stands on "#": the file name it and its digits stand for, or nullopt.
// cp is left on the last character used.
std::optional<std::string> buffilenumber(const char *&cp);
// Makes buf's options the "buf" group (none for nullptr).
void bufoptions(Buffer *buf);
// Renames the buffer and its storage and tells the windows that show it.
void buftitle(Buffer *buf, std::string_view name);
// Destroys a buffer that no window shows.
void buffree(Buffer *buf);
// A NUL-terminated heap copy (safefree it) of the text from..to.
char *bufmemory(const Mark &from, const Mark &to);
// The text from..to as a string.
std::string buftext(const Mark &from, const Mark &to);

// Loads a file into a buffer found or made for it (named bufname when
// given, which makes it internal); reload replaces text it already has.
Buffer *bufload(const char *bufname, const char *filename, bool reload);
// Inserts a file's contents at mark (which moves past them). With filter,
// the name is a parsed filter argument ("!" and a command): its output is read.
[[nodiscard]] bool bufread(Mark &mark, const char *filename, bool filter = false);
// A support file along path (a ":" list) loaded into bufname, or nullptr.
Buffer *bufpath(const char *path, const char *filename, const char *bufname);
// Writes from..to: to a file, or ">>" and a name to append. With filter,
// the name is a parsed filter argument ("!" and a command) that gets the text.
[[nodiscard]] bool bufwrite(const Mark &from, const Mark &to, const char *filename, bool force,
                            bool filter = false);
// Writes a buffer to its own file.
[[nodiscard]] bool bufsave(Buffer *buf, bool force, bool always);
// Frees the buffer if it may go (saving it first with save); true if freed.
[[nodiscard]] bool bufunload(Buffer *buf, bool force, bool save);

// An upcoming change at mark; with takeversion an undo version is taken
// before the first change of the current event.
void bufwilldo(const Mark &mark, bool takeversion);
// Replaces from..to by length characters of text (nullptr, 0 deletes).
void bufreplace(const Mark &from, const Mark &to, const char *text, long length);
// Copies from..to (of any buffer) to dest.
void bufpaste(const Mark &dest, const Mark &from, const Mark &to);
// Text that ends at offset without a newline (read from a file or a
// program, whose last line may lack one) gets one there; true when it was
// added. Nothing is added at offset 0.
bool bufendline(Buffer *buf, long offset);

// Lines of a buffer chosen at one moment and followed through every later
// change of it, a bit per line (the global command, substitute with x).
// A chosen line that a change deletes is gone, and so is one whose newline
// before it goes while the line before lives on (it was joined to that
// line); lines a change inserts are never chosen. Entry 0 is line `base`;
// the entries are stored back to front, so that the changes made near the
// line being worked on, and taking the next line, cost little whatever the
// number of lines.
class BufLines {
public:
    // Lines from line `first` on, added one by one with add.
    BufLines(Buffer *buf, long first);
    ~BufLines();
    BufLines(const BufLines &) = delete;
    BufLines &operator=(const BufLines &) = delete;

    // The next line, in order: chosen or not.
    void add(bool chosen);
    // The lines are all added.
    void done();
    // The next chosen line that still exists, taken out; 0 when there is none.
    long next();

    // What one change did to the buffer's lines: old lines line ..
    // line+removed became new lines line .. line+inserted; of the old ones
    // the first (now line+firstto) and the last (now line+lastto) may live
    // on, -1 saying it is gone. Called by the editing functions.
    struct Change {
        long line, removed, inserted, firstto, lastto;
    };
    static void changed(Buffer *buf, const Change &c);
    // Is any set of lines following buf? The editing functions take the
    // shape of a change only then (a cut buffer filled while a global
    // command runs is followed by none).
    static bool following(const Buffer *buf);

private:
    Buffer *buf_;
    long base_;                  // the line of entry 0
    long count_ = 0;             // entries
    std::vector<uint64_t> bits_; // entry i is bit count_ - 1 - i
    bool entry(long i) const;
    void splice(long i, long remove, long insert);
    void change(const Change &c);
};
// n > 0 undoes n steps, n < 0 redoes -n, 0 restores the line version; the
// new cursor offset, or -1 when there is no such version.
[[nodiscard]] long bufundo(const Mark &cursor, long n);

// What the upper layers plug in when they start. An empty slot means the
// thing is not there: no windows, the normal display mode, no markup modes,
// no tags.
struct BufHooks {
    Window *(*defaultwin)();        // the default window, or nullptr
    bool (*shown)(const Buffer *buf); // some window shows buf
    // The default window's cursor offset when it shows buf, else -1.
    long (*defaultcursor)(const Buffer *buf);
    void (*retitle)(Buffer *buf);   // tell the windows showing buf its new name
    // The display mode's move: the offset delta lines from from's line whose
    // column best matches wantcol. win nullptr: the normal mode.
    long (*move)(Window *win, const Mark &from, long delta, long wantcol, bool cmd);
    long (*mark2col)(Window *win, const Mark &mark, bool cmd); // screen column
    // The default window's selection: false without one; else its type letter
    // and rectangle columns.
    bool (*selection)(char *type, long *left, long *right);
    void (*muadjust)(const Mark &from, const Mark &to, long delta); // markup modes
    void (*tagbuild)(Buffer *buf); // build buf's tag definitions
    void (*tagfree)(Buffer *buf);  // free them
};
extern BufHooks bufhooks;

// ---------------------------------------------------------------- cut buffers

// The buffer of a cut buffer name (0 for the default), made when create is
// set; nullptr with a message for a bad name or no previous cut buffer.
Buffer *cutbuffer(char name, bool create);
// Copies from..to into a cut buffer in shape 'c', 'L', 'l' or 'r'; del also
// deletes the text. 'l' moves `to` back by one character.
void cutyank(char name, Mark &from, Mark &to, char shape, bool del);
// Pastes a cut buffer at or after `at`; the mark for the cursor, or nullptr.
// The result is an area of this function, valid until the next call of this function.
const Mark *cutput(char name, Window *win, const Mark &at, bool after, bool endchar,
                   bool endline);
// A heap copy (safefree it) of a cut buffer's text to replay, or nullptr.
char *cutmemory(char name);

// ---- digraphs and character classes: kept in their own part --------------
#include "buffer/buffer_dig.hh"
// ---- end of digraphs and character classes --------------------------------

// ---- characters of a buffer's encoding: kept in their own part ------------
#include "buffer/buffer_chr.hh"
// ---- end of characters ----------------------------------------------------
