// Many lines written as one statement: the fused form of a listing on a disk
// file or a pipe. The lines are built in place, in the platform layer's gather
// buffer, and handed over in whole 128-byte blocks: the file receives the same
// bytes in the same blocks as from one statement per number, and a failed
// hand-over ends the run before any later byte goes out.
//
// The whole blocks go over at each Reserve and when the batch closes, not as
// each one is finished, so a stop loses more than one statement per number
// would: the unfinished block and every line built since the last Reserve, up
// to one reservation (the listings reserve room for 120 lines at most).
// Handing the blocks over as they finish needs at least a store for every
// line, of where the finished lines end (doc/Performance.md, "What a line
// costs", says what that cost).
//
// One statement per number copies every byte twice and checks it three
// times; building the text in place brings a listing close to the speed of
// the disk (doc/Performance.md).
#pragma once

#include <cstdint>

#include "TextFile.h"

// True when the file may take fused statements: open for writing, and not a
// character device, which must see every statement drained at once.
inline bool CanFuseStatements(const TextFile& file) {
    return file.mode == FileMode::Writing && !file.isCharDevice;
}

// While a batch is open, the file's own buffer is empty (its waiting bytes
// stand at the start of the batch) and nothing else writes to the file.
class TextBatch {
public:
    // The longest run one Reserve may ask for. A writer may store up to
    // Platform::GatherSlack bytes past the end of the run it reserved.
    static constexpr uint32_t LongestReserve = 64 * 1024;

    explicit TextBatch(TextFile& file);
    // Hands the whole blocks over and puts the rest back into the file's
    // buffer, where the statements after the batch find it.
    ~TextBatch();
    TextBatch(const TextBatch&) = delete;
    TextBatch& operator=(const TextBatch&) = delete;

    // Hands the whole blocks written so far to the file and returns where the
    // next `count` bytes go; they are built there in place and count as
    // written once Commit is given their end. A failure is stored with
    // SetPendingIoError and everything waiting is lost: the caller's CheckIo
    // then ends the run.
    uint8_t* Reserve(uint32_t count);
    void Commit(uint8_t* end) { end_ = end; }

private:
    // Hands over the whole blocks; returns the number of bytes left.
    uint32_t HandOverWholeBlocks();
    void Fail(int32_t error);

    TextFile& file_;
    uint8_t* begin_ = nullptr;  // first byte not yet handed over
    uint8_t* end_ = nullptr;    // first byte not yet written
    uint8_t* limit_ = nullptr;  // end of the room the platform gave
    bool failed_ = false;  // a hand-over failed: nothing more goes out
};
