# Run by CPack once it has made a Debian package: makes its debug symbols'
# package beside it, as Debian names and lays one out. quorvane-dbgsym
# holds each program's debug file (cmake/DebugFiles.cmake) as
# /usr/lib/debug/.build-id/xx/yyyy.debug, named by the program's build id,
# where gdb and addr2line look for it; it depends on the very version of the
# package whose programs it describes.
#
# It is packed with dpkg-deb, as Debian's own are: CPack's debug packages
# need the programs unstripped, and are Ubuntu's .ddeb. Every member has the
# release's time, root as owner and a fixed mode, so that the same programs
# give the same bytes.
set(deb "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.deb$")
    set(deb ${file})
  endif()
endforeach()
if(NOT deb)
  return()
endif()
# CPack names the package where it makes it, then copies it to the package
# directory: the debug package goes there.
set(deb_dir ${CPACK_PACKAGE_DIRECTORY})
set(package ${CPACK_PACKAGE_NAME})
set(version ${CPACK_PACKAGE_VERSION})
set(architecture ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
set(output ${deb_dir}/${package}-dbgsym_${version}_${architecture}.deb)
set(root ${deb_dir}/dbgsym-root)
file(REMOVE ${output})
file(REMOVE_RECURSE ${root})

set(build_ids "")
set(size 0)
foreach(debug IN LISTS CPACK_QUORVANE_DEBUG_FILES)
  # (readelf complains that the debug file's loader name has no bytes.)
  execute_process(COMMAND ${CPACK_QUORVANE_READELF} --notes ${debug}
                  OUTPUT_VARIABLE notes ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${debug} has no build id")
  endif()
  set(directory ${root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1})
  file(MAKE_DIRECTORY ${directory})
  file(COPY_FILE ${debug} ${directory}/${CMAKE_MATCH_2}.debug)
  list(APPEND build_ids ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
  file(SIZE ${debug} bytes)
  math(EXPR size "${size} + (${bytes} + 1023) / 1024")
endforeach()
# Debian's debug packages share the documents of the package they describe.
file(MAKE_DIRECTORY ${root}/usr/share/doc ${root}/DEBIAN)
file(CREATE_LINK ${package} ${root}/usr/share/doc/${package}-dbgsym SYMBOLIC)

# What dpkg --verify checks: each file's MD5 sum, by its path in the package.
set(sums "")
file(GLOB_RECURSE shipped RELATIVE ${root} ${root}/usr/*)
list(SORT shipped)
foreach(path IN LISTS shipped)
  if(NOT IS_SYMLINK ${root}/${path})
    file(MD5 ${root}/${path} sum)
    string(APPEND sums "${sum}  ${path}\n")
  endif()
endforeach()
file(WRITE ${root}/DEBIAN/md5sums "${sums}")

list(JOIN build_ids " " build_ids)
file(WRITE ${root}/DEBIAN/control "\
Package: ${package}-dbgsym
Source: ${package}
Version: ${version}
Auto-Built-Package: debug-symbols
Architecture: ${architecture}
Maintainer: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}
Installed-Size: ${size}
Depends: ${package} (= ${version})
Section: debug
Priority: optional
Description: debug symbols for ${package}
Build-Ids: ${build_ids}
")

execute_process(COMMAND find ${root} -type d -exec chmod 0755 {} + COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${root} -type f -exec chmod 0644 {} + COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${root} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${output}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${root})
message(STATUS "- package: ${output} generated.")
