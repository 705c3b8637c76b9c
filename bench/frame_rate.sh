#!/usr/bin/env bash
# Frames a second on the title and in play, and the game's CPU share in play,
# on a private Xvfb display of the given size, full screen. Usage:
# bench/frame_rate.sh [BINARY [WIDTHxHEIGHT]] (default build/bench/polarity
# on 640x480). Frames are counted where they go to the X server, by the
# LD_PRELOAD shim bench/count_frames.c; the main thread's wake-ups are its
# voluntary context switches. Needs xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/bench/polarity}")
size=${2:-640x480}
work=$(mktemp -d)
# The game first: a game whose X server vanishes under it can hang in
# Allegro's exit.
trap 'kill "${game:-}" 2>/dev/null; sleep 1; kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/count_frames.so" bench/count_frames.c -ldl \
  $(pkg-config --cflags allegro)

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 "${size}x24" >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display LD_PRELOAD=$work/count_frames.so "$binary" --full-flashing 2>"$work/frames.log" &
game=$!
cpu() { awk '{print $14 + $15}' "/proc/$game/stat"; }
seconds_of() { grep '^frames' "$work/frames.log" | tail -n +"$1" | awk '{print $2}' | tr '\n' ' '; }

sleep 5
echo "title frames a second: $(seconds_of 2)"
DISPLAY=$display xdotool keydown Return
sleep 0.3
DISPLAY=$display xdotool keyup Return
sleep 5  # the day card, then play
start=$(grep -c '^frames' "$work/frames.log")
wakes() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$game/task/$game/status"; }
ticks0=$(cpu)
wakes0=$(wakes)
wall0=$(date +%s.%N)
sleep 10
ticks1=$(cpu)
wakes1=$(wakes)
wall1=$(date +%s.%N)
echo "play frames a second: $(seconds_of $((start + 1)))"
echo "CPU share in play: $(awk -v t="$((ticks1 - ticks0))" -v hz="$(getconf CLK_TCK)" \
  -v w0="$wall0" -v w1="$wall1" 'BEGIN { printf "%.1f", t * 100 / hz / (w1 - w0) }') % of one core"
echo "main thread wake-ups in play: $(awk -v n="$((wakes1 - wakes0))" -v w0="$wall0" -v w1="$wall1" \
  'BEGIN { printf "%.0f", n / (w1 - w0) }') a second"
