#!/usr/bin/env bash
# The league simulator at 25, 100 and 250 BBSes (tools/league-sim/league_sim.py), each with one
# fault of each kind: nights until every BBS agrees, the bytes the mailers carried, and qorvibbs's
# CPU and wall time a run at a node, a hub and the coordinator, so that their growth shows.
#   tools/bench-league-sim.sh [N...]   (25 100 250 by default; needs root)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(25 100 250)
"$top/tools/build.sh" release qorvibbs espqorv qv_sim_player >/dev/null
for n in "${sizes[@]}"; do
  hubs=$(( n >= 250 ? 15 : n >= 100 ? 8 : 3 ))
  python3 "$top/tools/league-sim/league_sim.py" --build "$top/build" --bbs "$n" --hubs "$hubs" | grep -E "N=|faults|FAIL|passed"
done
