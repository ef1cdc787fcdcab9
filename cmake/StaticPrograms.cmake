# Static programs for any Linux (QUORVANE_STATIC): the programs, and the
# fault probe that the tests run beside them, link the C and C++ libraries
# in, as position-independent static programs (static-pie) that the kernel
# loads at a random address and that need no loader and no library on the
# machine that runs them. They keep every protection of the hardened build:
# the same objects, relocations read-only and bound at the start.
#
# Nothing the programs use needs the C library's shared parts: they look up
# no user or host (name service), set no locale and load nothing (dlopen).
# In them the C library is part of the program, so a location in it is
# relative to the program's own image, like every other.
if(NOT QUORVANE_STATIC)
  return()
endif()
if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "QUORVANE_STATIC makes static programs for Linux; the Windows builds are static already")
endif()
# The flag goes after the -pie that a position-independent program's link
# line ends with, which it replaces (the last of the two counts): hence a
# link item, not a link option.
# The fault probe exists where the tests are built; a renamed one must not
# leave the fault rows running on a dynamic program.
set(static_programs Quorvane2 Quorvane)
if(QUORVANE_TESTS)
  list(APPEND static_programs fault_probe)
endif()
foreach(program IN LISTS static_programs)
  if(NOT TARGET ${program})
    message(FATAL_ERROR "QUORVANE_STATIC: no target ${program} to link statically")
  endif()
  target_link_libraries(${program} PRIVATE -static-pie)
endforeach()
