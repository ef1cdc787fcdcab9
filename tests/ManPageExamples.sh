#!/usr/bin/env bash
# Runs the EXAMPLES of a man page as a user types them, each in a fresh
# directory with the build's programs first on the PATH, and compares what
# it prints with what the page shows, byte for byte. In the page each
# example is one .EX ... .EE block: its lines that begin with "$ " are the
# commands, the others what they print.
#
#   ManPageExamples.sh PAGE PROGRAM_DIR...
set -euo pipefail
page=$1
shift
programs=$(realpath "$@" | paste -sd:)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The page's text as typed: the escapes the examples use, undone.
unescape() { sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\&//g' -e 's/\\e/\\/g'; }

# Splits the section into example N's commands (N.sh) and its output (N.out).
sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$page" | unescape | awk -v dir="$work" '
  /^\.EX/ { ++n; inside = 1; printf "" > (dir "/" n ".sh"); printf "" > (dir "/" n ".out"); next }
  /^\.EE/ { inside = 0; next }
  inside && /^\$ / { print substr($0, 3) >> (dir "/" n ".sh"); next }
  inside { print >> (dir "/" n ".out") }
'
count=$(find "$work" -name '*.sh' | wc -l)
[ "$count" -gt 0 ] || { echo "$page: no example"; exit 1; }

failed=0
for example in $(seq "$count"); do
  mkdir "$work/run-$example"
  (cd "$work/run-$example" && PATH="$programs:$PATH" timeout 60 bash "$work/$example.sh") \
    >"$work/$example.printed" 2>&1 || true
  if ! cmp -s "$work/$example.out" "$work/$example.printed"; then
    echo "$page: example $example prints other lines than the page shows:"
    sed 's/^/  $ /' "$work/$example.sh"
    diff "$work/$example.out" "$work/$example.printed" || true
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "$page: the $count examples print what the page shows"
