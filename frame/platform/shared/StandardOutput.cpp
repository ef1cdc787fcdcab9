// The one write of a process that only answers --help or --version, before
// any run.
#include "StandardOutput.h"

#include "DirectWrites.h"

namespace Platform {

int32_t WriteStandardOutput(const char* text, uint32_t count) {
    return WriteAll(StandardOutput(), reinterpret_cast<const uint8_t*>(text), count);
}

}  // namespace Platform
