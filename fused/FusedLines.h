// What the fused forms of both listings share: the block of the last four
// levels, the two chunks a short line is built from, and the one way a block
// of lines reaches the file (reserve its room, build it, commit it, count it).
// Everything here is inline: it is the inner loop of both programs.
#pragma once

#include <array>
#include <cstdint>

#include "LineChunk.h"
#include "ProgramFrame.h"
#include "TextBatch.h"
#include "TextFile.h"

namespace FusedLines {

// The last four levels of a listing are one block of 4! lines, the last five
// one of 5!: a block of five levels takes one reservation and one hand-over
// for every 120 lines instead of every 24. A stop loses the block being built
// (see TextBatch.h): up to 120 finished lines besides the unfinished 128 bytes.
constexpr int32_t TableLevels = 4;
constexpr uint32_t TableLines = 24;
constexpr uint32_t FiveLevelLines = 5 * TableLines;

// The lines of a block of the last four or five levels.
constexpr uint32_t LinesOfLastLevels(int32_t levels) {
    return levels == TableLevels ? TableLines : FiveLevelLines;
}

// The orders in which a listing's last levels show the numbers left to them:
// line j shows at place p the number orders[j][p] of those left.
struct OrderTable {
    uint32_t count = 0;
    std::array<std::array<uint8_t, TableLevels>, TableLines> orders{};
};

// The first and the last 16 bytes of the lines being built: the text placed
// so far, zeros elsewhere.
struct LineEnds {
    LineChunk head;
    LineChunk tail;
};

// Lines of 16 to 32 bytes are two chunk stores each, the head at the line's
// start and the tail at its last 16 bytes, which overlap in the middle. All
// lines of a listing have the same length, so the geometry is set once.
struct ShortLineGeometry {
    static constexpr uint32_t Shortest = LineChunk::Bytes;
    static constexpr uint32_t Longest = 2 * LineChunk::Bytes;

    uint32_t lineLength = 0;
    uint32_t tailStart = 0;  // lineLength - 16

    static constexpr bool Fits(uint32_t length) { return length >= Shortest && length <= Longest; }
    void Set(uint32_t length) {
        lineLength = length;
        tailStart = length - LineChunk::Bytes;
    }

    // The ends with `strip` added, its anchor at byte `anchor` of the line.
    [[gnu::always_inline]] LineEnds Place(const LineEnds& ends, const TextStrip& strip, uint32_t anchor) const {
        return {ends.head | strip.Window(static_cast<int32_t>(anchor)),
                ends.tail | strip.Window(static_cast<int32_t>(anchor) - static_cast<int32_t>(tailStart))};
    }
};

// The line end between zeros, anchored at its end: the tail of every line.
inline constexpr TextStrip LineEndStrip = TextStrip::AnchoredAfter(LineEndBytes, LineEndLength);

// The line end as the low bytes of a word, for a writer that stores the end
// of a line with the numbers before it.
inline constexpr uint64_t LineEndWord = [] {
    uint64_t word = 0;
    for (uint32_t i = 0; i < LineEndLength; ++i) word |= uint64_t{LineEndBytes[i]} << (8 * i);
    return word;
}();

// Where a fused listing's lines go: the batch open on its file, reachable
// from every level of its recursion without being passed down. One per
// listing, open for the length of one call.
class FusedOutput {
public:
    // Runs `listing` with a batch open on `file`.
    template <typename Listing>
    void Run(TextFile& file, Listing&& listing) {
        TextBatch lines(file);
        CheckIo();
        batch_ = &lines;
        listing();
        batch_ = nullptr;
    }

    // A fused statement of `lines` lines of `lineLength` bytes: Reserve gives
    // the room they are built in, and a failed reservation ends the run
    // before anything is built; Commit takes the end of what was built and
    // counts the lines. The lines are built between the two, in the writer's
    // own loop rather than in a callback, which cost more instructions a line.
    [[gnu::always_inline]] uint8_t* Reserve(uint32_t lines, uint32_t lineLength) {
        uint8_t* const room = batch_->Reserve(lines * lineLength);
        CheckIo();
        return room;
    }
    [[gnu::always_inline]] void Commit(uint8_t* end, uint32_t lines, int64_t& count) {
        batch_->Commit(end);
        count += lines;
    }

private:
    TextBatch* batch_ = nullptr;
};

}  // namespace FusedLines
