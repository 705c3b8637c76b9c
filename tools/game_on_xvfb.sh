# Sourced by the scripts that film the game for the README: a private Xvfb
# display, the real game on it started past the title and the day card, and
# everything stopped and removed again when the script exits.

# Sets DISPLAY to a new Xvfb of size WIDTHxHEIGHT and work to a scratch
# folder removed on exit.
start_xvfb() {
  work=$(mktemp -d)
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
  new_xvfb "$1x24" "$work/display"
  pids+=("$xvfb")
  export DISPLAY=$display
}

# Starts Xvfb with screen SIZE (WxHxDEPTH) on a display number it picks itself
# (-displayfd), so it never takes one that a test or another Xvfb holds, and
# waits until it is ready; sets xvfb (its pid) and display. FILE receives the
# number.
new_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$2" >/dev/null 2>&1 &
  xvfb=$!
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    [ -s "$2" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$2" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=:$(head -n 1 "$2")
}

# Starts another program on the display in the background, stopped on exit.
start_on_display() {
  "$@" >/dev/null 2>&1 &
  pids+=($!)
}

# Starts the game (BINARY [ARGS...]) with a scratch home, so that no settings
# file of the player's changes it, and waits until play has begun; sets game.
start_game_in_play() {
  HOME=$work "$@" 2>/dev/null &
  game=$!
  pids+=("$game")
  sleep 2
  xdotool keydown Return
  sleep 0.3 # a tap shorter than a frame is missed
  xdotool keyup Return
  sleep 3.5 # the day card
}
