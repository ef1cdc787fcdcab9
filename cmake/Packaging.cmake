# What an install puts where, and the release files CPack makes of it: a
# Debian package on Linux, with its debug symbols beside it as a package of
# their own; an archive of the static programs for any Linux
# (QUORVANE_STATIC); a zip on Windows. The archives and zips come in pairs:
# the programs, and their debug files under the same folder. With
# QUORVANE_RELEASE_FILES (the package preset) the Linux tree also builds
# every other release tree (the target release_trees), and the package step
# leaves every release file (cmake/ReleaseFiles.cmake) and their SHA256SUMS
# together in one directory.

# Directories made by an install are 0755 whatever the umask of whoever
# builds, as a package's must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The same for the directories CPack stages them in (cmake/StagedDirectoryModes.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StagedDirectoryModes.cmake)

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
# The programs ship stripped. A stripped program keeps its code where it
# was, so an error line's location still names its source line in the
# program's debug file (cmake/DebugFiles.cmake), which ships beside it.
set(CPACK_STRIP_FILES ON)
# The release files' time stamps, fixed by the sources (cmake/SourceDate.cmake).
set(CPACK_QUORVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackSetup.cmake)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")
include(${PROJECT_SOURCE_DIR}/cmake/DebugFiles.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/ReleaseFiles.cmake)

# An archive or a zip to unpack anywhere: one folder, named like the file,
# with the programs and the documents at its top (component "programs"); its
# debug file is a second one (component "debug") that unpacks into the same
# folder, each program's debug file beside it, where its debug link makes
# gdb and addr2line find it.
macro(quorvane_archive_pair generator folder)
  set(CPACK_GENERATOR ${generator})
  set(CPACK_PACKAGE_FILE_NAME ${folder})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL programs debug)
  set(CPACK_ARCHIVE_PROGRAMS_FILE_NAME ${folder})
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${folder}-debug)
  install(TARGETS Quorvane2 Quorvane RUNTIME DESTINATION . COMPONENT programs)
  foreach(program Quorvane2 Quorvane)
    quorvane_debug_link(${program} . programs)
    install(FILES ${QUORVANE_DEBUG_DIR}/${program}.debug DESTINATION . COMPONENT debug)
  endforeach()
endmacro()

if(WIN32)
  # A README for Windows users, the licence and the release notes, with
  # Windows' line ends. The error line README.txt shows: what the build's
  # Quorvane2.exe prints in a directory without input.txt (a test under Wine
  # compares them). A location is relative to the image, and addr2line wants
  # the address: the README shows the image base, and the sum for that line.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QUORVANE_WINDOWS_SYSTEM win64)
    set(QUORVANE_WINDOWS_BITS 64)
    set(QUORVANE_WINDOWS_EXAMPLE_LOCATION 0001EF2F)
    set(QUORVANE_IMAGE_BASE 0x140000000)
  else()
    set(QUORVANE_WINDOWS_SYSTEM win32)
    set(QUORVANE_WINDOWS_BITS 32)
    set(QUORVANE_WINDOWS_EXAMPLE_LOCATION 00023B96)
    set(QUORVANE_IMAGE_BASE 0x400000)
  endif()
  quorvane_archive_pair(ZIP ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${QUORVANE_WINDOWS_SYSTEM})
  # The same bytes on every file system and for every builder (cmake/ArchiveEntries.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ArchiveEntries.cmake)
  math(EXPR QUORVANE_RESOLVED_EXAMPLE "${QUORVANE_IMAGE_BASE} + 0x${QUORVANE_WINDOWS_EXAMPLE_LOCATION}"
       OUTPUT_FORMAT HEXADECIMAL)
  string(TOUPPER ${QUORVANE_RESOLVED_EXAMPLE} QUORVANE_RESOLVED_EXAMPLE)
  string(REPLACE "0X" "0x" QUORVANE_RESOLVED_EXAMPLE ${QUORVANE_RESOLVED_EXAMPLE})
  configure_file(${packaging_dir}/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/NEWS NEWS.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
                ${CMAKE_CURRENT_BINARY_DIR}/NEWS.txt
          DESTINATION . COMPONENT programs)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NEWS.txt DESTINATION . COMPONENT debug)
elseif(QUORVANE_STATIC)
  # The static programs for any Linux: the programs, their man pages as
  # man(1) reads them from anywhere (man ./Quorvane2.1), the README, the
  # licence and the release notes.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(static_system linux-amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(static_system linux-arm64)
  else()
    message(FATAL_ERROR "No release name known for static programs on ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  quorvane_archive_pair(TGZ ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${static_system})
  # The same bytes for every builder (cmake/ArchiveEntries.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ArchiveEntries.cmake)
  quorvane_drop_comment(Quorvane2 . programs)
  quorvane_drop_comment(Quorvane . programs)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/Quorvane2.1 ${PROJECT_SOURCE_DIR}/doc/Quorvane.1
                ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS
          DESTINATION . COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/NEWS DESTINATION . COMPONENT debug)
else()
  install(TARGETS Quorvane2 Quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  quorvane_drop_comment(Quorvane2 ${CMAKE_INSTALL_BINDIR} Unspecified)
  quorvane_drop_comment(Quorvane ${CMAKE_INSTALL_BINDIR} Unspecified)

  # Man pages, the changelog and the release notes go out compressed as
  # Debian has them: gzip -9 without a name or a time stamp, so that the
  # same sources give the same bytes.
  set(compressed)
  foreach(source doc/Quorvane2.1 doc/Quorvane.1 packaging/debian/changelog NEWS)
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
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz
                ${CMAKE_CURRENT_BINARY_DIR}/compressed/NEWS.gz
          DESTINATION ${package_docdir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quorvane developers <quorvane@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian's name of the target architecture: a cross build's from its
  # processor, a native build's the build machine's, as dpkg gives it.
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
      message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  # The same bytes on any file system (cmake/DebInstalledSize.cmake) and
  # under any umask (cmake/DebMemberModes.cmake); then the debug symbols'
  # package beside the package (cmake/DebugSymbolsPackage.cmake).
  set(CPACK_QUORVANE_DEBUG_FILES ${QUORVANE_DEBUG_DIR}/Quorvane2.debug ${QUORVANE_DEBUG_DIR}/Quorvane.debug)
  set(CPACK_QUORVANE_READELF ${CMAKE_READELF})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebInstalledSize.cmake
                               ${PROJECT_SOURCE_DIR}/cmake/DebMemberModes.cmake
                               ${PROJECT_SOURCE_DIR}/cmake/DebugSymbolsPackage.cmake)

  if(QUORVANE_RELEASE_FILES)
    include(${PROJECT_SOURCE_DIR}/cmake/ReleaseToolchains.cmake)
    # The other release files each come from a tree of their own, configured,
    # built and packed through its own presets by the target release_trees,
    # which the package preset's build step names beside the whole build:
    # the package workflow builds them once, and building this tree alone
    # builds nothing of theirs. Each file comes here, and one that a failed
    # step would leave from an earlier run is removed first.
    quorvane_release_files(${PROJECT_VERSION} release_pairs release_names)
    set(CPACK_QUORVANE_OTHER_FILES "")
    set(trees "")
    while(release_pairs)
      list(POP_FRONT release_pairs preset file)
      if(NOT preset STREQUAL "package")
        list(APPEND trees ${preset})
        list(APPEND tree_files_${preset} ${CMAKE_CURRENT_BINARY_DIR}/${preset}/${file})
      elseif(NOT file STREQUAL "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb")
        # This tree's own package is CPack's; what else it makes (the debug
        # symbols' package) lies beside it.
        list(APPEND CPACK_QUORVANE_OTHER_FILES ${CMAKE_CURRENT_BINARY_DIR}/${file})
      endif()
    endwhile()
    list(REMOVE_DUPLICATES trees)
    add_custom_target(release_trees)
    foreach(preset IN LISTS trees)
      set(file_dir ${CMAKE_CURRENT_BINARY_DIR}/${preset})
      add_custom_target(${preset}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${tree_files_${preset}}
        COMMAND ${CMAKE_COMMAND} --preset ${preset}
        # The cross build runs its own make with its own jobs, outside this
        # build's job server.
        COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MAKELEVEL
                ${CMAKE_COMMAND} --build --preset ${preset}
        COMMAND ${CMAKE_CPACK_COMMAND} --preset ${preset} -B ${file_dir}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Building and packing the tree ${preset}"
        VERBATIM)
      add_dependencies(release_trees ${preset})
      list(APPEND CPACK_QUORVANE_OTHER_FILES ${tree_files_${preset}})
    endforeach()
    set(CPACK_QUORVANE_RELEASE_DIR ${CMAKE_CURRENT_BINARY_DIR}/dist)
    list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/GatherReleaseFiles.cmake)
  endif()
endif()

include(CPack)
