// Binding, opening and closing a text file variable.
#include "TextFile.h"

#include "Codes.h"

namespace {

// Opening for reading and for writing are one procedure, given the mode.
void OpenTextFile(TextFile& file, FileMode wanted) {
    if (file.mode == FileMode::NeverBound) {
        SetPendingIoError(Code::NotBound);
        return;
    }
    // An open variable is closed first; a code that close stores stays
    // pending and the open goes on.
    if (file.mode == FileMode::Reading || file.mode == FileMode::Writing) CloseTextFile(file);

    file.mode = wanted;
    file.position = 0;
    file.limit = 0;
    file.isCharDevice = false;

    int32_t error;
    Platform::FileKind kind = Platform::FileKind::DiskOrPipe;
    if (file.nameTooLong)
        error = Platform::NameTooLongError();
    else if (wanted == FileMode::Reading)
        error = Platform::OpenForReading(file.name, file.handle);
    else
        error = Platform::OpenForWriting(file.name, file.handle, kind);
    if (error != 0) {
        file.mode = FileMode::Closed;
        SetPendingIoError(error);
        return;
    }
    if (wanted == FileMode::Reading) return;

    switch (kind) {
        case Platform::FileKind::Unknown:
            (void)Platform::Release(file.handle);
            file.mode = FileMode::Closed;
            SetPendingIoError(Code::NotOpenForWriting);
            return;
        case Platform::FileKind::CharacterDevice:
            file.isCharDevice = true;
            return;
        case Platform::FileKind::DiskOrPipe:
            return;
    }
}

}  // namespace

void BindFileName(TextFile& file, const char* name) {
    file = TextFile{};
    const size_t length = std::strlen(name);
    // A longer name is not cut: opening the variable fails instead.
    if (length > LongestFileName)
        file.nameTooLong = true;
    else
        std::memcpy(file.name, name, length + 1);
    file.mode = FileMode::Closed;
}

void OpenForReading(TextFile& file) { OpenTextFile(file, FileMode::Reading); }

void CreateForWriting(TextFile& file) { OpenTextFile(file, FileMode::Writing); }

void CloseTextFile(TextFile& file) {
    if (file.mode != FileMode::Reading && file.mode != FileMode::Writing) {
        SetPendingIoError(Code::NotOpen);
        return;
    }
    if (file.mode == FileMode::Writing) {
        // The last drain hands the buffer's bytes over, and the flush then
        // gives the kernel everything the platform layer gathered; if either
        // fails the variable stays open for writing, with an empty buffer.
        int32_t error = DrainBuffer(file);
        if (error == 0) error = Platform::FlushFile(file.handle);
        if (error != 0) {
            SetPendingIoError(error);
            return;
        }
    }
    file.mode = FileMode::Closed;
    if (const int32_t error = Platform::Release(file.handle); error != 0) SetPendingIoError(error);
}
