// Micro-benchmarks of the swap listing: whole runs of SwapPermute, in its
// plain form and in the fused form that the program uses on a disk file.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchFiles.h"
#include "SwapPermute.h"
#include "SwapPermuteFused.h"
#include "SwapState.h"
#include "TextBatch.h"
#include "TextFile.h"
#include "ValueArray.h"

namespace {

using namespace Swap;

// A whole listing of the values 1 to n per iteration; items are lines. Each
// iteration starts from an empty file, reopened outside the timing.
template <void (*Permute)(int32_t, int32_t, ValueArray, TextFile&)>
void WholeSwapListing(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    ValueArray values{};
    for (int32_t p = 1; p <= n; ++p) values.At(p) = p;
    TimeWholeListing(state, OutputFile, PermutationCount, "swap.txt", n,
                     [&] { Permute(n, n, values, OutputFile); });
}
BENCHMARK(WholeSwapListing<SwapPermute>)->Name("SwapPermute")->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeSwapListing<SwapPermuteFused>)->Name("SwapPermuteFused")->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
