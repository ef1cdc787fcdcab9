// The throughput benchmark: times each listing program against the limit of
// the machine (dd writing the same number of bytes into the same directory),
// against the floor of a single writer (this driver writing a ready buffer in
// the programs' own write size: the kernel's share alone) and against a plain
// baseline built from this folder's sources, round after round, and checks
// once that the program writes exactly the baseline's bytes. With --fifo,
// "output.txt" is a FIFO drained by a reader the driver starts, and the limit
// is dd into that FIFO. Its own small timer: fork, exec and wait4 give wall,
// user and system time and peak resident memory of each run. The report goes
// to standard output as Markdown, ready to paste; progress goes to standard
// error.
//
// One file per job: running and timing a command (TimedRun), the floor
// writer (FloorWriter), the files it leaves (Files), one listing at one n
// (Measure), the figures of the rounds (Statistics), the report (Report);
// here, the command line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FloorWriter.h"
#include "Measure.h"
#include "Report.h"

using namespace Throughput;

namespace {

constexpr const char* Usage =
    "usage: throughput_driver [--n N]... [--rounds R] [--dir DIR] [--program NAME]... [--no-baseline] [--fifo]\n"
    "  --n N          list n = N (0 to 12; repeat or give 10,11); default 10 and 11\n"
    "                 (n = 11 writes 1.04 GB per run, n = 12 about 14 GB)\n"
    "  --rounds R     rounds per program and n, at least 1; default 5\n"
    "  --dir DIR      where the fresh run directories go; default the current one\n"
    "  --program NAME only this program (Quorvane2 or Quorvane); may repeat\n"
    "  --no-baseline  check the bytes against the baseline once, but time only\n"
    "                 the program and the limits (the baseline takes 25-30 s at n = 11)\n"
    "  --fifo         output.txt a FIFO that a reader started by the driver drains\n"
    "                 (128 KiB reads, as cat does); the limit is dd into the FIFO,\n"
    "                 and wall time runs to the reader's end\n"
    "  (throughput_driver --write-floor BYTES is the floor writer the driver runs)\n";

std::optional<int> ParseCount(const std::string& text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        }
        if (flag == "--no-baseline") {
            options.baseline = false;
            continue;
        }
        if (flag == "--fifo") {
            options.fifo = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (flag == "--n") {
            size_t start = 0;
            while (start <= value.size()) {
                const size_t comma = std::min(value.find(',', start), value.size());
                const auto n = ParseCount(value.substr(start, comma - start), 0, 12);
                if (!n) return std::nullopt;
                options.counts.push_back(*n);
                start = comma + 1;
            }
        } else if (flag == "--rounds") {
            const auto rounds = ParseCount(value, 1, 1000);
            if (!rounds) return std::nullopt;
            options.rounds = *rounds;
        } else if (flag == "--dir") {
            options.parent = value;
        } else if (flag == "--program") {
            options.only.push_back(value);
        } else {
            return std::nullopt;
        }
    }
    if (options.counts.empty()) options.counts = {10, 11};
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-floor") return WriteFloor(argv[2]);
    std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (std::string(QUORVANE_BUILD_TYPE) != "Release" || std::string(QUORVANE_SANITIZE_FLAGS) != "") {
        std::fprintf(stderr, "throughput_driver: the programs here are a %s build%s; measure a Release build "
                             "without sanitizers (cmake --preset release)\n",
                     QUORVANE_BUILD_TYPE, std::string(QUORVANE_SANITIZE_FLAGS).empty() ? "" : " with sanitizers");
        return 2;
    }

    std::vector<Listing> listings = {
        {"Quorvane2", QUORVANE2_PATH, BASELINE_ORDERED_PATH, "baseline: next_permutation + ofstream", false},
        {"Quorvane", QUORVANE_PATH, BASELINE_SWAP_PATH, "baseline: exchange recursion + fprintf", true},
    };
    if (!options->only.empty()) {
        for (const std::string& name : options->only) {
            if (std::none_of(listings.begin(), listings.end(), [&](const Listing& l) { return l.name == name; })) {
                std::fprintf(stderr, "throughput_driver: no program %s in this build\n", name.c_str());
                return 2;
            }
        }
        std::erase_if(listings, [&](const Listing& l) {
            return std::find(options->only.begin(), options->only.end(), l.name) == options->only.end();
        });
    }

    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "throughput_driver: cannot tell where it is (/proc/self/exe)\n");
        return 2;
    }
    options->self.assign(self, static_cast<size_t>(length));

    StopOnInterrupt();

    PrintHeader(argc, argv, *options);
    std::vector<Outcome> outcomes;
    bool allOk = true;
    for (const Listing& listing : listings) {
        for (const int n : options->counts) {
            if (Interrupted()) break;
            outcomes.push_back(Measure(listing, n, *options));
            if (!outcomes.back().ok) {
                allOk = false;
                Progress("%s n=%d: %s\n", listing.name.c_str(), n, outcomes.back().check.c_str());
            }
        }
    }
    PrintTables(outcomes, *options);
    std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
    return allOk && !Interrupted() ? 0 : 1;
}
