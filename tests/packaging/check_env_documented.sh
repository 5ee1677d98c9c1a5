#!/bin/sh
# Every environment variable the programs read is in the ENVIRONMENT section of espqorv(6), and
# the section names nothing they do not read:
#   check_env_documented.sh SOURCE_DIR MAN_PAGE
# Read means: getenv("NAME") (or secure_getenv); every "DOORKIT_..." literal (the kit's settings,
# whatever helper reads them); and in a file that hands getenv a variable, every literal that
# looks like a variable's name.
set -eu
src=$1
page=$2
dirs="$src/common $src/doorkit $src/game $src/league"
code=$(
  {
    grep -rhoE 'getenv\("[A-Za-z_][A-Za-z0-9_]*"' $dirs | sed -E 's/.*\("//; s/"$//'
    grep -rhoE '"DOORKIT_[A-Z0-9_]+"' $dirs | tr -d '"'
    for f in $(grep -rlE 'getenv\([^")]' $dirs); do
      grep -hoE '"[A-Z][A-Z0-9_]{2,}"' "$f" | tr -d '"'
    done
  } | sort -u
)
documented=$(sed -n '/^\.Sh ENVIRONMENT/,/^\.Sh [^E]/p' "$page" | sed -n 's/^\.It Ev \([A-Za-z0-9_]*\).*/\1/p' | sort -u)
status=0
for name in $code; do
  echo "$documented" | grep -qx "$name" || { echo "read by the code, missing from $page: $name"; status=1; }
done
for name in $documented; do
  echo "$code" | grep -qx "$name" || { echo "in $page, read by no code: $name"; status=1; }
done
[ -n "$code" ] || { echo "found no environment variable in the code: the search is broken"; status=1; }
[ $status -ne 0 ] || echo "documented: $(echo $code)"
exit $status
