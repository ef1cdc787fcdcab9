# Every release file, in one place: the tree whose presets make it (its
# configure, build and package presets share the name), and the file's name.
# The package workflow makes them in this order and SHA256SUMS lists them so;
# the last two are made where the files are gathered, not by a tree of their
# own. Included by cmake/Packaging.cmake, and by any script that needs the
# list: quorvane_release_files(1.0 trees names). Run as a script,
# `cmake -DVERSION=1.0 -P cmake/ReleaseFiles.cmake` prints the names, one a
# line.
#
# quorvane_release_files(VERSION TREES NAMES) sets TREES to the pairs
# "preset file" of the files that a tree makes, and NAMES to the name of
# every release file, SHA256SUMS last.
function(quorvane_release_files version trees names)
  set(pairs
    # The Debian packages, each with its debug symbols.
    package                    quorvane_${version}_amd64.deb
    package                    quorvane-dbgsym_${version}_amd64.deb
    package-linux-arm64        quorvane_${version}_arm64.deb
    package-linux-arm64        quorvane-dbgsym_${version}_arm64.deb
    # The static programs for any Linux, and their debug files.
    package-linux-static-amd64 quorvane-${version}-linux-amd64.tar.gz
    package-linux-static-amd64 quorvane-${version}-linux-amd64-debug.tar.gz
    package-linux-static-arm64 quorvane-${version}-linux-arm64.tar.gz
    package-linux-static-arm64 quorvane-${version}-linux-arm64-debug.tar.gz
    # The Windows builds, and their debug files.
    package-windows-x86        quorvane-${version}-win32.zip
    package-windows-x86        quorvane-${version}-win32-debug.zip
    package-windows-x64        quorvane-${version}-win64.zip
    package-windows-x64        quorvane-${version}-win64-debug.zip)
  set(all_names "")
  set(made_pairs ${pairs})
  while(pairs)
    list(POP_FRONT pairs preset file)
    list(APPEND all_names ${file})
  endwhile()
  # The sources of the commit, and the sums of every file above.
  list(APPEND all_names quorvane-${version}.tar.gz SHA256SUMS)
  set(${trees} ${made_pairs} PARENT_SCOPE)
  set(${names} ${all_names} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT VERSION)
    message(FATAL_ERROR "Usage: cmake -DVERSION=1.0 -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  quorvane_release_files(${VERSION} trees names)
  list(JOIN names "\n" lines)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${lines}")
endif()
