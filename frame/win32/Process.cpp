// The process on Windows: standard output, the exit, and which thread ends
// the run.
#include <atomic>

#include "Win32.h"

namespace Platform {
namespace {

// The system's id of the thread that ends the run; 0 while none does.
std::atomic<DWORD> enderThread{0};

}  // namespace

void WriteStandardOutput(const char* bytes, uint32_t count) {
    (void)Win32::WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), reinterpret_cast<const uint8_t*>(bytes),
                          count);
}

void HoldSignals() {
    // A console event that came first is already ending the run.
    if (!Win32::ClaimEnd()) Win32::WaitForEnd();
}

void ExitProcess(int32_t status) { ::ExitProcess(static_cast<UINT>(status)); }

namespace Win32 {

bool ClaimEnd() {
    const DWORD self = ::GetCurrentThreadId();
    DWORD none = 0;
    return enderThread.compare_exchange_strong(none, self) || none == self;
}

bool EndClaimedElsewhere() {
    const DWORD ender = enderThread.load();
    return ender != 0 && ender != ::GetCurrentThreadId();
}

void WaitForEnd() {
    for (;;) ::Sleep(INFINITE);
}

}  // namespace Win32
}  // namespace Platform
