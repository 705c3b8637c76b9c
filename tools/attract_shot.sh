#!/usr/bin/env bash
# Takes the README's screenshot of the attract mode: the real game on a
# private 640 x 480 Xvfb display, its title screen left alone until two
# partners play the demo on it, then the screen as a palette PNG.
# Usage: tools/attract_shot.sh OUT.png [BINARY] [SECONDS]; SECONDS of the
# demo before the shot (8 by default). Needs xvfb and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
binary=$(realpath "${2:-build/play/polarity}")
into_demo=${3:-8}
. tools/game_on_xvfb.sh
start_xvfb 640x480
HOME=$work "$binary" --window --full-flashing 2>/dev/null &
game=$!
pids+=("$game")
# Twenty seconds of title alone, the demo's day card, then its play.
sleep $((20 + into_demo))
import -window root "$work/screen.png"
kill "$game"
wait "$game" || true
convert "$work/screen.png" -colors 256 "PNG8:$out"
echo "$out: $(identify -format '%wx%h' "$out"), $(du -h "$out" | cut -f1)"
