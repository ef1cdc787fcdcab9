// Code locations on Windows: relative to the base of the image the address
// lies in, so that one build prints the same location on every run wherever
// the system loaded it. For the program, `addr2line -e PROGRAM.exe` takes the
// image base (0x400000 for 32 bits, 0x140000000 for 64) plus the location.
#include "Win32.h"

// The program's own image, as the linker places it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace Platform {
namespace {

uint32_t Relative(const void* address, const void* base) {
    return LocationOf(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(base));
}

}  // namespace

uint32_t CodeLocation(const void* address) { return Relative(address, &__ImageBase); }

namespace Win32 {

// VirtualQuery takes no lock, so this is safe while the main thread is
// suspended anywhere, inside the loader too.
uint32_t ImageLocation(const void* address) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(address, &region, sizeof region) == sizeof region && region.Type == MEM_IMAGE)
        return Relative(address, region.AllocationBase);
    return CodeLocation(address);
}

}  // namespace Win32
}  // namespace Platform
