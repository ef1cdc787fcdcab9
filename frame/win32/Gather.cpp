// Gathering: the blocks a text file on a disk or a pipe drains are gathered
// here and reach the system in large writes; a character device (the
// console, NUL) gets one write per drain. Every byte handed over reaches the
// file at FlushFile and at every end of the run. It reaches the system only
// through the layer's hooks (KernelWrite and the kernel-write bracket).
//
// A stop may halt the writer at any instruction outside the bracket and
// flush: `used` grows only after bytes are copied in, `sent` only after the
// system took them, and every other change of the two happens inside the
// bracket.
#include <atomic>
#include <cstring>

#include "Win32.h"

namespace Platform {
namespace {

// 256 KiB, a multiple of the text file's 128-byte block, so a block never
// straddles two kernel writes.
constexpr uint32_t GatherCapacity = 256 * 1024;
alignas(64) uint8_t buffer[GatherCapacity + GatherSlack];
std::atomic<uint32_t> used{0};  // bytes in the buffer
std::atomic<uint32_t> sent{0};  // of those, bytes the system has taken
std::atomic<bool> holding{false};
Handle holder{};  // the file whose bytes the buffer holds, while holding

bool Holds(Handle handle) { return holding.load() && holder == handle; }

// Hands every gathered byte to the system. On failure the rest is dropped,
// as the waiting bytes of any failed write are.
int32_t Send() {
    BeginKernelWrite();
    int32_t error = 0;
    bool stopping = false;
    const uint32_t end = used.load();
    for (uint32_t from = sent.load(); from < end;) {
        const KernelWriteResult result = KernelWrite(holder, buffer + from, end - from);
        if (result.error != 0) {
            error = result.error;
            break;
        }
        from += result.written;
        sent.store(from);
        if (StopIsDue()) {
            stopping = true;
            break;
        }
    }
    if (!stopping) {
        used.store(0);
        sent.store(0);
    }
    EndKernelWrite();
    RunDueStop();
    return error;
}

int32_t HoldFor(Handle handle) {
    if (Holds(handle)) return 0;
    const int32_t error = holding.load() ? Send() : 0;
    holder = handle;
    holding.store(true);
    return error;
}

int32_t Gather(Handle handle, const uint8_t* bytes, uint32_t count) {
    if (const int32_t error = HoldFor(handle); error != 0) return error;
    while (count > 0) {
        const uint32_t at = used.load();
        const uint32_t room = GatherCapacity - at;
        const uint32_t take = count < room ? count : room;
        std::memcpy(buffer + at, bytes, take);
        used.store(at + take);
        bytes += take;
        count -= take;
        if (at + take == GatherCapacity) {
            if (const int32_t error = Send(); error != 0) return error;
        }
    }
    return 0;
}

}  // namespace

void DropUnsentBytes() { used.store(sent.load()); }

void ForgetGathered(Handle handle) {
    if (!Holds(handle)) return;
    // Not holding first: a stop from here on finds nothing to send.
    holding.store(false);
    used.store(0);
    sent.store(0);
}

int32_t WriteAll(Handle handle, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        const KernelWriteResult result = KernelWrite(handle, bytes, count);
        if (result.error != 0) return result.error;
        bytes += result.written;
        count -= result.written;
    }
    return 0;
}

int32_t Write(Handle handle, const uint8_t* bytes, uint32_t count, WriteMode mode) {
    if (mode == WriteMode::Gathered) return Gather(handle, bytes, count);
    if (Holds(handle)) {
        if (const int32_t error = Send(); error != 0) return error;
    }
    return WriteAll(handle, bytes, count);
}

int32_t GatherSpace(Handle handle, uint32_t count, uint8_t*& space, uint32_t& room) {
    int32_t error = 0;
    if (!Holds(handle))
        error = HoldFor(handle);
    else if (GatherCapacity - used.load() < count)
        error = Send();
    // After a failed flush the buffer is empty too: its bytes are lost.
    const uint32_t at = used.load();
    space = buffer + at;
    room = GatherCapacity - at;
    return error;
}

void GatherCommit(Handle handle, uint32_t count) {
    (void)handle;
    used.store(used.load() + count);
}

int32_t FlushFile(Handle handle) { return Holds(handle) ? Send() : 0; }

void FlushAll() {
    if (holding.load()) (void)Send();
}

}  // namespace Platform
