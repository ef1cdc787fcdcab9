#include "SystemCalls.h"

namespace Platform::Win32 {
namespace {

// Asked of the ntdll the process already has, so no import is added.
bool RunsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

// MinGW's import libraries give each system function a stub in the program,
// so these addresses are constants of the link.
constexpr SystemCalls RealSystemCalls = {
    ::CreateFileA, ::ReadFile,     ::WriteFile,    ::CloseHandle,
    ::GetFileType, ::GetLastError, ::GetStdHandle, RunsUnderWine,
};

// Set before any code runs, so that a call made while other globals are
// being built already finds the real calls.
constinit SystemCalls systemCalls = RealSystemCalls;

}  // namespace Platform::Win32
