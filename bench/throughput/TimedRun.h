// A command run and timed, as the throughput driver runs each writer: fork,
// exec and wait4 give its wall, user and system time and its peak resident
// memory. Into a regular file, or into a FIFO that a reader of the driver's
// own drains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Throughput {

struct Sample {
    double wall = 0;  // seconds
    double user = 0;
    double sys = 0;
    long peakKiB = 0;
};

// The reader of the FIFO reads as cat does.
constexpr size_t ReaderChunk = 128 * 1024;

// Runs `argv` (argv[0] looked up on PATH unless it has a slash) in `dir`,
// with standard input and output on /dev/null (the programs write nothing
// there in a good run) and standard error inherited. False with `failure`
// set when it cannot run or does not exit with 0.
bool Run(const std::vector<std::string>& argv, const std::string& dir, Sample& sample, std::string& failure);

// Runs `argv` into the FIFO "output.txt" of `dir`, which a reader started
// first drains: the wall time runs from the writer's start to the reader's
// end, the rest of the sample is the writer's. `received` is what the
// reader read.
bool RunIntoFifo(const std::vector<std::string>& argv, const std::string& dir, Sample& sample,
                 uint64_t& received, std::string& failure);

}  // namespace Throughput
