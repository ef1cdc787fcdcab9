# Included by CPack before it makes each release file (the package's
# CPACK_PROJECT_CONFIG_FILE).
include(${CPACK_QUORVANE_SOURCE_DIR}/cmake/SourceDate.cmake)

# A cross build's package: dpkg-shlibdeps computes its Depends from the
# target architecture's libraries (libc6:arm64 and the like, installed
# beside the build machine's own), not from the build machine's.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()

# Without dpkg-shlibdeps CPack makes the package all the same, with no
# Depends at all, and without file(1) it stops halfway: both are asked for
# before anything is made.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(missing "")
  foreach(tool_and_package dpkg-shlibdeps:dpkg-dev file:file)
    string(REPLACE ":" ";" tool_and_package ${tool_and_package})
    list(GET tool_and_package 0 tool)
    list(GET tool_and_package 1 package)
    find_program(found_${tool} ${tool} NO_CACHE)
    if(NOT found_${tool})
      list(APPEND missing ${package})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing " " missing)
    message(FATAL_ERROR "The Debian package's Depends need:\n  apt-get install ${missing}\n")
  endif()
endif()
