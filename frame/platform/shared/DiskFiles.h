// Which files open for writing are disk files, as each open found them: the
// layer asks the system once, at the open, and keeps the answer with the
// handle until its release. A disk file's writes end by themselves; a pipe
// whose reader stopped reading can keep one waiting for ever.
#pragma once

#include "Platform.h"

namespace Platform {

// Given to each layer's OpenForWriting, and to the release.
void NoteOpenedForWriting(Handle handle, bool diskFile);
void ForgetOpened(Handle handle);
// The answer kept for `handle`; false for one the layer never noted.
bool IsDiskFile(Handle handle);

}  // namespace Platform
