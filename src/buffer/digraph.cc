// Digraphs, and the character tables they adjust.
#include "buffer/buffer_dig.hh"

#include <algorithm>
#include <list>

#include "message/message.hh"

namespace {

// The three tables are built in one pass, so a letter's class and its case partner cannot disagree
// at the start.
struct Ascii {
    std::array<unsigned char, 256> upper, lower, cls;
};

// Plain ASCII; 128-255 are punctuation and their own cases.
constexpr Ascii ascii() {
    Ascii t{};
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int c = 0; c < 256; ++c) {
        auto &cls = t.cls[c];
        t.upper[c] = t.lower[c] = static_cast<unsigned char>(c);
        if (c >= 'A' && c <= 'Z') {
            cls = CT_UPPER;
            t.lower[c] = static_cast<unsigned char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            cls = CT_LOWER;
            t.upper[c] = static_cast<unsigned char>(c - 'a' + 'A');
        } else if (c >= '0' && c <= '9') {
            cls = CT_DIGIT;
        } else if (c == ' ') {
            cls = CT_SPACE;
        } else if (c == '\t' || c == '\n' || c == '\f' || c == '\r') {
            cls = CT_SPACE | CT_CNTRL;
        } else if (c < ' ' || c == 127) {
            cls = CT_CNTRL;
        } else {
            cls = CT_PUNCT;
        }
        // Hex digits keep their first class and gain a bit: '7' becomes CT_DIGIT | CT_XDIGIT, 'a'
        // becomes CT_LOWER | CT_XDIGIT.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
            cls |= CT_XDIGIT;
    }
    return t;
}

constexpr Ascii plain = ascii();

// One digraph; the pair is stored with the smaller character first.
struct Dig {
    unsigned char first, second; // the pair
    unsigned char result;        // the character it stands for
    bool save;                   // defined by the user (a window existed)
};

// Order matters: when two pairs share a result, adjustctype goes by the earlier one. List nodes
// stay put, so a pointer from findpair lasts until its own entry is removed.
std::list<Dig> digs; // in order of definition

std::pair<unsigned char, unsigned char> ordered(unsigned char a, unsigned char b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

Dig *findpair(unsigned char a, unsigned char b) {
    const auto [x, y] = ordered(a, b);
    for (Dig &d : digs)
        if (d.first == x && d.second == y)
            return &d;
    return nullptr;
}

// Links an upper-case and a lower-case character of the upper half.
void link(unsigned char up, unsigned char low) {
    kvrct_lower[up] = low;
    kvrct_upper[low] = up;
}

// Makes the tables agree with the digraph (if any) whose result is c.
void adjustctype(unsigned char c) {
    // The ASCII half never changes, even when a "!" definition yields a character below 128.
    if (c < 128)
        return;
    const auto d = std::find_if(digs.begin(), digs.end(), [c](const Dig &e) { return e.result == c; });
    if (d != digs.end()) {
        const unsigned char x = d->first, y = d->second;
        // With 'A' and '^' (65, 94), x is upper and y is not lower, so c is upper-case. With 'A'
        // and 'e' neither this test nor the next holds, and c ends as punctuation.
        if ((kvrisupper(x) && !kvrislower(y)) || kvrisupper(y)) {
            kvrct_class[c] = (kvrct_class[c] & ~(CT_LOWER | CT_PUNCT)) | CT_UPPER;
            // Changing case can reverse the stored order: 'A','^' becomes 'a','^' (97, 94), which
            // findpair sorts again. Whichever case is defined second finds the other, so either
            // may come first.
            const Dig *low = findpair(kvrct_lower[x], kvrct_lower[y]);
            if (low && low->result >= 128)
                link(c, low->result);
            return;
        }
        if ((!kvrisupper(x) && kvrislower(y)) || kvrislower(x)) {
            kvrct_class[c] = (kvrct_class[c] & ~(CT_UPPER | CT_PUNCT)) | CT_LOWER;
            const Dig *up = findpair(kvrct_upper[x], kvrct_upper[y]);
            if (up && up->result >= 128)
                link(up->result, c);
            return;
        }
    }
    // No digraph makes c a letter: it is punctuation again, and its partner
    // of the other case loses it.
    if (kvrisupper(c)) {
        // The partner is read before c's entry is reset, and is changed only if it still points
        // back to c; one since linked elsewhere keeps its link.
        const unsigned char p = kvrct_lower[c];
        kvrct_class[c] &= ~CT_UPPER;
        kvrct_lower[c] = c;
        if (p >= 128 && kvrct_upper[p] == c)
            kvrct_upper[p] = p;
    } else {
        const unsigned char p = kvrct_upper[c];
        kvrct_class[c] &= ~CT_LOWER;
        kvrct_upper[c] = c;
        if (p >= 128 && kvrct_lower[p] == c)
            kvrct_lower[p] = p;
    }
    kvrct_class[c] |= CT_PUNCT;
}

} // namespace

std::array<unsigned char, 256> kvrct_upper = plain.upper;
std::array<unsigned char, 256> kvrct_lower = plain.lower;
std::array<unsigned char, 256> kvrct_class = plain.cls;

// The order of typing does not matter for a known pair; for an unknown one the second character
// comes back unchanged.
unsigned char digraph(unsigned char a, unsigned char b) {
    const Dig *d = findpair(a, b);
    return d ? d->result : b;
}

bool digdefine(Window *win, bool bang, std::string_view text) {
    if (text.size() < 2) {
        msg(LEVEL_ERROR, "digraphs must be composed of two characters");
        return false;
    }
    const auto [x, y] = ordered(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]));
    // The search starts after the pair, so the pair itself may contain blanks. Only the first
    // character found counts as the result.
    const std::size_t at = text.find_first_not_of(" \t", 2);
    Dig *d = findpair(x, y);
    if (at == std::string_view::npos) {
        if (d) {
            // The result is copied because the removal frees d. adjustctype must come after it, or
            // it would still find the entry.
            const unsigned char old = d->result;
            digs.remove_if([d](const Dig &e) { return &e == d; });
            adjustctype(old);
        }
        return true;
    }
    unsigned char result = static_cast<unsigned char>(text[at]);
    if (!bang)
        result |= 128;
    // A new entry already holds its result, so old equals result below and only one adjustment
    // runs.
    if (!d)
        d = &digs.emplace_back(Dig{x, y, result, false});
    const unsigned char old = d->result;
    d->result = result;
    if (win)
        d->save = true;
    // A redefined pair no longer makes its old result a letter.
    if (old != result)
        adjustctype(old);
    // The new result is already stored in the list, where adjustctype looks it up.
    adjustctype(result);
    return true;
}

std::string diglist(bool bang, int columns) {
    std::string out;
    int col = 0;
    for (const Dig &d : digs) {
        if (!d.save && !bang)
            continue;
        // An entry takes 7 columns. With 80 columns, 11 fit: after them col is 77, and 77 + 7
        // reaches the limit.
        if (col > 0 && col + 7 >= columns) {
            out += '\n';
            col = 0;
        }
        out += "   ";
        out += static_cast<char>(d.first);
        out += static_cast<char>(d.second);
        out += ' ';
        out += static_cast<char>(d.result);
        col += 7;
    }
    out += '\n';
    return out;
}

std::string digsavetext() {
    std::string out;
    for (const Dig &d : digs) {
        if (!d.save)
            continue;
        // The "!" makes digdefine take the result as written, without adding 128, so results below
        // 128 survive a reload.
        out += "digraph! ";
        out += static_cast<char>(d.first);
        out += static_cast<char>(d.second);
        out += ' ';
        out += static_cast<char>(d.result);
        out += '\n';
    }
    return out;
}

void digclear() {
    digs.clear();
    kvrct_upper = plain.upper;
    kvrct_lower = plain.lower;
    kvrct_class = plain.cls;
}
