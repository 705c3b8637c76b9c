#!/bin/bash
# Screenshots of the result after a game over and of the best days on the
# title, on a private Xvfb, with a table of nine earlier games: an idle
# game runs to its game over (a minute or two), then the title is left alone.
# Usage: tools/result_shot.sh [BINARY]
set -u
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/play/polarity}")
work=$(mktemp -d /tmp/results-shots-XXXXXX)
mkdir -p $work/state/polarity $work/home
now=$(date +%s)
cat > $work/state/polarity/best_days <<T
polarity best days 1
9 874 $((now-86400*9)) partner
7 688 $((now-86400*6)) keyboard
6 541 $((now-86400*5)) online
5 452 $((now-86400*4)) partner
4 371 $((now-86400*3)) keyboard
3 233 $((now-86400*2)) keyboard
2 160 $((now-86400*2)) partner
1 64 $((now-86400)) keyboard
1 12 $((now-3600)) online
T
source tools/game_on_xvfb.sh
new_xvfb 640x480x24 $work/display
n=${display#:}
DISPLAY=:$n HOME=$work/home XDG_STATE_HOME=$work/state XDG_CONFIG_HOME= "$binary" --full-flashing >$work/out 2>&1 &
game=$!
sleep 4
DISPLAY=:$n xdotool keydown Return; sleep 0.3; DISPLAY=:$n xdotool keyup Return
# Wait for the result: GAME OVER in red.
for i in $(seq 1 600); do
  sleep 1
  DISPLAY=:$n import -window root $work/shot.png 2>/dev/null
  c=$(convert $work/shot.png -crop 640x32+0+30 -fill black +opaque "rgb(255,64,64)" -format "%[fx:mean*w*h]" info: 2>/dev/null)
  if [ "${c%.*}" -gt 50 ] 2>/dev/null; then break; fi
done
sleep 1
DISPLAY=:$n import -window root docs/result.png
DISPLAY=:$n xdotool keydown space; sleep 0.3; DISPLAY=:$n xdotool keyup space
sleep 23
DISPLAY=:$n import -window root docs/best-days.png
kill $game; sleep 1; kill $xvfb
rm -rf "$work"
