// The stack protector's guard and its failure on Windows, the program's own:
// MinGW's runtime for them (libssp) seeds its guard through ADVAPI32's
// CryptoAPI at every start, which took a good run of n = 3 under Wine from
// 44.9 ms to 71.7 ms (medians of 20 interleaved runs, doc/Design.md).
// Linked into every program and test of a hardened Windows build, ahead of
// any library, so that libssp is never asked for.
//
// The guard is seeded before any other constructor runs, as Microsoft's
// runtime seeds its security cookie: from values that change with every
// run, the time, the performance counter, the process and thread ids, and
// addresses that the loader and the system randomise. Raw they differ only
// in their low bits, so they are mixed through a 64-bit finalizer. Its low
// byte, the first in memory, is zero, as glibc's guard's is: a string
// function that runs over a buffer stops there, so it can neither print the
// guard out nor copy it back whole. Nothing here is built with
// the protector: a function that seeds the guard would find its own check
// failing on the way out.
//
// A failed check raises STATUS_STACK_BUFFER_OVERRUN, the code Windows gives
// to an overrun stack buffer, with the point of the failed check. Vectored
// handlers take it before any search of the smashed stack for a frame's
// handler: the layer's (Exceptions.cpp) ends the run as a fault, with 255
// and its line, and the one put in place here, last of all, ends the process
// with 255 when no run is under way (before the start, after the end).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

// The program's own image, as the linker places it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

extern "C" {
// Read by every protected function; pointer-sized, as the compiler reads it.
uintptr_t __stack_chk_guard = 0;
[[noreturn, gnu::no_stack_protector]] void __stack_chk_fail();
}

namespace {

[[gnu::no_stack_protector]] uint64_t Mix(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

[[gnu::no_stack_protector]] uint64_t Combine(uint64_t state, uint64_t value) {
    return Mix(state + 0x9E3779B97F4A7C15u + value);
}

[[gnu::no_stack_protector]] uintptr_t FreshGuard() {
    FILETIME time{};
    ::GetSystemTimeAsFileTime(&time);
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    uint64_t state = Combine(0, (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    state = Combine(state, static_cast<uint64_t>(counter.QuadPart));
    state = Combine(state, (uint64_t{::GetCurrentProcessId()} << 32) | ::GetCurrentThreadId());
    state = Combine(state, reinterpret_cast<uintptr_t>(&__ImageBase));
    state = Combine(state, reinterpret_cast<uintptr_t>(&counter));
    const auto guard = static_cast<uintptr_t>(state ^ (state >> 32)) & ~uintptr_t{0xFF};
    // Never all zero: that is the value before the seed.
    return guard != 0 ? guard : static_cast<uintptr_t>(0x2F8A9C0DE6B1A700u);
}

[[gnu::no_stack_protector]] LONG WINAPI EndTheProcessOnASmash(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != STATUS_STACK_BUFFER_OVERRUN)
        return EXCEPTION_CONTINUE_SEARCH;
    ::TerminateProcess(::GetCurrentProcess(), 255);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Before every other constructor: the protected functions that ran before it
// (none of the program's) saw the guard 0 both on their way in and out.
[[gnu::constructor(101), gnu::no_stack_protector]] void SeedTheGuard() {
    __stack_chk_guard = FreshGuard();
    (void)::AddVectoredExceptionHandler(0, EndTheProcessOnASmash);
}

}  // namespace

void __stack_chk_fail() {
    // The return address lies past the call, at the start of whatever the
    // linker put next when the call ends its function: one byte back is the
    // call, in the function whose check failed.
    ULONG_PTR failedCheck = reinterpret_cast<ULONG_PTR>(__builtin_return_address(0)) - 1;
    ::RaiseException(STATUS_STACK_BUFFER_OVERRUN, EXCEPTION_NONCONTINUABLE, 1, &failedCheck);
    ::TerminateProcess(::GetCurrentProcess(), 255);
    __builtin_unreachable();
}
