#!/usr/bin/env bash
# Lays out a game directory from the build: tools/layout.sh [DIR] (gamedir/ in the checkout by
# default), with the build tree's quorvel-gamedir. The programs are replaced; the shipped data
# is added where missing; the score file and the sysop's espqorv.cfg are kept.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/gamedir}
"$top/build/quorvel-gamedir" "$dir" >/dev/null
echo "$dir"
