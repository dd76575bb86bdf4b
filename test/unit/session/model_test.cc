// Random edits on several buffers, each compared with a plain string after
// every step; commits at random moments, and crashes (the file left as it
// is) after which the file alone must give back exactly what the last
// commit held; normal ends after a large buffer went, which move the rest
// down and cut the file; and everything read back again after a normal
// restart.
// KOVRA_SEED=n repeats one run.
#include "fixture.hh"

#include <random>

#include "session/session_int.hh"

using namespace sestest;

namespace {

// One buffer as the test believes it to be: text is edited with plain string calls beside each
// call on head. The head is good only for the session that gave it, so every reopening builds a
// new list from what was reported.
struct Version {
    BlockNo head;
    std::string text;
    std::string name;
};

// What the file holds, as (name, text) pairs in order.
using Snapshot = std::vector<std::pair<std::string, std::string>>;
// Heads are left out, as a reopening may give other ones, and sorting makes the order in which
// buffers are reported irrelevant. A duplicate carries its source's name, so names repeat and the
// text has to be part of the pair.
Snapshot snapshot(const std::vector<Version> &bufs) {
    Snapshot s;
    for (const Version &v : bufs)
        s.emplace_back(v.name, v.text);
    std::sort(s.begin(), s.end());
    return s;
}

// The parameter is the block size, and each size runs the whole random sequence in a session of
// its own.
class Model : public ::testing::TestWithParam<long>, protected SessionFixture {
protected:
    void SetUp() override { open(GetParam()); }
    void TearDown() override { cleanup(); }
};

long newlines(std::string_view s) { return std::count(s.begin(), s.end(), '\n'); }

// The step number and seed traced here are what a failure needs to be repeated. The heavy helpers
// are lambdas, where a failed ASSERT leaves only the lambda, so calls to them are wrapped in
// ASSERT_NO_FATAL_FAILURE to stop the test as well.
TEST_P(Model, RandomEditsMatchAStringModel) {
    const char *env = std::getenv("KOVRA_SEED");
    // Without the variable each block size has a fixed seed, so runs are repeatable: 512 gives 512
    // * 7919 + 17 = 4054545. With it, all sizes use the same seed.
    const unsigned seed = env ? static_cast<unsigned>(std::atol(env))
                              : static_cast<unsigned>(GetParam() * 7919 + 17);
    SCOPED_TRACE("KOVRA_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    // An empty or single-value range gives lo and draws nothing from rng, which also keeps the
    // modulus from being zero.
    auto pick = [&](long lo, long hi) { // inclusive
        return hi <= lo ? lo : lo + static_cast<long>(rng() % static_cast<unsigned long>(hi - lo + 1));
    };
    const long bs = GetParam();
    // A buffer at or past this length takes no more plain inserts; the step falls through to the
    // delete branch instead. The last insert may still overshoot it by up to five blocks.
    const long limit = 60000; // past one chain block at 512
    auto sometext = [&](long n) {
        std::string s(static_cast<std::size_t>(n), ' ');
        for (char &c : s)
            c = rng() % 9 == 0 ? '\n' : static_cast<char>('a' + rng() % 26);
        return s;
    };
    // Six in ten sizes are like typing, three in ten go up to a block, and one in ten spans one to
    // five blocks, so that edits within a block and across several are both common.
    auto size = [&]() {
        const long r = pick(0, 99);
        return r < 60 ? pick(1, 12) : r < 90 ? pick(1, bs) : pick(bs, bs * 5);
    };

    // The places asked before, asked again after a change of their text:
    // the lookups remembered then hold, or have moved with it.
    struct Asked {
        BlockNo head;
        long offset, line;
    };
    std::vector<Asked> asked;
    auto linestart = [](std::string_view t, long line) {
        std::size_t want = 0;
        for (long l = 1; l < line && want < t.size(); ++l) {
            const std::size_t nl = t.find('\n', want);
            want = nl == std::string_view::npos ? t.size() : nl + 1;
        }
        return static_cast<long>(std::min(want, t.size()));
    };
    // The text may have shrunk since a place was noted, so the offset is clamped; the line needs
    // no clamp, as a line too far gives the length. Expected values come from the present text, so
    // an entry left by a freed buffer does no harm if its head is used again.
    auto askagain = [&](const Version &v) {
        const std::string_view t = v.text;
        for (const Asked &a : asked) {
            if (a.head != v.head)
                continue;
            const long off = std::min(a.offset, static_cast<long>(t.size()));
            long line = 0;
            lowoffset(v.head, off, nullptr, nullptr, &line);
            ASSERT_EQ(line, 1 + newlines(t.substr(0, static_cast<std::size_t>(off)))) << off;
            ASSERT_EQ(lowline(v.head, a.line), linestart(t, a.line)) << a.line;
        }
    };
    // The lookups right after a change start from where the change left
    // them: the line of the changed place, its start, and the next line's.
    auto lookaround = [&](const Version &v, long at) {
        ASSERT_NO_FATAL_FAILURE(askagain(v));
        const std::string_view t = v.text;
        at = std::min(at, static_cast<long>(t.size()));
        long line = 0;
        lowoffset(v.head, at, nullptr, nullptr, &line);
        ASSERT_EQ(line, 1 + newlines(t.substr(0, static_cast<std::size_t>(at)))) << at;
        // The search starts at at - 1, so that a newline just before at makes at itself the line's
        // start: in "ab\ncd", 3 gives start 3 and 2 gives start 0. For at 0 the result is ignored
        // below.
        const std::size_t nl = t.rfind('\n', at == 0 ? std::string_view::npos : static_cast<std::size_t>(at - 1));
        const long start = at == 0 || nl == std::string_view::npos ? 0 : static_cast<long>(nl) + 1;
        ASSERT_EQ(lowline(v.head, line), start) << line;
        const std::size_t end = t.find('\n', static_cast<std::size_t>(start));
        ASSERT_EQ(lowline(v.head, line + 1), end == std::string_view::npos ? static_cast<long>(t.size()) : static_cast<long>(end) + 1);
        asked.push_back({v.head, at, line});
        asked.push_back({v.head, static_cast<long>(end == std::string_view::npos ? t.size() : end), line + 1});
        // Each call adds two entries, so dropping the oldest two keeps the list at eight.
        if (asked.size() > 8)
            asked.erase(asked.begin(), asked.begin() + 2);
    };

    std::vector<Version> bufs;
    for (int i = 0; i < 3; ++i)
        bufs.push_back({lowalloc("model " + std::to_string(i)), "", "model " + std::to_string(i)});
    // The first crash may come before any commit step, so there must already be a committed state
    // to compare with.
    sessync();
    Snapshot committed = snapshot(bufs);
    int crashes = 0;
    for (int step = 0; step < 2500; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // This reference and the pointers in touched go into bufs; a branch that adds, removes or
        // replaces elements must set touched anew or leave the step with continue.
        Version &v = bufs[static_cast<std::size_t>(pick(0, static_cast<long>(bufs.size()) - 1))];
        const long len = static_cast<long>(v.text.size());
        const long op = pick(0, 99);
        std::vector<Version *> touched{&v};
        // A branch whose condition fails passes its share on: with eight buffers a duplicate
        // becomes a free, with two a free becomes a new buffer. The count thus stays between two
        // and eight, and the pick above always has something to choose.
        if (op < 35 && len < limit) {
            const long at = pick(0, len);
            const std::string t = sometext(size());
            ASSERT_EQ(lowinsert(v.head, at, t.data(), static_cast<long>(t.size())), newlines(t));
            v.text.insert(static_cast<std::size_t>(at), t);
            ASSERT_NO_FATAL_FAILURE(lookaround(v, at + static_cast<long>(t.size())));
        } else if (op < 55) {
            // from may equal len, so empty ranges are tried too and must report no change in
            // lines.
            const long from = pick(0, len), to = std::min(len, from + size());
            ASSERT_EQ(lowdelete(v.head, from, to),
                      -newlines(std::string_view(v.text).substr(static_cast<std::size_t>(from),
                                                                static_cast<std::size_t>(to - from))));
            v.text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            ASSERT_NO_FATAL_FAILURE(lookaround(v, from));
        } else if (op < 65) {
            const long from = pick(0, len), to = std::min(len, from + size());
            const std::string t = sometext(size());
            // The net change in lines, worked out before v.text is altered: three newlines put in
            // place of one give 2.
            const long want = newlines(t) - newlines(std::string_view(v.text).substr(
                                                static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
            ASSERT_EQ(lowreplace(v.head, from, to, t.data(), static_cast<long>(t.size())), want);
            v.text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), t);
            ASSERT_NO_FATAL_FAILURE(lookaround(v, from));
        } else if (op < 77) {
            Version &src = bufs[static_cast<std::size_t>(pick(0, static_cast<long>(bufs.size()) - 1))];
            const long slen = static_cast<long>(src.text.size());
            if (static_cast<long>(v.text.size()) + slen >= limit)
                continue;
            const long from = pick(0, slen), to = std::min(slen, from + size() * 2);
            long at = pick(0, len);
            // A buffer pasted into itself never gets the copy strictly inside the copied range:
            // for 10 to 30, a place of 20 becomes 10 or 30.
            if (&src == &v && at > from && at < to)
                at = pick(0, 1) ? from : to;
            // Copied out before the insert, because src and v may be the same buffer, whose text
            // then shifts.
            const std::string piece = src.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            ASSERT_EQ(lowpaste(v.head, at, src.head, from, to), newlines(piece));
            v.text.insert(static_cast<std::size_t>(at), piece);
            ASSERT_NO_FATAL_FAILURE(lookaround(v, at));
            ASSERT_NO_FATAL_FAILURE(lookaround(src, from));
        } else if (op < 84 && bufs.size() < 8) {
            bufs.push_back({lowdup(v.head), v.text, v.name});
            // push_back may have moved the elements, so the old pointer to v is replaced. Checking
            // the copy at once shows that it reads like its source.
            touched = {&bufs.back(), &bufs[0]};
        } else if (op < 88 && bufs.size() > 2) {
            // The victim is drawn separately and need not be v; after the erase v may name another
            // element or none.
            const std::size_t i = static_cast<std::size_t>(pick(0, static_cast<long>(bufs.size()) - 1));
            lowfree(bufs[i].head);
            bufs.erase(bufs.begin() + static_cast<long>(i));
            touched = {&bufs[0]};
        } else if (op < 90 && bufs.size() < 8) {
            const std::string name = "model new " + std::to_string(step);
            bufs.push_back({lowalloc(name), "", name});
            touched = {&bufs.back()};
        } else if (op < 95) {
            sessync();
            committed = snapshot(bufs);
        } else if (op < 96 && pick(0, 2) == 0) {
            // A normal end after a large buffer went, the others changed
            // after it was written: what stays in use moves down and the
            // file is cut to it. Reopened, it holds every buffer.
            const BlockNo filler = lowalloc("filler");
            const std::string big(static_cast<std::size_t>(bs) * 1200, 'f');
            lowinsert(filler, 0, big.data(), static_cast<long>(big.size()));
            sessync();
            for (Version &b : bufs) {
                ASSERT_EQ(lowinsert(b.head, 0, "x", 1), 0);
                b.text.insert(0, "x");
            }
            lowfree(filler);
            restart();
            std::vector<Version> back;
            for (const Reported &r : reported)
                back.push_back({r.head, readtext(r.head), r.name});
            ASSERT_EQ(snapshot(back), snapshot(bufs));
            const sesdecode::Session s = sesdecode::decode(file());
            ASSERT_EQ(s.problems, std::vector<std::string>{});
            // The filler's text alone would take more than this, 614400 characters at 512, so a
            // file that had kept its space fails here.
            ASSERT_LT(s.filesize, big.size());
            for (const auto &[blk, refs] : s.refs)
                ASSERT_EQ(sesrefs(blk), refs) << blk;
            bufs = back;
            committed = snapshot(bufs);
            // The noted places belong to heads of the session that ended.
            asked.clear();
            continue;
        } else if (op < 96) {
            // A crash: nothing more reaches the file. Reopened, it holds
            // exactly the last commit.
            sesabandon();
            // Emptied by hand so that it holds only what this reopening reports.
            reported.clear();
            o_num(og::recovering) = 1;
            lowinit(record);
            std::vector<Version> back;
            for (const Reported &r : reported)
                back.push_back({r.head, readtext(r.head), r.name});
            // Compared with committed, not bufs: edits since the last commit must be gone, and an
            // edit that reached the file without a commit would show up here too.
            ASSERT_EQ(snapshot(back), committed) << "after crash " << crashes;
            ++crashes;
            // The model goes back to the commit along with the file. committed stays as it is,
            // since the two were just found equal.
            bufs = back;
            ASSERT_GE(bufs.size(), 1u);
            continue;
        } else {
            // Lines by number and the line of an offset.
            const long lines = newlines(v.text);
            const long line = pick(1, lines + 2);
            std::size_t want = 0;
            for (long l = 1; l < line && want <= v.text.size(); ++l) {
                const std::size_t nl = v.text.find('\n', want);
                want = nl == std::string::npos ? v.text.size() : nl + 1;
            }
            ASSERT_EQ(lowline(v.head, line), static_cast<long>(std::min(want, v.text.size()))) << line;
            // Places asked one after another, the end of the text among them.
            for (const long off : {pick(0, len), len, pick(0, len), pick(0, len / 2)}) {
                long got = 0;
                lowoffset(v.head, off, nullptr, nullptr, &got);
                ASSERT_EQ(got, 1 + newlines(std::string_view(v.text).substr(0, static_cast<std::size_t>(off)))) << off;
            }
        }
        // Only buffers named by the step are read back here, which keeps steps cheap; the periodic
        // check below covers them all.
        for (const Version *t : touched)
            ASSERT_EQ(readtext(t->head), t->text);
        if (step % 250 == 0) {
            const sesdecode::Session s = decode();
            // decode() leaves the file holding the present state, so a later crash must come back
            // to this point and not to an earlier commit.
            committed = snapshot(bufs);
            ASSERT_EQ(s.problems, std::vector<std::string>{});
            Snapshot infile;
            for (const sesdecode::Header &h : s.heads)
                infile.emplace_back(h.name, h.text);
            std::sort(infile.begin(), infile.end());
            ASSERT_EQ(infile, committed);
            for (const auto &[blk, refs] : s.refs)
                ASSERT_EQ(sesrefs(blk), refs) << blk;
        }
    }

    // Besides the texts, the character and line counts reported at reopening must match what is
    // read through each head.
    restart();
    std::vector<Version> back;
    for (const Reported &r : reported) {
        back.push_back({r.head, readtext(r.head), r.name});
        EXPECT_EQ(r.chars, static_cast<long>(back.back().text.size()));
        EXPECT_EQ(r.lines, newlines(back.back().text));
    }
    EXPECT_EQ(snapshot(back), snapshot(bufs));
    const sesdecode::Session s = sesdecode::decode(file());
    ASSERT_EQ(s.problems, std::vector<std::string>{});
    // The rebuilt counts are the references the file holds.
    for (const auto &[blk, refs] : s.refs)
        EXPECT_EQ(sesrefs(blk), refs);
    // Guards against a run that drew no crash and so proved nothing about recovery; with about one
    // step in 150 crashing, some 17 are expected.
    EXPECT_GT(crashes, 0);
}

// The same mix stresses different things by size: the largest insert is 2560 characters at 512 and
// 40960 at 8192.
INSTANTIATE_TEST_SUITE_P(BlockSizes, Model, ::testing::Values(512, 2048, 8192),
                         [](const ::testing::TestParamInfo<long> &p) { return std::to_string(p.param); });

} // namespace
