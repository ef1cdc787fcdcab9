# Run by CPack once it has made a Debian package: CPack gives each member of
# the package's outer ar archive (debian-binary, control.tar.gz,
# data.tar.gz) the permissions that the umask of whoever builds gave its
# file, so two builds under two umasks would differ in those bytes alone.
# Each member header's mode field is set to 100644, as dpkg-deb writes it.
# The header is 60 bytes: name 16, date 12, owner 6, group 6, mode 8, size 10
# and a 2-byte end; each member's data is padded to an even length. Perl is
# part of every Debian system.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(
    COMMAND perl -e [=[
      open(my $deb, '+<:raw', $ARGV[0]) or die "$ARGV[0]: $!\n";
      my $magic;
      read($deb, $magic, 8) == 8 && $magic eq "!<arch>\n" or die "$ARGV[0]: not an ar archive\n";
      while (read($deb, my $header, 60) == 60) {
        substr($header, 58, 2) eq "`\n" or die "$ARGV[0]: a broken member header\n";
        seek($deb, -20, 1);
        print $deb "100644  ";
        seek($deb, 12, 1);
        my $size = substr($header, 48, 10) + 0;
        seek($deb, $size + $size % 2, 1);
      }
      close($deb) or die "$ARGV[0]: $!\n";
    ]=] ${deb}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot set the member modes of ${deb}")
  endif()
endforeach()
