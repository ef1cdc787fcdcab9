// Gathering on Windows: the blocks a text file on a disk or a pipe drains are
// gathered here and reach the system in large writes; a character device
// (the console, NUL) gets one WriteFile per drain. Every byte handed over
// reaches the file at FlushFile and at every end of the run.
//
// The end of the run may come on another thread (a console event) while the
// main thread stands at any instruction: `used` grows only after a block is
// copied in, `sent` only after the system took those bytes, and the main
// thread's kernel writes are bracketed so that the ending thread waits for a
// write in flight to return.
#include <atomic>
#include <cstring>

#include "Win32.h"

namespace Platform {
namespace {

// 256 KiB as on Linux; a multiple of the text file's 128-byte block, so a
// block never straddles two kernel writes.
constexpr uint32_t GatherCapacity = 256 * 1024;
alignas(64) uint8_t gatherBuffer[GatherCapacity + GatherSlack];
volatile Handle gatherHandle = -1;
volatile uint32_t gatherUsed = 0;  // bytes in the buffer
volatile uint32_t gatherSent = 0;  // of those, bytes the system has taken
std::atomic<uint32_t> kernelWriteInFlight{0};

// Hands the gathered bytes to the system. On failure the rest is dropped, as
// the waiting bytes of any failed write are.
int32_t FlushGathered() {
    int32_t result = 0;
    const HANDLE handle = Win32::SystemHandle(gatherHandle);
    while (gatherSent < gatherUsed) {
        Win32::BeginKernelWrite();
        DWORD written = 0;
        const BOOL ok = ::WriteFile(handle, gatherBuffer + gatherSent, gatherUsed - gatherSent,
                                    &written, nullptr);
        const DWORD error = ok ? 0 : ::GetLastError();
        if (!ok) {
            result = static_cast<int32_t>(error);
            gatherSent = gatherUsed;
        } else if (written == 0) {
            result = ERROR_WRITE_FAULT;  // a success that took nothing would repeat forever
            gatherSent = gatherUsed;
        } else {
            gatherSent = gatherSent + written;
        }
        Win32::EndKernelWrite();
    }
    gatherUsed = 0;
    gatherSent = 0;
    return result;
}

int32_t Gather(Handle handle, const uint8_t* bytes, uint32_t count) {
    if (gatherHandle != handle) {
        if (const int32_t error = FlushGathered(); error != 0) return error;
        gatherHandle = handle;
    }
    while (count > 0) {
        const uint32_t room = GatherCapacity - gatherUsed;
        const uint32_t take = count < room ? count : room;
        std::memcpy(gatherBuffer + gatherUsed, bytes, take);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gatherUsed = gatherUsed + take;
        bytes += take;
        count -= take;
        if (gatherUsed == GatherCapacity) {
            if (const int32_t error = FlushGathered(); error != 0) return error;
        }
    }
    return 0;
}

}  // namespace

int32_t Write(Handle handle, const uint8_t* bytes, uint32_t count, WriteMode mode) {
    if (mode == WriteMode::Gathered) return Gather(handle, bytes, count);
    if (gatherHandle == handle) {
        if (const int32_t error = FlushGathered(); error != 0) return error;
    }
    return Win32::WriteAll(Win32::SystemHandle(handle), bytes, count);
}

int32_t GatherSpace(Handle handle, uint32_t count, uint8_t*& space, uint32_t& room) {
    int32_t error = 0;
    if (gatherHandle != handle || GatherCapacity - gatherUsed < count) {
        // After a failed flush the buffer is empty too: its bytes are lost.
        error = FlushGathered();
        gatherHandle = handle;
    }
    space = gatherBuffer + gatherUsed;
    room = GatherCapacity - gatherUsed;
    return error;
}

void GatherCommit(Handle handle, uint32_t count) {
    (void)handle;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gatherUsed = gatherUsed + count;
}

int32_t FlushFile(Handle handle) { return gatherHandle == handle ? FlushGathered() : 0; }

int32_t Release(Handle handle) {
    if (gatherHandle == handle) {
        // Whatever was not flushed before the release is dropped with it.
        gatherUsed = 0;
        gatherSent = 0;
        gatherHandle = -1;
    }
    if (!::CloseHandle(Win32::SystemHandle(handle))) return static_cast<int32_t>(::GetLastError());
    return 0;
}

void FlushAll() {
    if (gatherHandle != -1) (void)FlushGathered();
}

namespace Win32 {

void BeginKernelWrite() {
    kernelWriteInFlight.store(1);
    if (EndClaimedElsewhere()) {
        kernelWriteInFlight.store(0);
        WaitForEnd();
    }
}

void EndKernelWrite() {
    kernelWriteInFlight.store(0);
    if (EndClaimedElsewhere()) WaitForEnd();
}

bool KernelWriteInFlight() { return kernelWriteInFlight.load() != 0; }

void DropUnsentGathered() { gatherUsed = gatherSent; }

}  // namespace Win32
}  // namespace Platform
