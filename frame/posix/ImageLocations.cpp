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

struct Image {
    uintptr_t start;
    uintptr_t end;
    uintptr_t base;
};
constexpr int MostImages = 32;
Image images[MostImages];
int imageCount = 0;

int NoteImage(dl_phdr_info* info, size_t, void*) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && imageCount < MostImages; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        images[imageCount++] = {start, start + segment.p_memsz, info->dlpi_addr};
    }
    return 0;
}

}  // namespace

void NoteImages() {
    imageCount = 0;
    dl_iterate_phdr(NoteImage, nullptr);
}

uint32_t ImageLocation(uintptr_t address) {
    for (int i = 0; i < imageCount; ++i) {
        const Image& image = images[i];
        if (address >= image.start && address < image.end) return LocationOf(address - image.base);
    }
    return CodeLocation(reinterpret_cast<const void*>(address));
}

}  // namespace Posix

uint32_t CodeLocation(const void* address) {
    return LocationOf(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(__executable_start));
}

}  // namespace Platform
