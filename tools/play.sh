#!/usr/bin/env bash
# Installs what building the door needs, builds the door alone (tools/test.sh builds the tests and
# the benchmarks), lays out gamedir/ and starts the door there in a local session.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --door
if [ -x "$top/build/game/espqorv" ]; then
  echo "building the door"
else
  echo "building the door, about a minute on first run"
fi
log="$top/build/play-build.log"
mkdir -p "$top/build"
if ! "$top/tools/build.sh" door espqorv >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "the build failed; the whole log is $log" >&2
  exit 1
fi
dir=$("$top/tools/layout.sh")
cd "$dir"
exec ./espqorv "$@"
