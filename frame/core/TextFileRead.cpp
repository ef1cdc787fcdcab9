// Reading whole numbers: one look-ahead byte at a time from the 128-byte
// buffer, tokens collected into a fixed area and then converted as a whole.
#include "TextFile.h"

#include "Codes.h"

namespace {

constexpr uint8_t EndOfInputByte = 0x1A;
constexpr uint8_t LineFeed = 0x0A;

// Every byte up to 0x20 separates tokens; 0x1A never gets this far.
bool IsBlank(uint8_t byte) { return byte <= 0x20; }

}  // namespace

int32_t FillBuffer(TextFile& file) {
    file.position = 0;
    file.limit = 0;
    return Platform::Read(file.handle, file.buffer, TextBufferSize, file.limit);
}

NextResult NextChar(TextFile& file, uint8_t& byte) {
    if (file.mode != FileMode::Reading) {
        SetPendingIoError(Code::NotOpenForReading);
        return NextResult::EndOfInput;
    }
    for (;;) {
        if (file.position < file.limit) {
            const uint8_t next = file.buffer[file.position];
            // The end-of-input byte stays where it is, so the end lasts.
            if (next == EndOfInputByte) return NextResult::EndOfInput;
            ++file.position;
            byte = next;
            return NextResult::Byte;
        }
        if (const int32_t error = FillBuffer(file); error != 0) {
            // limit stays 0: the next call asks the system again.
            SetPendingIoError(error);
            return NextResult::EndOfInput;
        }
        if (file.limit == 0) {
            // The end of the file becomes an end-of-input byte in the buffer,
            // and the system is not asked again.
            file.buffer[0] = EndOfInputByte;
            file.limit = 1;
            return NextResult::EndOfInput;
        }
    }
}

NextResult SkipBlanks(TextFile& file) {
    uint8_t byte = 0;
    for (;;) {
        if (NextChar(file, byte) == NextResult::EndOfInput) return NextResult::EndOfInput;
        if (!IsBlank(byte)) {
            --file.position;
            return NextResult::Byte;
        }
    }
}

int32_t ReadInteger(TextFile& file) {
    if (SkipBlanks(file) == NextResult::EndOfInput) return 0;

    uint8_t token[LongestToken + 1];
    uint32_t length = 0;
    uint8_t byte = 0;
    // A longer run of token bytes is split: the 33rd byte is left for the
    // next read.
    while (length < LongestToken) {
        if (NextChar(file, byte) == NextResult::EndOfInput) break;
        if (IsBlank(byte)) {
            --file.position;
            break;
        }
        token[length++] = byte;
    }
    token[length] = 0;

    int32_t value = 0;
    if (!ParseInteger(token, length, value)) {
        SetPendingIoError(Code::InvalidNumber);
        return 0;
    }
    return value;
}

void SkipToNextLine(TextFile& file) {
    uint8_t byte = 0;
    while (NextChar(file, byte) == NextResult::Byte && byte != LineFeed) {
    }
}
