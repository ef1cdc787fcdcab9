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
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GatherBuffer.h"

namespace {

// ---- What is measured ---------------------------------------------------

struct Writer {
    std::string label;              // as the table shows it
    std::vector<std::string> argv;  // argv[0] is looked up on PATH unless it has a slash
};

struct Listing {
    std::string name;  // the program's name
    std::string program;
    std::string baseline;
    std::string baselineLabel;
    bool takesValues;  // "input.txt" holds n, then the values 1 to n
};

struct Sample {
    double wall = 0;  // seconds
    double user = 0;
    double sys = 0;
    long peakKiB = 0;
};

struct Options {
    std::vector<int> counts;  // the values of n
    int rounds = 5;
    std::string parent = ".";  // where the fresh directories go
    std::vector<std::string> only;  // program names; empty: all
    bool baseline = true;           // time the baseline too (it is always run for the check)
    bool fifo = false;              // "output.txt" is a FIFO that a reader drains
};

// The reader of the FIFO reads as cat does.
constexpr size_t ReaderChunk = 128 * 1024;
// The floor writer writes what the programs' gathering gives the kernel.
constexpr size_t FloorChunk = Platform::GatherCapacity;

// Where this driver is, to run its floor writer as a command of its own.
std::string selfPath;

// ---- Running a command --------------------------------------------------

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Runs `argv` in `dir` with standard input and output on /dev/null (the
// programs write nothing there in a good run) and standard error inherited.
// Wall time is taken around fork and wait4; user, system and peak memory come
// from wait4. A fork child counts the parent's resident pages until its exec,
// so this process keeps its own memory small while it runs commands.
pid_t Start(const std::vector<std::string>& argv, const std::string& dir, std::string& failure) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        failure = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for a started command; all of the sample but its wall time.
bool Finish(pid_t pid, const std::vector<std::string>& argv, Sample& sample, std::string& failure) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            failure = std::string("wait4: ") + std::strerror(errno);
            return false;
        }
    }
    sample.user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    sample.sys = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    sample.peakKiB = usage.ru_maxrss;  // KiB on Linux
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFEXITED(status))
        failure = argv[0] + " exited with " + std::to_string(WEXITSTATUS(status));
    else
        failure = argv[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Run(const std::vector<std::string>& argv, const std::string& dir, Sample& sample,
         std::string& failure) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(argv, dir, failure);
    if (pid < 0) return false;
    const bool ok = Finish(pid, argv, sample, failure);
    sample.wall = SecondsSince(start);
    return ok;
}

// The reader of the FIFO: a child of this driver, no exec, that opens it
// (waiting for the writer), reads it to its end in cat's 128 KiB reads and
// sends the byte count back through `report`.
pid_t StartReader(const std::string& fifo, int& report, std::string& failure) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        failure = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        failure = std::string("fork: ") + std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    if (pid == 0) {
        close(ends[0]);
        alignas(4096) static uint8_t chunk[ReaderChunk];
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) _exit(1);
        uint64_t count = 0;
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) _exit(1);
            if (got == 0) break;
            count += static_cast<uint64_t>(got);
        }
        _exit(write(ends[1], &count, sizeof count) == sizeof count ? 0 : 1);
    }
    close(ends[1]);
    report = ends[0];
    return pid;
}

// Runs `argv` into the FIFO "output.txt" of `dir`, which a reader started
// first drains: the wall time runs from the writer's start to the reader's
// end, the rest of the sample is the writer's. `received` is what the
// reader read.
bool RunIntoFifo(const std::vector<std::string>& argv, const std::string& dir, Sample& sample,
                 uint64_t& received, std::string& failure) {
    const std::string fifo = dir + "/output.txt";
    int report = -1;
    const pid_t reader = StartReader(fifo, report, failure);
    if (reader < 0) return false;
    const auto start = std::chrono::steady_clock::now();
    const pid_t writer = Start(argv, dir, failure);
    bool ok = writer >= 0 && Finish(writer, argv, sample, failure);
    if (!ok) {
        // A writer that never opened the FIFO leaves the reader waiting in
        // its open: one more writer that comes and goes lets it end.
        const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) close(unblock);
    }
    received = 0;
    const bool reported = read(report, &received, sizeof received) == sizeof received;
    int status = 0;
    while (waitpid(reader, &status, 0) < 0 && errno == EINTR) {
    }
    sample.wall = SecondsSince(start);
    close(report);
    if (ok && (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        failure = "the reader of the FIFO failed";
        ok = false;
    }
    return ok;
}

// The floor writer, run as `throughput_driver --write-floor BYTES` in the
// directory: "output.txt" emptied, then BYTES from one pre-filled,
// page-aligned buffer in writes of the programs' own size. Nothing is
// generated, so its time is the kernel's share of a listing alone.
int WriteFloor(const char* text) {
    char* end = nullptr;
    uint64_t left = std::strtoull(text, &end, 10);
    if (*text == '\0' || *end != '\0') return 2;
    alignas(4096) static uint8_t buffer[FloorChunk];
    std::memset(buffer, '7', sizeof buffer);
    const int fd = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    while (left > 0) {
        const size_t count = left < FloorChunk ? static_cast<size_t>(left) : FloorChunk;
        for (size_t done = 0; done < count;) {
            const ssize_t written = write(fd, buffer + done, count - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return 1;
            done += static_cast<size_t>(written);
        }
        left -= count;
    }
    return close(fd) == 0 ? 0 : 1;
}

std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

void Remove(const std::string& path) { (void)unlink(path.c_str()); }

// Streams both files through two buffers mapped for the comparison and
// unmapped after it, so that the memory this process holds stays small.
// Returns an empty string when the files are byte-identical.
std::string CompareFiles(const std::string& left, const std::string& right) {
    constexpr size_t Chunk = 1 << 20;
    const int a = open(left.c_str(), O_RDONLY | O_CLOEXEC);
    const int b = open(right.c_str(), O_RDONLY | O_CLOEXEC);
    void* area = mmap(nullptr, 2 * Chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::string verdict;
    if (a < 0 || b < 0 || area == MAP_FAILED) {
        verdict = "cannot open both files";
    } else {
        auto* bufferA = static_cast<uint8_t*>(area);
        uint8_t* bufferB = bufferA + Chunk;
        uint64_t offset = 0;
        for (;;) {
            // Fill both chunks fully, so that short reads never misalign them.
            size_t gotA = 0;
            size_t gotB = 0;
            ssize_t got;
            while (gotA < Chunk && (got = read(a, bufferA + gotA, Chunk - gotA)) > 0) gotA += static_cast<size_t>(got);
            while (gotB < Chunk && (got = read(b, bufferB + gotB, Chunk - gotB)) > 0) gotB += static_cast<size_t>(got);
            const size_t common = std::min(gotA, gotB);
            if (std::memcmp(bufferA, bufferB, common) != 0) {
                const size_t at = static_cast<size_t>(
                    std::mismatch(bufferA, bufferA + common, bufferB).first - bufferA);
                verdict = "first difference at byte " + std::to_string(offset + at);
                break;
            }
            if (gotA != gotB) {
                verdict = "one file ends at byte " + std::to_string(offset + common);
                break;
            }
            if (gotA < Chunk) break;
            offset += Chunk;
        }
    }
    if (area != MAP_FAILED) munmap(area, 2 * Chunk);
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return verdict;
}

// ---- Statistics ---------------------------------------------------------

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Field>
std::vector<double> Column(const std::vector<Sample>& samples, Field field) {
    std::vector<double> values;
    for (const Sample& sample : samples) values.push_back(sample.*field);
    return values;
}

// Ratio of two writers' times taken round by round, so that a slow stretch
// of the machine affects both sides of each ratio alike.
double PairedRatio(const std::vector<Sample>& top, const std::vector<Sample>& bottom,
                   double Sample::*field = &Sample::wall) {
    std::vector<double> ratios;
    for (size_t r = 0; r < top.size() && r < bottom.size(); ++r)
        if (bottom[r].*field > 0) ratios.push_back(top[r].*field / bottom[r].*field);
    return Median(ratios);
}

long PeakKiB(const std::vector<Sample>& samples) {
    long peak = 0;
    for (const Sample& sample : samples) peak = std::max(peak, sample.peakKiB);
    return peak;
}

// ---- One listing at one n -----------------------------------------------

// The writers of every measurement, by role. The floor is measured into a
// regular file only.
enum class Role : uint8_t { Program, Limit, Floor, Baseline };
constexpr Role Roles[] = {Role::Program, Role::Limit, Role::Floor, Role::Baseline};

constexpr const char* RoleName(Role role) {
    switch (role) {
        case Role::Program: return "program";
        case Role::Limit: return "limit";
        case Role::Floor: return "floor";
        case Role::Baseline: return "baseline";
    }
    return "";
}

bool Measured(Role role, const Options& options) {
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

std::string InputText(const Listing& listing, int n) {
    std::string text = std::to_string(n) + "\r\n";
    if (listing.takesValues) {
        for (int v = 1; v <= n; ++v) text += std::to_string(v) + " ";
        text += "\r\n";
    }
    return text;
}

[[gnu::format(printf, 1, 2)]] void Progress(const char* format, ...) {
    va_list values;
    va_start(values, format);
    std::vfprintf(stderr, format, values);
    va_end(values);
    std::fflush(stderr);
}

// The check, before any timing: the program's bytes against the baseline's.
// Sets the outcome's byte count and verdict.
void CheckBytes(const Listing& listing, const std::string& dir, Outcome& outcome) {
    const std::string output = dir + "/output.txt";
    const std::string kept = dir + "/program-output.txt";
    Sample ignored;
    std::string failure;
    Progress("%s n=%d: checking the output against the baseline\n", listing.name.c_str(), outcome.n);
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
    const std::vector<std::string> commands[] = {
        {listing.program},
        {"dd", "if=/dev/zero", "of=output.txt", "bs=1M", "count=" + std::to_string(outcome.bytes),
         "iflag=count_bytes", "status=none"},
        {selfPath, "--write-floor", std::to_string(outcome.bytes)},
        {listing.baseline},
    };
    outcome.program.label = listing.name;
    outcome.limit.label = options.fifo ? "limit: dd bs=1M into the FIFO" : "limit: dd bs=1M";
    outcome.floor.label = "floor: " + std::to_string(FloorChunk / 1024) + " KiB writes of a ready buffer";
    outcome.baseline.label = listing.baselineLabel;
    if (outcome.ok && options.fifo && mkfifo(output.c_str(), 0666) != 0) {
        outcome.check = std::string("FAILED: mkfifo: ") + std::strerror(errno);
        outcome.ok = false;
    }

    for (int round = 1; outcome.ok && round <= options.rounds && interrupted == 0; ++round) {
        Progress("%s n=%d round %d/%d:", listing.name.c_str(), outcome.n, round, options.rounds);
        for (const Role role : Roles) {
            if (!outcome.ok || interrupted != 0) break;
            if (!Measured(role, options)) continue;
            Timings& timings = outcome.Of(role);
            Sample sample;
            std::string failure;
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
        if (outcome.ok && outcome.limit.samples.size() == static_cast<size_t>(round)) {
            const double limitSys = outcome.limit.samples.back().sys;
            Progress(" | sys program/limit %.2f",
                     limitSys > 0 ? outcome.program.samples.back().sys / limitSys : 0.0);
        }
        Progress("\n");
    }
    if (interrupted != 0 && outcome.ok) {
        outcome.check = "FAILED: interrupted";
        outcome.ok = false;
    }
}

Outcome Measure(const Listing& listing, int n, const Options& options) {
    Outcome outcome;
    outcome.listing = listing.name;
    outcome.n = n;

    std::string pattern = options.parent + "/" + listing.name + "-n" + std::to_string(n) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        outcome.check = "FAILED: cannot make a directory in " + options.parent;
        return outcome;
    }
    const std::string dir = name.data();
    std::ofstream(dir + "/input.txt", std::ios::binary) << InputText(listing, n);

    CheckBytes(listing, dir, outcome);
    TimeRounds(listing, dir, options, outcome);
    std::filesystem::remove_all(dir);
    return outcome;
}

// ---- The report ---------------------------------------------------------

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown processor";
}

// The 1, 5 and 15 minute load averages: a figure taken on a busy machine
// says so beside it.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

std::string FileSystemOf(const std::string& path) {
    struct statfs info {};
    if (statfs(path.c_str(), &info) != 0) return "unknown";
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

void PrintHeader(int argc, char** argv, const Options& options) {
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::string command;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) command += ' ';
        command += argv[i];
    }
    utsname system{};
    uname(&system);

    // What a run of nothing costs in peak memory through this timer: the
    // floor under every figure in the memory column.
    long floorKiB = 0;
    Sample sample;
    std::string failure;
    if (Run({"true"}, ".", sample, failure)) floorKiB = sample.peakKiB;

    std::printf("date: %s  \n", date);
    std::printf("nproc: %u  \n", std::thread::hardware_concurrency());
    std::printf("load average at start: %s  \n", LoadAverage().c_str());
    std::printf("command: `%s`  \n", command.c_str());
    std::printf("machine: %s %s %s, %s  \n", system.sysname, system.release, system.machine,
                CpuModel().c_str());
    std::printf("files: a fresh directory per program and n in %s (%s)  \n",
                std::filesystem::weakly_canonical(options.parent).c_str(),
                FileSystemOf(options.parent).c_str());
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
    std::fflush(stdout);
}

// Every writer that was to run has at least one measured run: a failure in
// the first round leaves nothing to show.
bool Timed(const Outcome& outcome, const Options& options) {
    return std::all_of(std::begin(Roles), std::end(Roles), [&](Role role) {
        return !Measured(role, options) || !outcome.Of(role).samples.empty();
    });
}

void PrintTables(const std::vector<Outcome>& outcomes, const Options& options) {
    std::printf("| program | n | bytes | writer | wall s | wall min-max s | user s | sys s | peak RSS MiB | vs limit |\n");
    std::printf("|---|---:|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Outcome& outcome : outcomes) {
        if (!Timed(outcome, options)) continue;
        for (const Role role : Roles) {
            const Timings& timings = outcome.Of(role);
            if (timings.samples.empty()) continue;
            const std::vector<double> walls = Column(timings.samples, &Sample::wall);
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
    std::printf("\n| program | n | program / limit | program sys / limit sys | %sbaseline / program | "
                "peak RSS MiB | output.txt identical to the baseline's |\n",
                floor ? "program / floor | program sys / floor sys | " : "");
    std::printf("|---|---:|---:|---:|%s---:|---:|---|\n", floor ? "---:|---:|" : "");
    for (const Outcome& outcome : outcomes) {
        if (Timed(outcome, options)) {
            char baseline[16] = "-";
            if (options.baseline)
                std::snprintf(baseline, sizeof baseline, "%.1f",
                              PairedRatio(outcome.baseline.samples, outcome.program.samples));
            char floors[32] = "";
            if (floor)
                std::snprintf(floors, sizeof floors, " %.2f | %.2f |",
                              PairedRatio(outcome.program.samples, outcome.floor.samples),
                              PairedRatio(outcome.program.samples, outcome.floor.samples, &Sample::sys));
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
        for (size_t r = 0; r < program.size() && r < limit.size(); ++r) {
            std::printf("| %s | %d | %zu | %.3f | %.3f | %.3f | %.3f | %.2f |\n", outcome.listing.c_str(),
                        outcome.n, r + 1, program[r].wall, limit[r].wall, program[r].sys, limit[r].sys,
                        limit[r].sys > 0 ? program[r].sys / limit[r].sys : 0.0);
        }
    }
}

// ---- Command line -------------------------------------------------------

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
    const std::optional<Options> options = ParseOptions(argc, argv);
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
    selfPath.assign(self, static_cast<size_t>(length));

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    PrintHeader(argc, argv, *options);
    std::vector<Outcome> outcomes;
    bool allOk = true;
    for (const Listing& listing : listings) {
        for (const int n : options->counts) {
            if (interrupted != 0) break;
            outcomes.push_back(Measure(listing, n, *options));
            if (!outcomes.back().ok) {
                allOk = false;
                Progress("%s n=%d: %s\n", listing.name.c_str(), n, outcomes.back().check.c_str());
            }
        }
    }
    PrintTables(outcomes, *options);
    std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
    return allOk && interrupted == 0 ? 0 : 1;
}
