#!/usr/bin/env bash
# Builds the optimised configuration and runs the benchmarks under bench/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" release
"$top/build/bench/bench_output_writes"
"$top/build/bench/bench_idle_session" "${1:-10}"
