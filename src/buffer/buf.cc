// The buffer registry: creating, naming, finding and freeing buffers, the
// buffer option table, and the rebuild of buffers from a restarted session.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "buffer/buffer.hh"
#include "buffer/buffer_int.hh"
#include "gui/gui.hh"
#include "os/os.hh"

Buffer *kovra_buffers = nullptr;
Buffer *bufdefopts = nullptr;
Buffer *bufdefault = nullptr;
MessageLevel bufmsgtype = LEVEL_INFO;
long eventcounter = 0;
BufHooks bufhooks{};

namespace {

// "utf8" is taken for "utf-8" as well.
int encstore(const OptionDesc &desc, OptionValue &val, std::string_view text) {
    return optisoneof(desc, val, text == "utf8" ? std::string_view("utf-8") : text);
}

} // namespace

// The descriptors of the "buf" group; flags live in each buffer's values.
const OptionDesc bdesc[ob::count] = {
    {"filename", "file", optsstring, optisstring, nullptr, nullptr, {}},
    {"bufname", "buffer", optsstring, optisstring, nullptr, nullptr, {}},
    {"bufid", "bufferid", optnstring, optisnumber, OPT_COUNTS, nullptr, {}},
    {"buflines", "bl", optnstring, optisnumber, OPT_COUNTS, nullptr, {}},
    {"bufchars", "bc", optnstring, optisnumber, "0:1000000000000", nullptr, {}},
    {"retain", "ret", nullptr, nullptr, nullptr, nullptr, {}},
    {"modified", "mod", nullptr, nullptr, nullptr, nullptr, {}},
    {"edited", "samename", nullptr, nullptr, nullptr, nullptr, {}},
    {"newfile", "new", nullptr, nullptr, nullptr, nullptr, {}},
    {"readonly", "ro", nullptr, nullptr, nullptr, nullptr, {}},
    {"autoindent", "ai", nullptr, nullptr, nullptr, nullptr, {}},
    {"inputtab", "it", opt1string, optisoneof, "tab spaces ex filename identifier", nullptr, {}},
    {"autotab", "at", nullptr, nullptr, nullptr, nullptr, {}},
    {"tabstop", "ts", optnstring, optisnumber, "1:100", nullptr, {}},
    {"ccprg", "cp", optsstring, optisstring, nullptr, nullptr, {}},
    {"equalprg", "ep", optsstring, optisstring, nullptr, nullptr, {}},
    {"keywordprg", "kp", optsstring, optisstring, nullptr, nullptr, {}},
    {"makeprg", "mp", optsstring, optisstring, nullptr, nullptr, {}},
    {"paragraphs", "para", optsstring, optisstring, nullptr, nullptr, {}},
    {"sections", "sect", optsstring, optisstring, nullptr, nullptr, {}},
    {"shiftwidth", "sw", optnstring, optisnumber, "0:1000", nullptr, {}},
    {"undolevels", "ul", optnstring, optisnumber, "0:1000000", nullptr, {}},
    {"textwidth", "tw", optnstring, optisnumber, "0:100000", nullptr, {}},
    {"internal", "internal", nullptr, nullptr, nullptr, nullptr, {}},
    {"bufdisplay", "bd", optsstring, optisstring, nullptr, nullptr, {}},
    {"errlines", "errlines", optnstring, optisnumber, OPT_COUNTS, nullptr, {}},
    {"readeol", "reol", opt1string, optisoneof, "unix dos mac text binary", nullptr, {}},
    {"locked", "lock", nullptr, nullptr, nullptr, nullptr, {}},
    {"partiallastline", "pll", nullptr, nullptr, nullptr, nullptr, {}},
    {"putstyle", "ps", opt1string, optisoneof, "character line rectangle", nullptr, {}},
    {"encoding", "enc", opt1string, encstore, "utf-8 latin1", nullptr, {}},
};

namespace {

// The value and flags every buffer option starts with; the default-options
// buffer takes them all, other buffers only those not in copied.
struct BufDefault {
    long value;        // number, boolean or one-of letter
    const char *text;  // text options: the default text, or nullptr
    uint16_t flags;    // OPT_* bits
};
constexpr uint16_t LH = OPT_LOCKED | OPT_HIDDEN;
const BufDefault bufdefaults[ob::count] = {
    {0, nullptr, LH},                          // filename
    {0, nullptr, LH},                          // bufname
    {0, nullptr, LH},                          // bufid
    {0, nullptr, LH},                          // buflines
    {0, nullptr, LH},                          // bufchars
    {0, nullptr, OPT_HIDDEN},                  // retain
    {0, nullptr, 0},                           // modified
    {0, nullptr, 0},                           // edited
    {0, nullptr, 0},                           // newfile
    {0, nullptr, OPT_HIDDEN},                  // readonly
    {0, nullptr, 0},                           // autoindent
    {'t', nullptr, 0},                         // inputtab
    {1, nullptr, 0},                           // autotab
    {8, nullptr, 0},                           // tabstop
    {0, "gcc -c ($1?$1:$2)", OPT_UNSAFE | OPT_HIDDEN}, // ccprg
    {0, "fmt", OPT_UNSAFE},                    // equalprg
    {0, "ref $1 file:$2", OPT_UNSAFE},         // keywordprg
    {0, "make", OPT_UNSAFE | OPT_HIDDEN},      // makeprg
    {0, "PPppIPLPQPP", 0},                     // paragraphs
    {0, "NHSHSSSEse", 0},                      // sections
    {8, nullptr, 0},                           // shiftwidth
    {0, nullptr, 0},                           // undolevels
    {0, nullptr, OPT_REDRAW},                  // textwidth
    {0, nullptr, LH},                          // internal
    {0, "normal", 0},                          // bufdisplay
    {0, nullptr, OPT_HIDDEN},                  // errlines
    {'t', nullptr, 0},                         // readeol
    {0, nullptr, 0},                           // locked
    {0, nullptr, OPT_HIDDEN},                  // partiallastline
    {'c', nullptr, LH},                        // putstyle
    {'l', nullptr, OPT_REDRAW},                // encoding: see defaultencoding
};

// The options a new buffer copies from the default-options buffer.
constexpr unsigned copied[] = {ob::retain,     ob::autoindent, ob::inputtab,  ob::autotab,
                               ob::tabstop,    ob::ccprg,      ob::equalprg,  ob::keywordprg,
                               ob::makeprg,    ob::paragraphs, ob::sections,  ob::shiftwidth,
                               ob::undolevels, ob::textwidth,  ob::bufdisplay, ob::readeol,
                               ob::locked,     ob::encoding};

long nextbufid = 1; // the bufid of the next user buffer

// What an empty or pure ASCII text is taken as: UTF-8 where the user's
// codeset is UTF-8.
char defaultencoding() { return ttyutf8() ? 'u' : 'l'; }

// The options a new buffer starts with, all but its name and number.
void startoptions(Buffer *buf, bool internal) {
    for (unsigned i = 0; i < ob::count; ++i) {
        const BufDefault &d = bufdefaults[i];
        buf->options[i].value = d.value;
        buf->options[i].flags = d.flags;
        if (d.text)
            buf->options[i].text = d.text;
        else
            buf->options[i].text.reset();
    }
    b_num(buf, ob::readonly) = o_bool(og::defaultreadonly);
    if (bufdefopts) {
        for (unsigned i : copied)
            buf->options[i] = bufdefopts->options[i];
    } else {
        b_num(buf, ob::encoding) = defaultencoding();
    }
    b_num(buf, ob::internal) = internal;
    b_num(buf, ob::partiallastline) = 0;
    b_num(buf, ob::putstyle) = 'c';
}


// Puts buf into kovra_buffers before the first buffer whose name sorts after it.
void listinsert(Buffer *buf) {
    Buffer **p = &kovra_buffers;
    while (*p && std::strcmp(b_name(*p), b_name(buf)) <= 0)
        p = &(*p)->next;
    buf->next = *p;
    *p = buf;
}

void listremove(Buffer *buf) {
    for (Buffer **p = &kovra_buffers; *p; p = &(*p)->next) {
        if (*p == buf) {
            *p = buf->next;
            break;
        }
    }
    buf->next = nullptr;
}

bool isnumber(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The first character of the name and each character that follows a blank.
std::string initials(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i == 0 || name[i - 1] == ' ')
            out += name[i];
    return out;
}

BlockNo headof(const Buffer *buf) { return buf->headblk; }
const ScanBufferOps scanops{.headblk = headof};

// The headers a restart found, gathered by the callback and made into
// buffers once the walk is over: a buffer's current text and its versions
// can come in any order.
struct Found {
    BlockNo head;
    LowHeader info;
    std::string name;
};
std::vector<Found> found;

void restartproc(BlockNo head, const LowHeader &info) {
    found.push_back({head, info, std::string(info.name)});
    found.back().info.name = {};
}

UndoVersion *asversion(const Found &f) {
    auto *v = new UndoVersion{};
    v->changes = f.info.changes;
    v->cursor = f.info.changepos;
    v->lines = f.info.lines;
    v->chars = f.info.chars;
    v->headblk = f.head;
    for (long &m : v->namedmarks)
        m = -1;
    return v;
}

// Puts v into list so that the list stays ordered by changes, largest first:
// versions store the order of their list there.
void insertsorted(UndoVersion *&list, UndoVersion *v) {
    UndoVersion **p = &list;
    while (*p && (*p)->changes >= v->changes)
        p = &(*p)->next;
    v->next = *p;
    *p = v;
}

// Every buffer of the restarted session with its versions: the header that
// holds the current text becomes the buffer (if a name has none, the one
// with the largest changes), the others its undo, redo and line versions.
// User buffers come back read-only and modified, so that they are not
// written back by accident and the user is reminded to save them.
void rebuild() {
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.name != b.name)
            return a.name < b.name;
        if ((a.info.role == LowRole::text) != (b.info.role == LowRole::text))
            return a.info.role == LowRole::text;
        return a.info.changes > b.info.changes;
    });
    long highest = 0;
    for (std::size_t i = 0; i < found.size();) {
        const Found &cur = found[i];
        const bool internal = cur.name.starts_with("Kovra ") && !cur.name.starts_with("Kovra untitled");
        Buffer *buf = bufalloc(cur.name.c_str(), cur.head, internal);
        b_num(buf, ob::buflines) = cur.info.lines;
        b_num(buf, ob::bufchars) = cur.info.chars;
        buf->changes = cur.info.changes;
        buf->undocursor = cur.info.changepos;
        if (internal) {
            b_num(buf, ob::internal) = 1;
            b_num(buf, ob::modified) = 0;
        } else {
            b_settext(buf, ob::filename, cur.name);
            b_num(buf, ob::readonly) = 1;
            b_num(buf, ob::modified) = 1;
            if (cur.info.incomplete)
                msg(LEVEL_ERROR, "[s]$1 was not loaded completely", cur.name);
        }
        for (++i; i < found.size() && found[i].name == cur.name; ++i) {
            const Found &f = found[i];
            UndoVersion *v = asversion(f);
            highest = std::max(highest, f.info.changes);
            switch (f.info.role) {
            case LowRole::redo: insertsorted(buf->redo, v); break;
            case LowRole::line:
                if (!buf->undoline) {
                    buf->undoline = v;
                    buf->undolineno = f.info.line;
                    break;
                }
                [[fallthrough]];
            case LowRole::text:
            case LowRole::undo: insertsorted(buf->undo, v); break;
            }
        }
    }
    undorestarted(highest);
    found.clear();
}

} // namespace

void b_settext(Buffer *buf, unsigned i, std::optional<std::string_view> text) {
    OptionValue &v = buf->options[i];
    if (text) {
        if (v.text)
            v.text->assign(*text); // in place: buffers are renamed often
        else
            v.text = std::string(*text);
        v.flags |= OPT_ALLOCATED;
    } else {
        v.text.reset();
        v.flags &= ~OPT_ALLOCATED;
    }
}

void bufinit() {
    scanbufferops(&scanops);
    lowinit(restartproc);
    rebuild();
    // A restored text is taken as it would be when loaded from a file.
    for (Buffer *b = kovra_buffers; b; b = b->next)
        chrguessbuf(b);
    bufdefopts = bufalloc("Kovra default options", 0, true);
    bufoptions(bufdefopts);
}

Buffer *bufalloc(const char *name, BlockNo headblk, bool internal) {
    std::string nm;
    if (name) {
        nm = name;
    } else {
        for (long n = 1;; ++n) {
            nm = "Kovra untitled #" + std::to_string(n);
            if (!bufexact(nm))
                break;
        }
    }
    if (Buffer *old = bufexact(nm))
        return old;

    auto *buf = new Buffer{};
    buf->willdoevent = -1;
    buf->headblk = headblk ? headblk : lowalloc(nm);
    startoptions(buf, internal);
    b_settext(buf, ob::bufname, nm);
    b_num(buf, ob::bufid) = internal ? 0 : nextbufid++;
    listinsert(buf);
    return buf;
}

void bufrenew(Buffer *buf, std::string_view name) {
    const long chars = b_num(buf, ob::bufchars);
    if (chars > 0)
        bufreplace(markat(buf, 0), markat(buf, chars), nullptr, 0);
    undofreeall(buf);
    buf->tagdefs.clear();
    const long id = b_num(buf, ob::bufid);
    startoptions(buf, b_bool(buf, ob::internal));
    b_num(buf, ob::bufid) = id;
    buftitle(buf, name);
}

Buffer *buffind(std::string_view name) {
    if (Buffer *b = bufexact(name))
        return b;
    if (name.size() == 2 && name[0] == '"' && cutknown(name[1]))
        if (Buffer *cb = cutbuffer(name[1], false))
            return cb;
    if (name.size() > 1 && name[0] == '"') {
        const std::string_view want = name.substr(1);
        for (Buffer *b = kovra_buffers; b; b = b->next)
            if (initials(b_name(b)) == want)
                return b;
        return nullptr;
    }
    std::string_view num = name;
    if (!num.empty() && num[0] == '#')
        num.remove_prefix(1);
    long id = 0;
    // A number too large for a long is no buffer's number.
    if (isnumber(num) &&
        std::from_chars(num.data(), num.data() + num.size(), id).ec == std::errc{}) {
        return bufbyid(id);
    }
    return nullptr;
}

std::optional<std::string> buffilenumber(const char *&cp) {
    const char *first = cp + 1;
    while (cp[1] >= '0' && cp[1] <= '9')
        ++cp;
    if (cp + 1 == first) {
        if (const char *prev = o_text(og::previousfile))
            return std::string(prev);
        return std::nullopt;
    }
    long id = 0;
    if (std::from_chars(first, cp + 1, id).ec != std::errc{})
        return std::nullopt; // too large for any buffer
    if (const Buffer *b = bufbyid(id); b && b_text(b, ob::filename))
        return std::string(b_text(b, ob::filename));
    return std::nullopt;
}

void bufoptions(Buffer *buf) {
    if (buf == bufdefault)
        return;
    if (bufdefault)
        optdelete(bufdefault->options);
    bufdefault = buf;
    if (buf)
        optinsert("buf", bdesc, buf->options);
}

// The undo, redo and line versions carry the buffer's name too, so that a
// restart finds them as versions of the renamed buffer.
void buftitle(Buffer *buf, std::string_view name) {
    lowtitle(buf->headblk, name);
    for (UndoVersion *list : {buf->undo, buf->redo, buf->undoline})
        for (UndoVersion *v = list; v; v = v->next)
            lowtitle(v->headblk, name);
    b_settext(buf, ob::bufname, name);
    // The list stays sorted: the buffer moves only when its new name no
    // longer sorts between its neighbours.
    Buffer *prev = nullptr;
    for (Buffer *b = kovra_buffers; b != buf; b = b->next)
        prev = b;
    if ((prev && std::strcmp(b_name(prev), b_name(buf)) > 0) ||
        (buf->next && std::strcmp(b_name(buf), b_name(buf->next)) > 0)) {
        listremove(buf);
        listinsert(buf);
    }
    if (bufhooks.retitle && gui && gui->settitle)
        bufhooks.retitle(buf);
}

void buffree(Buffer *buf) {
    if (bufhooks.shown && bufhooks.shown(buf))
        return;
    if (buf == bufdefopts)
        return;
    while (Mark *m = buf->marks) {
        marksetbuffer(m, bufdefopts);
        m->offset = 0;
    }
    if (bufhooks.tagfree)
        bufhooks.tagfree(buf);
    buf->tagdefs.clear();
    undofreeall(buf);
    listremove(buf);
    if (bufdefault == buf)
        bufoptions(bufdefopts);
    lowfree(buf->headblk);
    delete buf;
}

std::string buftext(const Mark &from, const Mark &to) {
    std::string out;
    if (to.offset <= from.offset)
        return out;
    out.reserve(static_cast<std::size_t>(to.offset - from.offset));
    Scan scan(&from);
    long left = to.offset - from.offset;
    while (left > 0 && scan.get()) {
        const long n = std::min(left, scan.right());
        out.append(scan.get(), static_cast<std::size_t>(n));
        left -= n;
        Mark next = markat(from.buffer, to.offset - left);
        if (left > 0)
            scan.seek(&next);
    }
    return out;
}

char *bufmemory(const Mark &from, const Mark &to) {
    const std::string text = buftext(from, to);
    char *copy = static_cast<char *>(safealloc(text.size() + 1, 1));
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

int bufchar(Buffer *buf, long offset) {
    if (offset < 0 || offset >= b_num(buf, ob::bufchars))
        return -1;
    const Mark m = markat(buf, offset);
    return scanchar(&m);
}

void optsave(Buffer *buf) {
    const std::string text = optsavetext();
    if (text.empty())
        return;
    const Mark end = markat(buf, b_num(buf, ob::bufchars));
    bufreplace(end, end, text.data(), static_cast<long>(text.size()));
}

Buffer *bufexact(std::string_view name) {
    for (Buffer *b = kovra_buffers; b; b = b->next)
        if (name == b_name(b))
            return b;
    return nullptr;
}

Buffer *bufbyid(long id) {
    for (Buffer *b = kovra_buffers; b; b = b->next)
        if (b_num(b, ob::bufid) == id && !b_bool(b, ob::internal))
            return b;
    return nullptr;
}
