#!/usr/bin/env bash
# Records a few seconds of play as an animated GIF for the README: the game
# on a private Xvfb display, both players steering, the screen captured with
# ImageMagick about ten times a second. Usage: tools/record_play.sh OUT.gif
# [BINARY] [SECONDS]. Needs xvfb, xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
binary=$(realpath "${2:-build/play/polarity}")
seconds=${3:-16}
. tools/game_on_xvfb.sh
start_xvfb 640x480
start_game_in_play "$binary" --full-flashing

# Both players sweep their magnets to and fro while the frames are taken.
keys=(Right d Left a)
end=$((SECONDS + seconds))
frame=0
while [ $SECONDS -lt $end ]; do
  key=${keys[$(((frame / 12) % 4))]}
  xdotool keydown "$key"
  import -window root "$work/$(printf %04d $frame).png"
  xdotool keyup "$key"
  frame=$((frame + 1))
done
xdotool key Escape
# Played back at the pace it was taken.
convert -delay $((seconds * 100 / frame)) -loop 0 "$work"/*.png -resize 50% -layers Optimize "$out"
echo "$out: $frame frames, $(du -h "$out" | cut -f1)"
