// A test-only program on the frame of a Windows build: starts like Quorvane2
// does, then fails in the one way its argument names, so that a test can
// watch the frame end the run.
// divide, stack, null and code N as ProbeFaults.h says, and
//   hold      "output.txt" open for writing, holding the four bytes "held",
//             for a minute or until the process is killed: another process
//             that writes it
#include <chrono>
#include <cstdint>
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

}  // namespace

int main(int argc, char** argv) {
    ConsoleMode = true;
    StartProgram();
    if (argc >= 2 && std::strcmp(argv[1], "hold") == 0) return HoldOutput();
    return ProbeFaults::RaiseNamedFault(argc, argv);
}
