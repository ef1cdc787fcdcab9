// Sixteen bytes of a line as one vector, for the fused forms of the listings:
// a short line is built from a few chunks held in registers, each a load, an
// OR and a store, instead of a store per number.
//
// Plain GCC vector extensions, which the compiler lowers to whatever the
// target has (SSE2 on any x86-64). The vector sits inside a struct so that
// passing and returning a chunk is ordinary on every target, a 32-bit one
// without SSE included.
#pragma once

#include <cstdint>
#include <cstring>

struct LineChunk {
    static constexpr uint32_t Bytes = 16;
    using Vector = uint8_t __attribute__((vector_size(Bytes)));

    Vector bytes{};

    [[gnu::always_inline]] static LineChunk Load(const uint8_t* from) {
        LineChunk chunk;
        std::memcpy(&chunk.bytes, from, Bytes);
        return chunk;
    }
    [[gnu::always_inline]] void Store(uint8_t* to) const { std::memcpy(to, &bytes, Bytes); }
    [[gnu::always_inline]] friend LineChunk operator|(LineChunk a, LineChunk b) {
        return {a.bytes | b.bytes};
    }
};

// A piece of text (a number and its blank, or the line end) between runs of
// zeros, so that any 16-byte window of a line holds it where it stands with a
// single load: Window(q) is the chunk whose byte q is the strip's anchor, the
// text's bytes outside the chunk cut off, every other byte 0. The anchor is
// the text's first byte, or for a strip made by AnchoredAfter the byte after
// its last, for a writer that knows where its text ends.
struct TextStrip {
    static constexpr uint32_t Margin = 2 * LineChunk::Bytes;  // q from -32 to 32
    static constexpr uint32_t LongestText = 16;

    uint8_t bytes[Margin + LongestText + Margin]{};

    constexpr TextStrip() = default;
    constexpr TextStrip(const uint8_t* text, uint32_t length) : TextStrip(text, length, Margin) {}
    static constexpr TextStrip AnchoredAfter(const uint8_t* text, uint32_t length) {
        return TextStrip(text, length, Margin - length);
    }

    [[gnu::always_inline]] LineChunk Window(int32_t q) const {
        return LineChunk::Load(bytes + static_cast<int32_t>(Margin) - q);
    }

private:
    constexpr TextStrip(const uint8_t* text, uint32_t length, uint32_t first) {
        for (uint32_t i = 0; i < length; ++i) bytes[first + i] = text[i];
    }
};
