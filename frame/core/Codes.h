// The codes the frame gives of its own, beside the system's error numbers: a
// file statement used on a variable in the wrong mode, a token that is not a
// whole number, and the programs' stop for a value their storage cannot hold.
#pragma once

#include <cstdint>

namespace Code {

constexpr int32_t NotBound = 102;            // opened, but never bound to a name
constexpr int32_t NotOpen = 103;             // closed or ended while not open
constexpr int32_t NotOpenForReading = 104;   // read while not open for reading
// Written while not open for writing. CreateForWriting gives it too when the
// system cannot tell the kind of the file it just created.
constexpr int32_t NotOpenForWriting = 105;
constexpr int32_t InvalidNumber = 106;       // a token that is no whole number in range
constexpr int32_t RangeError = 201;          // a value beyond the storage that holds it

}  // namespace Code
