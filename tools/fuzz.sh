#!/usr/bin/env bash
# Builds every libFuzzer target (build-fuzz/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them all at once for a while:
#   tools/fuzz.sh [SECONDS_EACH]     (60 by default; CI runs 30)
# Each target starts from its seeds in tests/fuzz/seeds/<target> (when there are any), with the
# keywords of tests/fuzz/dicts/<target>.dict (when there is one), and keeps what it finds in
# build-fuzz/corpus/<target>, where the next run goes on from it; a crash lands in
# build-fuzz/crashes/ and makes the script fail. At the end one line per target gives its
# executions and its coverage (libFuzzer's edges "cov" and features "ft"). Nothing is left
# elsewhere: the scratch directories a target makes (tests/fuzz/fuzz_dir.h) go when it ends, and
# those of a target that crashed are removed here.
#
# Debian 12's default clang (14) cannot compile two of the game's files; the clang of a packaged
# newer release is used (clang-16, else clang-15; `tools/install-deps.sh fuzz` installs clang-16).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cxx=""
for candidate in clang++-16 clang++-15; do
  if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
done
[ -n "$cxx" ] || { echo "clang++-16 (or 15) is needed: tools/install-deps.sh fuzz" >&2; exit 1; }
build="$top/build-fuzz"
CXX=$cxx cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=ON -DQV_BENCH=OFF \
  -DQV_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets
mkdir -p "$build/crashes" "$build/logs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}:halt_on_error=1"
targets=()
pids=()
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  targets+=("$name")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$top/tests/fuzz/seeds/$name" ] && seeds=("$top/tests/fuzz/seeds/$name")
  dict=()
  [ -f "$top/tests/fuzz/dicts/$name.dict" ] && dict=("-dict=$top/tests/fuzz/dicts/$name.dict")
  # One process each, all at once: the run takes SECONDS_EACH whatever the number of targets.
  "$target" "$corpus" "${seeds[@]}" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
    -rss_limit_mb=2048 -artifact_prefix="$build/crashes/$name-" >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  log="$build/logs/$name.log"
  if wait "${pids[$i]}"; then result="no crash"; else result="CRASH (see $log and build-fuzz/crashes/)"; status=1; fi
  # A process that crashed ran no exit handler: its scratch directories carry its process id.
  rm -rf /dev/shm/qv-fuzz-*-"${pids[$i]}"-* /tmp/qv-fuzz-*-"${pids[$i]}"-*
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  printf '%-20s %10s executions  %-22s %s\n' "$name" "${runs:-?}" "${coverage:-cov: ? ft: ?}" "$result"
done
exit $status
