# Run by CPack once the Debian package is made: copies it and the other
# release files, which the build step has just made, into one fresh
# directory, makes the source archive there, and writes their SHA256SUMS, in
# the form `sha256sum -c` reads.
set(release_dir ${CPACK_QUORVANE_RELEASE_DIR})
set(files ${CPACK_PACKAGE_FILES} ${CPACK_QUORVANE_OTHER_FILES})
foreach(file IN LISTS files)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: the target release_trees makes it")
  endif()
endforeach()
# Nothing of an earlier release stays beside the new files.
file(REMOVE_RECURSE ${release_dir})
file(MAKE_DIRECTORY ${release_dir})
set(names "")
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  file(COPY_FILE ${file} ${release_dir}/${name})
  list(APPEND names ${name})
endforeach()

# The source archive: the tree's last commit as git archive gives it, every
# entry with that commit's time and the modes git keeps, under
# quorvane-VERSION/, compressed without a name or a time stamp. Only a
# folder that is the top of its own checkout makes one (cmake/SourceDate.cmake):
# a tree exported from git (this archive, unpacked anywhere, even inside
# another repository) cannot remake it, and says so.
set(source_name ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION})
include(${CPACK_QUORVANE_SOURCE_DIR}/cmake/SourceDate.cmake)
quorvane_is_own_checkout(${CPACK_QUORVANE_SOURCE_DIR} own_checkout)
if(NOT "${QUORVANE_EXPORTED_DATE}" STREQUAL "" OR NOT own_checkout)
  message(WARNING "${CPACK_QUORVANE_SOURCE_DIR} is not the top of a git checkout (an exported tree, such as "
                  "the source archive unpacked): no source archive, which only its commit can remake")
else()
  execute_process(
    COMMAND git -C ${CPACK_QUORVANE_SOURCE_DIR} -c tar.umask=0022
            archive --format=tar --prefix=${source_name}/ HEAD
    COMMAND gzip -9n
    OUTPUT_FILE ${release_dir}/${source_name}.tar.gz
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND names ${source_name}.tar.gz)
endif()

set(sums "")
foreach(name IN LISTS names)
  file(SHA256 ${release_dir}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${release_dir}/SHA256SUMS "${sums}")
message(STATUS "Release files in ${release_dir}:")
foreach(name IN LISTS names)
  message(STATUS "  ${name}")
endforeach()
message(STATUS "  SHA256SUMS")
