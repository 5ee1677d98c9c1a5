#!/usr/bin/env bash
# Project headers are included by their path from the top ("doorkit/output.h"), never relative to
# the including file ("../output.h", "platform/files.h" from doorkit/), which would reach past the
# include directories that keep the layers apart. Test-local fixtures beside a test are the one
# exception: a bare name of a file in the same folder.
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"
bad=0
while IFS= read -r -d '' file; do
  dir=$(dirname "$file")
  while IFS= read -r inc; do
    case "$inc" in
      common/*|doorkit/*|game/*|league/*|tools/*|tests/*|bench/*)
        [ -f "$inc" ] || { echo "$file: \"$inc\" is no file of the project"; bad=1; }
        # A top path that also resolves beside the including file would be found there first.
        [ "$dir" != "." ] && [ -e "$dir/$inc" ] && { echo "$file: \"$inc\" resolves beside the file"; bad=1; } ;;
      */*|..*) echo "$file: \"$inc\" is a relative path"; bad=1 ;;
      *) case "$dir" in
           tests/*) [ -f "$dir/$inc" ] || { echo "$file: \"$inc\" is not beside it"; bad=1; } ;;
           *) echo "$file: \"$inc\" is a bare name; include it by its path from the top"; bad=1 ;;
         esac ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find common doorkit game league tools tests bench \( -name '*.h' -o -name '*.cpp' \) -print0)
exit $bad
