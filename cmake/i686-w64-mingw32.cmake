# 32-bit Windows (PE32), the programs' original platform, built with
# MinGW-w64 and run under Wine's 32-bit loader.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORVANE_MINGW_TARGET i686-w64-mingw32)
set(QUORVANE_WINE_LOADERS wine)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
