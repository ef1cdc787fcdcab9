# Included by CPack before it makes each release file (the package's
# CPACK_PROJECT_CONFIG_FILE).
include(${CPACK_QUORVANE_SOURCE_DIR}/cmake/SourceDate.cmake)

# A cross build's package: dpkg-shlibdeps computes its Depends from the
# target architecture's libraries (libc6:arm64 and the like, installed
# beside the build machine's own), not from the build machine's.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
