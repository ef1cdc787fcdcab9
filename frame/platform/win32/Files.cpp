// Files on Windows: opening with the system's own share rules, telling the
// kind, reading, and releasing. Every error number is GetLastError of the
// failed call, taken on the very next line.
#include <atomic>

#include "DiskFiles.h"
#include "Win32.h"

namespace Platform {

using Win32::FrameHandle;
using Win32::SystemHandle;

namespace {

// Others may read the file meanwhile but not write it; the system refuses
// the open, with ERROR_SHARING_VIOLATION, while another process writes it, and
// a refused CREATE_ALWAYS leaves the other's file as it was.
int32_t Open(const char* name, DWORD access, DWORD disposition, Handle& handle) {
    const HANDLE opened = ::CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return static_cast<int32_t>(::GetLastError());
    handle = FrameHandle(opened);
    return 0;
}

// The last close of a file that was written can take long: the system may
// write the file back inside it (Wine on ext4 does, for a file it emptied at
// the open, for a second or more at n = 11). Under Wine a Ctrl-C is a signal
// that Linux hands to the main thread by preference, and a thread inside
// such a close takes it only when the close returns; the console thread that
// Wine then starts comes too late to end the run, which has exited with 0
// meanwhile. So a disk file that was written is closed by a thread of its
// own, while the main thread waits where a signal reaches it at once: in
// Sleep, since Wine blocks the signals during a wait for an object, and
// Linux then hands the signal to another thread, the closing one included.
// The thread is started with the first disk file opened for writing, not at
// the close: Wine starts the console thread inside its signal handler, which
// deadlocks when the signal comes while the main thread starts a thread. And
// the open waits until the thread runs: Wine can crash when a process exits
// while one of its threads is still starting. The thread also watches the
// main thread: under Wine a SIGQUIT ends the one thread it reaches, and with
// the main thread gone the process would wait for ever.
struct Closer {
    HANDLE thread = nullptr;
    HANDLE mainThread = nullptr;
    HANDLE work = nullptr;  // set when `handle` is to be closed
    HANDLE handle = nullptr;
    std::atomic<DWORD> error{0};
    std::atomic<bool> done{false};
    std::atomic<bool> running{false};
};
Closer closer;

DWORD WINAPI CloseForTheMainThread(void*) {
    closer.running.store(true);
    const HANDLE wakers[] = {closer.work, closer.mainThread};
    const DWORD count = closer.mainThread != nullptr ? 2 : 1;
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(count, wakers, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1) Win32::EndWithoutTheMainThread();
        if (woken != WAIT_OBJECT_0) return 0;
        closer.error.store(::CloseHandle(closer.handle) ? 0 : ::GetLastError());
        closer.done.store(true);
    }
}

void StartCloser() {
    if (closer.thread != nullptr) return;
    closer.work = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (closer.work == nullptr) return;
    closer.mainThread = Win32::HandleToThisThread(SYNCHRONIZE);
    DWORD id = 0;
    closer.thread = ::CreateThread(nullptr, 0, CloseForTheMainThread, nullptr, 0, &id);
    if (closer.thread == nullptr) return;
    Win32::NoteOwnThread(id);
    while (!closer.running.load()) ::Sleep(0);
}

int32_t Close(HANDLE handle) {
    return ::CloseHandle(handle) ? 0 : static_cast<int32_t>(::GetLastError());
}

}  // namespace

int32_t OpenForReading(const char* name, Handle& handle) {
    return Open(name, GENERIC_READ, OPEN_EXISTING, handle);
}

int32_t OpenForWriting(const char* name, Handle& handle, FileKind& kind) {
    const int32_t error = Open(name, GENERIC_WRITE, CREATE_ALWAYS, handle);
    if (error != 0) return error;
    const DWORD type = ::GetFileType(SystemHandle(handle));
    kind = type == FILE_TYPE_CHAR ? FileKind::CharacterDevice
           : type == FILE_TYPE_UNKNOWN ? FileKind::Unknown
                                       : FileKind::DiskOrPipe;
    NoteOpenedForWriting(handle, type == FILE_TYPE_DISK);
    if (type == FILE_TYPE_DISK) StartCloser();
    return 0;
}

int32_t Read(Handle handle, uint8_t* bytes, uint32_t capacity, uint32_t& delivered) {
    DWORD got = 0;
    if (::ReadFile(SystemHandle(handle), bytes, capacity, &got, nullptr)) {
        delivered = got;
        return 0;
    }
    const DWORD error = ::GetLastError();
    delivered = 0;
    // The writing end of a pipe was closed: the end of the input.
    return error == ERROR_BROKEN_PIPE ? 0 : static_cast<int32_t>(error);
}

int32_t NameTooLongError() { return ERROR_FILENAME_EXCED_RANGE; }

KernelWriteResult KernelWrite(Handle handle, const uint8_t* bytes, uint32_t count) {
    DWORD written = 0;
    if (!::WriteFile(SystemHandle(handle), bytes, count, &written, nullptr))
        return {0, static_cast<int32_t>(::GetLastError())};
    // A success that took nothing (a pipe in no-wait mode that is full) would
    // be asked again forever.
    if (written == 0 && count != 0) return {0, ERROR_WRITE_FAULT};
    return {written, 0};
}

int32_t Release(Handle handle) {
    ForgetGathered(handle);
    const bool diskFile = IsDiskFile(handle);
    ForgetOpened(handle);
    const HANDLE system = SystemHandle(handle);
    if (closer.thread == nullptr || !diskFile) return Close(system);
    closer.handle = system;
    closer.done.store(false);
    if (!::SetEvent(closer.work)) return Close(system);
    while (!closer.done.load()) {
        // The thread was ended from outside (under Wine a signal can reach
        // it): the file is closed here.
        if (::WaitForSingleObject(closer.thread, 0) == WAIT_OBJECT_0) return Close(system);
        ::Sleep(1);
    }
    return static_cast<int32_t>(closer.error.load());
}

}  // namespace Platform
