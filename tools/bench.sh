#!/usr/bin/env bash
# Builds the optimised configuration and runs the benchmarks under bench/:
# tools/bench.sh [SECONDS] (how long each waiting benchmark waits; 10 by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
"$top/tools/build.sh" release >/dev/null
"$top/build/bench/bench_output_writes"
"$top/build/bench/bench_idle_session" "$seconds"
"$top/build/bench/bench_display_pause" "$seconds"
"$top/build/bench/bench_menu_wait" "$seconds"
"$top/build/bench/bench_puzzle_lookup"
"$top/build/bench/bench_score_update"
"$top/build/bench/bench_watch_echo"
"$top/build/bench/bench_long_line" 256
"$top/build/bench/bench_league_processing"
