# Every release file, in one place: the tree whose presets make it (its
# configure, build and package presets share the name), and the file's name.
# Included by any script that needs the list: quorvane_release_files(1.0
# trees names).
#
# quorvane_release_files(VERSION TREES NAMES) sets TREES to the pairs
# "preset file" of the files that a tree makes, and NAMES to the name of
# every release file, SHA256SUMS last.
function(quorvane_release_files version trees names)
  set(pairs
    package                    quorvane_${version}_amd64.deb
    package-linux-arm64        quorvane_${version}_arm64.deb
    package-windows-x86        quorvane-${version}-win32.zip
    package-windows-x64        quorvane-${version}-win64.zip)
  set(all_names "")
  set(made_pairs ${pairs})
  while(pairs)
    list(POP_FRONT pairs preset file)
    list(APPEND all_names ${file})
  endwhile()
  # The sources of the commit, and the sums of every file above.
  list(APPEND all_names quorvane-${version}.tar.gz SHA256SUMS)
  set(${trees} ${made_pairs} PARENT_SCOPE)
  set(${names} ${all_names} PARENT_SCOPE)
endfunction()
