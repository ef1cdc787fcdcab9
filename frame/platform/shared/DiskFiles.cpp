// The answers of the opens for writing, kept in a small table: a run has
// only a few files open at once (these programs, two). Should more be open
// for writing at once than the table holds, the others count as no disk
// file, which costs only that a second stop request during their last flush
// ends the process at once.
#include "DiskFiles.h"

namespace Platform {
namespace {

struct Opened {
    Handle handle;
    bool inUse;
    bool diskFile;
};
constexpr int MostOpenAtOnce = 16;
Opened opened[MostOpenAtOnce];

}  // namespace

void NoteOpenedForWriting(Handle handle, bool diskFile) {
    ForgetOpened(handle);
    for (Opened& entry : opened) {
        if (entry.inUse) continue;
        entry = {handle, true, diskFile};
        return;
    }
}

void ForgetOpened(Handle handle) {
    for (Opened& entry : opened)
        if (entry.inUse && entry.handle == handle) entry.inUse = false;
}

bool IsDiskFile(Handle handle) {
    for (const Opened& entry : opened)
        if (entry.inUse && entry.handle == handle) return entry.diskFile;
    return false;
}

}  // namespace Platform
