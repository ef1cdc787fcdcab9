// Linked into a test build of a program: the Windows layer takes Windows'
// own path under Wine too, without Wine's work-arounds. Set while the
// program's globals are built, before its main runs and asks.
#include "SystemCalls.h"

namespace {

struct WindowsPath {
    WindowsPath() {
        Platform::Win32::systemCalls.UnderWine = [] { return false; };
    }
} windowsPath;

}  // namespace
