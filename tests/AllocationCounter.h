// Counts the heap allocations a stretch of code makes: the test executable
// replaces malloc and its kin, and counts while a counter is alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ProgramRun.h"
#include "TextBatch.h"
#include "TextFile.h"

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations made since this counter began.
    uint64_t Count() const;

private:
    uint64_t start_;
};

// Opens `file` on a fresh "output.txt" (a disk file), then counts the
// allocations of `listing`, the count line and the close.
template <typename Listing>
uint64_t AllocationsOfListing(TextFile& file, int64_t& count, Listing&& listing) {
    TempDir dir;
    const std::string path = (dir.path() / "output.txt").string();
    count = 0;
    BindFileName(file, path.c_str());
    CreateForWriting(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_TRUE(CanFuseStatements(file));
    uint64_t allocations = 0;
    {
        AllocationCounter counter;
        listing();
        WriteInteger(file, count);
        WriteLineEnd(file);
        CloseTextFile(file);
        allocations = counter.Count();
    }
    EXPECT_EQ(PendingIoError, 0);
    return allocations;
}
