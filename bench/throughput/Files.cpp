/*
 * Helpers for the files that the measured writers leave behind. FileSize and Remove each wrap one
 * system call, while CompareFiles walks two files in step, one chunk at a time, and stops at the
 * first place where they part. Its verdict is text for a reader, and an empty one means no
 * difference was found.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Throughput {

// Gives no value when stat fails, so a missing file stays distinct from an empty one, whose size
// is 0.
std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

// The result is dropped on purpose: callers also remove names that may never have been created.
void Remove(const std::string& path) { (void)unlink(path.c_str()); }

// Streams both files through two buffers mapped for the comparison and
// unmapped after it, so that the memory this process holds stays small.
std::string CompareFiles(const std::string& left, const std::string& right) {
    constexpr size_t Chunk = 1 << 20;
    const int a = open(left.c_str(), O_RDONLY | O_CLOEXEC);
    const int b = open(right.c_str(), O_RDONLY | O_CLOEXEC);
    void* area = mmap(nullptr, 2 * Chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::string verdict;
    if (a < 0 || b < 0 || area == MAP_FAILED) {
        verdict = "cannot open both files";
    } else {
        auto* bufferA = static_cast<uint8_t*>(area);
        uint8_t* bufferB = bufferA + Chunk;
        uint64_t offset = 0;
        for (;;) {
            // Fill both chunks fully, so that short reads never misalign them.
            size_t gotA = 0;
            size_t gotB = 0;
            ssize_t got;
            while (gotA < Chunk && (got = read(a, bufferA + gotA, Chunk - gotA)) > 0) gotA += static_cast<size_t>(got);
            while (gotB < Chunk && (got = read(b, bufferB + gotB, Chunk - gotB)) > 0) gotB += static_cast<size_t>(got);
            // The shared prefix is compared before the lengths, so a differing byte is reported
            // ahead of an earlier end of one file.
            const size_t common = std::min(gotA, gotB);
            if (std::memcmp(bufferA, bufferB, common) != 0) {
                const size_t at = static_cast<size_t>(
                    std::mismatch(bufferA, bufferA + common, bufferB).first - bufferA);
                // Offsets count from 0: a mismatch at index 5 of the second chunk gives 1048576 +
                // 5 = 1048581.
                verdict = "first difference at byte " + std::to_string(offset + at);
                break;
            }
            if (gotA != gotB) {
                verdict = "one file ends at byte " + std::to_string(offset + common);
                break;
            }
            // Equal but short chunks mean both files are done. Files of exactly 1 MiB need another
            // pass, which reads 0 bytes from each and ends here.
            if (gotA < Chunk) break;
            offset += Chunk;
        }
    }
    if (area != MAP_FAILED) munmap(area, 2 * Chunk);
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return verdict;
}

}  // namespace Throughput
