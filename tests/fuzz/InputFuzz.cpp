// The fuzz target: arbitrary bytes as "input.txt", read as the programs read
// it (n and the line skip, then up to 100 values), each result checked
// against a model of the token rules written here from their description,
// not from the reader's code: the value or code 106, and where in the input
// the next read starts. Each input is read twice: in 128-byte reads, as from
// a disk file, and in reads of varying size, as from a pipe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzPlatform.h"
#include "ProgramFrame.h"
#include "TextFile.h"

namespace {

// ---- The model -----------------------------------------------------------

constexpr uint8_t EndByte = 0x1A;
constexpr size_t LongestToken = 32;

struct Model {
    const uint8_t* data;
    size_t size;
    size_t at = 0;  // the next byte to read

    bool AtEnd() const { return at >= size || data[at] == EndByte; }

    // 0 and the value, or 106.
    int32_t ReadInteger(int32_t& value) {
        value = 0;
        while (!AtEnd() && data[at] <= 0x20) ++at;
        if (AtEnd()) return 0;
        const size_t start = at;
        while (!AtEnd() && data[at] > 0x20 && at - start < LongestToken) ++at;
        return Parse(data + start, at - start, value) ? 0 : 106;
    }

    void SkipToNextLine() {
        while (!AtEnd())
            if (data[at++] == '\n') return;
    }

    static int Digit(uint8_t c, unsigned base) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        return d;
    }

    static bool Parse(const uint8_t* t, size_t n, int32_t& value) {
        size_t i = 0;
        bool negative = false;
        if (i < n && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
        unsigned base = 10;
        if (i < n && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
            base = 16;
            i += 1;
        } else if (i + 1 < n && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
        if (i == n) return false;
        uint64_t magnitude = 0;
        for (; i < n; ++i) {
            const int d = Digit(t[i], base);
            if (d < 0) return false;
            if (base == 16 && magnitude >= (uint64_t{1} << 28)) return false;
            if (base == 10 && magnitude > 214748364) return false;
            magnitude = magnitude * base + static_cast<unsigned>(d);
        }
        if (base == 10 && magnitude > (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1)) return false;
        // Hexadecimal is the 32-bit pattern; the sign negates it, wrapping.
        auto bits = static_cast<uint32_t>(magnitude);
        if (negative) bits = 0u - bits;
        value = static_cast<int32_t>(bits);
        return true;
    }
};

// ---- The reader against the model ---------------------------------------

[[noreturn]] void Mismatch(const char* what, long long got, long long expected) {
    std::fprintf(stderr, "reader and model differ: %s: %lld, model %lld\n", what, got, expected);
    std::abort();
}

// Where the reader's next byte comes from, in the input.
size_t ReaderAt(const TextFile& file) {
    // After the end of the file the buffer holds one end byte of its own.
    if (FuzzInput::ReachedEnd()) return FuzzInput::Delivered();
    return FuzzInput::Delivered() - (file.limit - file.position);
}

void ExpectSame(const TextFile& file, const Model& model, int32_t value, int32_t expected) {
    if (PendingIoError == 0 && value != expected) Mismatch("value", value, expected);
    // Also at the end: the reader stops in front of an end byte, and past
    // the file's last byte.
    if (ReaderAt(file) != model.at)
        Mismatch("next read starts at", static_cast<long long>(ReaderAt(file)),
                 static_cast<long long>(model.at));
}

void ReadAsTheProgramsDo(const uint8_t* data, size_t size, uint32_t (*chunk)(uint32_t)) {
    FuzzInput::Set(data, size, chunk);
    Model model{data, size};
    PendingIoError = 0;
    TextFile file{};
    BindFileName(file, "input.txt");
    OpenForReading(file);

    const int32_t n = ReadInteger(file);
    SkipToNextLine(file);
    int32_t expectedN = 0;
    const int32_t code = model.ReadInteger(expectedN);
    model.SkipToNextLine();
    if (PendingIoError != code) Mismatch("code of n", PendingIoError, code);
    ExpectSame(file, model, n, expectedN);
    if (code != 0) return;  // the run stops here

    // Quorvane goes on with the values.
    if (n < 1 || n > 100) return;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t value = ReadInteger(file);
        int32_t expected = 0;
        const int32_t valueCode = model.ReadInteger(expected);
        if (PendingIoError != valueCode) Mismatch("code of a value", PendingIoError, valueCode);
        ExpectSame(file, model, value, expected);
        if (valueCode != 0) return;
    }
    CloseTextFile(file);
    if (PendingIoError != 0) Mismatch("code of the close", PendingIoError, 0);
}

const uint8_t* pipeData = nullptr;
size_t pipeSize = 0;

uint32_t DiskChunk(uint32_t) { return 128; }
// 1 to 128 bytes, drawn from the input itself, so the fuzzer steers them too.
uint32_t PipeChunk(uint32_t nth) {
    if (pipeSize == 0) return 128;
    return 1 + pipeData[(nth * 7) % pipeSize] % 128;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAsTheProgramsDo(data, size, DiskChunk);
    pipeData = data;
    pipeSize = size;
    ReadAsTheProgramsDo(data, size, PipeChunk);
    return 0;
}
