# Run by CPack before it makes each release file: every time stamp in
# the file (a .deb's members and their contents, a zip's entries) is the
# time of the commit the tree comes from, so that the same tree gives the
# same bytes. SOURCE_DATE_EPOCH, when set, says another time.
#
# A tree exported from git (the source archive, unpacked anywhere) holds its
# commit's time in packaging/source-date, which git archive writes there; a
# checkout holds a placeholder in it and asks git. Git is asked only when the
# source folder is the top of its own work tree: a tree unpacked into another
# repository (a monorepo's vendor/, a packaging repository) must not take
# that repository's history for its own.
set(QUORVANE_SOURCE_DATE_FILE ${CPACK_QUORVANE_SOURCE_DIR}/packaging/source-date)
file(READ ${QUORVANE_SOURCE_DATE_FILE} QUORVANE_EXPORTED_DATE)
string(STRIP "${QUORVANE_EXPORTED_DATE}" QUORVANE_EXPORTED_DATE)
if(NOT QUORVANE_EXPORTED_DATE MATCHES "^[0-9]+$")
  set(QUORVANE_EXPORTED_DATE "")
endif()

# Whether `dir` is the top of a git work tree of its own.
function(quorvane_is_own_checkout dir result)
  set(${result} FALSE PARENT_SCOPE)
  execute_process(COMMAND git -C ${dir} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR top STREQUAL "")
    return()
  endif()
  file(REAL_PATH ${dir} dir)
  file(REAL_PATH ${top} top)
  if(dir STREQUAL top)
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "${QUORVANE_EXPORTED_DATE}")
  if("${epoch}" STREQUAL "")
    quorvane_is_own_checkout(${CPACK_QUORVANE_SOURCE_DIR} own_checkout)
    if(own_checkout)
      execute_process(COMMAND git -C ${CPACK_QUORVANE_SOURCE_DIR} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the release files: ${CPACK_QUORVANE_SOURCE_DIR} is neither the top of "
                        "a git checkout with a commit nor a tree exported from one (its packaging/source-date "
                        "holds no time). Set SOURCE_DATE_EPOCH (seconds since 1970).")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# A zip keeps each entry's time as the builder's local time (the DOS time
# field): read in UTC, the same sources give the same bytes in every zone.
# CPack includes this file before it writes anything, and the C library
# reads TZ at the first local time it converts, so UTC holds for the run.
set(ENV{TZ} UTC)
