// Tells when a run's error line waits: the process is in a system call on
// descriptor 1 for 31 bytes, the line's one write, as /proc shows the call
// it is in. The call's number is left out, since under an emulator it is the
// host's. Tests that end a waiting line with a second request wait for this
// first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

// Until the wait is seen, for at most `seconds`; nullopt where /proc shows
// no system calls.
inline std::optional<bool> WaitForTheLinesWrite(pid_t pid, double seconds) {
    const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream syscall(file);
        std::string number, fd, buffer, count;
        if (!syscall) return std::nullopt;
        if (syscall >> number >> fd >> buffer >> count && fd == "0x1" && count == "0x1f") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
