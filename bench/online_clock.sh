#!/usr/bin/env bash
# Ticks a second and the longest the game stood still in an online game at a
# 150 ms round trip and 10 % loss: two games on private Xvfb displays over
# loopback, each with --net-lag 75 --net-jitter 15 --net-loss 10; the joiner
# starts a game, nobody touches a key, and the game runs to its game over.
# Both games say on stdout when a game began and how many ticks it ran and
# how long it stood still at most ("Game 1 ended after T ticks; it stood
# still S ms at most"); the ticks a second are T over the time between the
# host's two lines. Usage: bench/online_clock.sh [BINARY] (default
# build/bench/polarity). Needs xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/bench/polarity}")
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; sleep 1; rm -rf "$work"' EXIT

# Display numbers from POLARITY_TEST_DISPLAYS (FIRST-LAST), as the tests'
# harness takes them; 90-189 when unset.
range=${POLARITY_TEST_DISPLAYS:-90-189}
first=${range%-*} last=${range#*-}
taken=()
free_display() {
  local n
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X$n-lock" ] && continue
    [[ " ${taken[*]-} " == *" $n "* ]] && continue
    echo "$n"
    return
  done
  exit 1
}
# Polls a file for a line; fails after $3 tenths of a second.
wait_for() {
  for _ in $(seq "$3"); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no '$2' in $1" >&2
  exit 1
}

host_display=$(free_display)
taken+=("$host_display")
Xvfb ":$host_display" -screen 0 640x480x24 >/dev/null 2>&1 &
pids+=($!)
join_display=$(free_display)
Xvfb ":$join_display" -screen 0 640x480x24 >/dev/null 2>&1 &
pids+=($!)
sleep 1
port=$((20000 + RANDOM % 20000))
network=(--net-lag 75 --net-jitter 15 --net-loss 10)
XDG_STATE_HOME=$work/host DISPLAY=:$host_display "$binary" --window --full-flashing \
  --host "$port" --code ACEF "${network[@]}" >"$work/host.out" 2>"$work/host.err" &
pids=($! "${pids[@]}")
wait_for "$work/host.out" "Hosting on UDP port" 200
XDG_STATE_HOME=$work/join DISPLAY=:$join_display "$binary" --window --full-flashing \
  --join "127.0.0.1:$port" --code ACEF "${network[@]}" >"$work/join.out" 2>"$work/join.err" &
pids=($! "${pids[@]}")
wait_for "$work/join.out" "Connected" 200
DISPLAY=:$join_display xdotool key Return
wait_for "$work/host.out" "Game 1 began" 200
began=$(date +%s.%N)
wait_for "$work/host.out" "Game 1 ended" 6000
ended=$(date +%s.%N)
ticks=$(sed -n 's/^Game 1 ended after \([0-9]*\) ticks.*/\1/p' "$work/host.out")
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "host:   $(grep '^Game 1 ended' "$work/host.out")"
echo "joiner: $(grep '^Game 1 ended' "$work/join.out" || echo '(no line)')"
awk -v t="$ticks" -v a="$began" -v b="$ended" \
  'BEGIN { printf "%d ticks in %.1f s: %.2f ticks a second\n", t, b - a, t / (b - a) }'
