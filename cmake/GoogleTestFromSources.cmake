# GoogleTest built by the cross compiler of the build, from the sources that
# Debian's libgtest-dev ships: a cross build has no GoogleTest of its target
# installed. It gives GTest::gtest and GTest::gtest_main, as find_package
# does for a native build.
set(QUORVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUORVANE_GOOGLETEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
