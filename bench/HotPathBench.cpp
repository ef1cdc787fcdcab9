// Micro-benchmarks of the hot path, in one executable for both listings: one
// number written as the listings write it (a statement of its own with its
// check) here, and whole runs of each listing, in its plain form and in the
// fused form that the program uses on a disk file, in OrderedBench.cpp and
// SwapBench.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchFiles.h"
#include "IntegerText.h"
#include "ProgramFrame.h"
#include "TextFile.h"

namespace {

// WriteInteger, a blank, EndWriteStatement and CheckIo, as a listing writes
// every number. The file is emptied now and then, outside the timing.
void WriteNumber(benchmark::State& state) {
    const auto value = static_cast<int32_t>(state.range(0));
    TextFile file{};
    OpenEmpty(file, ScratchFile("numbers.txt"));
    int64_t untilReopen = 1 << 22;
    for (auto _ : state) {
        WriteInteger(file, value);
        WriteCharacter(file, ' ');
        EndWriteStatement(file);
        CheckIo();
        if (--untilReopen == 0) {
            state.PauseTiming();
            Reopen(file);
            untilReopen = 1 << 22;
            state.ResumeTiming();
        }
    }
    Close(file);
    char text[LongestIntegerText];
    char* const end = text + sizeof text;
    const int64_t bytes = end - FormatInteger(value, end) + 1;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(WriteNumber)->Arg(7)->Arg(11)->Arg(-2147483648);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
