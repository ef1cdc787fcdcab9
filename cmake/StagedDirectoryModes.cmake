# Run by CPack once it has staged the files of a release file, before it
# packs them: every staged directory gets 0755, as a package's must have.
# CPack makes the staging directories (/usr, /usr/bin, ...) itself, with the
# umask of whoever builds, and neither CMAKE_ nor
# CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS reaches them: under a umask
# of 077 the .deb's directories were 0700. The files keep the modes the
# install gave them, which no umask changes.
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    file(CHMOD ${entry} PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
