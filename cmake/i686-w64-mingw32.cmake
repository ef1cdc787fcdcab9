# 32-bit Windows (PE32), the programs' original platform, built with
# MinGW-w64 and run under Wine's 32-bit loader.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORVANE_MINGW_TARGET i686-w64-mingw32)
set(QUORVANE_WINE_LOADERS wine)

# The compiler's default target is the plain i686, which has no vector
# registers: every 16-byte store of a fused listing line then turns into four
# 32-bit ORs and stores with spills around them, and the 32-bit build spends
# about three times the 64-bit build's user time (doc/Windows.md measures
# it). SSE2 is on every processor a supported 32-bit Windows runs on (the
# Pentium 4 and the Athlon 64 onwards). Floating point goes to SSE as well, so both builds compute it
# alike, in the same registers; the tuning stays the compiler's generic one.
# On this target the compiler realigns the stack wherever SSE needs 16 bytes,
# since Windows hands threads and callbacks only 4-byte alignment.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
