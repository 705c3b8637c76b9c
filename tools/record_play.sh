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
work=$(mktemp -d)
trap 'kill "${game:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display
"$binary" 2>/dev/null &
game=$!
sleep 2
xdotool keydown Return
sleep 0.3
xdotool keyup Return
sleep 3.5  # the day card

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
