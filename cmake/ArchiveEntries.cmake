# Run by CPack once it has made a zip or a .tar.gz: writes it again, from
# the files CPack staged, so that its bytes depend on nothing but the files.
# CPack's own archives record the builder's user and group (a zip's Unix
# extra field, a tar header's ids and names), and a plain zip lists its
# entries in the order the staging directory's file system reads them back
# (ext4 in the order of its hash seed, tmpfs newest first). These list them
# sorted by name, each with its installed mode and the time of
# cmake/SourceDate.cmake (a zip's in UTC, which that file sets): a zip with
# no owner and no other extra field, a tar owned by root, both deflated at
# level 9, the gzip stream without a name or a time. IO::Compress and
# Archive::Tar come with Debian's perl, which dpkg-dev needs too.
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(NOT archive MATCHES "\\.(zip|tar\\.gz)$")
    continue()
  endif()
  # The entries keep the names CPack gave them. The folder they are staged
  # under is the one whose files are exactly those names: the staging
  # directory's parent for a plain archive (quorvane-1.0-win64/Quorvane2.exe),
  # the component's folder for each archive of a component install.
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive} OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" listed "${listed}")
  list(FILTER listed EXCLUDE REGEX "(^$|/$)")
  list(SORT listed)
  get_filename_component(stage_parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
  file(GLOB components LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
  set(stage "")
  foreach(candidate IN ITEMS ${stage_parent} ${CPACK_TEMPORARY_DIRECTORY} ${components})
    if(IS_DIRECTORY ${candidate})
      file(GLOB_RECURSE names RELATIVE ${candidate} ${candidate}/*)
      list(SORT names)
      if(names AND names STREQUAL listed)
        set(stage ${candidate})
        break()
      endif()
    endif()
  endforeach()
  if(NOT stage)
    message(FATAL_ERROR "No staged folder in ${CPACK_TEMPORARY_DIRECTORY} holds the entries of ${archive}")
  endif()
  execute_process(
    COMMAND perl -e [=[
      use strict;
      use warnings;
      use Archive::Tar;
      use IO::Compress::Gzip qw(gzip $GzipError);
      use IO::Compress::Zip qw($ZipError :zip_method);
      my ($archive, $dir, $time, @names) = @ARGV;
      my ($zip, $tar);
      $tar = Archive::Tar->new() if $archive =~ /\.tar\.gz$/;
      for my $name (@names) {
        my $path = "$dir/$name";
        open(my $in, '<:raw', $path) or die "$path: $!\n";
        my $data = do { local $/; <$in> };
        close($in);
        my $mode = (stat($path))[2] & 0777;
        if ($tar) {
          $tar->add_data($name, $data, { mode => $mode, mtime => $time, uid => 0, gid => 0,
                                          uname => 'root', gname => 'root' })
            or die "$archive: " . $tar->error() . "\n";
          next;
        }
        my %entry = (Name => $name, Time => $time, ExtAttr => ((0100000 | $mode) << 16),
                     Method => ZIP_CM_DEFLATE, Level => 9);
        if ($zip) {
          $zip->newStream(%entry) or die "$archive: $ZipError\n";
        } else {
          $zip = IO::Compress::Zip->new("$archive.new", %entry) or die "$archive: $ZipError\n";
        }
        $zip->print($data) or die "$archive: $ZipError\n";
      }
      if ($tar) {
        my $bytes = $tar->write() or die "$archive: " . $tar->error() . "\n";
        gzip(\$bytes => "$archive.new", Minimal => 1, Time => 0, Level => 9) or die "$archive: $GzipError\n";
      } else {
        $zip->close() or die "$archive: $ZipError\n";
      }
      rename("$archive.new", $archive) or die "$archive: $!\n";
    ]=] ${archive} ${stage} $ENV{SOURCE_DATE_EPOCH} ${names}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot write ${archive} again")
  endif()
endforeach()
