# The warnings every target is built with, in both CMake projects: the
# project itself and the Wine tests' harness, which is built for the build
# machine while the project is cross-built. A target takes them by linking
# quorvane_warnings.
option(QUORVANE_WERROR "Treat warnings as errors" OFF)
add_library(quorvane_warnings INTERFACE)
target_compile_options(quorvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  $<$<BOOL:${QUORVANE_WERROR}>:-Werror>)
