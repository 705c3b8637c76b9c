#!/usr/bin/env bash
# How long two real games take to meet, for each route, and the bytes a
# second the way carries while they play: runs the meeting tests (their own
# network namespaces, mosquitto and coturn; root needed) RUNS times and
# gathers the figures they print. Usage: bench/meeting_routes.sh [BUILD_DIR
# [RUNS]] (default build/test, 3 runs).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
runs=${2:-3}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for run in $(seq "$runs"); do
  ctest --test-dir "$build" -R 'MeetingThroughNat|LanGamesDisplay' -V >>"$log" 2>&1 ||
    echo "run $run: a test failed (its figures are left out)" >&2
done
median() { sort -n | awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]; else print "-"}'; }
echo "| Route | Code (or key) to both connected, median ms | Bytes/s both ways while playing, median |"
echo "|---|---:|---:|"
for route in direct punched relayed "relayed through a bad path"; do
  times=$(grep -o "$route: from the code to both connected in [0-9]* ms" "$log" |
    awk '{print $(NF-1)}' | median)
  bytes=$(grep -o "$route: [0-9]* bytes/s" "$log" | awk '{print $(NF-1)}' | median)
  echo "| $route | $times | $bytes |"
done
lan=$(grep -o "from the key to both connected in [0-9]* ms" "$log" | awk '{print $(NF-1)}' | median)
listed=$(grep -o "listed [0-9]* ms after" "$log" | awk '{print $2}' | median)
echo "| on this network (--lan) | $lan (listed after $listed) | - |"
grep -o "bad path: udp_middle: carried.*" "$log" || true
