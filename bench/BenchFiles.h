// What the micro-benchmarks share: a scratch folder under the system's
// temporary folder (a disk file, so drains are gathered as in a real listing),
// reopening a text file outside the timing, and the size of a listing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ProgramFrame.h"
#include "TextBatch.h"
#include "TextFile.h"

inline std::string& ScratchDir() {
    static std::string dir;
    return dir;
}

inline std::string ScratchFile(const char* name) { return ScratchDir() + "/" + name; }

// A failure stops the run with the error line, as in the programs.
inline void OpenEmpty(TextFile& file, const std::string& path) {
    BindFileName(file, path.c_str());
    CreateForWriting(file);
    CheckIo();
}

// Closes (writing out everything held back) and empties the file again.
inline void Reopen(TextFile& file) {
    CloseTextFile(file);
    CheckIo();
    CreateForWriting(file);
    CheckIo();
}

inline void Close(TextFile& file) {
    CloseTextFile(file);
    CheckIo();
}

// Bytes of one arrangement line of the values 1 to n: each number and its
// blank, then CR LF.
constexpr int64_t LineBytes(int32_t n) {
    int64_t bytes = 2;
    for (int32_t v = 1; v <= n; ++v) bytes += (v < 10 ? 1 : v < 100 ? 2 : 3) + 1;
    return bytes;
}

constexpr int64_t Factorial(int32_t n) { return n <= 1 ? 1 : n * Factorial(n - 1); }

// Runs `listing` (a whole listing of 1 to n into `file`) once per iteration,
// each from an empty disk file reopened outside the timing; items are lines,
// bytes are bytes.
template <typename Listing>
void TimeWholeListing(benchmark::State& state, TextFile& file, int64_t& count, const char* name,
                      int32_t n, Listing&& listing) {
    OpenEmpty(file, ScratchFile(name));
    if (!CanFuseStatements(file)) {
        // The fused form needs a disk file; so does a fair comparison.
        state.SkipWithError("the scratch file is not a disk file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(file);
        count = 0;
        state.ResumeTiming();
        listing();
    }
    Close(file);
    const int64_t lines = Factorial(n);
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * lines * LineBytes(n));
}

// Makes the scratch folder, runs the registered benchmarks, removes it.
inline int RunBenchmarks(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    ScratchDir() = pattern;
    ConsoleMode = true;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(ScratchDir());
    return 0;
}
