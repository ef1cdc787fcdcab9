# What the release files need beyond this machine's own compiler, checked
# when the package tree is configured: without it the package workflow would
# fail minutes later, deep in one of the other trees. A missing piece stops
# the configure with one line that names the Debian packages to install; the
# package-host preset makes this machine's package alone and needs none of
# them.
set(missing_packages "")
# Each program or library of another architecture, and the Debian package
# that brings it.
set(needed
  PROGRAM x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  PROGRAM i686-w64-mingw32-g++-posix   g++-mingw-w64-i686-posix
  PROGRAM aarch64-linux-gnu-g++        g++-aarch64-linux-gnu
  # The arm64 package's Depends come from the target's own libraries,
  # installed beside this machine's (multiarch).
  FILE    /usr/lib/aarch64-linux-gnu/libc.so.6       libc6:arm64
  FILE    /usr/lib/aarch64-linux-gnu/libstdc++.so.6  libstdc++6:arm64
  FILE    /usr/lib/aarch64-linux-gnu/libgcc_s.so.1   libgcc-s1:arm64
  # What computes each package's Depends.
  PROGRAM dpkg-shlibdeps               dpkg-dev
  PROGRAM file                         file
  # What a test adds to see the stop (a program no machine has).
  ${QUORVANE_ALSO_NEEDED})
while(needed)
  list(POP_FRONT needed kind what package)
  if(kind STREQUAL "PROGRAM")
    find_program(found_${what} ${what} NO_CACHE)
    set(present ${found_${what}})
  elseif(EXISTS ${what})
    set(present ON)
  else()
    set(present OFF)
  endif()
  if(NOT present)
    list(APPEND missing_packages ${package})
  endif()
endwhile()
if(missing_packages)
  list(JOIN missing_packages " " missing)
  set(architecture "")
  if(missing MATCHES ":arm64")
    set(architecture "dpkg --add-architecture arm64 && apt-get update && ")
  endif()
  # The command stands on a line of its own, indented, which CMake does not
  # wrap: one line to copy.
  message(FATAL_ERROR "The release files need Debian packages that are missing here:\n"
                      "  ${architecture}apt-get install ${missing}\n"
                      "or make this machine's .deb alone: cmake --workflow --preset package-host")
endif()

# The release's Debian packages are built on amd64, and the arm64 ones
# cross-built from there.
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "amd64")
  message(FATAL_ERROR "The release files are built on amd64, not on '${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}'"
                      " (cmake --workflow --preset package-host makes this machine's .deb alone)")
endif()
