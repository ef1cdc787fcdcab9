#!/usr/bin/env bash
# The kernel writes of one run, as strace sees them: how many of each size, and
# how many start at a file offset that is not a multiple of the 4096-byte page.
# Usage: bench/write_sizes.sh PROGRAM N   (runs in a fresh directory under /tmp)
set -euo pipefail
program=$(realpath "$1")
n=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
if [ "$(basename "$program")" = Quorvane ]; then
  { echo "$n"; seq -s ' ' 1 "$n"; } > input.txt
else
  echo "$n" > input.txt
fi
strace -e trace=write -o trace "$program"
# Only the writes to output.txt: the lowest descriptor above standard error.
awk -F'= ' '$1 ~ /^write\([3-9],/ { size = $NF + 0; count[size]++; if (offset % 4096 != 0) unaligned++;
       offset += size; writes++ }
     END { for (s in count) printf "%10d bytes x %d\n", s, count[s] | "sort -rn -k4";
           close("sort -rn -k4");
           printf "%d writes, %d bytes, %d starting off a page boundary\n", writes, offset, unaligned + 0 }' trace
