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

# The programs are dynamically linked, as the package ships them, and run
# on the target's loader and libraries as Debian installs them beside the
# build machine's own (libc6:arm64 and the like: .ci/run installs them). On a
# machine without those, -L points the emulator at the cross packages' copies
# instead. Never both: the loader of one and the C library of the other (the
# system's loader cache names the multiarch copies) make a program that
# hangs in its first fork.
find_program(QUORVANE_QEMU qemu-aarch64)
if(QUORVANE_QEMU)
  if(EXISTS /lib/ld-linux-aarch64.so.1)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU})
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU} -L ${QUORVANE_TARGET_ROOT})
  endif()
endif()
