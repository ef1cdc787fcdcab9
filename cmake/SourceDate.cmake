# Run by CPack before it makes each release file: every time stamp in
# the file (a .deb's members and their contents, a zip's entries) is the
# time of the last commit of the tree it is made from, so that the same tree
# gives the same bytes. SOURCE_DATE_EPOCH, when set, says another time. A
# tree unpacked from the source archive has no history; the archive's
# packaging/source-date holds its commit's time instead (git archive writes
# it there).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_QUORVANE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    file(READ ${CPACK_QUORVANE_SOURCE_DIR}/packaging/source-date epoch)
    string(STRIP "${epoch}" epoch)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the release files: neither a git history nor a source archive's "
                        "packaging/source-date. Set SOURCE_DATE_EPOCH (seconds since 1970).")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
