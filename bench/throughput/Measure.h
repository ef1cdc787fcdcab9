// One listing at one n, measured: its bytes checked against the baseline's
// once, then its rounds timed beside the limit, the floor and the baseline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TimedRun.h"

namespace Throughput {

struct Listing {
    std::string name;  // the program's name
    std::string program;
    std::string baseline;
    std::string baselineLabel;
    bool takesValues;  // "input.txt" holds n, then the values 1 to n
};

struct Options {
    std::vector<int> counts;  // the values of n
    int rounds = 5;
    std::string parent = ".";  // where the fresh directories go
    std::vector<std::string> only;  // program names; empty: all
    bool baseline = true;           // time the baseline too (it is always run for the check)
    bool fifo = false;              // "output.txt" is a FIFO that a reader drains
    std::string self;               // this driver, run as the floor writer
};

// The writers of every measurement, by role. The floor is measured into a
// regular file only.
enum class Role : uint8_t { Program, Limit, Floor, Baseline };
inline constexpr Role Roles[] = {Role::Program, Role::Limit, Role::Floor, Role::Baseline};

constexpr const char* RoleName(Role role) {
    switch (role) {
        case Role::Program: return "program";
        case Role::Limit: return "limit";
        case Role::Floor: return "floor";
        case Role::Baseline: return "baseline";
    }
    return "";
}

inline bool Measured(Role role, const Options& options) {
    if (role == Role::Baseline) return options.baseline;
    if (role == Role::Floor) return !options.fifo;
    return true;
}

struct Timings {
    std::string label;            // as the table shows it
    std::vector<Sample> samples;  // one per round
};

struct Outcome {
    std::string listing;
    int n = 0;
    uint64_t bytes = 0;
    Timings program;
    Timings limit;
    Timings floor;
    Timings baseline;
    std::string check;  // "OK" or "FAILED: why"
    bool ok = false;

    Timings& Of(Role role) {
        switch (role) {
            case Role::Program: return program;
            case Role::Limit: return limit;
            case Role::Floor: return floor;
            case Role::Baseline: break;
        }
        return baseline;
    }
    const Timings& Of(Role role) const { return const_cast<Outcome*>(this)->Of(role); }
};

// Measures `listing` at `n` in a fresh directory under options.parent, which
// it removes again. An outcome that is not ok says why in its check.
Outcome Measure(const Listing& listing, int n, const Options& options);

// Progress goes to standard error, at once.
[[gnu::format(printf, 1, 2)]] void Progress(const char* format, ...);

// From here on SIGINT and SIGTERM end the measurement after the run under
// way; Interrupted() tells whether one came.
void StopOnInterrupt();
bool Interrupted();

}  // namespace Throughput
