// The last close of a written disk file, on a thread of its own: a
// work-around for Wine, which runs under Wine alone.
//
// What Wine does that Windows does not: the close of a file that was written
// can take long there (on ext4 the kernel writes back, inside the close, a
// file that Wine emptied at its open: a second or more at n = 11), and Wine
// turns a Ctrl-C into a signal that Linux hands to the main thread by
// preference, which a thread inside such a close takes only when the close
// returns; the event's thread then comes too late, the run having exited
// with 0 meanwhile. So the close runs here, while the main thread waits where
// a signal reaches it at once: in Sleep (Wine blocks the signals during a
// wait for an object, and Linux then hands the signal to another thread).
// Windows does not need this: a console event there comes on a thread of its
// own whatever the main thread does, and a close holds none up; there, and
// on the Windows path that the tests under Wine take as well, the caller
// closes its file itself.
//
// Only a large file's close takes long, and starting the thread costs a run
// some 5 ms under Wine: it starts once the disk files written hold more than
// SlowCloseBytes, in the kernel write that passes it, not at the close: Wine
// starts an event's thread inside its signal handler, which deadlocks when
// the signal comes while the main thread starts a thread, so that must not
// be where a Ctrl-C at the end is likely. And the start waits until the
// thread runs: Wine can crash when a process exits while one of its threads
// is still starting.
#include <atomic>

#include "SystemCalls.h"
#include "Win32.h"

namespace Platform::Win32 {
namespace {

// A listing of n = 9 (7 MB) closed in about a millisecond here, one of
// n = 10 (84 MB) in 4.5 to 9 ms, one of n = 11 (1 GB) in 0.1 s, and in a
// second or more on a busier disk.
constexpr uint64_t SlowCloseBytes = 32 << 20;
constexpr DWORD CloseGrace = 5;  // ms
// A close that took less (the caller looks every millisecond) is over too
// soon for an event to be likely to have come during it.
constexpr int64_t LongCloseMicroseconds = 3000;

struct ClosingThread {
    HANDLE thread = nullptr;
    HANDLE mainThread = nullptr;
    HANDLE work = nullptr;  // set when `handle` is to be closed
    HANDLE handle = nullptr;
    // The thread took `handle` up, and then closed it with `error`.
    std::atomic<bool> taken{false};
    std::atomic<bool> done{false};
    std::atomic<DWORD> error{0};
    std::atomic<bool> running{false};
    // Written by the main thread's kernel writes, until the start is tried.
    uint64_t bytesToDisk = 0;
    bool startTried = false;
};
ClosingThread closing;

// The thread never outlives the main thread: a process ends with its last
// thread, and with the main thread gone (under Wine a SIGQUIT ends the one
// thread it reaches) this one would keep it waiting for ever. It then ends
// with the main thread's status, and the process as it would have without it.
DWORD WINAPI CloseForTheMainThread(void*) {
    closing.running.store(true);
    const HANDLE wakers[] = {closing.work, closing.mainThread};
    while (::WaitForMultipleObjects(2, wakers, FALSE, INFINITE) == WAIT_OBJECT_0) {
        closing.taken.store(true);
        closing.error.store(systemCalls.CloseHandle(closing.handle) ? 0 : systemCalls.GetLastError());
        closing.done.store(true);
    }
    DWORD status = 0;
    return ::GetExitCodeThread(closing.mainThread, &status) ? status : 0;
}

int64_t Microseconds() {
    LARGE_INTEGER count{}, frequency{};
    if (!::QueryPerformanceCounter(&count) || !::QueryPerformanceFrequency(&frequency) ||
        frequency.QuadPart == 0)
        return 0;
    return count.QuadPart / frequency.QuadPart * 1000000 +
           count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

bool Gone(HANDLE thread) { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

void StartClosingThread() {
    closing.startTried = true;
    closing.work = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    closing.mainThread = HandleToThisThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION);
    if (closing.work == nullptr || closing.mainThread == nullptr) return;
    closing.thread = ::CreateThread(nullptr, 0, CloseForTheMainThread, nullptr, 0, nullptr);
    if (closing.thread == nullptr) return;
    // Unless a SIGQUIT ended it first.
    while (!closing.running.load() && !Gone(closing.thread)) ::Sleep(0);
}

}  // namespace

void NoteWrittenToDisk(uint32_t count) {
    if (closing.startTried) return;
    closing.bytesToDisk += count;
    if (closing.bytesToDisk <= SlowCloseBytes) return;
    if (UnderWine())
        StartClosingThread();
    else
        closing.startTried = true;
}

bool CloseOnClosingThread(HANDLE handle, int32_t& error) {
    if (closing.thread == nullptr) return false;
    closing.handle = handle;
    closing.taken.store(false);
    closing.done.store(false);
    const int64_t start = Microseconds();
    if (!::SetEvent(closing.work)) return false;
    while (!closing.done.load()) {
        if (Gone(closing.thread)) {
            // Ended from outside (under Wine a SIGQUIT ends the one thread it
            // reaches). Before it took the handle up, the caller closes it;
            // after, whether the close was done is unknown, and a second one
            // could close a handle the system has given out again: it is left
            // to the process's exit.
            if (!closing.taken.load()) return false;
            error = 0;
            return true;
        }
        ::Sleep(1);
    }
    // A Ctrl-C that came during a long close has its thread on the way to
    // the handler, and a busy machine can hold that thread up for longer
    // than the rest of the close took: the caller stays a moment longer
    // where the event reaches it. Only a run whose close took long pays it,
    // once.
    if (Microseconds() - start >= LongCloseMicroseconds) ::Sleep(CloseGrace);
    error = static_cast<int32_t>(closing.error.load());
    return true;
}

}  // namespace Platform::Win32
