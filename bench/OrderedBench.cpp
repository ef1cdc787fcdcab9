// Micro-benchmarks of the ordered listing: whole runs of OrderedPermute, in
// its plain form and in the fused form that the program uses on a disk file.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchFiles.h"
#include "OrderedPermute.h"
#include "OrderedPermuteFused.h"
#include "OrderedState.h"
#include "TextBatch.h"
#include "TextFile.h"

namespace {

using namespace Ordered;

// A whole listing of 1 to n per iteration; items are lines. Each iteration
// starts from an empty file, reopened outside the timing.
template <void (*Permute)(NumberSet, int32_t)>
void WholeOrderedListing(benchmark::State& state) {
    ElementCount = static_cast<int32_t>(state.range(0));
    TimeWholeListing(state, OutputFile, PermutationCount, "ordered.txt", ElementCount, [] {
        Permute(MakeRangeSet(1, static_cast<uint8_t>(ElementCount), NumberSetBytes), 1);
    });
}
BENCHMARK(WholeOrderedListing<OrderedPermute>)->Name("OrderedPermute")->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeOrderedListing<OrderedPermuteFused>)
    ->Name("OrderedPermuteFused")
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
