// Files on Windows: opening with the system's own share rules, telling the
// kind, reading, and the raw write and close under the gathering (which
// releases the file: GatherBuffer.cpp). Every error number is GetLastError of the
// failed call, taken on the very next line.
#include "DiskFiles.h"
#include "SystemCalls.h"
#include "Win32.h"

namespace Platform {

using Win32::FrameHandle;
using Win32::SystemHandle;
using Win32::systemCalls;

namespace {

// Others may read the file meanwhile but not write it; the system refuses
// the open, with ERROR_SHARING_VIOLATION, while another process writes it, and
// a refused CREATE_ALWAYS leaves the other's file as it was.
int32_t Open(const char* name, DWORD access, DWORD disposition, Handle& handle) {
    const HANDLE opened = systemCalls.CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return static_cast<int32_t>(systemCalls.GetLastError());
    handle = FrameHandle(opened);
    return 0;
}

int32_t Close(HANDLE handle) {
    return systemCalls.CloseHandle(handle) ? 0 : static_cast<int32_t>(systemCalls.GetLastError());
}

}  // namespace

int32_t OpenForReading(const char* name, Handle& handle) {
    return Open(name, GENERIC_READ, OPEN_EXISTING, handle);
}

int32_t OpenForWriting(const char* name, Handle& handle, FileKind& kind) {
    const int32_t error = Open(name, GENERIC_WRITE, CREATE_ALWAYS, handle);
    if (error != 0) return error;
    const DWORD type = systemCalls.GetFileType(SystemHandle(handle));
    kind = type == FILE_TYPE_CHAR ? FileKind::CharacterDevice
           : type == FILE_TYPE_UNKNOWN ? FileKind::Unknown
                                       : FileKind::DiskOrPipe;
    NoteOpenedForWriting(handle, type == FILE_TYPE_DISK);
    return 0;
}

int32_t Read(Handle handle, uint8_t* bytes, uint32_t capacity, uint32_t& delivered) {
    DWORD got = 0;
    if (systemCalls.ReadFile(SystemHandle(handle), bytes, capacity, &got, nullptr)) {
        delivered = got;
        return 0;
    }
    const DWORD error = systemCalls.GetLastError();
    delivered = 0;
    // The writing end of a pipe was closed: the end of the input.
    return error == ERROR_BROKEN_PIPE ? 0 : static_cast<int32_t>(error);
}

int32_t NameTooLongError() { return ERROR_FILENAME_EXCED_RANGE; }

KernelWriteResult KernelWrite(Handle handle, const uint8_t* bytes, uint32_t count) {
    DWORD written = 0;
    if (!systemCalls.WriteFile(SystemHandle(handle), bytes, count, &written, nullptr))
        return {0, static_cast<int32_t>(systemCalls.GetLastError())};
    // A success that took nothing (a pipe in no-wait mode that is full) would
    // be asked again forever.
    if (written == 0 && count != 0) return {0, ERROR_WRITE_FAULT};
    if (IsDiskFile(handle)) Win32::NoteWrittenToDisk(written);
    return {written, 0};
}

int32_t KernelClose(Handle handle, bool diskFile) {
    const HANDLE system = SystemHandle(handle);
    // A disk file's last close can take long under Wine (WineClosingThread.cpp).
    int32_t error = 0;
    if (diskFile && Win32::CloseOnClosingThread(system, error)) return error;
    return Close(system);
}

}  // namespace Platform
