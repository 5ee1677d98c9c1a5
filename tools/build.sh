#!/usr/bin/env bash
# Builds one configuration: tools/build.sh [release|sanitize] (release by default).
# release: build/, optimised with debug information; sanitize: build-sanitize/, AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) dir="$top/build"; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir="$top/build-sanitize"; flags=(-DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF) ;;
  *) echo "usage: $0 [release|sanitize]" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$dir" -G Ninja -DQV_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir"
