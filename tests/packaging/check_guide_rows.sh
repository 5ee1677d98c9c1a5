#!/bin/sh
# Every BBS form of the sysop guide has its row in the whole-program test that starts the door that
# way, and every row is in the guide: check_guide_rows.sh GUIDE TEST_SOURCE
set -eu
guide=$(grep -oE '\(test `[A-Za-z]+`\)' "$1" | sed -E 's/.*`(.*)`.*/\1/' | sort -u)
rows=$(grep -oE '^ *\{"[A-Za-z]+",' "$2" | sed -E 's/.*"(.*)".*/\1/' | sort -u)
[ -n "$rows" ] || { echo "no rows found in $2"; exit 1; }
if [ "$guide" != "$rows" ]; then
  echo "the guide names: $(echo $guide)"
  echo "the test has:    $(echo $rows)"
  exit 1
fi
echo "$(echo $rows)"
