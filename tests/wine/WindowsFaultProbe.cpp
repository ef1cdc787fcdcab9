// A test-only program on the frame of a Windows build: starts like Quorvane2
// does, then fails in the one way its argument names, so that a test can
// watch the frame end the run.
//   divide    integer division by zero
//   stack     unbounded recursion until the stack overflows
//   null      a store through a null pointer
//   code N    N left pending, then the check after a file statement
//   hold      "output.txt" open for writing, holding the four bytes "held",
//             for a minute or until the process is killed: another process
//             that writes it
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ProbeFaults.h"
#include "ProgramFrame.h"

namespace {

int HoldOutput() {
    Platform::Handle handle = -1;
    if (Platform::OpenForWriting("output.txt", handle) != 0) return 5;
    static constexpr uint8_t Held[] = {'h', 'e', 'l', 'd'};
    if (Platform::Write(handle, Held, sizeof Held, Platform::WriteMode::Direct) != 0) return 6;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ConsoleMode = true;
    StartProgram();
    if (argc < 2) return 1;
    const char* what = argv[1];
    int32_t result = 0;
    if (std::strcmp(what, "divide") == 0) {
        result = ProbeFaults::Divide();
    } else if (std::strcmp(what, "stack") == 0) {
        result = ProbeFaults::Descend(0);
    } else if (std::strcmp(what, "null") == 0) {
        ProbeFaults::StoreThroughNull();
    } else if (std::strcmp(what, "code") == 0 && argc >= 3) {
        SetPendingIoError(static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)));
        CheckIo();
    } else if (std::strcmp(what, "hold") == 0) {
        return HoldOutput();
    } else {
        return 1;
    }
    // Reached only when the fault did not happen.
    return result == 0 ? 3 : 4;
}
