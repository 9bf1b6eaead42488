// The analysis of one key and the loading of key files, each beside a
// yardstick: the same work written as tightly as it goes, in this file.
// scripts/bench.sh prints each figure with its yardstick and the ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/key_check.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"
#include "analysis/render.h"

// Counts heap allocations, so that a benchmark can show how many it makes;
// the memory still comes from the usual allocator.
namespace {
std::atomic<std::int64_t> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The compiler cannot see that the replaced operator new is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace keycheck;

std::string IdentityKeyText()
{
    std::string text;
    for (int i = 0; i < KeyLineCount; ++i) text += std::to_string(i) + "\r\n";
    return text;
}

// Reports the heap allocations that one more run of analyse makes.
template <typename Analyse> void ReportAllocations(benchmark::State& state, Analyse analyse)
{
    const std::int64_t before = allocations.load();
    analyse();
    state.counters["allocs_per_key"] = static_cast<double>(allocations.load() - before);
}

// Where output lines go in the analysis benchmarks: copied out as a stream
// would take them, into a buffer used again for every key.
class OutputBuffer final : public LineSink {
public:
    void Add(std::string_view line) override { Put(line.data(), line.size()); }
    void Put(const char* text, std::size_t size)
    {
        std::memcpy(bytes_.data() + used_, text, size);
        used_ += size;
        bytes_[used_++] = '\n';
    }
    void Rewind() { used_ = 0; }
    const char* Data() const { return bytes_.data(); }

private:
    // 606 lines of at most OutputLineText::Capacity bytes and a break.
    std::array<char, 16384> bytes_{};
    std::size_t used_ = 0;
};

void BM_AnalyseKey(benchmark::State& state)
{
    StringList key;
    key.SetText(IdentityKeyText());
    OutputBuffer out;
    const auto analyse = [&] {
        out.Rewind();
        const auto badLine = ReadKeyValues(key, out);
        ReplaySlots(out, out);
        benchmark::DoNotOptimize(badLine);
        benchmark::DoNotOptimize(out.Data());
    };
    for (auto _ : state) analyse();
    ReportAllocations(state, analyse);
}
BENCHMARK(BM_AnalyseKey)->Unit(benchmark::kMicrosecond);

// The same computation without line stores, errors or virtual calls: find
// each line, take its decimal value, check it, replay, render every line.
void PutPair(OutputBuffer& out, std::int32_t left, std::int32_t right)
{
    char line[32];
    char* end = std::to_chars(line, line + 11, left).ptr;
    std::memcpy(end, " - ", 3);
    end = std::to_chars(end + 3, line + sizeof line, right).ptr;
    out.Put(line, static_cast<std::size_t>(end - line));
}

void BM_AnalyseKeyYardstick(benchmark::State& state)
{
    const std::string text = IdentityKeyText();
    OutputBuffer out;
    std::array<std::int32_t, KeyLineCount> values{};
    const auto analyse = [&] {
        out.Rewind();
        const char* p = text.data();
        std::int32_t badLine = -1;
        for (std::int32_t i = 0; i < KeyLineCount; ++i) {
            const char* end = static_cast<const char*>(std::memchr(p, '\r', text.data() + text.size() - p));
            std::from_chars(p, end, values[static_cast<std::size_t>(i)]);
            PutPair(out, i, values[static_cast<std::size_t>(i)]);
            if (i + 31 < values[static_cast<std::size_t>(i)]) badLine = i;
            p = end + 2;
        }
        std::array<std::int32_t, SlotCount> slots{};
        std::array<std::int32_t, SlotCount> hits{};
        for (std::int32_t s = 0; s < SlotCount; ++s) slots[static_cast<std::size_t>(s)] = s;
        for (std::int32_t j = 0; j < KeyLineCount; ++j) {
            std::int32_t s = 0;
            while (s < SlotCount && slots[static_cast<std::size_t>(s)] != values[static_cast<std::size_t>(j)]) ++s;
            PutPair(out, j % 255, s);
            if (s == SlotCount) continue;
            slots[static_cast<std::size_t>(s)] = j + SlotCount;
            ++hits[static_cast<std::size_t>(s)];
        }
        for (std::int32_t s = 0; s < SlotCount; ++s) PutPair(out, s, hits[static_cast<std::size_t>(s)] - 1);
        benchmark::DoNotOptimize(badLine);
        benchmark::DoNotOptimize(out.Data());
    };
    for (auto _ : state) analyse();
    ReportAllocations(state, analyse);
}
BENCHMARK(BM_AnalyseKeyYardstick)->Unit(benchmark::kMicrosecond);

// A file in the temporary folder, removed when the benchmark ends.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        char pattern[] = "/tmp/keycheck-benchXXXXXX";
        const int fd = ::mkstemp(pattern);
        ::close(fd);
        name_ = pattern;
        std::ofstream(name_, std::ios::binary) << bytes;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { std::remove(name_.c_str()); }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// Short lines up to size bytes, all ending in CR LF.
std::string ShortLines(std::size_t size)
{
    std::string bytes;
    while (bytes.size() < size) bytes += "123456\r\n";
    return bytes;
}

void LoadFile(benchmark::State& state, const std::string& bytes)
{
    const TempFile file(bytes);
    for (auto _ : state) {
        StringList store;
        store.LoadFromFile(file.Name());
        benchmark::DoNotOptimize(store.Line(0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The floor under loading: open, fstat, flock, one read into a buffer of
// the file's size, close.
void ReadFile(benchmark::State& state, const std::string& bytes)
{
    const TempFile file(bytes);
    for (auto _ : state) {
        const int fd = ::open(file.Name().c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info = {};
        ::fstat(fd, &info);
        ::flock(fd, LOCK_SH | LOCK_NB);
        std::string buffer;
        buffer.resize(static_cast<std::size_t>(info.st_size));
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadKeyFile(benchmark::State& state)
{
    LoadFile(state, IdentityKeyText());
}
BENCHMARK(BM_LoadKeyFile)->Unit(benchmark::kMicrosecond);

void BM_LoadKeyFileYardstick(benchmark::State& state)
{
    ReadFile(state, IdentityKeyText());
}
BENCHMARK(BM_LoadKeyFileYardstick)->Unit(benchmark::kMicrosecond);

// Short lines from 16 KiB to the capacity, 1 MiB, to show the time grows
// with the size and no faster.
void BM_LoadShortLines(benchmark::State& state)
{
    LoadFile(state, ShortLines(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_LoadShortLines)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

void BM_LoadShortLinesYardstick(benchmark::State& state)
{
    ReadFile(state, ShortLines(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_LoadShortLinesYardstick)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

// 512 Ki lone LFs: every break is rewritten, doubling the text to capacity.
void BM_LoadLoneLineFeeds(benchmark::State& state)
{
    LoadFile(state, std::string(KeyTextCapacity / 2, '\n'));
}
BENCHMARK(BM_LoadLoneLineFeeds)->Unit(benchmark::kMicrosecond);

void BM_LoadLoneLineFeedsYardstick(benchmark::State& state)
{
    ReadFile(state, std::string(KeyTextCapacity / 2, '\n'));
}
BENCHMARK(BM_LoadLoneLineFeedsYardstick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
