# Run by CPack once it has made a Debian package: sets the control file's
# Installed-Size as dpkg-gencontrol counts it, from the package's own data
# (each regular file's size rounded up to a KiB, and one KiB for every other
# entry). CPack adds up what the staging directory's file system reports,
# directories included: 4 KiB each on ext4, next to nothing on tmpfs, so the
# same sources gave two packages (174 and 138). The control member is
# written again, gzip'd without a name or a time; the ar member modes are
# set afterwards (cmake/DebMemberModes.cmake).
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.d?deb$")
    continue()
  endif()
  execute_process(
    COMMAND perl -e [=[
      use strict;
      use warnings;
      use IO::Compress::Gzip qw(gzip $GzipError);
      use IO::Uncompress::Gunzip qw(gunzip $GunzipError);
      my $deb = $ARGV[0];
      open(my $in, '<:raw', $deb) or die "$deb: $!\n";
      my $bytes = do { local $/; <$in> };
      close($in);
      substr($bytes, 0, 8) eq "!<arch>\n" or die "$deb: not an ar archive\n";
      my @members;
      for (my $at = 8; $at < length $bytes;) {
        my $header = substr($bytes, $at, 60);
        substr($header, 58, 2) eq "`\n" or die "$deb: a broken member header\n";
        my $size = substr($header, 48, 10) + 0;
        push @members, { header => $header, data => substr($bytes, $at + 60, $size) };
        $at += 60 + $size + $size % 2;
      }
      my ($control) = grep { $_->{header} =~ m{^control\.tar\.gz/? } } @members;
      my ($data) = grep { $_->{header} =~ m{^data\.tar\.gz/? } } @members;
      $control && $data or die "$deb: no control.tar.gz or data.tar.gz\n";

      # The entries of a tar archive: [offset of the header, name, type, size].
      sub entries {
        my ($tar) = @_;
        my @found;
        for (my $at = 0; $at + 512 <= length $tar;) {
          my $header = substr($tar, $at, 512);
          last if $header =~ /^\0*$/;
          my ($name) = unpack('Z100', $header);
          my $size = oct(unpack('Z12', substr($header, 124, 12)) || 0);
          push @found, [$at, $name, substr($header, 156, 1), $size];
          $at += 512 + int(($size + 511) / 512) * 512;
        }
        return @found;
      }

      gunzip(\$data->{data} => \my $data_tar) or die "$deb: $GunzipError\n";
      my $kib = 0;
      for my $entry (entries($data_tar)) {
        my (undef, undef, $type, $size) = @$entry;
        $kib += ($type eq '0' || $type eq "\0") ? int(($size + 1023) / 1024) : 1;
      }

      gunzip(\$control->{data} => \my $control_tar) or die "$deb: $GunzipError\n";
      my ($entry) = grep { $_->[1] =~ m{^(\./)?control$} } entries($control_tar);
      $entry or die "$deb: no control file\n";
      my ($at, undef, undef, $size) = @$entry;
      my $text = substr($control_tar, $at + 512, $size);
      $text =~ s/^Installed-Size: \d+$/Installed-Size: $kib/m or die "$deb: no Installed-Size\n";
      my $header = substr($control_tar, $at, 512);
      substr($header, 124, 12) = sprintf('%011o', length $text) . "\0";
      substr($header, 148, 8) = ' ' x 8;
      substr($header, 148, 8) = sprintf('%06o', unpack('%32C*', $header)) . "\0 ";
      my $padded = $text . ("\0" x ((512 - length($text) % 512) % 512));
      my $old_length = 512 + int(($size + 511) / 512) * 512;
      substr($control_tar, $at, $old_length) = $header . $padded;
      gzip(\$control_tar => \my $control_gz, Minimal => 1, Time => 0, Level => 9)
        or die "$deb: $GzipError\n";
      $control->{data} = $control_gz;
      substr($control->{header}, 48, 10) = sprintf('%-10d', length $control_gz);

      open(my $out, '>:raw', "$deb.new") or die "$deb.new: $!\n";
      print $out "!<arch>\n";
      for my $member (@members) {
        print $out $member->{header}, $member->{data};
        print $out "\n" if length($member->{data}) % 2;
      }
      close($out) or die "$deb.new: $!\n";
      rename("$deb.new", $deb) or die "$deb: $!\n";
    ]=] ${deb}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot set the Installed-Size of ${deb}")
  endif()
endforeach()
