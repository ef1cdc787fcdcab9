// A test-only program on the frame: starts like Quorvane2 does, then fails in
// the one way its argument names, so that a test can watch the frame end the
// run.
//   divide    integer division by zero
//   stack     unbounded recursion until the stack overflows
//   null      a store through a null pointer
//   code N    N left pending, then the check after a file statement
//   abort     std::abort
//   hold      "output.txt" open for writing, holding the four bytes "held",
//             until the process is killed (at most a minute)
#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ProgramFrame.h"

namespace {

// Volatile, so that the compiler can neither fold the fault away nor turn it
// into a trap instruction of its own. The dividend too: 1 / x needs no
// division at all, and g++ knows it.
volatile int32_t Dividend = 1000;
volatile int32_t Zero = 0;
int32_t* volatile NullTarget = nullptr;
volatile int32_t Endless = INT32_MAX;

int32_t Divide() { return Dividend / Zero; }

// Each frame keeps a live array and uses the deeper call's result after it
// returns, so the recursion is neither a loop nor inlined.
[[gnu::noinline]] int32_t Descend(int32_t depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth >= Endless) return frame[0];
    return Descend(depth + 1) + frame[0];
}

void StoreThroughNull() { *NullTarget = 1; }

// With no stack limit the recursion would eat all memory before it faults;
// the usual 8 MB stands in. Set before StartProgram, which reads the limit.
// Where there is no such limit the stack has a fixed size anyway.
void BoundTheStack() {
#if __has_include(<sys/resource.h>)
    constexpr rlim_t Usual = 8u << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur <= Usual) return;
    limit.rlim_cur = Usual;
    ::setrlimit(RLIMIT_STACK, &limit);
#endif
}

// Another process that writes "output.txt", for a run that must be refused.
void HoldOutput() {
    Platform::Handle handle = -1;
    if (Platform::OpenForWriting("output.txt", handle) != 0) std::exit(5);
    static constexpr uint8_t Held[] = {'h', 'e', 'l', 'd'};
    if (Platform::Write(handle, Held, sizeof Held, Platform::WriteMode::Direct) != 0) std::exit(6);
    std::this_thread::sleep_for(std::chrono::minutes(1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "stack") == 0) BoundTheStack();
    ConsoleMode = true;
    StartProgram();
    if (argc < 2) return 1;
    const char* what = argv[1];
    int32_t result = 0;
    if (std::strcmp(what, "divide") == 0) {
        result = Divide();
    } else if (std::strcmp(what, "stack") == 0) {
        result = Descend(0);
    } else if (std::strcmp(what, "null") == 0) {
        StoreThroughNull();
    } else if (std::strcmp(what, "code") == 0 && argc >= 3) {
        SetPendingIoError(static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)));
        CheckIo();
    } else if (std::strcmp(what, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(what, "hold") == 0) {
        HoldOutput();
    } else {
        return 1;
    }
    // Reached only when the fault did not happen.
    return result == 0 ? 3 : 4;
}
