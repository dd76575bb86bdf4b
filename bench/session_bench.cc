// Session storage at scale: storing a large buffer into a fresh session, and
// whole-buffer passes (every line by number, every offset, every character
// by scan) and edits near the end of a large buffer.
//
// Arguments are megabytes of text; the text is 60-character lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "benchdir.hh"
#include "options/options.hh"
#include "session/session.hh"

namespace {

std::string lines(std::size_t bytes) {
    std::string s(bytes, 'x');
    for (std::size_t i = 59; i < bytes; i += 60)
        s[i] = '\n';
    return s;
}

void ignore(BlockNo, const LowHeader &) {}

// A fresh session file of the given block size.
void freshsession(long blksize) {
    sesclose();
    std::filesystem::remove(benchdir() + "/bench.ses");
    o_num(og::blksize) = blksize;
    o_num(og::blkcache) = 1024;
    o_num(og::blkhash) = 1031;
    o_num(og::blkgrow) = 8;
    o_num(og::recovering) = 0;
    o_num(og::sync) = 0;
    o_settext(og::sessionpath, benchdir());
    o_settext(og::session, benchdir() + "/bench.ses");
    lowinit(ignore);
}

long havemb = -1, havesize = -1; // what loaded() last built

// Makes the next loaded() build its buffer again.
void invalidate() { havemb = -1; }

// A session holding one buffer of `mb` megabytes, kept between benchmarks.
BlockNo loaded(long mb, long blksize = 2048) {
    static BlockNo head = 0;
    if (havemb != mb || havesize != blksize) {
        freshsession(blksize);
        head = lowalloc("big");
        const std::string text = lines(static_cast<std::size_t>(mb) << 20);
        lowinsert(head, 0, text.data(), static_cast<long>(text.size()));
        sessync();
        havemb = mb;
        havesize = blksize;
    }
    return head;
}

struct FakeBuffer {
    BlockNo head;
};
BlockNo fakehead(const Buffer *b) { return reinterpret_cast<const FakeBuffer *>(b)->head; }
constexpr ScanBufferOps fakeops = {.headblk = fakehead};

void BM_Store(benchmark::State &state) {
    const long mb = state.range(0), blksize = state.range(1);
    const std::string text = lines(static_cast<std::size_t>(mb) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        freshsession(blksize);
        const BlockNo head = lowalloc("stored");
        state.ResumeTiming();
        lowinsert(head, 0, text.data(), static_cast<long>(text.size()));
        sessync();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
    // Later benchmarks build their own session.
    sesclose();
    invalidate();
}
BENCHMARK(BM_Store)->Args({1, 2048})->Args({50, 2048})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store)->Args({300, 8192})->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_EveryLine(benchmark::State &state) {
    const BlockNo head = loaded(state.range(0));
    const long nlines = (state.range(0) << 20) / 60;
    long sum = 0;
    for (auto _ : state)
        for (long l = 1; l <= nlines; ++l)
            sum += lowline(head, l);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * nlines);
}
BENCHMARK(BM_EveryLine)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_EveryOffset(benchmark::State &state) {
    const BlockNo head = loaded(state.range(0));
    const long chars = state.range(0) << 20;
    const long step = 61; // a different position in each block
    long sum = 0;
    for (auto _ : state) {
        for (long o = 0; o < chars; o += step) {
            uint16_t inoff;
            sum += lowoffset(head, o, &inoff, nullptr, nullptr) + inoff;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * (chars / step));
}
BENCHMARK(BM_EveryOffset)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ScanEveryCharacter(benchmark::State &state) {
    FakeBuffer fb{loaded(state.range(0))};
    scanbufferops(&fakeops);
    long newlines = 0;
    for (auto _ : state) {
        const Mark start{nullptr, reinterpret_cast<Buffer *>(&fb), 0};
        const char *cp;
        for (scanalloc(&cp, &start); cp; scannext(&cp))
            newlines += *cp == '\n';
        scanfree(&cp);
    }
    benchmark::DoNotOptimize(newlines);
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_ScanEveryCharacter)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

// A line inserted near the end and the line after it looked up, as an
// editor does after typing Return there; then the same near the middle.
void BM_InsertLine(benchmark::State &state) {
    const BlockNo head = loaded(state.range(0));
    const long nearend = (state.range(0) << 20) * state.range(1) / 100;
    const std::string line = lines(60);
    for (auto _ : state) {
        lowinsert(head, nearend, line.data(), 60);
        benchmark::DoNotOptimize(lowline(head, nearend / 60 + 2));
    }
    state.SetItemsProcessed(state.iterations());
    invalidate(); // the buffer has grown
}
BENCHMARK(BM_InsertLine)->Args({1, 99})->Args({50, 99})->Args({50, 50})->Iterations(5000);

void BM_DeleteLine(benchmark::State &state) {
    const BlockNo head = loaded(state.range(0));
    const long at = (state.range(0) << 20) * state.range(1) / 100;
    for (auto _ : state) {
        lowdelete(head, at, at + 60);
        benchmark::DoNotOptimize(lowline(head, at / 60 + 1));
    }
    state.SetItemsProcessed(state.iterations());
    invalidate();
}
BENCHMARK(BM_DeleteLine)->Args({1, 50})->Args({50, 99})->Args({50, 50})->Iterations(5000);

// What an ex command that appends a line costs the storage: an undo
// version of the buffer, the line appended, the version before freed, and
// the commit. The cost stays the same whatever the buffer's size.
void BM_AppendCommand(benchmark::State &state) {
    const BlockNo head = loaded(state.range(0));
    const std::string line = lines(60);
    BlockNo version = lowdup(head);
    for (auto _ : state) {
        const BlockNo next = lowdup(head);
        lowinsert(head, lowlength(head), line.data(), 60);
        lowfree(version);
        version = next;
        sessync();
    }
    lowfree(version);
    state.SetItemsProcessed(state.iterations());
    invalidate();
}
BENCHMARK(BM_AppendCommand)->Arg(1)->Arg(50)->Arg(300)->Iterations(20000);

} // namespace
