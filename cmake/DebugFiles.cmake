# Each program's debug information in a file of its own, which ships beside
# the stripped program: a user turns an error line's location into a source
# line with it (addr2line, gdb), with no build tree at hand.
#
# The whole build also writes QUORVANE_DEBUG_DIR/PROGRAM.debug, the
# program's debug sections alone (objcopy --only-keep-debug; on Linux
# compressed, as Debian's debug packages have them). A stripped copy keeps
# the program's build id, by which gdb finds the file under
# /usr/lib/debug/.build-id (the Debian package's); the archives and zips
# carry a debug link instead, by which gdb and addr2line find it in the
# program's own folder.
set(QUORVANE_DEBUG_DIR ${PROJECT_BINARY_DIR}/debug)
if(WIN32)
  # objcopy writes a PE header's time stamp anew, from SOURCE_DATE_EPOCH or
  # the clock: 0, as the linker leaves it (--no-insert-timestamp).
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  set(debug_compression "")
else()
  set(objcopy ${CMAKE_OBJCOPY})
  set(debug_compression --compress-debug-sections=zlib)
endif()
set(debug_files "")
foreach(program Quorvane2 Quorvane)
  set(debug_file ${QUORVANE_DEBUG_DIR}/${program}.debug)
  add_custom_command(OUTPUT ${debug_file}
    COMMAND ${objcopy} --only-keep-debug ${debug_compression}
            $<TARGET_FILE:${program}> ${debug_file}
    DEPENDS ${program}
    COMMENT "Writing the debug file of ${program}"
    VERBATIM)
  list(APPEND debug_files ${debug_file})
endforeach()
add_custom_target(debug_files ALL DEPENDS ${debug_files})
file(MAKE_DIRECTORY ${QUORVANE_DEBUG_DIR})

# The installed, stripped PROGRAM in DIR (of the install COMPONENT) names its
# debug file: its name and checksum, in the section .gnu_debuglink.
function(quorvane_debug_link program dir component)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${QUORVANE_DEBUG_DIR}/${program}.debug
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${program}${CMAKE_EXECUTABLE_SUFFIX}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()

# A stripped install (a release file's) also drops the compilers' names and
# versions that the .comment section holds, as Debian's own packages do.
function(quorvane_drop_comment program dir component)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()
