// The long run: Quorvane2 with n = 12 into a regular file, about 14 GB, so
// it needs the space and is not part of the tests. It checks that the file
// is exactly the listing (every byte, against a generator of its own), that
// its size is what the arithmetic says and its count line 479001600, that
// peak memory is the same as for a small n; then that a run stopped by
// SIGINT at a random moment leaves a prefix of whole 128-byte blocks of the
// listing, with 217 and its error line.
// Usage: long_run PROGRAM DIRECTORY [N]   (N is 12 unless given)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    int status = -1;  // exit status, or -1 when a signal ended it
    long peakKilobytes = 0;
    double seconds = 0;
    std::string out;
};

// Runs the program in `dir`; `stopAfter` > 0 sends SIGINT after that long.
Run RunIn(const std::string& program, const fs::path& dir, double stopAfter = 0) {
    int out[2];
    if (::pipe(out) != 0) std::exit(2);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (stopAfter > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
        ::kill(pid, SIGINT);
    }
    Run run;
    char chunk[256];
    for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;)
        run.out.append(chunk, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

// The listing of 1..n in lexicographic order, produced a piece at a time.
class Listing {
public:
    explicit Listing(int n) : numbers_(static_cast<size_t>(n)), spelled_(numbers_.size() + 1) {
        std::iota(numbers_.begin(), numbers_.end(), 1);
        for (const int number : numbers_) spelled_[static_cast<size_t>(number)] = std::to_string(number) + ' ';
    }
    // Appends at least `bytes` more bytes (fewer only at the end).
    void Produce(std::string& into, size_t bytes) {
        const size_t goal = into.size() + bytes;
        while (!done_ && into.size() < goal) {
            for (const int number : numbers_) into += spelled_[static_cast<size_t>(number)];
            into += "\r\n";
            ++lines_;
            if (!std::next_permutation(numbers_.begin(), numbers_.end())) {
                into += std::to_string(lines_) + "\r\n";
                done_ = true;
            }
        }
    }
    bool done() const { return done_; }

private:
    std::vector<int> numbers_;
    std::vector<std::string> spelled_;
    uint64_t lines_ = 0;
    bool done_ = false;
};

// Compares the file with the listing; gives the bytes that matched, and
// whether the whole file did.
bool MatchesListing(const fs::path& file, int n, uint64_t& matched) {
    std::ifstream in(file, std::ios::binary);
    Listing listing(n);
    std::string expected;
    std::vector<char> chunk(1 << 20);
    matched = 0;
    size_t at = 0;
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0) return true;
        if (expected.size() - at < got) {
            expected.erase(0, at);
            at = 0;
            listing.Produce(expected, got + (1 << 20));
        }
        if (expected.size() - at < got || expected.compare(at, got, chunk.data(), got) != 0) return false;
        at += got;
        matched += got;
    }
}

uint64_t ListingSize(int n) {
    uint64_t digits = 0;
    for (int k = 1; k <= n; ++k) digits += std::to_string(k).size() + 1;
    uint64_t lines = 1;
    for (int k = 2; k <= n; ++k) lines *= static_cast<uint64_t>(k);
    return lines * (digits + 2) + std::to_string(lines).size() + 2;
}

bool Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: long_run PROGRAM DIRECTORY [N]\n");
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const fs::path dir = fs::path(argv[2]) / "quorvane-long-run";
    const int n = argc > 3 ? std::atoi(argv[3]) : 12;
    fs::create_directories(dir);
    bool ok = true;

    std::ofstream(dir / "input.txt") << 9 << "\r\n";
    const Run small = RunIn(program, dir);
    std::ofstream(dir / "input.txt") << n << "\r\n";

    const Run full = RunIn(program, dir);
    const fs::path output = dir / "output.txt";
    std::printf("n = %d: %.1f s, peak %ld KiB (n = 9: %ld KiB)\n", n, full.seconds, full.peakKilobytes,
                small.peakKilobytes);
    ok &= Check(full.status == 0 && full.out.empty(), "exit status 0, nothing on standard output");
    const uint64_t size = fs::file_size(output);
    ok &= Check(size == ListingSize(n),
                "size " + std::to_string(size) + " = " + std::to_string(ListingSize(n)));
    uint64_t matched = 0;
    ok &= Check(MatchesListing(output, n, matched) && matched == size, "every byte is the listing");
    std::ifstream tail(output, std::ios::binary);
    tail.seekg(-16, std::ios::end);
    std::string last(16, '\0');
    tail.read(last.data(), 16);
    ok &= Check(n != 12 || last.ends_with("\n479001600\r\n"), "count line 479001600");
    ok &= Check(full.peakKilobytes <= small.peakKilobytes + 256, "peak memory flat");

    // A fresh file: emptying 14 GB takes the kernel a while of its own.
    fs::remove(output);
    std::mt19937 random(std::random_device{}());
    const double stopAfter = std::uniform_real_distribution<double>(0.2, full.seconds * 0.9)(random);
    const Run stopped = RunIn(program, dir, stopAfter);
    const uint64_t prefix = fs::file_size(output);
    std::printf("stopped after %.2f s: %llu bytes\n", stopAfter, static_cast<unsigned long long>(prefix));
    ok &= Check(stopped.status == 217 && stopped.out.size() == 31 &&
                    stopped.out.starts_with("Runtime error 217 at "),
                "exit status 217 and its error line");
    ok &= Check(prefix % 128 == 0, "whole 128-byte blocks");
    ok &= Check(MatchesListing(output, n, matched) && matched == prefix, "a prefix of the listing");
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
