# Run by CPack once it has made a zip: writes the zip again, from the files
# CPack staged, so that its bytes depend on nothing but the files. CPack's own
# zip lists its entries in the order the staging directory's file system
# reads them back (ext4 and tmpfs give two orders) and records the builder's
# user and group ids; this one lists them sorted by name, each with its
# installed mode, the time of cmake/SourceDate.cmake (in UTC, which that file
# sets), no owner and no other extra field, deflated at level 9.
# IO::Compress::Zip comes with Debian's perl, which dpkg-dev needs too.
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  if(NOT zip MATCHES "\\.zip$")
    continue()
  endif()
  # The entries keep the names CPack gave them. The folder they are staged
  # under is the one whose files are exactly those names: the staging
  # directory's parent for a plain zip (quorvane-1.0-win64/Quorvane2.exe),
  # the component's folder for each zip of a component install.
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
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
    message(FATAL_ERROR "No staged folder in ${CPACK_TEMPORARY_DIRECTORY} holds the entries of ${zip}")
  endif()
  execute_process(
    COMMAND perl -e [=[
      use strict;
      use warnings;
      use IO::Compress::Zip qw($ZipError :zip_method);
      my ($zip, $dir, $time, @names) = @ARGV;
      my $out;
      for my $name (@names) {
        my $path = "$dir/$name";
        open(my $in, '<:raw', $path) or die "$path: $!\n";
        my $data = do { local $/; <$in> };
        close($in);
        my $mode = (stat($path))[2] & 0777;
        my %entry = (Name => $name, Time => $time, ExtAttr => ((0100000 | $mode) << 16),
                     Method => ZIP_CM_DEFLATE, Level => 9);
        if ($out) {
          $out->newStream(%entry) or die "$zip: $ZipError\n";
        } else {
          $out = IO::Compress::Zip->new("$zip.new", %entry) or die "$zip: $ZipError\n";
        }
        $out->print($data) or die "$zip: $ZipError\n";
      }
      $out->close() or die "$zip: $ZipError\n";
      rename("$zip.new", $zip) or die "$zip: $!\n";
    ]=] ${zip} ${stage} $ENV{SOURCE_DATE_EPOCH} ${names}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot write ${zip} again")
  endif()
endforeach()
