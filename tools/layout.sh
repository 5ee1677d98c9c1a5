#!/usr/bin/env bash
# Lays out a game directory: the programs, a sample espqorv.cfg and the data files.
# tools/layout.sh [DIR] (gamedir/ in the checkout by default). Existing data of the game (score
# file, date file, the sysop's own espqorv.cfg) is kept; the programs are replaced.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/gamedir}
mkdir -p "$dir"
install -m 755 "$top/build/game/espqorv" "$dir/espqorv"
install -m 755 "$top/build/league/qorvibbs" "$dir/qorvibbs"
for f in "$top"/data/*; do
  name=$(basename "$f")
  [ "$name" = README.md ] && continue
  [ -f "$f" ] || continue
  [ -e "$dir/$name" ] || install -m 644 "$f" "$dir/$name"
done
echo "$dir"
