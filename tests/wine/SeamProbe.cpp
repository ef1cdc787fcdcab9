// A test-only program: Quorvane2 itself (its main, compiled into this
// program under another name), run with one of the Windows layer's system
// calls failing as the arguments say, so that a test sees what a user of
// Windows would: the exit code, the error line and the bytes left in
// output.txt, for failures that Wine cannot be made to produce.
//   seam_probe STEP ERROR
// STEP is the call that fails with the system error number ERROR:
//   open    the open of input.txt (CreateFileA for reading)
//   create  the open of output.txt (CreateFileA for writing)
//   kind    the kind of output.txt (GetFileType answers FILE_TYPE_UNKNOWN)
//   read    every read of input.txt (ReadFile)
//   write   the first write into output.txt, after it took 20 bytes
//   close   the close of output.txt, after the system closed it
#include <cstdlib>
#include <cstring>

#include "SystemCalls.h"

int Quorvane2Main(int argc, char** argv);

namespace {

using Platform::Win32::RealSystemCalls;
using Platform::Win32::systemCalls;

DWORD failure = 0;
HANDLE output = INVALID_HANDLE_VALUE;
bool wrote = false;

HANDLE WINAPI FailOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD attributes, HANDLE templateFile, DWORD failing) {
    if (access == failing) {
        ::SetLastError(failure);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE opened =
        RealSystemCalls.CreateFileA(name, access, share, security, disposition, attributes, templateFile);
    if (access == GENERIC_WRITE) output = opened;
    return opened;
}
HANDLE WINAPI FailOpenForReading(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD attributes, HANDLE templateFile) {
    return FailOpen(name, access, share, security, disposition, attributes, templateFile, GENERIC_READ);
}
HANDLE WINAPI FailOpenForWriting(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD attributes, HANDLE templateFile) {
    return FailOpen(name, access, share, security, disposition, attributes, templateFile, GENERIC_WRITE);
}
HANDLE WINAPI NoteOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD attributes, HANDLE templateFile) {
    return FailOpen(name, access, share, security, disposition, attributes, templateFile, 0);
}

DWORD WINAPI FailKind(HANDLE) {
    ::SetLastError(failure);
    return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI FailRead(HANDLE, void*, DWORD, DWORD* delivered, OVERLAPPED*) {
    *delivered = 0;
    ::SetLastError(failure);
    return FALSE;
}

BOOL WINAPI FailWrite(HANDLE file, const void* bytes, DWORD count, DWORD* written, OVERLAPPED* overlapped) {
    if (file != output || wrote) return RealSystemCalls.WriteFile(file, bytes, count, written, overlapped);
    wrote = true;
    if (!RealSystemCalls.WriteFile(file, bytes, count < 20 ? count : 20, written, overlapped)) return FALSE;
    ::SetLastError(failure);
    return FALSE;
}

BOOL WINAPI FailClose(HANDLE handle) {
    const BOOL closed = RealSystemCalls.CloseHandle(handle);
    if (handle != output) return closed;
    ::SetLastError(failure);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    failure = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const char* step = argv[1];
    systemCalls.CreateFileA = NoteOpen;
    if (std::strcmp(step, "open") == 0)
        systemCalls.CreateFileA = FailOpenForReading;
    else if (std::strcmp(step, "create") == 0)
        systemCalls.CreateFileA = FailOpenForWriting;
    else if (std::strcmp(step, "kind") == 0)
        systemCalls.GetFileType = FailKind;
    else if (std::strcmp(step, "read") == 0)
        systemCalls.ReadFile = FailRead;
    else if (std::strcmp(step, "write") == 0)
        systemCalls.WriteFile = FailWrite;
    else if (std::strcmp(step, "close") == 0)
        systemCalls.CloseHandle = FailClose;
    else
        return 1;
    // The program is run as a user runs it: with no arguments.
    char* programArguments[] = {argv[0], nullptr};
    return Quorvane2Main(1, programArguments);
}
