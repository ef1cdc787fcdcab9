/*
 * Prints where and how a benchmark was measured, then its results as three Markdown tables:
 * figures per writer, ratios per program, and the single rounds. The driver calls for the header
 * before it measures and for the tables once, from the finished outcomes. An outcome in which a
 * writer due to run has no sample is left out of the first and last tables and gets dashes in the
 * middle one. The helpers that read the system return a substitute text when a lookup fails, so
 * the report still prints.
 */
#include "Report.h"

#include <sys/statfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "FloorWriter.h"
#include "Statistics.h"
#include "TimedRun.h"

namespace Throughput {

namespace {

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // Matches at the start of the line only, and the first hit wins, since the kernel repeats
        // the entry for each logical processor. A line "model name : Foo 3000" gives "Foo 3000".
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown processor";
}

std::string FileSystemOf(const std::string& path) {
    struct statfs info {};
    if (statfs(path.c_str(), &info) != 0) return "unknown";
    // Where f_type is a signed 32-bit type, a number with its top bit set, such as 0x9123683E,
    // would be negative; the cast lets it match its case.
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53: return "ext4";
        case 0x58465342: return "xfs";
        case 0x9123683E: return "btrfs";
        case 0x01021994: return "tmpfs (memory, not a disk)";
        case 0x794C7630: return "overlayfs";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "type 0x%lX", static_cast<unsigned long>(info.f_type));
            return text;
        }
    }
}

// Every writer that was to run has at least one measured run: a failure in
// the first round leaves nothing to show.
bool Timed(const Outcome& outcome, const Options& options) {
    // A role that Measured rules out passes without samples, so a writer skipped by an option does
    // not hide the others.
    return std::all_of(std::begin(Roles), std::end(Roles), [&](Role role) {
        return !Measured(role, options) || !outcome.Of(role).samples.empty();
    });
}

}  // namespace

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    // The fields stay strings, so the report shows them exactly as the kernel wrote them.
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

void PrintHeader(int argc, char** argv, const Options& options) {
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::string command;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) command += ' ';
        command += argv[i];
    }
    // Zeroed first, so the names print as empty if uname fails.
    utsname system{};
    uname(&system);

    // What a run of nothing costs in peak memory through this timer: the
    // floor under every figure in the memory column.
    long floorKiB = 0;
    Sample sample;
    std::string failure;
    // Uses the same Run as the writers, so the figure carries the same overhead as theirs. If it
    // fails, the floor stays 0 and the report goes on.
    if (Run({"true"}, ".", sample, failure)) floorKiB = sample.peakKiB;

    // Two spaces before a newline are a Markdown line break; without them these lines would flow
    // into one paragraph.
    std::printf("date: %s  \n", date);
    // The library returns 0 here when it cannot tell the number.
    std::printf("nproc: %u  \n", std::thread::hardware_concurrency());
    std::printf("load average at start: %s  \n", LoadAverage().c_str());
    std::printf("command: `%s`  \n", command.c_str());
    std::printf("machine: %s %s %s, %s  \n", system.sysname, system.release, system.machine,
                CpuModel().c_str());
    std::printf("files: a fresh directory per program and n in %s (%s)  \n",
                std::filesystem::weakly_canonical(options.parent).c_str(),
                FileSystemOf(options.parent).c_str());
    // With the floor and the baseline both on, this reads "the program, the limit, the floor and
    // the baseline, each measured"; under --fifo the floor drops out.
    std::printf("method: %d rounds; in each, the program, the limit%s%s, "
                "each measured right after an unmeasured run of the same command; "
                "medians; \"vs limit\" is the median of the per-round ratios  \n",
                options.rounds, options.fifo ? "" : ", the floor",
                options.baseline ? " and the baseline" : " (the baseline only for the byte check)");
    if (options.fifo)
        std::printf("output.txt: a FIFO, drained by a reader that this driver starts first (%zu KiB reads, as cat "
                    "does); wall time from the writer's start to the reader's end, user and system time the "
                    "writer's  \n",
                    ReaderChunk / 1024);
    std::printf("peak RSS of `true` through this timer: %.2f MiB\n\n", static_cast<double>(floorKiB) / 1024);
    // Standard output to a file or pipe is fully buffered, so without this the header could stay
    // unseen throughout the long measurement.
    std::fflush(stdout);
}

void PrintTables(const std::vector<Outcome>& outcomes, const Options& options) {
    std::printf("| program | n | bytes | writer | wall s | wall min-max s | user s | sys s | peak RSS MiB | vs limit |\n");
    std::printf("|---|---:|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Outcome& outcome : outcomes) {
        if (!Timed(outcome, options)) continue;
        for (const Role role : Roles) {
            const Timings& timings = outcome.Of(role);
            if (timings.samples.empty()) continue;
            // The check above guarantees at least one value, which the dereferenced min_element
            // and max_element below need.
            const std::vector<double> walls = Column(timings.samples, &Sample::wall);
            // The last column is not the ratio of the medians: walls 2, 4, 9 against limits 1, 4,
            // 3 give ratios 2, 1, 3 and so 2.00, while the medians would give 1.33. Peak memory is
            // the largest of the rounds, not their median.
            std::printf("| %s | %d | %llu | %s | %.3f | %.3f-%.3f | %.3f | %.3f | %.2f | %.2f |\n",
                        role == Role::Program ? outcome.listing.c_str() : "", outcome.n,
                        static_cast<unsigned long long>(outcome.bytes), timings.label.c_str(), Median(walls),
                        *std::min_element(walls.begin(), walls.end()),
                        *std::max_element(walls.begin(), walls.end()),
                        Median(Column(timings.samples, &Sample::user)),
                        Median(Column(timings.samples, &Sample::sys)),
                        static_cast<double>(PeakKiB(timings.samples)) / 1024,
                        PairedRatio(timings.samples, outcome.limit.samples));
        }
    }

    // The floor is the kernel's share alone: what a program takes beyond it
    // is its own user time, which one thread cannot overlap with its writes.
    const bool floor = !options.fifo;
    // The floor columns depend on one flag in the heading, the ruler and both kinds of row; all
    // four must agree, at 9 columns with them and 7 without.
    std::printf("\n| program | n | program / limit | program sys / limit sys | %sbaseline / program | "
                "peak RSS MiB | output.txt identical to the baseline's |\n",
                floor ? "program / floor | program sys / floor sys | " : "");
    std::printf("|---|---:|---:|---:|%s---:|---:|---|\n", floor ? "---:|---:|" : "");
    for (const Outcome& outcome : outcomes) {
        if (Timed(outcome, options)) {
            // This ratio is the other way up from its neighbours: a baseline of 25 s against a
            // program of 0.5 s shows 50.0, and higher is better for the program.
            char baseline[16] = "-";
            if (options.baseline)
                std::snprintf(baseline, sizeof baseline, "%.1f",
                              PairedRatio(outcome.baseline.samples, outcome.program.samples));
            char floors[32] = "";
            if (floor)
                std::snprintf(floors, sizeof floors, " %.2f | %.2f |",
                              PairedRatio(outcome.program.samples, outcome.floor.samples),
                              PairedRatio(outcome.program.samples, outcome.floor.samples, &Sample::sys));
            // PairedRatio skips rounds whose divisor is 0, so a system ratio of 0.00 can mean that
            // no round had a usable divisor.
            std::printf("| %s | %d | %.2f | %.2f |%s %s | %.2f | %s |\n", outcome.listing.c_str(), outcome.n,
                        PairedRatio(outcome.program.samples, outcome.limit.samples),
                        PairedRatio(outcome.program.samples, outcome.limit.samples, &Sample::sys), floors,
                        baseline, static_cast<double>(PeakKiB(outcome.program.samples)) / 1024,
                        outcome.check.c_str());
        } else {
            std::printf("| %s | %d | - | - |%s - | - | %s |\n", outcome.listing.c_str(), outcome.n,
                        floor ? " - | - |" : "", outcome.check.c_str());
        }
    }

    // Round by round: a round whose limit was slow for reasons of its own
    // shows here as a low system-time ratio.
    std::printf("\n| program | n | round | program wall s | limit wall s | program sys s | limit sys s | "
                "sys program / limit |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Outcome& outcome : outcomes) {
        if (!Timed(outcome, options)) continue;
        const std::vector<Sample>& program = outcome.program.samples;
        const std::vector<Sample>& limit = outcome.limit.samples;
        // Stops at the shorter list, so each row has both sides of its round.
        for (size_t r = 0; r < program.size() && r < limit.size(); ++r) {
            // Rounds are numbered from 1. A limit with no measured system time prints 0.00 instead
            // of dividing by zero.
            std::printf("| %s | %d | %zu | %.3f | %.3f | %.3f | %.3f | %.2f |\n", outcome.listing.c_str(),
                        outcome.n, r + 1, program[r].wall, limit[r].wall, program[r].sys, limit[r].sys,
                        limit[r].sys > 0 ? program[r].sys / limit[r].sys : 0.0);
        }
    }
}

}  // namespace Throughput
