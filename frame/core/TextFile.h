// The text file variable and its ten operations. Operations never stop the
// run: a failure stores its code with SetPendingIoError and the caller's
// CheckIo decides. The common paths of writing are inline; drains, mode
// errors and everything rare are out of line.
#pragma once

#include <cstdint>
#include <cstring>

#include "IntegerText.h"
#include "Platform.h"
#include "ProgramFrame.h"

constexpr uint32_t TextBufferSize = 128;
constexpr uint32_t LongestFileName = 259;

// The end of every line written.
constexpr uint8_t LineEndBytes[] = {'\r', '\n'};
constexpr uint32_t LineEndLength = sizeof LineEndBytes;

// A new, all-zero variable is never bound.
enum class FileMode : uint8_t { NeverBound = 0, Closed, Reading, Writing };

struct TextFile {
    Platform::Handle handle;  // valid while open
    FileMode mode;
    uint32_t position;  // reading: next byte to hand out; writing: bytes waiting
    uint32_t limit;     // reading: valid bytes in buffer
    bool isCharDevice;  // every write statement drains at once
    bool nameTooLong;   // the bound name did not fit; opening it fails
    char name[LongestFileName + 1];
    uint8_t buffer[TextBufferSize];
};

// Binds the name (a zero-ended byte string) and leaves the variable closed,
// abandoning any open handle and waiting bytes.
void BindFileName(TextFile& file, const char* name);
void OpenForReading(TextFile& file);
void CreateForWriting(TextFile& file);
int32_t ReadInteger(TextFile& file);
void SkipToNextLine(TextFile& file);
void CloseTextFile(TextFile& file);

// The internal steps that the operations share.
enum class NextResult : uint8_t { Byte, EndOfInput };
NextResult NextChar(TextFile& file, uint8_t& byte);
NextResult SkipBlanks(TextFile& file);
// One system read of up to 128 bytes. Returns 0 or the error number.
int32_t FillBuffer(TextFile& file);
// Hands the waiting bytes over to the platform layer: one kernel write at
// once on a character device, a copy into the gather buffer otherwise (which
// flushes the buffer when it fills). The buffer is empty afterwards whether
// or not it succeeded. Returns 0 or the error number.
int32_t DrainBuffer(TextFile& file);

// Out-of-line halves of the inline operations below.
void WriteRunSlow(TextFile& file, const uint8_t* bytes, uint32_t count);
void WriteCharacterSlow(TextFile& file, uint8_t c);
void EndWriteStatementSlow(TextFile& file);

// Puts a run of bytes into the buffer; a run that fills the buffer drains it
// at once.
[[gnu::always_inline]] inline void WriteRun(TextFile& file, const uint8_t* bytes, uint32_t count) {
    if (__builtin_expect(file.mode == FileMode::Writing && count < TextBufferSize - file.position, 1)) {
        std::memcpy(file.buffer + file.position, bytes, count);
        file.position += count;
        return;
    }
    WriteRunSlow(file, bytes, count);
}

[[gnu::always_inline]] inline void WriteInteger(TextFile& file, int32_t value) {
    char text[LongestIntegerText + 1];
    char* const end = text + sizeof text;
    const char* const first = FormatInteger(value, end);
    WriteRun(file, reinterpret_cast<const uint8_t*>(first), static_cast<uint32_t>(end - first));
}

// The count line: the number of lines written, which outgrows 32 bits.
inline void WriteInteger(TextFile& file, int64_t value) {
    char text[LongestCountText];
    char* const end = text + sizeof text;
    const char* const first = FormatInteger(value, end);
    WriteRun(file, reinterpret_cast<const uint8_t*>(first), static_cast<uint32_t>(end - first));
}

// A buffer that this fills goes out only with the next byte, at a statement
// end on a character device, or at the close.
[[gnu::always_inline]] inline void WriteCharacter(TextFile& file, uint8_t c) {
    if (__builtin_expect(file.mode == FileMode::Writing && file.position < TextBufferSize, 1)) {
        file.buffer[file.position++] = c;
        return;
    }
    WriteCharacterSlow(file, c);
}

// Ends a write statement: drains only on a character device.
[[gnu::always_inline]] inline void EndWriteStatement(TextFile& file) {
    if (__builtin_expect(file.mode == FileMode::Writing && !file.isCharDevice, 1)) return;
    EndWriteStatementSlow(file);
}

[[gnu::always_inline]] inline void WriteLineEnd(TextFile& file) {
    WriteRun(file, LineEndBytes, LineEndLength);
    EndWriteStatement(file);
}
