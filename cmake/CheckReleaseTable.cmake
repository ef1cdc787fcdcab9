# The table of release files in doc/Design.md names exactly the files that
# cmake/ReleaseFiles.cmake lists, each once: its first column holds each
# name in backquotes, with VERSION for the version. Run as
#   cmake -DSOURCE=<tree> -DVERSION=<version> -P cmake/CheckReleaseTable.cmake
# DROP names a file to leave out of the list, so that a test can see the
# check fail when the two disagree.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseFiles.cmake)
quorvane_release_files(${VERSION} trees expected)
if(DROP)
  list(REMOVE_ITEM expected ${DROP})
endif()

file(STRINGS ${SOURCE}/doc/Design.md lines)
set(in_table OFF)
set(named "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| release file \\|")
    set(in_table ON)
  elseif(in_table AND NOT line MATCHES "^\\|")
    break()
  elseif(in_table AND line MATCHES "^\\| ([^|]*) \\|")
    string(REGEX MATCHALL "`[^`]+`" names "${CMAKE_MATCH_1}")
    foreach(name IN LISTS names)
      string(REPLACE "`" "" name "${name}")
      string(REPLACE "VERSION" "${VERSION}" name "${name}")
      list(APPEND named ${name})
    endforeach()
  endif()
endforeach()
if(NOT in_table)
  message(FATAL_ERROR "doc/Design.md has no table of release files (a row beginning \"| release file |\")")
endif()

set(unnamed ${expected})
list(REMOVE_ITEM unnamed ${named})
set(unmade ${named})
list(REMOVE_ITEM unmade ${expected})
set(twice ${named})
list(REMOVE_DUPLICATES twice)
list(LENGTH twice distinct)
list(LENGTH named all)
if(unnamed OR unmade OR NOT distinct EQUAL all)
  message(FATAL_ERROR "doc/Design.md's table of release files disagrees with cmake/ReleaseFiles.cmake: "
                      "it leaves out (${unnamed}), it names what the release does not make (${unmade}); "
                      "${distinct} of its ${all} names are distinct")
endif()
message(STATUS "doc/Design.md's table names the ${all} release files")
