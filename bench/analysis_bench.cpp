// The analysis of one key, and loading key files of typical and largest size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "analysis/key_check.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"

namespace {

using namespace keycheck;

std::string IdentityKeyText()
{
    std::string text;
    for (int i = 0; i < KeyLineCount; ++i) text += std::to_string(i) + "\r\n";
    return text;
}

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
    ~TempFile() { std::remove(name_.c_str()); }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

void BM_AnalyseKey(benchmark::State& state)
{
    StringList key;
    key.SetText(IdentityKeyText());
    for (auto _ : state) {
        StringList values, positions, usage;
        const auto badLine = ReadKeyValues(key, values);
        ReplaySlots(positions, usage);
        benchmark::DoNotOptimize(badLine);
        benchmark::DoNotOptimize(usage.Lines().data());
    }
}
BENCHMARK(BM_AnalyseKey)->Unit(benchmark::kMicrosecond);

void LoadFile(benchmark::State& state, const std::string& bytes)
{
    const TempFile file(bytes);
    for (auto _ : state) {
        StringList store;
        store.LoadFromFile(file.Name());
        benchmark::DoNotOptimize(store.Lines().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadKeyFile(benchmark::State& state)
{
    LoadFile(state, IdentityKeyText());
}
BENCHMARK(BM_LoadKeyFile)->Unit(benchmark::kMicrosecond);

// The largest file that loads: 1 MiB of short lines.
void BM_LoadFileAtCapacity(benchmark::State& state)
{
    std::string bytes;
    while (bytes.size() < KeyTextCapacity) bytes += "123456\r\n";
    LoadFile(state, bytes);
}
BENCHMARK(BM_LoadFileAtCapacity)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
