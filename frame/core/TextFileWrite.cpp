// The rare paths of writing: a full buffer, a wrong mode, a character device.
#include "TextFile.h"

#include "Codes.h"

int32_t DrainBuffer(TextFile& file) {
    // With nothing waiting, the platform layer is not called, so a statement end just after a
    // drain makes no empty write.
    if (file.position == 0) return 0;
    const auto mode = file.isCharDevice ? Platform::WriteMode::Direct : Platform::WriteMode::Gathered;
    const int32_t error = Platform::HandOver(file.handle, file.buffer, file.position, mode);
    // The waiting bytes are gone either way: a failed hand-over loses them.
    file.position = 0;
    return error;
}

// With 120 bytes waiting and a run of 20, the first pass copies 8 and drains 128; the second
// copies the other 12 to the front.
void WriteRunSlow(TextFile& file, const uint8_t* bytes, uint32_t count) {
    if (file.mode != FileMode::Writing) {
        SetPendingIoError(Code::NotOpenForWriting);
        return;
    }
    for (;;) {
        const uint32_t room = TextBufferSize - file.position;
        // Strictly less: a run that exactly fills the buffer is drained below, and the next pass
        // ends with count 0.
        if (count < room) {
            std::memcpy(file.buffer + file.position, bytes, count);
            file.position += count;
            return;
        }
        std::memcpy(file.buffer + file.position, bytes, room);
        // Set before the drain, which hands over exactly `position` bytes.
        file.position = TextBufferSize;
        if (const int32_t error = DrainBuffer(file); error != 0) {
            // The rest of the run is dropped.
            SetPendingIoError(error);
            return;
        }
        bytes += room;
        count -= room;
    }
}

void WriteCharacterSlow(TextFile& file, uint8_t c) {
    if (file.mode != FileMode::Writing) {
        SetPendingIoError(Code::NotOpenForWriting);
        return;
    }
    // WriteCharacter can leave the buffer full, so it is drained here before the new byte is
    // stored at index 0.
    if (file.position == TextBufferSize) {
        if (const int32_t error = DrainBuffer(file); error != 0) {
            SetPendingIoError(error);
            return;
        }
    }
    file.buffer[file.position++] = c;
}

void EndWriteStatementSlow(TextFile& file) {
    switch (file.mode) {
        // Nothing to drain; in WriteLineEnd, the WriteRun before this has already stored
        // NotOpenForWriting.
        case FileMode::Reading: return;
        case FileMode::Writing:
            if (file.isCharDevice) {
                if (const int32_t error = DrainBuffer(file); error != 0) SetPendingIoError(error);
            }
            return;
        case FileMode::NeverBound:
        case FileMode::Closed: SetPendingIoError(Code::NotOpen); return;
    }
}
