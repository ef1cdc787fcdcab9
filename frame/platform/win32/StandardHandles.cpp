// Standard output on Windows, as the error line finds it.
#include "LastWrites.h"
#include "Win32.h"

namespace Platform {

// A missing or closed standard output fails the write, which is ignored.
Handle StandardOutput() { return Win32::FrameHandle(::GetStdHandle(STD_OUTPUT_HANDLE)); }

bool StandardOutputCanWait() { return ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_DISK; }

}  // namespace Platform
