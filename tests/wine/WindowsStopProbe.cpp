// A test-only program on the frame of a Windows build, for the end of a run
// that a test interrupts with Ctrl-Cs: it hands bytes over for "output.txt"
// and then waits, so that a test knows exactly what the file must hold.
//   wait N        N bytes ('a' to 'z', over and over) handed over and
//                 gathered, no kernel write yet; then the file "ready", and
//                 a wait of up to a minute for the run to be ended
//   flushing      FlushingCount bytes handed over, then more space asked
//                 for than the buffer has left: the whole pages go to the
//                 kernel, and the last few thousand bytes stay gathered
//                 while that write is in flight; once it returns, the same
//                 wait as above
//   spent K       200 letters written to "output.txt" (one 128-byte block
//                 handed over), then a failed check (28) with K bytes of
//                 the stack left
// In the first two, every kernel write into a disk file first makes the
// file "writing1", "writing2", ... and then takes half a second, so that a
// test can send a request during it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GatherBuffer.h"
#include "Platform.h"
#include "ProgramFrame.h"
#include "SystemCalls.h"
#include "TextFile.h"

namespace {

using Platform::Win32::RealSystemCalls;

void Mark(const std::string& name) {
    const HANDLE file = RealSystemCalls.CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) (void)RealSystemCalls.CloseHandle(file);
}

// Called by the main thread or by the thread that ends the run, one at a
// time.
BOOL WINAPI SlowDiskWrite(HANDLE file, const void* bytes, DWORD count, DWORD* written, OVERLAPPED* overlapped) {
    static unsigned writes = 0;
    if (RealSystemCalls.GetFileType(file) == FILE_TYPE_DISK) {
        Mark("writing" + std::to_string(++writes));
        ::Sleep(500);
    }
    return RealSystemCalls.WriteFile(file, bytes, count, written, overlapped);
}

uint8_t Letters[1 << 20];

Platform::Handle OpenOutput() {
    Platform::Handle handle = -1;
    Platform::FileKind kind{};
    if (Platform::OpenForWriting("output.txt", handle, kind) != 0) std::exit(5);
    return handle;
}

void HandOver(Platform::Handle handle, uint32_t from, uint32_t count) {
    if (Platform::HandOver(handle, Letters + from, count, Platform::WriteMode::Gathered) != 0) std::exit(6);
}

[[noreturn]] void AwaitTheEnd() {
    Mark("ready");
    ::Sleep(60 * 1000);
    std::exit(3);
}

// With a kernel write of whole pages in flight, the bytes past the last
// whole page stay gathered: the space asked for is more than the buffer has
// left, so the whole pages before it go to the kernel first.
constexpr uint32_t FlushingCount = Platform::GatherCapacity - 1000;

[[noreturn]] void HandOverWhileFlushing(Platform::Handle handle) {
    constexpr uint32_t Asked = 4096;
    static_assert(FlushingCount % Platform::GatherPage != 0 && Platform::GatherCapacity - FlushingCount < Asked);
    HandOver(handle, 0, FlushingCount);
    uint8_t* space = nullptr;
    uint32_t room = 0;
    if (Platform::GatherSpace(handle, Asked, space, room) != 0 || room < Asked) std::exit(6);
    AwaitTheEnd();
}

// Descends in small frames until `left` bytes of the stack's usable part
// are left below the deepest one, and fails a check there.
[[gnu::noinline]] int StopWithStackLeft(uintptr_t floor, uintptr_t left) {
    volatile char frame[32];
    frame[0] = 1;
    if (reinterpret_cast<uintptr_t>(&frame[0]) > floor + left) return StopWithStackLeft(floor, left) + frame[0];
    SetPendingIoError(28);
    CheckIo();
    return frame[0];
}

// Where the stack overflows: above its last page, which is never committed,
// and the guard page. On Windows the guarantee that the layer sets at start
// (the stack kept for the overflow's handler) lies above them too; Wine
// raises the overflow at the guard page all the same.
uintptr_t StackFloor() {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(&region, &region, sizeof region) == 0) std::exit(7);
    ULONG guarantee = 0;
    if (!RealSystemCalls.UnderWine() && !::SetThreadStackGuarantee(&guarantee)) std::exit(7);
    constexpr uintptr_t Page = 4096;
    return reinterpret_cast<uintptr_t>(region.AllocationBase) + 2 * Page + guarantee;
}

TextFile output;

}  // namespace

int main(int argc, char** argv) {
    for (uint32_t i = 0; i < sizeof Letters; ++i) Letters[i] = static_cast<uint8_t>('a' + i % 26);
    ConsoleMode = true;
    StartProgram();
    if (argc < 2) return 1;
    const uint32_t count = argc >= 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 0;
    if (std::strcmp(argv[1], "spent") == 0) {
        BindFileName(output, "output.txt");
        CreateForWriting(output);
        CheckIo();
        for (int i = 0; i < 200; ++i) WriteCharacter(output, static_cast<uint8_t>('a' + i % 26));
        CheckIo();
        return StopWithStackLeft(StackFloor(), count) == 0 ? 3 : 4;
    }
    if (count > sizeof Letters) return 1;
    Platform::Win32::systemCalls.WriteFile = SlowDiskWrite;
    const Platform::Handle handle = OpenOutput();
    if (std::strcmp(argv[1], "wait") == 0) {
        HandOver(handle, 0, count);
        AwaitTheEnd();
    }
    if (std::strcmp(argv[1], "flushing") == 0) HandOverWhileFlushing(handle);
    return 1;
}
