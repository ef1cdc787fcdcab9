// Fused statements built in the gather buffer.
#include "TextBatch.h"

#include <cstring>

TextBatch::TextBatch(TextFile& file) : file_(file) {
    // The bytes waiting in the file's buffer become the start of the batch.
    uint8_t waiting[TextBufferSize];
    const uint32_t count = file_.position;
    std::memcpy(waiting, file_.buffer, count);
    file_.position = 0;
    uint32_t room = 0;
    if (const int32_t error = Platform::GatherSpace(file_.handle, LongestReserve, begin_, room);
        error != 0)
        Fail(error);
    std::memcpy(begin_, waiting, count);
    end_ = begin_ + count;
    limit_ = begin_ + room;
}

uint32_t TextBatch::HandOverWholeBlocks() {
    if (failed_) {
        end_ = begin_;
        return 0;
    }
    const auto pending = static_cast<uint32_t>(end_ - begin_);
    const uint32_t whole = pending / TextBufferSize * TextBufferSize;
    if (whole != 0) Platform::HandOverInPlace(whole);
    begin_ += whole;
    return pending - whole;
}

uint8_t* TextBatch::Reserve(uint32_t count) {
    const uint32_t rest = HandOverWholeBlocks();
    if (count + rest <= static_cast<uint32_t>(limit_ - begin_)) return end_;

    // The gather buffer is full: it goes to the kernel, and the part of a
    // block not yet handed over moves to its start.
    uint8_t part[TextBufferSize];
    std::memcpy(part, begin_, rest);
    uint32_t room = 0;
    if (const int32_t error = Platform::GatherSpace(file_.handle, count + rest, begin_, room);
        error != 0)
        Fail(error);
    std::memcpy(begin_, part, rest);
    end_ = begin_ + rest;
    limit_ = begin_ + room;
    return end_;
}

void TextBatch::Fail(int32_t error) {
    // The waiting bytes are lost and nothing of this batch reaches the file
    // any more; the writer keeps valid room until its CheckIo ends the run.
    SetPendingIoError(error);
    failed_ = true;
}

TextBatch::~TextBatch() {
    const uint32_t rest = HandOverWholeBlocks();
    if (failed_) return;
    std::memcpy(file_.buffer, begin_, rest);
    file_.position = rest;
}
