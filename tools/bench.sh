#!/usr/bin/env bash
# Builds the optimised configuration and runs the benchmarks under bench/:
# tools/bench.sh [SECONDS] (how long each waiting benchmark waits; 10 by default).
# Each figure is printed next to its goal and its reference measured in the same run (a bare cat
# on the same kind of socket, cp of the same file, one node alone). QV_BENCH_ESPQORV=PATH runs the
# process benchmarks on another build of espqorv. The league simulator's growth from 25 to 250
# BBSes is a benchmark of its own, tools/bench-league-sim.sh (root, some minutes).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
"$top/tools/build.sh" release >/dev/null
"$top/build/bench/bench_output_writes"
"$top/build/bench/bench_idle_session" "$seconds"
"$top/build/bench/bench_display_pause" "$seconds"
"$top/build/bench/bench_menu_wait" "$seconds"
"$top/build/bench/bench_node_waits" "$seconds"
"$top/build/bench/bench_node_threads"
"$top/build/bench/bench_echo_times"
"$top/build/bench/bench_many_nodes"
"$top/build/bench/bench_node_memory"
"$top/build/bench/bench_start_time"
"$top/build/bench/bench_puzzle_lookup"
"$top/build/bench/bench_score_update"
"$top/build/bench/bench_watch_echo"
"$top/build/bench/bench_long_line" 256
"$top/build/bench/bench_league_processing"
