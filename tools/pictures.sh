#!/usr/bin/env bash
# Makes the README's pictures from the real door: tools/pictures.sh. A scripted session
# (tools/pictures/record_screens.cpp) keeps the caller's screen at four moments; Debian's ansilove
# renders each with its code page 437 font into docs/pictures/*.png. Not part of the tests; run it
# again when the screens change and commit the pictures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" door test pictures
"$top/tools/build.sh" release record_screens >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/build/tests/record_screens" "$work" >/dev/null
mkdir -p "$top/docs/pictures"
for bin in "$work"/*.bin; do
  name=$(basename "$bin" .bin)
  ansilove -q -t bin -c 80 -f 80x25 -b 9 -o "$top/docs/pictures/$name.png" "$bin" >/dev/null
  echo "docs/pictures/$name.png"
done
