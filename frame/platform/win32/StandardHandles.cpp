// Standard output on Windows, as the error line finds it.
#include "StandardOutput.h"
#include "SystemCalls.h"
#include "Win32.h"

namespace Platform {

using Win32::systemCalls;

// A missing or closed standard output fails the write, which is ignored.
Handle StandardOutput() { return Win32::FrameHandle(systemCalls.GetStdHandle(STD_OUTPUT_HANDLE)); }

bool StandardOutputCanWait() {
    return systemCalls.GetFileType(systemCalls.GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_DISK;
}

}  // namespace Platform
