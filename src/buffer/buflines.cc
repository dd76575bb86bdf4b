// Lines of a buffer chosen at one moment and followed through its changes.
#include <algorithm>

#include "buffer/buffer.hh"

namespace {

std::vector<BufLines *> active; // nested globals each have their own

uint64_t lowmask(long n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }
bool getbit(const std::vector<uint64_t> &v, long p) { return v[static_cast<std::size_t>(p / 64)] >> (p % 64) & 1; }
void setbit(std::vector<uint64_t> &v, long p, bool on) {
    uint64_t &w = v[static_cast<std::size_t>(p / 64)];
    if (on)
        w |= uint64_t{1} << (p % 64);
    else
        w &= ~(uint64_t{1} << (p % 64));
}

} // namespace

BufLines::BufLines(Buffer *buf, long first) : buf_(buf), base_(first) { active.push_back(this); }

BufLines::~BufLines() { std::erase(active, this); }

bool BufLines::following(const Buffer *buf) {
    return std::ranges::any_of(active, [buf](const BufLines *s) { return s->buf_ == buf; });
}

void BufLines::changed(Buffer *buf, const Change &c) {
    for (BufLines *s : active)
        if (s->buf_ == buf)
            s->change(c);
}

void BufLines::add(bool chosen) {
    if (count_ % 64 == 0)
        bits_.push_back(0);
    // built front to back; done() turns them round
    if (chosen)
        setbit(bits_, count_, true);
    ++count_;
}

void BufLines::done() {
    std::vector<uint64_t> turned(bits_.size(), 0);
    for (long i = 0; i < count_; ++i)
        if (getbit(bits_, i))
            setbit(turned, count_ - 1 - i, true);
    bits_ = std::move(turned);
}

long BufLines::next() {
    for (long p = count_ - 1; p >= 0;) {
        const uint64_t word = bits_[static_cast<std::size_t>(p / 64)] & lowmask(p % 64 + 1);
        if (!word) {
            p = p / 64 * 64 - 1;
            continue;
        }
        const long found = p / 64 * 64 + 63 - __builtin_clzll(word);
        setbit(bits_, found, false);
        const long line = base_ + (count_ - 1 - found);
        base_ = line + 1;
        count_ = found;
        return line;
    }
    count_ = 0;
    return 0;
}

bool BufLines::entry(long i) const { return i >= 0 && i < count_ && getbit(bits_, count_ - 1 - i); }

// Replaces the entries i .. i+remove-1 by `insert` clear ones. The entries
// after them keep their stored places; only the i entries before them move.
void BufLines::splice(long i, long remove, long insert) {
    const long keep = count_ - i - remove; // stored places of the entries after
    const long newcount = count_ - remove + insert;
    std::vector<bool> head(static_cast<std::size_t>(i));
    for (long k = 0; k < i; ++k)
        head[static_cast<std::size_t>(k)] = getbit(bits_, keep + remove + k);
    bits_.resize(static_cast<std::size_t>(std::max(count_, newcount) / 64 + 1), 0);
    for (long p = keep; p < std::max(count_, newcount); ++p)
        setbit(bits_, p, false);
    for (long k = 0; k < i; ++k)
        if (head[static_cast<std::size_t>(k)])
            setbit(bits_, keep + insert + k, true);
    count_ = newcount;
}

void BufLines::change(const Change &c) {
    const long r = c.line - base_; // the entry of the first changed line
    if (r + c.removed < 0) {        // all before the lines followed
        base_ += c.inserted - c.removed;
        return;
    }
    if (r >= count_)
        return;
    const bool first = c.firstto >= 0 && entry(r);
    const bool last = c.removed > 0 && c.lastto >= 0 && entry(r + c.removed);
    const long lo = std::max(r, 0L);
    const long hi = std::min(r + c.removed, count_ - 1);
    // The new lines of the stretch get clear entries; a stretch that began
    // before the lines followed makes them begin at its first line.
    splice(lo, hi - lo + 1, c.inserted + 1);
    if (r < 0)
        base_ = c.line;
    if (first)
        setbit(bits_, count_ - 1 - (lo + c.firstto), true);
    if (last)
        setbit(bits_, count_ - 1 - (lo + c.lastto), true);
}
