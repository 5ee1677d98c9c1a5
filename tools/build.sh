#!/usr/bin/env bash
# Builds one configuration: tools/build.sh [release|sanitize|door] [TARGET...] (release by default;
# every target unless some are named).
# release: build/, optimised with debug information; sanitize: build-sanitize/, AddressSanitizer
# and UndefinedBehaviorSanitizer; door: build/ as release, configured without the tests and the
# benchmarks (tools/play.sh: what a local session needs, and no test library to install).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
[ $# -gt 0 ] && shift
case "$kind" in
  release) dir="$top/build"; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=ON -DQV_BENCH=ON) ;;
  sanitize) dir="$top/build-sanitize"; flags=(-DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON -DQV_BENCH=OFF) ;;
  door) dir="$top/build"; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=OFF) ;;
  *) echo "usage: $0 [release|sanitize|door] [TARGET...]" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$dir" -G Ninja -DQV_WERROR=ON "${flags[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$dir" --target "$@"
else
  cmake --build "$dir"
fi
