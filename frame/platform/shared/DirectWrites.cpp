/*
 * Passes the caller's bytes straight to the kernel, ungathered, stopping at the first error.
 */
#include "DirectWrites.h"

#include "GatherBuffer.h"

namespace Platform {

int32_t WriteAll(Handle handle, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        const KernelWriteResult result = KernelWrite(handle, bytes, count);
        // Bytes taken by earlier rounds stay written, their number unreported.
        if (result.error != 0) return result.error;
        bytes += result.written;
        count -= result.written;
    }
    return 0;
}

}  // namespace Platform
