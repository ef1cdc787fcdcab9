// malloc, calloc, realloc, aligned allocation and operator new all pass
// through here (glibc's own entry points do the work), so nothing allocates
// unseen. Not built under the sanitizers, which replace these functions
// themselves.
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {
std::atomic<uint64_t> allocations{0};
std::atomic<int> counting{0};

void Note() {
    if (counting.load(std::memory_order_relaxed) != 0) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    Note();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, size_t alignment, size_t size) {
    Note();
    *result = __libc_memalign(alignment, size);
    return *result == nullptr ? 12 : 0;
}
void free(void* pointer) { __libc_free(pointer); }
}

AllocationCounter::AllocationCounter() : start_(allocations.load()) { counting.fetch_add(1); }
AllocationCounter::~AllocationCounter() { counting.fetch_sub(1); }
uint64_t AllocationCounter::Count() const { return allocations.load() - start_; }

// The counter sees what a listing would do wrong, a heap allocation.
TEST(AllocationCounterTest, SeesAnAllocation) {
    AllocationCounter counter;
    std::string text(100, 'x');
    EXPECT_GE(counter.Count(), 1u);
}
