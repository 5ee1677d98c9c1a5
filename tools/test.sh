#!/usr/bin/env bash
# Installs what is needed, builds and lays out the game directory as play.sh does, then runs every
# test: once on the optimised build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# last every fuzz target for 30 seconds, all at once (tools/fuzz.sh, a third build in build-fuzz/).
# Between the two builds it makes the Debian package and tries it (tools/package-check.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
"$top/tools/build.sh" release
"$top/tools/layout.sh" >/dev/null
status=0
"$top/tools/package-check.sh" || status=1
"$top/tools/build.sh" sanitize
jobs=$(( $(nproc) < 4 ? 4 : $(nproc) ))
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:abort_on_error=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}:halt_on_error=1"
# The league simulator (label league_sim) runs on the optimised build only: under the
# sanitizers it would test the same programs again, some times slower.
for dir in build build-sanitize; do
  echo "== tests in $dir"
  skip=()
  [ "$dir" = build-sanitize ] && skip=(-LE league_sim)
  ctest --test-dir "$top/$dir" --output-on-failure -j "$jobs" --timeout 300 "${skip[@]}" || status=1
done
echo "== fuzz targets, 30 s each"
"$top/tools/fuzz.sh" 30 || status=1
exit $status
