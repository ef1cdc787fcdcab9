# What an install puts where, and the release file CPack makes of it: a
# Debian package on Linux, a zip on Windows. With QUORVANE_RELEASE_FILES (the
# package preset) the Linux tree also builds the arm64 tree and both Windows
# trees (the target release_trees), and the package step leaves both .debs,
# the two zips, the source archive and their SHA256SUMS together in one
# directory.

# Directories made by an install are 0755 whatever the umask of whoever
# builds, as a package's must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two batch programs that list every permutation of n numbers")
set(CPACK_PACKAGE_DESCRIPTION [=[
Quorvane2 reads a number n (0 to 19) from input.txt in the current directory
and writes every arrangement of the numbers 1 to n to output.txt, one per
line, in lexicographic order. Quorvane reads n (0 to 100) and then n values,
and writes all n! arrangements of that list in the order of a recursive
exchange procedure.

Both end the listing with a line that holds the number of arrangements
written. A failed run prints one error line and exits with the failure's
code; an interrupted run leaves the beginning of the listing in output.txt.]=])
# A stripped program keeps its code where it was, so an error line's location
# from an installed program still names its source line in the build tree's
# copy (addr2line).
set(CPACK_STRIP_FILES ON)
# The release files' time stamps, fixed by the sources (cmake/SourceDate.cmake).
set(CPACK_QUORVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackSetup.cmake)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")

if(WIN32)
  # A zip to unpack anywhere: the programs at its top, beside a README for
  # Windows users and the licence, both with Windows' line ends.
  # The error line README.txt shows: what the build's Quorvane2.exe prints
  # in a directory without input.txt (a test under Wine compares them).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QUORVANE_WINDOWS_SYSTEM win64)
    set(QUORVANE_WINDOWS_BITS 64)
    set(QUORVANE_WINDOWS_EXAMPLE_LOCATION 0001E5A1)
  else()
    set(QUORVANE_WINDOWS_SYSTEM win32)
    set(QUORVANE_WINDOWS_BITS 32)
    set(QUORVANE_WINDOWS_EXAMPLE_LOCATION 00022BF5)
  endif()
  install(TARGETS Quorvane2 Quorvane RUNTIME DESTINATION .)
  configure_file(${packaging_dir}/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${QUORVANE_WINDOWS_SYSTEM})
else()
  install(TARGETS Quorvane2 Quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (the package's) also drops the compilers' names and
  # versions that the .comment section holds, as Debian's own packages do.
  foreach(program Quorvane2 Quorvane)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()

  # Man pages and the changelog go out compressed as Debian has them:
  # gzip -9 without a name or a time stamp, so that the same sources give the
  # same bytes.
  set(compressed)
  foreach(source doc/Quorvane2.1 doc/Quorvane.1 packaging/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source} -DOUTPUT=${output}
              -P ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
      VERBATIM)
    list(APPEND compressed ${output})
  endforeach()
  # Part of the whole build, for the install; the programs do not need it, so
  # building them alone needs no gzip.
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/Quorvane2.1.gz
                ${CMAKE_CURRENT_BINARY_DIR}/compressed/Quorvane.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(package_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  install(FILES ${packaging_dir}/debian/copyright DESTINATION ${package_docdir})
  install(FILES ${packaging_dir}/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz DESTINATION ${package_docdir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quorvane developers <quorvane@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(CMAKE_CROSSCOMPILING)
    # Debian's name of the target architecture; a native build's is the
    # build machine's, which CPack asks dpkg for.
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
      message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
  endif()
  # The same bytes under any umask (cmake/DebMemberModes.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebMemberModes.cmake)

  if(QUORVANE_RELEASE_FILES)
    # The other release files each come from a tree of their own, configured,
    # built and packed through its own presets by the target release_trees,
    # which the package preset's build step names beside the whole build:
    # the package workflow builds them once, and building this tree alone
    # builds nothing of theirs. Each file comes here, and one that a failed
    # step would leave from an earlier run is removed first. The preset, then
    # the file it makes:
    set(release_trees
      package-windows-x86 ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win32.zip
      package-windows-x64 ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64.zip
      package-linux-arm64 ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_arm64.deb)
    add_custom_target(release_trees)
    while(release_trees)
      list(POP_FRONT release_trees preset file)
      set(file_dir ${CMAKE_CURRENT_BINARY_DIR}/${preset})
      add_custom_target(${preset}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${file_dir}/${file}
        COMMAND ${CMAKE_COMMAND} --preset ${preset}
        # The cross build runs its own make with its own jobs, outside this
        # build's job server.
        COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MAKELEVEL
                ${CMAKE_COMMAND} --build --preset ${preset}
        COMMAND ${CMAKE_CPACK_COMMAND} --preset ${preset} -B ${file_dir}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Building and packing ${file}"
        VERBATIM)
      add_dependencies(release_trees ${preset})
      list(APPEND CPACK_QUORVANE_OTHER_FILES ${file_dir}/${file})
    endwhile()
    set(CPACK_QUORVANE_RELEASE_DIR ${CMAKE_CURRENT_BINARY_DIR}/dist)
    list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/GatherReleaseFiles.cmake)
  endif()
endif()

include(CPack)
