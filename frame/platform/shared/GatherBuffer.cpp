// The gathering, the same on every platform: one page-aligned buffer for the
// file being written, what the kernel has taken of it, and the flushes. It
// reaches the system only through the hooks of GatherBuffer.h and EndOfRun.h.
//
// 512 KiB: the kernel's share of a listing falls with the size of its
// writes (n = 11, medians of 21 interleaved rounds: 0.330 s of system time
// in 256 KiB writes, 0.286 s in 512 KiB, 0.277 s in 1 MiB, dd's 1 MiB writes
// 0.295 s; 64 KiB cost 10-20 % more than 256 KiB). 1 MiB would leave little
// of the 4 MiB we allow a run at n = 13. A flush that makes room writes whole
// pages only and moves the rest to the buffer's start, so every kernel write
// but a file's last starts at a page boundary and is whole pages long, as the
// page cache holds them (alone, that gave no measurable gain here: 0.330 s
// against 0.329 s for the unaligned writes before it).
//
// A stop may interrupt the writer at any instruction and flush. So `used`
// grows only after bytes are copied in, `flushed` only after the kernel took
// them, and everything else that changes them (a kernel write, the move of
// the tail, the drop after a failure) happens inside the kernel-write
// bracket, where a stop request waits.
#include "GatherBuffer.h"

#include <atomic>
#include <cstring>

#include "DirectWrites.h"
#include "DiskFiles.h"
#include "EndOfRun.h"

namespace Platform {
namespace {

static_assert(GatherCapacity % GatherPage == 0 && GatherPage % 128 == 0,
              "a text file's block never straddles a page, nor a page the buffer's end");

alignas(GatherPage) uint8_t buffer[GatherCapacity + GatherSlack];
std::atomic<uint32_t> used{0};  // bytes in the buffer
std::atomic<uint32_t> flushed{0};  // of those, bytes the kernel has taken
std::atomic<bool> holding{false};
Handle holder{};  // the file whose bytes the buffer holds, while holding
bool holderIsDiskFile = false;  // as its open found it

bool Holds(Handle handle) { return holding.load(std::memory_order_acquire) && holder == handle; }

enum class Extent : uint8_t { Everything, WholePages };

// Gives the gathered bytes to the kernel: all of them, or the whole pages,
// with the rest moved to the start. On failure the rest is dropped, as the
// waiting bytes of any failed write are.
int32_t Flush(Extent extent) {
    BeginKernelWrite();
    int32_t error = 0;
    bool stopping = false;
    uint32_t end = used.load(std::memory_order_relaxed);
    if (extent == Extent::WholePages) end = end / GatherPage * GatherPage;
    for (uint32_t from = flushed.load(std::memory_order_relaxed); from < end;) {
        const KernelWriteResult result = KernelWrite(holder, buffer + from, end - from);
        if (result.error != 0) {
            error = result.error;
            break;
        }
        from += result.written;
        flushed.store(from, std::memory_order_release);
        // A stop came during the write: it runs once the state is whole
        // again, and flushes what is left itself.
        if (StopIsDue()) {
            stopping = true;
            break;
        }
    }
    if (error != 0) {
        used.store(0, std::memory_order_release);
        flushed.store(0, std::memory_order_release);
    } else if (!stopping) {
        const uint32_t from = flushed.load(std::memory_order_relaxed);
        if (from != 0) {
            // The tail is less than a page and `from` at least one, so the
            // two never overlap.
            const uint32_t tail = used.load(std::memory_order_relaxed) - from;
            std::memcpy(buffer, buffer + from, tail);
            used.store(tail, std::memory_order_release);
            flushed.store(0, std::memory_order_release);
        }
    }
    EndKernelWrite();
    RunDueStop();
    return error;
}

// The buffer takes `handle`'s bytes from now on; another file's go out first.
int32_t HoldFor(Handle handle) {
    if (Holds(handle)) return 0;
    const int32_t error = holding.load(std::memory_order_acquire) ? Flush(Extent::Everything) : 0;
    holder = handle;
    holderIsDiskFile = IsDiskFile(handle);
    holding.store(true, std::memory_order_release);
    return error;
}

int32_t Gather(Handle handle, const uint8_t* bytes, uint32_t count) {
    if (!Holds(handle)) {
        if (const int32_t error = HoldFor(handle); error != 0) return error;
    }
    while (count > 0) {
        const uint32_t at = used.load(std::memory_order_relaxed);
        const uint32_t room = GatherCapacity - at;
        const uint32_t take = count < room ? count : room;
        std::memcpy(buffer + at, bytes, take);
        used.store(at + take, std::memory_order_release);
        bytes += take;
        count -= take;
        if (at + take == GatherCapacity) {
            if (const int32_t error = Flush(Extent::WholePages); error != 0) return error;
        }
    }
    return 0;
}

// The file is released: what it still had gathered is dropped with it.
void ForgetGathered(Handle handle) {
    if (!Holds(handle)) return;
    // Not holding first: a stop from here on finds nothing to flush.
    holding.store(false, std::memory_order_release);
    used.store(0, std::memory_order_release);
    flushed.store(0, std::memory_order_release);
}

}  // namespace

void DropUnflushedBytes() { used.store(flushed.load(std::memory_order_relaxed), std::memory_order_release); }

bool LastFlushCanWait() {
    return holding.load(std::memory_order_acquire) && !holderIsDiskFile &&
           flushed.load(std::memory_order_relaxed) < used.load(std::memory_order_relaxed);
}

int32_t HandOver(Handle handle, const uint8_t* bytes, uint32_t count, WriteMode mode) {
    if (mode == WriteMode::Gathered) return Gather(handle, bytes, count);
    if (Holds(handle)) {
        if (const int32_t error = Flush(Extent::Everything); error != 0) return error;
    }
    return WriteAll(handle, bytes, count);
}

int32_t GatherSpace(Handle handle, uint32_t count, uint8_t*& space, uint32_t& room) {
    int32_t error = 0;
    if (!Holds(handle))
        error = HoldFor(handle);
    else if (GatherCapacity - used.load(std::memory_order_relaxed) < count)
        error = Flush(Extent::WholePages);
    // After a failed flush the buffer is empty too: its bytes are lost.
    const uint32_t at = used.load(std::memory_order_relaxed);
    space = buffer + at;
    room = GatherCapacity - at;
    return error;
}

void HandOverInPlace(uint32_t count) {
    used.store(used.load(std::memory_order_relaxed) + count, std::memory_order_release);
}

int32_t FlushFile(Handle handle) { return Holds(handle) ? Flush(Extent::Everything) : 0; }

int32_t Release(Handle handle) {
    // Whatever was not flushed before the release is dropped with it.
    ForgetGathered(handle);
    const bool diskFile = IsDiskFile(handle);
    ForgetOpened(handle);
    return KernelClose(handle, diskFile);
}

void FlushDiskFile() {
    if (holding.load(std::memory_order_acquire) && holderIsDiskFile) (void)Flush(Extent::Everything);
}

void FlushAll() {
    if (holding.load(std::memory_order_acquire)) (void)Flush(Extent::Everything);
}

}  // namespace Platform
