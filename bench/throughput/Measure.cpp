/*
 * Runs one listing's measurement in a temporary directory of its own. Measure writes the input,
 * has CheckBytes compare the program's output with the baseline's, and then lets TimeRounds time
 * the writers. The Outcome passes through both steps: the byte count set by the check sizes the dd
 * and floor runs and is what every later run must match, and a cleared ok flag stops the timing. A
 * signal only sets a flag, which the loops poll between runs.
 */
#include "Measure.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Files.h"
#include "FloorWriter.h"

namespace Throughput {

namespace {

// The handler does nothing but set this flag, which is of the type that a signal handler may write
// safely.
volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// With n = 3 and takesValues set, the text is "3", CR LF, "1 2 3 " with its trailing space, CR LF.
std::string InputText(const Listing& listing, int n) {
    std::string text = std::to_string(n) + "\r\n";
    if (listing.takesValues) {
        for (int v = 1; v <= n; ++v) text += std::to_string(v) + " ";
        text += "\r\n";
    }
    return text;
}

// The check, before any timing: the program's bytes against the baseline's.
// Sets the outcome's byte count and verdict.
void CheckBytes(const Listing& listing, const std::string& dir, Outcome& outcome) {
    const std::string output = dir + "/output.txt";
    const std::string kept = dir + "/program-output.txt";
    Sample ignored;
    std::string failure;
    Progress("%s n=%d: checking the output against the baseline\n", listing.name.c_str(), outcome.n);
    // The order matters: both programs write output.txt, so the first result must be renamed
    // before the baseline runs. An empty failure text here means that the rename failed, hence the
    // "no output.txt" below.
    if (!Run({listing.program}, dir, ignored, failure) || rename(output.c_str(), kept.c_str()) != 0 ||
        !Run({listing.baseline}, dir, ignored, failure)) {
        outcome.check = "FAILED: " + (failure.empty() ? std::string("no output.txt") : failure);
    } else if (const std::string verdict = CompareFiles(kept, output); !verdict.empty()) {
        outcome.check = "FAILED: " + verdict;
    } else {
        outcome.check = "OK";
        outcome.ok = true;
        outcome.bytes = FileSize(kept).value_or(0);
    }
    Remove(kept);
    Remove(output);
}

// The timed rounds: in each, every writer runs twice and the second run is
// measured. The unmeasured run puts the machine in the state the measured one
// should see: this writer's code and pages warm. Each round's line on
// standard error sets the program's system time beside the limit's, so that
// a round whose limit was slow for reasons of its own shows as such.
void TimeRounds(const Listing& listing, const std::string& dir, const Options& options, Outcome& outcome) {
    const std::string output = dir + "/output.txt";
    // Indexed by the numeric value of Role, so the entries must keep the order of that enum. With
    // iflag=count_bytes, dd takes count as bytes rather than blocks: 1500000 gives one full 1 MiB
    // block and a last one of 451424 bytes.
    const std::vector<std::string> commands[] = {
        {listing.program},
        {"dd", "if=/dev/zero", "of=output.txt", "bs=1M", "count=" + std::to_string(outcome.bytes),
         "iflag=count_bytes", "status=none"},
        {options.self, "--write-floor", std::to_string(outcome.bytes)},
        {listing.baseline},
    };
    outcome.program.label = listing.name;
    outcome.limit.label = options.fifo ? "limit: dd bs=1M into the FIFO" : "limit: dd bs=1M";
    outcome.floor.label = "floor: " + std::to_string(FloorChunk / 1024) + " KiB writes of a ready buffer";
    outcome.baseline.label = listing.baselineLabel;
    // CheckBytes has removed output.txt, so the name is free. The one FIFO then serves all rounds
    // and goes with the directory.
    if (outcome.ok && options.fifo && mkfifo(output.c_str(), 0666) != 0) {
        outcome.check = std::string("FAILED: mkfifo: ") + std::strerror(errno);
        outcome.ok = false;
    }

    for (int round = 1; outcome.ok && round <= options.rounds && !Interrupted(); ++round) {
        Progress("%s n=%d round %d/%d:", listing.name.c_str(), outcome.n, round, options.rounds);
        for (const Role role : Roles) {
            if (!outcome.ok || Interrupted()) break;
            if (!Measured(role, options)) continue;
            Timings& timings = outcome.Of(role);
            Sample sample;
            std::string failure;
            // Both passes share one sample, which is stored only after the loop. The byte count is
            // checked after the unmeasured pass too.
            for (int pass = 0; pass < 2 && outcome.ok; ++pass) {
                std::optional<uint64_t> size;
                bool ran;
                if (options.fifo) {
                    uint64_t received = 0;
                    ran = RunIntoFifo(commands[static_cast<size_t>(role)], dir, sample, received, failure);
                    size = received;
                } else {
                    ran = Run(commands[static_cast<size_t>(role)], dir, sample, failure);
                    size = FileSize(output);
                    // Removed after each pass, so the next writer creates the file anew and a size
                    // can't be left over from an earlier run.
                    Remove(output);
                }
                if (!ran) {
                    outcome.check = "FAILED: " + failure;
                    outcome.ok = false;
                } else if (size != outcome.bytes) {
                    outcome.check = "FAILED: " + timings.label + " wrote " + std::to_string(size.value_or(0)) +
                                    " bytes, not " + std::to_string(outcome.bytes);
                    outcome.ok = false;
                }
            }
            if (!outcome.ok) break;
            timings.samples.push_back(sample);
            Progress(" %s %.3f s (sys %.3f)", RoleName(role), sample.wall, sample.sys);
        }
        // After an interrupt the limit may lack a sample for this round. When it has one, so does
        // the program, which comes earlier in Roles.
        if (outcome.ok && outcome.limit.samples.size() == static_cast<size_t>(round)) {
            const double limitSys = outcome.limit.samples.back().sys;
            // A limit whose system time was measured as 0 prints a ratio of 0.00 instead of
            // dividing by zero.
            Progress(" | sys program/limit %.2f",
                     limitSys > 0 ? outcome.program.samples.back().sys / limitSys : 0.0);
        }
        Progress("\n");
    }
    // An interrupted measurement counts as failed even if some rounds were completed; an earlier
    // failure keeps its own message.
    if (Interrupted() && outcome.ok) {
        outcome.check = "FAILED: interrupted";
        outcome.ok = false;
    }
}

}  // namespace

Outcome Measure(const Listing& listing, int n, const Options& options) {
    Outcome outcome;
    outcome.listing = listing.name;
    outcome.n = n;

    std::string pattern = options.parent + "/" + listing.name + "-n" + std::to_string(n) + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        outcome.check = "FAILED: cannot make a directory in " + options.parent;
        return outcome;
    }
    const std::string dir = name.data();
    // The stream is a temporary, closed at the end of this statement, so the input is written out
    // before the first program starts.
    std::ofstream(dir + "/input.txt", std::ios::binary) << InputText(listing, n);

    CheckBytes(listing, dir, outcome);
    TimeRounds(listing, dir, options, outcome);
    // Reached after failures as well, since both steps report through the outcome instead of
    // returning early.
    std::filesystem::remove_all(dir);
    return outcome;
}

[[gnu::format(printf, 1, 2)]] void Progress(const char* format, ...) {
    va_list values;
    va_start(values, format);
    std::vfprintf(stderr, format, values);
    va_end(values);
    std::fflush(stderr);
}

// The action is set without SA_RESTART, so a blocking call cut short by one of these signals can
// return with EINTR.
void StopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

}  // namespace Throughput
