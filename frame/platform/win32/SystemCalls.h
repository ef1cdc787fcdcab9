// The Win32 calls of the Windows layer's files and standard output, in one
// table, so that a test can make the N-th call fail with a chosen error,
// take fewer bytes than it was given, or answer another kind of file: what
// Wine cannot be made to do (a failed close, a short write, a share
// violation at will). The defaults are the real calls; a call that fails
// sets the thread's last error, as the real ones do, and the layer takes it
// through the table's GetLastError on the very next line.
//
// Beside the calls, the one question the layer asks of the system it runs
// on: whether that is Wine, whose work-arounds run there alone. A test sets
// it either way, so that Windows' own path is proven under Wine too.
//
// What goes around the table: the console handler, the exceptions and the
// process's end, which a test in-process cannot let happen, and the threads
// and events the layer makes for them.
#pragma once

#include "Win32.h"

namespace Platform::Win32 {

struct SystemCalls {
    HANDLE(WINAPI* CreateFileA)
    (LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
     DWORD attributes, HANDLE templateFile);
    BOOL(WINAPI* ReadFile)(HANDLE file, void* bytes, DWORD count, DWORD* delivered, OVERLAPPED* overlapped);
    BOOL(WINAPI* WriteFile)
    (HANDLE file, const void* bytes, DWORD count, DWORD* written, OVERLAPPED* overlapped);
    BOOL(WINAPI* CloseHandle)(HANDLE handle);
    DWORD(WINAPI* GetFileType)(HANDLE file);
    DWORD(WINAPI* GetLastError)();
    HANDLE(WINAPI* GetStdHandle)(DWORD which);
    // True under Wine: its ntdll exports wine_get_version, Windows' does not.
    bool (*UnderWine)();
};

extern SystemCalls systemCalls;
// The real calls, for a test to restore or to pass through to.
extern const SystemCalls RealSystemCalls;

}  // namespace Platform::Win32
