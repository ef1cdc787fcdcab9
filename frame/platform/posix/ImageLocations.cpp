// Locations: a code address relative to the image it lies in (the program,
// the C library, ...), so that one build prints the same location on every
// run, wherever the images were loaded.
#include <link.h>

#include "PosixLayer.h"

// Start of the program's image, relocated with it (GNU ld's default script).
extern "C" const char __executable_start[];

namespace Platform {
namespace Posix {
namespace {

// One load segment of an image, and the base its locations count from.
struct LoadSegment {
    uintptr_t start;
    uintptr_t end;
    uintptr_t base;
};
// Both programs load 25 on Linux: four for each of six images (the program,
// libstdc++, libgcc_s, libc, libm, the loader) and one for the vDSO. An
// address in a segment beyond the last one noted counts from the program.
constexpr int MostSegments = 32;
LoadSegment segments[MostSegments];
int segmentCount = 0;

int NoteSegments(dl_phdr_info* info, size_t, void*) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && segmentCount < MostSegments; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        segments[segmentCount++] = {start, start + header.p_memsz, info->dlpi_addr};
    }
    return 0;
}

}  // namespace

void NoteImages() {
    segmentCount = 0;
    dl_iterate_phdr(NoteSegments, nullptr);
}

uint32_t ImageLocation(uintptr_t address) {
    for (int i = 0; i < segmentCount; ++i) {
        const LoadSegment& segment = segments[i];
        if (address >= segment.start && address < segment.end) return LocationOf(address - segment.base);
    }
    return CodeLocation(reinterpret_cast<const void*>(address));
}

}  // namespace Posix

uint32_t CodeLocation(const void* address) {
    return LocationOf(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(__executable_start));
}

}  // namespace Platform
