// Standard output on Windows: the error line's raw writes.
#include "Win32.h"

namespace Platform {

void WriteStandardOutput(const char* bytes, uint32_t count) {
    // A missing or closed standard output fails the write, which is ignored.
    (void)WriteAll(Win32::FrameHandle(::GetStdHandle(STD_OUTPUT_HANDLE)),
                   reinterpret_cast<const uint8_t*>(bytes), count);
}

}  // namespace Platform
