// Micro-benchmark of the swap listing's hot path: whole runs of SwapPermute.
// Its own executable, since both listings define globals of the same names.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchFiles.h"
#include "SwapPermute.h"
#include "SwapState.h"
#include "TextFile.h"
#include "ValueArray.h"

namespace {

// A whole listing of the values 1 to n per iteration; items are lines. Each
// iteration starts from an empty file, reopened outside the timing.
void WholeSwapListing(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    ValueArray values{};
    for (int32_t p = 1; p <= n; ++p) values.At(p) = p;
    OpenEmpty(OutputFile, ScratchFile("swap.txt"));
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(OutputFile);
        PermutationCount = 0;
        state.ResumeTiming();
        SwapPermute(n, n, values, OutputFile);
    }
    Close(OutputFile);
    const int64_t lines = Factorial(n);
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * lines * LineBytes(n));
}
BENCHMARK(WholeSwapListing)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
