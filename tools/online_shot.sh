#!/usr/bin/env bash
# Takes the picture of both online title screens for the README: a host and
# a joiner on two private Xvfb displays, joined over loopback through a
# simulated bad network after a join with a wrong code, side by side.
# Usage: tools/online_shot.sh [BINARY] OUTPUT.png
set -euo pipefail
binary=${2:+$1}
binary=${binary:-build/dev/polarity}
output=${2:-$1}
port=17766
work=$(mktemp -d)
pids=() games=()
# The games end first: one whose X server goes away under it hangs in
# Allegro's exit.
trap 'kill "${games[@]}" 2>/dev/null || true; wait "${games[@]}" 2>/dev/null || true
  kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$(dirname "$0")/game_on_xvfb.sh"
new_xvfb 640x480x24 "$work/host_display"
pids+=("$xvfb")
host_display=$display
new_xvfb 640x480x24 "$work/join_display"
pids+=("$xvfb")
join_display=$display
bad_network=(--net-lag 50 --net-jitter 10 --net-loss 3)
# Each game with a scratch home and state, so that no settings file of the
# player's changes it and no replay is left behind.
run() {
  local display=$1
  shift
  HOME=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state DISPLAY=$display \
    "$binary" --window --full-flashing "$@" >/dev/null 2>&1 &
  games+=($!)
}
run "$host_display" --host "$port" --code ACEF "${bad_network[@]}"
sleep 2
run "$join_display" --join "127.0.0.1:$port" --code ACEH
sleep 5 # the refusal, shown for three seconds
run "$join_display" --join "127.0.0.1:$port" --code acef "${bad_network[@]}"
sleep 3
DISPLAY=$host_display import -window root "$work/host.png"
DISPLAY=$join_display import -window root "$work/join.png"
convert "$work/host.png" "$work/join.png" +append -colors 64 "PNG8:$output"
