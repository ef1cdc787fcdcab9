# 64-bit Windows (PE32+), built with MinGW-w64 and run under Wine's 64-bit
# loader.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORVANE_MINGW_TARGET x86_64-w64-mingw32)
set(QUORVANE_WINE_LOADERS wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
