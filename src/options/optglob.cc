// The options of the editor as a whole: "global", "lp" and "user".
#include "options/options.hh"

#include "buildinfo.hh"
#include "message/message.hh"
#include "os/os.hh"

// Defines the descriptor tables and value cells of the groups "global", "lp" and "user" and gives
// them their start-up values. optglobinit clears the cells, fills in built-in values, lets
// environment variables replace some of them, and finally passes each table with its cells to
// optinsert, which makes the names known to lookups. Table and cells are tied by position alone,
// so a row must stand at the index that og or olp gives its option. The flags stored with the
// first values decide how listings, saving and later changes treat each option.
OptionValue optglob[og::count];
OptionValue lpval[olp::count];
// One cell for each letter from a to z, in the order of `userdesc`.
OptionValue optuser[26];

namespace {

// Leaves store unset, which is what makes the option a boolean for the code that works by name.
OptionDesc boolopt(const char *l, const char *s) {
    return {.longname = l, .shortname = s};
}
// `limit` is "min:max" text that is read at each store; without it every number is accepted.
OptionDesc numopt(const char *l, const char *s, const char *limit = nullptr) {
    return {.longname = l, .shortname = s, .asstring = optnstring, .store = optisnumber,
            .limit = limit};
}
OptionDesc stropt(const char *l, const char *s) {
    return {.longname = l, .shortname = s, .asstring = optsstring, .store = optisstring};
}
// The tags list may name a program ("!cmd") that a tag search runs; while
// safer is on, such an element is refused like any unsafe change.
int optistags(const OptionDesc &desc, OptionValue &val, std::string_view text) {
    if (o_bool(og::safer)) {
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = at;
            while (end < text.size() && !(text[end] == ':' && text.substr(end + 1, 2) != "//"))
                ++end;
            if (end > at && text[at] == '!') {
                // Returns before anything is stored, so the whole list is refused for one such
                // element and the old list stays in force.
                msg(LEVEL_ERROR, "[S]unsafe to change $1", desc.longname);
                return -1;
            }
            // After the last element this becomes one more than the size, which ends the loop.
            at = end + 1;
        }
    }
    return optisstring(desc, val, text);
}

// `words` serves both ways, as the choices optisoneof accepts and as the list opt1string searches
// by first letter, so no two words may begin alike.
OptionDesc oneof(const char *l, const char *s, const char *words) {
    return {.longname = l, .shortname = s, .asstring = opt1string, .store = optisoneof,
            .limit = words};
}

// The descriptors keep only pointers to their names, so the strings need static storage.
constexpr const char *letters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                     "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                     "s", "t", "u", "v", "w", "x", "y", "z"};

} // namespace

// The rows must follow the order of the og enumerators. A row added or removed here but not there
// shifts every later name onto its neighbour's cell, and a row too few leaves a last descriptor
// without a name for lookup to compare.
const OptionDesc ogdesc[og::count] = {
    numopt("blksize", "bsz", "256:8192"),
    numopt("blkhash", "hash", "1:65536"),
    numopt("blkcache", "cache", "16:262144"),
    numopt("blkgrow", "bgr", "1:32"),
    numopt("blkfill", "bfill", "0:8192"),
    numopt("blkhit", "bh", OPT_COUNTS),
    numopt("blkmiss", "bm", OPT_COUNTS),
    numopt("blkwrite", "bw", OPT_COUNTS),
    stropt("version", "ver"),
    numopt("bitsperchar", "bits", "8:8"),
    stropt("gui", "gui"),
    stropt("os", "os"),
    stropt("session", "ses"),
    boolopt("recovering", "rflag"),
    boolopt("digraph", "dig"),
    boolopt("exrc", "ex"),
    boolopt("modeline", "ml"),
    numopt("modelines", "mls", "1:100"),
    boolopt("ignorecase", "ic"),
    boolopt("magic", "ma"),
    boolopt("novice", "novice"),
    boolopt("prompt", "prompt"),
    boolopt("remap", "remap"),
    numopt("report", "report", OPT_COUNTS),
    stropt("shell", "sh"),
    boolopt("sync", "sync"),
    numopt("taglength", "tl", "0:1000"),
    {.longname = "tags", .shortname = "tagpath", .asstring = optsstring, .store = optistags},
    boolopt("tagstack", "tsk"),
    stropt("tagprg", "tp"),
    stropt("tagprgonce", "tpo"),
    boolopt("autoprint", "ap"),
    boolopt("autowrite", "aw"),
    boolopt("autoselect", "as"),
    boolopt("warn", "warn"),
    numopt("window", "wi", OPT_COUNTS),
    boolopt("wrapscan", "ws"),
    boolopt("writeany", "wa"),
    boolopt("defaultreadonly", "dro"),
    oneof("initialstate", "is", "input replace vi ex"),
    numopt("exitcode", "exit", "0:255"),
    numopt("keytime", "kt", "0:20"),
    numopt("usertime", "ut", "0:20"),
    boolopt("safer", "trapunsafe"),
    boolopt("tempsession", "temp"),
    boolopt("newsession", "temp"),
    boolopt("exrefresh", "er"),
    stropt("home", "home"),
    stropt("kovrapath", "kpath"),
    boolopt("terse", "te"),
    stropt("previousdir", "pdir"),
    stropt("previousfile", "#"),
    numopt("previousfileline", "@", OPT_COUNTS),
    stropt("previouscommand", "!"),
    stropt("previoustag", "ptag"),
    numopt("nearscroll", "ns", "0:100"),
    boolopt("optimize", "op"),
    boolopt("edcompatible", "ed"),
    numopt("pollfrequency", "pf", "1:1000"),
    stropt("sentenceend", "se"),
    stropt("sentencequote", "sq"),
    numopt("sentencegap", "sg", "0:3"),
    numopt("verbose", "-v", "0:9"),
    boolopt("anyerror", "ae"),
    stropt("directory", "dir"),
    boolopt("errorbells", "eb"),
    boolopt("warningbells", "wb"),
    boolopt("flash", "vbell"),
    stropt("program", "argv0"),
    boolopt("backup", "bk"),
    boolopt("showmarkups", "smu"),
    oneof("nonascii", "asc", "all most none strip"),
    boolopt("beautify", "bf"),
    boolopt("mesg", "mesg"),
    stropt("sessionpath", "spath"),
    oneof("maptrace", "mt", "off run step"),
    oneof("maplog", "mlog", "off reset append"),
    boolopt("gdefault", "gd"),
    stropt("matchchar", "mc"),
    boolopt("showname", "snm"),
    oneof("writeeol", "weol", "unix dos mac text binary same"),
    boolopt("showtag", "st"),
    boolopt("saveregexp", "sre"),
    stropt("true", "True"),
    stropt("false", "False"),
    numopt("animation", "anim", "1:100"),
    boolopt("completebinary", "cob"),
    boolopt("more", "mo"),
    boolopt("timeout", "to"),
    numopt("hardtabs", "ht", "1:1000"),
    boolopt("redraw", "red"),
};

// Bound to `lpval` by position, so the rows must follow the order of the olp enumerators.
const OptionDesc lpdesc[olp::count] = {
    stropt("lptype", "lpt"),
    boolopt("lpcrlf", "lpc"),
    stropt("lpout", "lpo"),
    numopt("lpcolumns", "lpcols", "0:300"),
    boolopt("lpwrap", "lpw"),
    numopt("lplines", "lprows", "0:100"),
    boolopt("lpconvert", "lpcvt"),
    boolopt("lpformfeed", "lpff"),
    stropt("lppaper", "lpp"),
    boolopt("lpnumber", "lpn"),
};

// The long and the short name are the same letter, and each option holds free text.
const OptionDesc userdesc[26] = {
    stropt(letters[0], letters[0]),   stropt(letters[1], letters[1]),
    stropt(letters[2], letters[2]),   stropt(letters[3], letters[3]),
    stropt(letters[4], letters[4]),   stropt(letters[5], letters[5]),
    stropt(letters[6], letters[6]),   stropt(letters[7], letters[7]),
    stropt(letters[8], letters[8]),   stropt(letters[9], letters[9]),
    stropt(letters[10], letters[10]), stropt(letters[11], letters[11]),
    stropt(letters[12], letters[12]), stropt(letters[13], letters[13]),
    stropt(letters[14], letters[14]), stropt(letters[15], letters[15]),
    stropt(letters[16], letters[16]), stropt(letters[17], letters[17]),
    stropt(letters[18], letters[18]), stropt(letters[19], letters[19]),
    stropt(letters[20], letters[20]), stropt(letters[21], letters[21]),
    stropt(letters[22], letters[22]), stropt(letters[23], letters[23]),
    stropt(letters[24], letters[24]), stropt(letters[25], letters[25]),
};

// Writes the cell directly, without the lock, limit and changehook steps of optset. That is how
// the program itself can update options such as previousfile that are locked for the user. nullopt
// removes the text, which is not the same as storing an empty one, and leaves the flags alone.
void o_settext(unsigned i, std::optional<std::string_view> text) {
    if (text) {
        optglob[i].text = std::string(*text);
        optglob[i].flags |= OPT_ALLOCATED;
    } else {
        optglob[i].text.reset();
    }
}

namespace {

// H keeps an option out of the general listings, L refuses changes by name, U refuses them while
// safer is on, and A lets optfree drop the text. L and U also keep an option out of the saved
// commands.
constexpr uint16_t H = OPT_HIDDEN, L = OPT_LOCKED, U = OPT_UNSAFE, A = OPT_ALLOCATED;

// The first value of one option: a number, a boolean or a one-of letter...
OptionValue num(long n, uint16_t flags = 0) { return {.value = n, .flags = flags}; }
// ...or a text (nullptr: none).
OptionValue text(const char *t, uint16_t flags = 0) {
    OptionValue v{.flags = flags};
    if (t)
        v.text = t;
    return v;
}

// An environment variable, counting an empty value as unset.
std::optional<std::string> env(const char *name) {
    auto v = osenvget(name);
    // Callers can then fall back with value_or and look at the first character without testing for
    // an empty text.
    if (v && v->empty())
        v.reset();
    return v;
}

// front() needs a text that is not empty; the values passed in come from env, which has already
// turned empty ones into nullopt.
bool absolute(const std::optional<std::string> &path) { return path && path->front() == '/'; }

// The session path when SESSIONPATH is unset: the state directory (created
// private when missing) and the temporary directory; never ".".
std::string defaultsessionpath(bool havehome) {
    const auto tmpdir = env("TMPDIR");
    // A relative TMPDIR would depend on the current directory, so it is passed over for /tmp.
    const std::string tmp = absolute(tmpdir) ? *tmpdir : "/tmp";
    std::optional<std::string> state;
    // An absolute XDG_STATE_HOME comes first, then the home directory. With XDG_STATE_HOME=/x and
    // no TMPDIR the result is "/x/kovra:/tmp". `havehome` must be true only when the home text is
    // set, because it is dereferenced without a test.
    if (const auto xdg = env("XDG_STATE_HOME"); absolute(xdg))
        state = *xdg + "/kovra";
    else if (havehome)
        state = *optglob[og::home].text + "/.local/state/kovra";
    if (!state)
        return tmp;
    // A state directory that cannot be made is skipped when the session
    // file's directory is chosen, so a failure here needs no message.
    (void)osenvmkdirs(*state, 0700);
    return *state + ":" + tmp;
}

} // namespace

// The order of the steps counts: the groups leave the list before their cells are reset, built-in
// values come before the environment so that the environment wins, and the groups are inserted
// once their cells are filled. On the first call the three deletions find nothing and do nothing.
void optglobinit() {
    // Called again (tests) it starts over, keeping what osinit left.
    optdelete(optuser);
    optdelete(lpval);
    optdelete(optglob);
    // These must be copies, since the loop below clears the cells they come from.
    const OptionValue home = optglob[og::home], kovrapath = optglob[og::kovrapath];

    OptionValue *const v = optglob;
    // Options that get no line of their own below, such as exrc and ignorecase, keep this state:
    // value 0, no text and no flags.
    for (unsigned i = 0; i < og::count; ++i)
        v[i] = OptionValue{};
    v[og::blksize] = num(2048, H | L);
    v[og::blkhash] = num(1031, H);
    v[og::blkcache] = num(1024, H);
    v[og::blkgrow] = num(8, H);
    v[og::blkfill] = v[og::blkhit] = v[og::blkmiss] = v[og::blkwrite] = num(0, H | L);
    v[og::version] = text(KOVRA_VERSION_TEXT, H | L);
    v[og::bitsperchar] = num(8, H | L);
    v[og::gui] = text(nullptr, H | L);
    v[og::os] = text("unix", H | L);
    v[og::session] = text(nullptr, H | L);
    v[og::recovering] = num(0, H);
    v[og::digraph] = num(0, H);
    v[og::modeline] = num(0, U);
    v[og::modelines] = num(5);
    v[og::magic] = v[og::prompt] = v[og::remap] = num(1);
    v[og::report] = num(5);
    v[og::shell] = text(nullptr, H | U);
    v[og::sync] = num(0, H);
    v[og::tagstack] = num(1);
    v[og::tagprg] = v[og::tagprgonce] = text(nullptr, H | U);
    v[og::autoprint] = num(1);
    v[og::autoselect] = num(0, H);
    v[og::warn] = num(1);
    v[og::window] = num(12);
    v[og::wrapscan] = num(1);
    v[og::defaultreadonly] = num(0, H);
    // One-of options start with the first letter of a word from their limit, here "vi"; likewise
    // 'm' below stands for "most", 'o' for "off" and 's' for "same".
    v[og::initialstate] = num('v', H);
    v[og::exitcode] = num(0, H);
    v[og::keytime] = num(3);
    v[og::usertime] = num(15);
    v[og::safer] = num(0, H | U);
    v[og::tempsession] = v[og::newsession] = v[og::exrefresh] = num(0, H);
    v[og::home] = v[og::kovrapath] = text(nullptr, H | U);
    v[og::previousdir] = text(nullptr, H);
    v[og::previousfile] = text(nullptr, H | L);
    v[og::previousfileline] = num(0, H | L);
    v[og::previouscommand] = v[og::previoustag] = text(nullptr, H | L);
    v[og::nearscroll] = num(10, H);
    v[og::optimize] = num(1);
    v[og::pollfrequency] = num(20, H);
    v[og::sentenceend] = v[og::sentencequote] = text(nullptr, H);
    v[og::sentencegap] = num(2, H);
    v[og::verbose] = v[og::anyerror] = num(0, H);
    v[og::errorbells] = num(1);
    v[og::program] = text(nullptr, H);
    v[og::nonascii] = num('m', H);
    v[og::mesg] = num(1, H);
    v[og::sessionpath] = text(nullptr, H | L);
    v[og::maptrace] = v[og::maplog] = num('o', H);
    v[og::matchchar] = text("[]{}()", H);
    v[og::showname] = num(0, H);
    v[og::writeeol] = num('s');
    v[og::showtag] = num(0, H);
    v[og::saveregexp] = num(1, H);
    // The words are looked up once, here, so translations must be handed over before this call to
    // have an effect on them.
    v[og::true_] = text(msgtranslate("True").c_str(), H | A);
    v[og::false_] = text(msgtranslate("False").c_str(), H | A);
    v[og::animation] = num(3, H);
    v[og::timeout] = num(1);
    v[og::hardtabs] = num(8, H);
    v[og::redraw] = num(0, H);
    // Only the texts are put back, so the flags set above remain. HOME and KOVRAPATH still replace
    // them below when set.
    optglob[og::home].text = home.text;
    optglob[og::kovrapath].text = kovrapath.text;

    // o_settext adds OPT_ALLOCATED and keeps the other flags, so shell stays hidden and unsafe.
    o_settext(og::shell, env("SHELL").value_or("/bin/sh"));
    // Without TMPDIR the directory option is left with no text.
    if (const auto tmp = env("TMPDIR"))
        o_settext(og::directory, *tmp);
    if (const auto h = env("HOME"))
        o_settext(og::home, *h);
    // The right-hand side assigns: osenvpwdir is asked only if neither the kept text nor HOME gave
    // a home, and its result becomes the option's text. If that is empty too, `havehome` is false.
    const bool havehome = optglob[og::home].text || (optglob[og::home].text = osenvpwdir());
    // Set after `havehome` is settled, so the "." placeholder does not lead defaultsessionpath to
    // create a state directory under the current directory.
    if (!havehome)
        o_settext(og::home, ".");
    o_settext(og::previousdir, env("OLDPWD").value_or("."));
    o_settext(og::tags, env("TAGPATH").value_or("tags"));
    if (const auto kp = env("KOVRAPATH"))
        o_settext(og::kovrapath, *kp);
    // SESSIONPATH is taken as it is. The default is worked out only when it is unset, because
    // doing so may create a directory.
    if (const auto sp = env("SESSIONPATH"))
        o_settext(og::sessionpath, *sp);
    else
        o_settext(og::sessionpath, defaultsessionpath(havehome));

    lpval[olp::lptype] = text("cr", H);
    lpval[olp::lpcrlf] = num(0, H);
    lpval[olp::lpout] = text("!lpr", H | U);
    lpval[olp::lpcolumns] = num(80, H);
    lpval[olp::lpwrap] = num(1, H);
    lpval[olp::lplines] = num(60, H);
    lpval[olp::lpconvert] = lpval[olp::lpformfeed] = num(0, H);
    lpval[olp::lppaper] = text("letter", H);
    lpval[olp::lpnumber] = num(0);
    // The user options start without a text, so they read as empty until set.
    for (OptionValue &u : optuser)
        u = num(0, H);

    // The last group inserted is searched first, so of these three "user" comes before "lp" and
    // "lp" before "global".
    optinsert("global", ogdesc, optglob);
    optinsert("lp", lpdesc, lpval);
    optinsert("user", userdesc, optuser);
}

// Records file name and line together. A null name leaves both untouched, so the line keeps
// belonging to the name stored with it. Both options are locked against set, and are therefore
// written directly.
void optprevfile(const char *name, long line) {
    if (!name)
        return;
    o_settext(og::previousfile, name);
    o_num(og::previousfileline) = line;
}
