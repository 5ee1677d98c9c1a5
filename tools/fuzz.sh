#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while:
# tools/fuzz.sh [SECONDS_EACH] (60 by default). Crashes land in build-fuzz/crashes/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "clang++ is needed: apt-get install clang" >&2; exit 1; }
CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_TESTS=ON -DQV_BENCH=OFF \
  -DQV_FUZZ=ON >/dev/null
cmake --build "$top/build-fuzz" --target fuzz_targets
mkdir -p "$top/build-fuzz/crashes"
for target in "$top"/build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  echo "== $(basename "$target")"
  "$target" -max_total_time="$seconds" -artifact_prefix="$top/build-fuzz/crashes/" >/dev/null 2>&1 \
    && echo "no crash in ${seconds}s" || echo "CRASH: see build-fuzz/crashes/"
done
