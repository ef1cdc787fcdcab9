# 64-bit Arm Linux (arm64), cross-built with Debian's aarch64 compiler and run
# under qemu-user: ctest starts every test program through the emulator, and
# the black-box tests start the programs through it (tests/ProgramRun.cpp).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target's C and C++ libraries, as Debian's cross packages install them.
set(QUORVANE_TARGET_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${QUORVANE_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs are dynamically linked, as the package ships them; -L shows
# the emulator where the target's loader and libraries are.
find_program(QUORVANE_QEMU qemu-aarch64)
if(QUORVANE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU} -L ${QUORVANE_TARGET_ROOT})
endif()
