// Running a command with the throughput driver's own timer.
#include "TimedRun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace Throughput {

namespace {

// Starts `argv` in `dir` as Run says. Wall time is taken around fork and
// wait4; user, system and peak memory come from wait4. A fork child counts
// the parent's resident pages until its exec, so this process keeps its own
// memory small while it runs commands.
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

}  // namespace

bool Run(const std::vector<std::string>& argv, const std::string& dir, Sample& sample,
         std::string& failure) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(argv, dir, failure);
    if (pid < 0) return false;
    const bool ok = Finish(pid, argv, sample, failure);
    sample.wall = SecondsSince(start);
    return ok;
}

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

}  // namespace Throughput
