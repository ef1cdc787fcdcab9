# Fails when code above the platform interface reaches a header it must not:
# anything of the platform layer but Platform.h (by whatever path: a name on
# the include path or a relative one), or a system header (<unistd.h>,
# <windows.h>); the C++ standard library is all it may use besides its own.
#
# The include path alone cannot hold this, since "../platform/shared/X.h"
# finds its file by the includer's folder. So the compiler preprocesses each
# file as its target's build does and lists every header it opens, nested by
# depth (-H); each header that a fenced file opens itself must lie in the
# fence or be one of the standard library's. A header the library opens on
# its own behalf (<cstring> opens <string.h>) is the library's business. A
# guarded header opens once, so a second include of it leaves no trace: the
# text of each fenced file is also read, and every <name> it includes must be
# a header of the standard library's own folder.
#
#   COMPILER     the C++ compiler, STANDARD its option for the language level
#   INCLUDES     the target's include folders (a list)
#   DEFINITIONS  the target's definitions (a list)
#   FENCE        what the files may reach: folders and single headers (a list)
#   FILES        the files to check, each preprocessed on its own, and folders
#                whose .h and .cpp files are all checked (a list)
cmake_minimum_required(VERSION 3.25)

foreach(required COMPILER FENCE FILES)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "CheckIncludes.cmake needs -D${required}=...")
  endif()
endforeach()

set(flags ${STANDARD})
foreach(folder IN LISTS INCLUDES)
  if(folder STREQUAL "")
    continue()
  endif()
  list(APPEND flags "-I${folder}")
endforeach()
foreach(definition IN LISTS DEFINITIONS)
  if(definition STREQUAL "")
    continue()
  endif()
  list(APPEND flags "-D${definition}")
endforeach()

# The headers GCC's -H lists, one per line, each after one dot per level of
# nesting; `levels` and `headers` get them in order, the headers real paths.
function(opened_headers file levels headers)
  execute_process(
    COMMAND ${COMPILER} ${flags} -x c++ -E -H -o /dev/null ${file}
    RESULT_VARIABLE result ERROR_VARIABLE listing)
  string(REPLACE "\n" ";" lines "${listing}")
  set(found_levels "")
  set(found_headers "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(\\.+) (.+)$")
      string(LENGTH "${CMAKE_MATCH_1}" level)
      file(REAL_PATH "${CMAKE_MATCH_2}" header)
      list(APPEND found_levels ${level})
      list(APPEND found_headers "${header}")
    endif()
  endforeach()
  set(${levels} "${found_levels}" PARENT_SCOPE)
  set(${headers} "${found_headers}" PARENT_SCOPE)
  # A preprocessor that stops (a header not found) has listed what it
  # opened up to there; what it did not reach cannot be vouched for.
  if(NOT result EQUAL 0)
    set(preprocessor_failed "${listing}" PARENT_SCOPE)
  else()
    unset(preprocessor_failed PARENT_SCOPE)
  endif()
endfunction()

# The standard library's own folder: where <version>, which every C++20
# library has and which opens nothing of the system's first, is found.
string(RANDOM LENGTH 12 tag)
set(probe ${CMAKE_CURRENT_BINARY_DIR}/standard-library-${tag}.cpp)
file(WRITE ${probe} "#include <version>\n")
opened_headers(${probe} levels headers)
file(REMOVE ${probe})
list(GET headers 0 version_header)
if(NOT version_header MATCHES "/version$")
  message(FATAL_ERROR "${COMPILER} does not find <version>: no C++ standard library to check against")
endif()
get_filename_component(standard_library "${version_header}" DIRECTORY)

set(fence_folders "")
set(fence_headers "")
foreach(place IN LISTS FENCE)
  file(REAL_PATH "${place}" place)
  if(IS_DIRECTORY "${place}")
    list(APPEND fence_folders "${place}")
  else()
    list(APPEND fence_headers "${place}")
  endif()
endforeach()

function(in_fence path answer)
  get_filename_component(folder "${path}" DIRECTORY)
  if(path IN_LIST fence_headers OR folder IN_LIST fence_folders)
    set(${answer} TRUE PARENT_SCOPE)
  else()
    set(${answer} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(checked "")
foreach(place IN LISTS FILES)
  if(IS_DIRECTORY "${place}")
    file(GLOB found LIST_DIRECTORIES false "${place}/*.h" "${place}/*.cpp")
    list(APPEND checked ${found})
  else()
    list(APPEND checked "${place}")
  endif()
endforeach()

set(breaches "")
foreach(file IN LISTS checked)
  file(REAL_PATH "${file}" file)

  file(STRINGS "${file}" directives REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(directive IN LISTS directives)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*$" "\\1" name "${directive}")
    if(name MATCHES "/" OR NOT EXISTS "${standard_library}/${name}")
      list(APPEND breaches "${file} includes <${name}>, which is not a header of the C++ standard library")
    endif()
  endforeach()

  opened_headers("${file}" levels headers)
  # The file itself at level 0; each header's includer is the last one
  # listed one level up.
  set(includers "${file}")
  list(LENGTH headers count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      list(GET levels ${i} level)
      list(GET headers ${i} header)
      math(EXPR up "${level} - 1")
      list(SUBLIST includers 0 ${level} includers)
      list(GET includers ${up} includer)
      list(APPEND includers "${header}")
      if(NOT includer STREQUAL file)
        in_fence("${includer}" fenced)
        if(NOT fenced)
          continue()
        endif()
      endif()
      in_fence("${header}" allowed)
      get_filename_component(folder "${header}" DIRECTORY)
      if(NOT allowed AND NOT folder STREQUAL standard_library)
        list(APPEND breaches "${includer} includes ${header}")
      endif()
    endforeach()
  endif()
  if(DEFINED preprocessor_failed)
    list(APPEND breaches "${file}: the preprocessor failed, so its includes are unchecked:\n${preprocessor_failed}")
  endif()
endforeach()

string(REPLACE ";" ", " fence "${FENCE};${standard_library}")
if(breaches)
  list(REMOVE_DUPLICATES breaches)
  string(REPLACE ";" "\n  " breaches "${breaches}")
  message(FATAL_ERROR "Beyond the fence (${fence}):\n  ${breaches}")
endif()
list(LENGTH checked count)
message(STATUS "${count} files reach only ${fence}")
