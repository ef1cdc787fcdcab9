// The platform under the fuzz target: "input.txt" is the fuzzer's bytes, in
// memory, delivered in reads of the sizes the target asks for. Nothing else
// of the platform is used; a call of it is a fault of the target.
#include "FuzzPlatform.h"

#include <cstdlib>
#include <cstring>

namespace FuzzInput {
namespace {

const uint8_t* data = nullptr;
size_t size = 0;
size_t offset = 0;  // next byte a read delivers
uint32_t (*chunkAt)(uint32_t nth) = nullptr;
uint32_t reads = 0;
bool lastReadWasEnd = false;

}  // namespace

void Set(const uint8_t* bytes, size_t count, uint32_t (*chunk)(uint32_t nth)) {
    data = bytes;
    size = count;
    offset = 0;
    chunkAt = chunk;
    reads = 0;
    lastReadWasEnd = false;
}

size_t Delivered() { return offset; }
bool ReachedEnd() { return lastReadWasEnd; }

}  // namespace FuzzInput

namespace Platform {

int32_t OpenForReading(const char*, Handle& handle) {
    handle = 3;
    return 0;
}

int32_t Read(Handle, uint8_t* bytes, uint32_t capacity, uint32_t& delivered) {
    using namespace FuzzInput;
    uint32_t chunk = chunkAt(++reads);
    if (chunk > capacity) chunk = capacity;
    const size_t left = size - offset;
    delivered = static_cast<uint32_t>(left < chunk ? left : chunk);
    std::memcpy(bytes, data + offset, delivered);
    offset += delivered;
    lastReadWasEnd = delivered == 0;
    return 0;
}

int32_t Release(Handle) { return 0; }

// Never reached by a reading run.
int32_t OpenForWriting(const char*, Handle&, FileKind&) { std::abort(); }
int32_t HandOver(Handle, const uint8_t*, uint32_t, WriteMode) { std::abort(); }
int32_t GatherSpace(Handle, uint32_t, uint8_t*&, uint32_t&) { std::abort(); }
void HandOverInPlace(uint32_t) { std::abort(); }
int32_t FlushFile(Handle) { std::abort(); }
int32_t NameTooLongError() { std::abort(); }
void WriteErrorLine(const char*, uint32_t, int32_t) { std::abort(); }
void InstallStopHandler(StopHandler) { std::abort(); }
void RemoveStopHandler() { std::abort(); }
void ClaimEnd() { std::abort(); }
void FlushDiskFile() { std::abort(); }
void ArmExitAtOnce(int32_t) { std::abort(); }
void FlushAll() { std::abort(); }
void ExitProcess(int32_t) { std::abort(); }
uint32_t CodeLocation(const void*) { std::abort(); }

}  // namespace Platform
