// The option list and everything that works on options by name.
#include "options/options.hh"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "calc/calc.hh"
#include "gui/gui.hh"
#include "message/message.hh"

// Keeps a linked list of option groups, each pairing descriptors with value cells at the same
// index, and looks options up, changes, lists, saves and completes them by name. A change through
// optset or optputstr passes the lock and safer checks, then store or the boolean path, then the
// option's changehook, then afterchange, which updates OPT_CHANGED and reports redraws through
// these hooks. Flags carry state between the steps: markshow sets OPT_SHOW for optoutput to
// consume, and OPT_CHANGED selects what savegroup writes. A group must be inserted before its
// names are found, and optsetdflt must have recorded the defaults before changes can be compared
// with them.
OptWindowHooks optwinhooks{};

namespace {

// optinsert pushes at the front, so a walk from here meets newer groups first and their names
// shadow equal names in older groups.
OptionGroup *head = nullptr; // the group inserted last

bool isalnumascii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isblank(char c) { return c == ' ' || c == '\t'; }

// The missing store operation is the only mark of a boolean; a descriptor of any other kind must
// therefore set store.
bool isbool(const OptionDesc &d) { return d.store == nullptr; }

// One option found by name: its group, descriptor and value cell.
struct Found {
    OptionGroup *group;
    const OptionDesc *desc;
    // Points into the group's own value array, so a write through it changes the live option.
    OptionValue *val;
};

// Long and short names are compared whole and with case. The first hit in list order wins, so the
// group inserted later takes precedence.
std::optional<Found> lookup(std::string_view name) {
    for (OptionGroup *g = head; g; g = g->next)
        for (std::size_t i = 0; i < g->descs.size(); ++i)
            if (name == g->descs[i].longname || name == g->descs[i].shortname)
                return Found{g, &g->descs[i], &g->values[i]};
    return std::nullopt;
}

// The value of one option as text, as optgetstr gives it.
std::string astext(const OptionDesc &d, const OptionValue &v) {
    if (!isbool(d))
        return d.asstring ? d.asstring(d, v) : std::string();
    // The words for true and false are options themselves, so the printed form of a boolean
    // follows them; an unset word gives empty text.
    const char *t = o_text(v.value ? og::true_ : og::false_);
    return t ? t : "";
}

// Flags for listing every option named `name` and every option of a group
// named `name`; false when there is none.
bool markshow(std::string_view name) {
    bool any = false;
    for (OptionGroup *g = head; g; g = g->next) {
        // A group's name marks all its options: "lp?" lists the whole lp group, hidden options
        // too, since optoutput tests OPT_HIDDEN only for `all` and `set`.
        const bool whole = g->name == name;
        for (std::size_t i = 0; i < g->descs.size(); ++i) {
            if (whole || name == g->descs[i].longname || name == g->descs[i].shortname) {
                g->values[i].flags |= OPT_SHOW;
                any = true;
            }
        }
    }
    return any;
}

// After a change by name: whether the option now differs from its default
// (not recorded with "!"), and which windows must be redrawn (always: the
// value may have changed either way).
void afterchange(const OptionDesc &d, OptionValue &v, bool bang) {
    if (!bang) {
        // Comparing as text lets one test serve every kind of option. A number with default 5 set
        // to 7 gets the flag, and set back to 5 loses it again. Without a recorded default any
        // change counts as a difference.
        if (d.defaulttext && astext(d, v) == *d.defaulttext)
            v.flags &= ~OPT_CHANGED;
        else
            v.flags |= OPT_CHANGED;
    }
    // The hook may be unset; the change then stands and no redraw is asked for.
    if (optwinhooks.mark) {
        if (v.flags & OPT_REFORMAT)
            optwinhooks.mark(OPT_REFORMAT);
        if (v.flags & OPT_REDRAW)
            optwinhooks.mark(OPT_REDRAW);
    }
}

// The columnar listing. With `all` or `set` hidden options are left out;
// `all` takes every other option, `set` the changed ones, neither the ones
// flagged OPT_SHOW. OPT_SHOW is cleared on every option examined.
std::string optoutput(bool bang, bool all, bool set, std::size_t outsize) {
    struct Item {
        // The sort key is kept apart from the text, which may begin with "no" or a group prefix.
        // It points at the descriptor's name and is not copied.
        const char *longname;
        std::string text;
    };
    std::vector<Item> items;
    for (OptionGroup *g = head; g; g = g->next) {
        for (std::size_t i = 0; i < g->descs.size(); ++i) {
            const OptionDesc &d = g->descs[i];
            OptionValue &v = g->values[i];
            // Read before the flag is cleared, so a mark serves one listing and does not leak into
            // the next one.
            const bool shown = v.flags & OPT_SHOW;
            v.flags &= ~OPT_SHOW;
            if ((all || set) && (v.flags & OPT_HIDDEN))
                continue;
            if (all ? false : set ? !(v.flags & OPT_CHANGED) : !shown)
                continue;
            // With `bang` the group name and short name are used: ignorecase switched off prints
            // as "global.noic" instead of "noignorecase".
            std::string text = bang ? g->name + "." : std::string();
            if (isbool(d)) {
                if (!v.value)
                    text += "no";
                text += bang ? d.shortname : d.longname;
            } else {
                text += bang ? d.shortname : d.longname;
                text += '=';
                if (d.asstring)
                    text += d.asstring(d, v);
            }
            items.push_back({d.longname, std::move(text)});
        }
    }
    // The sort must be stable: equal names then stay in list order, newest group first, which the
    // removal of duplicates below depends on.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return std::string_view(a.longname) < std::string_view(b.longname);
    });
    // A later group hides a same-named option of an earlier one: the first
    // of equal names is the one from the group searched first.
    items.erase(std::unique(items.begin(), items.end(),
                            [](const Item &a, const Item &b) {
                                return std::string_view(a.longname) == b.longname;
                            }),
                items.end());
    const std::size_t n = items.size();
    if (n == 0)
        return {};

    // Without a columns hook, or with a width of 0 or less, the listing is laid out for 80
    // columns.
    const int wincols = optwinhooks.columns ? optwinhooks.columns() : 0;
    const std::size_t limit = wincols > 0 ? static_cast<std::size_t>(wincols) : 80;
    std::size_t c = std::min<std::size_t>(7, n), r = 0, linewidth = 0;
    std::vector<std::size_t> widths;
    // Tries up to seven columns and goes down until a line fits. Rows are rounded up and the
    // columns really needed follow from them: 10 items with c = 7 give r = 2 and 5 widths. One
    // column is accepted whatever its width, which ends the loop.
    for (;; --c) {
        r = (n + c - 1) / c;
        widths.assign((n + r - 1) / r, 0);
        // Items run down the columns, so item i stands in column i / r; the 2 is the gap to the
        // next column.
        for (std::size_t i = 0; i < n; ++i)
            widths[i / r] = std::max(widths[i / r], items[i].text.size() + 2);
        linewidth = 0;
        for (const std::size_t w : widths)
            linewidth += w;
        // The last column needs no gap after it.
        linewidth -= 2;
        // With a limit of 80 a line of 78 passes, while 79 leads to another try with fewer
        // columns.
        if (c == 1 || linewidth + 1 < limit)
            break;
    }

    std::string out;
    for (std::size_t row = 0; row < r; ++row) {
        // The last column may be shorter than the others, so the bound is the item index and not a
        // column count.
        for (std::size_t col = 0; col * r + row < n; ++col) {
            const std::string &t = items[col * r + row].text;
            out += t;
            // Padding is added only when another item follows in the row, so the last item gets
            // none.
            if ((col + 1) * r + row < n)
                out.append(widths[col] - t.size(), ' ');
        }
        out += '\n';
    }
    // The area must hold the text and its terminator.
    if (outsize <= r * linewidth || out.size() >= outsize)
        return "too big!\n";
    return out;
}

// The value of a "name=value" item: up to the first blank or tab outside
// double quotes, quotes removed, a backslash before a character that is not
// a letter or digit removed. `pos` moves past the value.
std::string parsevalue(std::string_view args, std::size_t &pos) {
    std::string value;
    bool quoted = false;
    for (; pos < args.size(); ++pos) {
        const char ch = args[pos];
        if (!quoted && isblank(ch))
            break;
        if (ch == '"') {
            // Quotes may open and close anywhere inside the value, so a" b"c reads as the one
            // value a bc. A quote left open runs to the end of `args`.
            quoted = !quoted;
        } else if (ch == '\\' && pos + 1 < args.size() && !isalnumascii(args[pos + 1])) {
            // Takes the next character literally, even a blank or a quote: \| gives |, whereas \n
            // keeps its backslash because n is a letter. A backslash that ends `args` is kept as
            // well.
            value += args[++pos];
        } else {
            value += ch;
        }
    }
    return value;
}

// A saved value: blanks, tabs, backslashes, "|" and double quotes escaped so
// that set reads the same text back.
std::string escapesaved(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\\' || ch == '|' || ch == '"')
            out += '\\';
        out += ch;
    }
    return out;
}

// The inside of an expression's string literal that stands for text.
std::string stringliteral(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // A raw newline would split the saved let line in two, so it is written as a backslash and
        // n.
        if (ch == '\n') {
            out += "\\n";
            continue;
        }
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

// Appends one command for each changed option to `out`. With `guiname` they go inside a
// conditional block that is opened at the first option that qualifies and closed only if there was
// one, so a group with nothing to save leaves no empty block.
void savegroup(const OptionGroup &g, std::string &out, const char *guiname) {
    bool first = true;
    for (std::size_t i = 0; i < g.descs.size(); ++i) {
        const OptionDesc &d = g.descs[i];
        const OptionValue &v = g.values[i];
        // One comparison tests two things: OPT_CHANGED is set, and none of the other three flags
        // is. Locked and unsafe options are thus left out of the saved text even when changed.
        if ((v.flags & (OPT_NODEFAULT | OPT_UNSAFE | OPT_LOCKED | OPT_CHANGED)) != OPT_CHANGED)
            continue;
        if (first && guiname) {
            out += "\nif gui=\"";
            out += guiname;
            out += "\"\nthen {\n";
        }
        first = false;
        if (isbool(d)) {
            // "no" is joined straight to the name, the form optset splits again when the line is
            // read.
            out += v.value ? "set " : "set no";
            out += d.longname;
        } else if (const std::string text = d.asstring ? d.asstring(d, v) : std::string();
                   text.find('\n') == std::string::npos) {
            out += "set ";
            out += d.longname;
            out += '=';
            out += escapesaved(text);
        } else {
            // No escape of set keeps a line break inside the saved line, and
            // the rest of the value would run as a command of its own.
            out += "let ";
            out += d.longname;
            out += "=\"";
            out += stringliteral(text);
            out += '"';
        }
        out += '\n';
    }
    if (!first && guiname)
        out += "}\n";
}

} // namespace

// Only the name is copied. The group keeps views of the caller's arrays, which must outlive it,
// and both need the same length because one index serves both.
void optinsert(std::string_view name, std::span<const OptionDesc> descs,
               std::span<OptionValue> values) {
    head = new OptionGroup{head, std::string(name), descs, values};
}

// A group is known by the address of its value array, not by its name, so groups of equal name
// stay distinct. An array that is not in the list is ignored, and the value cells themselves are
// left as they are.
void optdelete(std::span<OptionValue> values) {
    // Walking the links instead of the nodes lets the first group be unlinked by the same
    // assignment as any other.
    for (OptionGroup **link = &head; *link; link = &(*link)->next) {
        if ((*link)->values.data() == values.data()) {
            OptionGroup *gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

// Drops only texts flagged OPT_ALLOCATED, and leaves that flag set.
void optfree(std::span<OptionValue> values) {
    for (OptionValue &v : values)
        if (v.flags & OPT_ALLOCATED)
            v.text.reset();
}

std::string optnstring(const OptionDesc &, const OptionValue &val) {
    return std::to_string(val.value);
}

std::string optsstring(const OptionDesc &, const OptionValue &val) {
    // An unset text and an empty one look alike from here on.
    return val.text ? *val.text : std::string();
}

// A one-of option stores only the first letter of its word, and this finds the word again: with
// "unix dos mac text binary same" the value 's' gives "same". The words of one limit must
// therefore start with different letters. A letter that fits none gives empty text.
std::string opt1string(const OptionDesc &desc, const OptionValue &val) {
    std::string_view words = desc.limit ? desc.limit : "";
    while (!words.empty()) {
        const std::size_t end = std::min(words.find(' '), words.size());
        const std::string_view word = words.substr(0, end);
        if (!word.empty() && word.front() == static_cast<char>(val.value))
            return std::string(word);
        // At the last word there is no blank to step over, and the min keeps the removal inside
        // the string.
        words.remove_prefix(std::min(end + 1, words.size()));
    }
    return {};
}

namespace {

// The "min:max" of a number option's limit; nullopt for a one-of option's
// words or no limit at all.
std::optional<std::pair<long, long>> numberlimit(const OptionDesc &desc) {
    long lo, hi;
    // A limit counts as a range only if both numbers can be read; a one-of limit is a word list
    // and is not tried.
    if (desc.store == optisoneof || !desc.limit || std::sscanf(desc.limit, "%ld:%ld", &lo, &hi) != 2)
        return std::nullopt;
    return std::pair(lo, hi);
}

// The value of a number text inside the option's limit; nullopt after the
// message. The limit is what keeps the code that uses a number option from
// overflowing whatever the user sets.
std::optional<long> limitednumber(const OptionDesc &desc, std::string_view text) {
    if (!calcnumber(text)) {
        msg(LEVEL_ERROR, "[s]$1 requires a numeric value", desc.longname);
        return std::nullopt;
    }
    // stops at a "."; a value past the range of long saturates, and so
    // lies outside every limit
    const long n = std::strtol(std::string(text).c_str(), nullptr, 10);
    // Both ends belong to the range: with "0:3" a 3 is accepted and a 4 refused. Without a range
    // every number passes.
    if (const auto limit = numberlimit(desc); limit && (n < limit->first || n > limit->second)) {
        msg(LEVEL_ERROR, "[sdd]$1 must be between $2 and $3", desc.longname, limit->first,
            limit->second);
        return std::nullopt;
    }
    return n;
}

// Stores a text through the option's store operation. A number limit holds
// for every store, also one of the option's own that reads the digits itself.
int store(const OptionDesc &desc, OptionValue &val, std::string_view text) {
    // optisnumber checks the limit itself, so it is excluded here to avoid doing the work twice.
    // For the others a refusal comes before their store runs, so the old value stays.
    if (desc.store != optisnumber && numberlimit(desc) && !limitednumber(desc, text))
        return -1;
    return desc.store(desc, val, text);
}

} // namespace

// The store operations here share one result code: -1 for a refusal, reported and with the value
// untouched, 0 for the same value again, 1 for a new one. Callers run the changehook only for the
// last.
int optisnumber(const OptionDesc &desc, OptionValue &val, std::string_view text) {
    const std::optional<long> n = limitednumber(desc, text);
    if (!n)
        return -1;
    if (*n == val.value)
        return 0;
    val.value = *n;
    return 1;
}

int optisstring(const OptionDesc &, OptionValue &val, std::string_view text) {
    // An unset text differs from an empty one, so storing "" in an unset option counts as a
    // change.
    if (val.text && *val.text == text)
        return 0;
    val.text = std::string(text);
    val.flags |= OPT_ALLOCATED;
    return 1;
}

int optisoneof(const OptionDesc &desc, OptionValue &val, std::string_view text) {
    std::string_view words = desc.limit ? desc.limit : "";
    // Empty text would be the beginning of every word, so it skips the loop and ends in the error.
    while (!text.empty() && !words.empty()) {
        const std::size_t end = std::min(words.find(' '), words.size());
        // Any beginning of a word will do, and the first word that fits wins: "ma" picks "mac"
        // from the writeeol words and stores 'm'.
        if (words.substr(0, end).starts_with(text)) {
            if (val.value == words.front())
                return 0;
            val.value = words.front();
            return 1;
        }
        words.remove_prefix(std::min(end + 1, words.size()));
    }
    msg(LEVEL_ERROR, "[ss]$1 must be one of {$2}", desc.longname, desc.limit ? desc.limit : "");
    return -1;
}

// Returns the live cell, so a write through it bypasses the lock, limit and changehook steps; null
// when no group has the name.
OptionValue *optval(std::string_view name) {
    const auto f = lookup(name);
    return f ? f->val : nullptr;
}

// An unknown name gives nullopt, which keeps it apart from an empty value; `desc` is then left as
// it was.
std::optional<std::string> optgetstr(std::string_view name, const OptionDesc **desc) {
    const auto f = lookup(name);
    if (!f)
        return std::nullopt;
    if (desc)
        *desc = f->desc;
    return astext(*f->desc, *f->val);
}

// Sets one option whose name and text the caller has already split. A false result does not by
// itself mean nothing changed, since a changehook can fail after the value was stored.
bool optputstr(std::string_view name, std::string_view text, bool bang) {
    const auto f = lookup(name);
    if (!f) {
        msg(LEVEL_ERROR, "[S]bad option name $1", name);
        return false;
    }
    const OptionDesc &d = *f->desc;
    OptionValue &v = *f->val;
    if (v.flags & OPT_LOCKED) {
        msg(LEVEL_ERROR, "[S]$1 is locked", name);
        return false;
    }
    if ((v.flags & OPT_UNSAFE) && o_bool(og::safer)) {
        msg(LEVEL_ERROR, "[S]unsafe to change $1", name);
        return false;
    }
    bool ok = true;
    if (!isbool(d)) {
        const int stored = store(d, v, text);
        // Leaves before afterchange, so a refused text neither alters OPT_CHANGED nor causes a
        // redraw.
        if (stored < 0)
            return false;
        // The hook runs once the new value is in place, and only if it differs. A failure makes
        // the result false, but the store is not undone here.
        if (stored > 0 && d.changehook && d.changehook(d, v, text) < 0)
            ok = false;
    } else if (d.changehook) {
        // A boolean with a changehook is not written here: the hook receives the word for the new
        // state together with the cell, and setting the value is left to it.
        const char *word = o_text(calctrue(text) ? og::true_ : og::false_);
        ok = d.changehook(d, v, word ? word : "") >= 0;
    } else {
        v.value = calctrue(text);
    }
    afterchange(d, v, bang);
    return ok;
}

// Carries out the items from left to right. A bad item makes the result false but does not stop
// those after it or undo those before it.
bool optset(bool bang, std::string_view args, std::string &out, std::size_t outsize) {
    out.clear();
    std::string_view trimmed = args;
    while (!trimmed.empty() && isblank(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && isblank(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.empty()) {
        out = optoutput(bang, false, true, outsize);
        return true;
    }
    // Counts only when it is the entire argument; among other items "all" is looked up like an
    // option name.
    if (trimmed == "all" || trimmed == "everything") {
        out = optoutput(bang, true, false, outsize);
        return true;
    }

    bool result = true;
    std::size_t pos = 0;
    while (pos < args.size()) {
        if (isblank(args[pos])) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        // The character that stops this scan decides the form of the item: "=" brings a value, "?"
        // asks for a listing, and anything else makes it a bare name.
        while (pos < args.size() && isalnumascii(args[pos]))
            ++pos;
        std::string_view name = args.substr(start, pos - start);

        enum class Prefix { none, no, neg } prefix = Prefix::none;
        std::optional<std::string> value;
        if (pos < args.size() && args[pos] == '=') {
            ++pos;
            value = parsevalue(args, pos);
        } else if (pos < args.size() && args[pos] == '?') {
            ++pos;
            if (!markshow(name)) {
                msg(LEVEL_ERROR, "[s]bad option name $1", name);
                result = false;
            }
            continue;
        } else {
            // Anything but a blank after the name belongs to it, so that
            // "ts+3" is reported whole instead of looping on the "+".
            while (pos < args.size() && !isblank(args[pos]))
                ++pos;
            name = args.substr(start, pos - start);
            // These names begin with "no" themselves; without the exception "novice" would mean
            // switching off an option called "vice".
            if (name != "novice" && name != "nonascii") {
                if (name.starts_with("no")) {
                    prefix = Prefix::no;
                    name.remove_prefix(2);
                } else if (name.starts_with("neg")) {
                    prefix = Prefix::neg;
                    name.remove_prefix(3);
                }
            }
        }

        const auto f = lookup(name);
        if (!f) {
            msg(LEVEL_ERROR, "[S]bad option name $1", name);
            result = false;
            continue;
        }
        const OptionDesc &d = *f->desc;
        OptionValue &v = *f->val;
        // A bare name of a non-boolean option is a query, so it is only marked for the listing at
        // the end.
        if (!value && !isbool(d)) {
            if (prefix == Prefix::none) {
                if (!markshow(name))
                    msg(LEVEL_ERROR, "[s]bad option name $1", name);
            } else {
                msg(LEVEL_ERROR, "[S]$1 is not a boolean option", name);
                result = false;
            }
            continue;
        }
        // Comes after the queries, so locked and unsafe options can still be shown, and before any
        // store, so their values stay as they are.
        if (v.flags & OPT_LOCKED) {
            msg(LEVEL_ERROR, "[S]$1 is locked", name);
            result = false;
            continue;
        }
        if ((v.flags & OPT_UNSAFE) && o_bool(og::safer)) {
            msg(LEVEL_ERROR, "[S]unsafe to change $1", name);
            result = false;
            continue;
        }
        if (value && isbool(d)) {
            msg(LEVEL_ERROR, "[S]$1 is a boolean option", name);
            result = false;
            continue;
        }
        if (!isbool(d)) {
            const int stored = store(d, v, *value);
            if (stored < 0) {
                result = false;
                continue; // reported by store; the value is unchanged
            }
            if (stored > 0 && d.changehook && d.changehook(d, v, *value) < 0)
                result = false;
        } else {
            // A bare name switches on, "no" switches off and "neg" flips: "negic" turns ignorecase
            // off if it was on.
            const bool on = prefix == Prefix::none ? true : prefix == Prefix::no ? false : !v.value;
            if (d.changehook) {
                const char *word = o_text(on ? og::true_ : og::false_);
                if (d.changehook(d, v, word ? word : "") < 0)
                    result = false;
            } else {
                v.value = on;
            }
        }
        afterchange(d, v, bang);
    }
    // Lists everything the items marked in one go, and is empty when nothing was marked.
    out = optoutput(bang, false, false, outsize);
    return result;
}

// Builds the commands that restore the changed options of the named groups. Other groups, such as
// "user", are left out unless they belong to the gui.
std::string optsavetext() {
    std::string out;
    for (const OptionGroup *g = head; g; g = g->next)
        if (g->name == "global" || g->name == "buf" || g->name == "win" || g->name == "lp" ||
            g->name == "syntax")
            savegroup(*g, out, nullptr);
    // The gui option takes precedence over the running gui's name; with neither, no gui section is
    // written.
    const char *guiname = o_text(og::gui);
    if (!guiname && gui)
        guiname = gui->name;
    if (guiname) {
        // Matches by group name or by the descriptor array the gui names, and stops at the first
        // hit so that one section is written.
        for (const OptionGroup *g = head; g; g = g->next) {
            if (g->name == guiname ||
                (gui && gui->winoptdescs && g->descs.data() == gui->winoptdescs)) {
                savegroup(*g, out, guiname);
                break;
            }
        }
    }
    return out;
}

// Makes the present values the defaults, so it belongs after the start-up values are set: whatever
// was changed before no longer counts as changed. OPT_NODEFAULT options keep their flags and any
// default they had.
void optsetdflt() {
    for (OptionGroup *g = head; g; g = g->next) {
        for (std::size_t i = 0; i < g->descs.size(); ++i) {
            OptionValue &v = g->values[i];
            if (v.flags & OPT_NODEFAULT)
                continue;
            // The default is kept in the descriptor and not in the cell, so groups that share a
            // descriptor array share its defaults.
            g->descs[i].defaulttext = astext(g->descs[i], v);
            v.flags &= ~OPT_CHANGED;
        }
    }
}

// Returns the text to insert at the cursor: the option's present value after "name=", otherwise
// the rest of the name. Nothing is changed in the options.
std::string optcomplete(std::string_view line, std::size_t cursor, std::string *shown) {
    cursor = std::min(cursor, line.size());
    std::size_t end = cursor;
    const bool wantvalue = end > 0 && line[end - 1] == '=';
    if (wantvalue)
        --end;
    std::size_t start = end;
    // Goes back over at most 19 letters or digits, so only the last 19 of a longer run are used.
    while (start > 0 && end - start < 19 && isalnumascii(line[start - 1]))
        --start;
    const std::string_view word = line.substr(start, end - start);

    if (wantvalue) {
        const auto f = lookup(word);
        if (!f)
            return "\t";
        std::string value;
        for (const char ch : astext(*f->desc, *f->val)) {
            if (ch == '"' || ch == '|')
                value += '\\';
            value += ch;
        }
        // A blank or tab would end the value in parsevalue, so a value containing one is put in
        // quotes.
        if (value.find_first_of(" \t") != std::string::npos)
            value = '"' + value + '"';
        if (value.size() > 100)
            value.resize(100);
        return value;
    }

    struct Match {
        std::string name;
        bool boolean;
    };
    std::vector<Match> matches;
    auto add = [&](std::string name, bool boolean) {
        // Several groups may hold the same name, and a duplicate would make a single choice look
        // like several.
        for (const Match &m : matches)
            if (m.name == name)
                return;
        matches.push_back({std::move(name), boolean});
    };
    for (const OptionGroup *g = head; g; g = g->next) {
        for (const OptionDesc &d : g->descs) {
            const std::string_view name = d.longname;
            if (name.starts_with(word))
                add(std::string(name), isbool(d));
            // After "no" the boolean options are offered switched off as well: "noig" finds
            // ignorecase and adds "noignorecase".
            if (isbool(d) && word.starts_with("no") && name.starts_with(word.substr(2)))
                add("no" + std::string(name), true);
        }
    }
    if (matches.empty())
        return {};
    // A view into the first match, so `matches` must not change from here on.
    std::string_view common = matches.front().name;
    for (const Match &m : matches) {
        std::size_t k = 0;
        while (k < common.size() && k < m.name.size() && common[k] == m.name[k])
            ++k;
        common = common.substr(0, k);
    }
    // Only what goes beyond the typed word is returned: if lpcrlf is the one match for "lpcr",
    // that is "lf" and a blank. An option that takes a value gets "=" instead of the blank.
    std::string result(common.substr(std::min(word.size(), common.size())));
    if (matches.size() == 1)
        result += matches.front().boolean ? ' ' : '=';
    else if (result.empty() && shown) {
        // The matches share nothing beyond the typed word, as lpcolumns and lpconvert do for
        // "lpco", so the names are handed back for display instead.
        shown->clear();
        for (const Match &m : matches) {
            if (!shown->empty())
                *shown += ' ';
            *shown += m.name;
        }
    }
    return result;
}
