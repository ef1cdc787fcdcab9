# What both Windows cross builds share: Debian's MinGW-w64 compilers for
# QUORVANE_MINGW_TARGET, a statically linked program, and Wine to run what the
# build makes. The POSIX-threads variant of the compilers is the one whose
# C++ library has std::thread, which the tests use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL beside the .exe: the C++ library, libgcc and winpthreads are linked
# in, and only the system's own DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# ctest runs every test program through Wine. Debian's /usr/bin/wine picks the
# 32-bit loader and hands a 64-bit program to a second process, so the loader
# that fits the target is named directly: a test that signals the program
# must reach the program's own process.
find_program(QUORVANE_WINE NAMES ${QUORVANE_WINE_LOADERS} HINTS /usr/lib/wine)
if(QUORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_WINE})
endif()
