// Counts the heap allocations a stretch of code makes: the test executable
// replaces malloc and its kin, and counts while a counter is alive.
#pragma once

#include <cstdint>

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
