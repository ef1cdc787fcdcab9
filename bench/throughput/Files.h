// What the driver does with the files its writers leave: their sizes, their
// removal, and the byte check of a program's file against its baseline's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Throughput {

std::optional<uint64_t> FileSize(const std::string& path);

void Remove(const std::string& path);

// An empty string when the files are byte-identical; else where they part.
std::string CompareFiles(const std::string& left, const std::string& right);

}  // namespace Throughput
