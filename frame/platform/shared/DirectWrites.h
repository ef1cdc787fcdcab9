// The writes that are not gathered: a character device's hand-over, the
// error line, the answer to --help. Each goes to the kernel at once, through
// the layer's KernelWrite (GatherBuffer.h), until every byte is taken.
#pragma once

#include <cstdint>

#include "Platform.h"

namespace Platform {

// Loops KernelWrite over short writes and interruptions. Returns 0 or the
// error number.
int32_t WriteAll(Handle handle, const uint8_t* bytes, uint32_t count);

}  // namespace Platform
