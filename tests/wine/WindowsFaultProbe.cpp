// A test-only program on the frame of a Windows build: starts like Quorvane2
// does, then fails in the one way its argument names, so that a test can
// watch the frame end the run.
// divide, stack, null and code N as ProbeFaults.h says, and
//   hold      "output.txt" open for writing, holding the four bytes "held",
//             for a minute or until the process is killed: another process
//             that writes it
//   smash     "output.txt" opened and the four bytes "held" handed over, to
//             be gathered; then a local buffer overrun, which the stack
//             protector's check finds on the function's way out
//   early     the same overrun before the frame has started: nothing to
//             hand it to
//   guard     prints the stack protector's guard, in hexadecimal
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ProbeFaults.h"
#include "ProgramFrame.h"

namespace {

int HoldOutput() {
    Platform::Handle handle = -1;
    Platform::FileKind kind{};
    if (Platform::OpenForWriting("output.txt", handle, kind) != 0) return 5;
    static constexpr uint8_t Held[] = {'h', 'e', 'l', 'd'};
    if (Platform::HandOver(handle, Held, sizeof Held, Platform::WriteMode::Direct) != 0) return 6;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}

// An index the compiler cannot see: it can neither warn about the overrun
// nor leave it out.
volatile size_t OverrunLength = 40;

// The stack protector's check at the end fails: the bytes past the buffer
// overwrote the guard's copy beside it.
[[gnu::noinline]] int OverrunABuffer() {  // overrun: from here
    char buffer[16];
    std::memset(buffer, 'A', OverrunLength);
    return buffer[OverrunLength % sizeof buffer];
}  // overrun: to here

int SmashTheStack() {
    Platform::Handle handle = -1;
    Platform::FileKind kind{};
    if (Platform::OpenForWriting("output.txt", handle, kind) != 0) return 5;
    static constexpr uint8_t Held[] = {'h', 'e', 'l', 'd'};
    if (Platform::HandOver(handle, Held, sizeof Held, Platform::WriteMode::Gathered) != 0) return 6;
    return OverrunABuffer() == 0 ? 7 : 8;
}

}  // namespace

extern "C" uintptr_t __stack_chk_guard;

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "early") == 0) return OverrunABuffer() == 0 ? 7 : 8;
    ConsoleMode = true;
    StartProgram();
    if (argc >= 2 && std::strcmp(argv[1], "hold") == 0) return HoldOutput();
    if (argc >= 2 && std::strcmp(argv[1], "smash") == 0) return SmashTheStack();
    if (argc >= 2 && std::strcmp(argv[1], "guard") == 0) {
        std::printf("%llx", static_cast<unsigned long long>(__stack_chk_guard));
        return 0;
    }
    return ProbeFaults::RaiseNamedFault(argc, argv);
}
