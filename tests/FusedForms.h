// Runs one form of a listing into "output.txt" on the fake platform and
// returns what reached the file and in which pieces, so that the plain form
// (one statement per number) and the fused form can be held side by side.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePlatform.h"
#include "TextFile.h"

struct Drains {
    std::string bytes;                // everything that reached the file
    std::vector<std::string> blocks;  // the same, cut at every 128-byte block
    std::string last;                 // what the close handed over
    bool wholeBlocks = true;          // every hand-over before the close was whole blocks
    int64_t count = 0;                // the line count the listing reached
};

// Opens `file` on "output.txt", runs `listing`, writes the count line as the
// programs do and closes the file.
template <typename Listing>
Drains RunListing(TextFile& file, int64_t& count, Listing&& listing) {
    Fake::Reset();
    Fake::SetGatherCapacity(256 * 1024);
    PendingIoError = 0;
    Fake::AddFile("output.txt", "");
    count = 0;
    BindFileName(file, "output.txt");
    CreateForWriting(file);
    listing();
    Drains drains;
    drains.count = count;
    WriteInteger(file, count);
    WriteLineEnd(file);
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    const auto& writes = Fake::HandOvers();
    for (size_t i = 0; i < writes.size(); ++i) {
        const std::string& run = writes[i].bytes;
        drains.bytes += run;
        if (i + 1 == writes.size()) {
            drains.last = run;
        } else if (run.size() % TextBufferSize != 0) {
            drains.wholeBlocks = false;
        }
    }
    for (size_t at = 0; at < drains.bytes.size(); at += TextBufferSize)
        drains.blocks.push_back(drains.bytes.substr(at, TextBufferSize));
    for (const std::string& misuse : Fake::Misuses()) ADD_FAILURE() << "platform misuse: " << misuse;
    return drains;
}

// The fused form must hand the file the same bytes in the same blocks, and
// leave the same rest for the close.
inline void ExpectSameDrains(const Drains& plain, const Drains& fused) {
    EXPECT_TRUE(plain.wholeBlocks);
    EXPECT_TRUE(fused.wholeBlocks);
    EXPECT_EQ(plain.count, fused.count);
    EXPECT_EQ(plain.last, fused.last);
    ASSERT_EQ(plain.blocks.size(), fused.blocks.size());
    for (size_t i = 0; i < plain.blocks.size(); ++i)
        ASSERT_EQ(plain.blocks[i], fused.blocks[i]) << "block " << i;
}
