#!/usr/bin/env bash
# Takes the README's screenshot of the game full screen on a large desktop:
# the real game on a private Xvfb display of SIZE under openbox, a few
# seconds of play with both players steering, then the whole screen, halved
# by taking every other pixel (each 2 x 2 block of the picture stays one
# sharp pixel) and stored as a palette PNG. Usage: tools/full_screen_shot.sh
# OUT.png [BINARY] [SIZE]. Needs xvfb, openbox, xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
binary=$(realpath "${2:-build/play/polarity}")
size=${3:-1920x1080}
. tools/game_on_xvfb.sh
start_xvfb "$size"
start_on_display openbox
sleep 1
start_game_in_play "$binary" --fullscreen --full-flashing

# Both magnets sweep to and fro; the screen is taken while they move, their
# trails and the balls' fresh behind them.
for keys in "Right a" "Left d" "Right a" "Left d" "Right a" "Left d"; do
  xdotool keydown $keys
  sleep 1.5
  xdotool keyup $keys
done
xdotool keydown Right a
sleep 0.5
import -window root "$work/screen.png"
xdotool keyup Right a
xdotool keydown Escape
wait "$game" || true
xdotool keyup Escape
convert "$work/screen.png" -sample 50% -colors 256 "PNG8:$out"
echo "$out: $(identify -format '%wx%h' "$out"), $(du -h "$out" | cut -f1)"
