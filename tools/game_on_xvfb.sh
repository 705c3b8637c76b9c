# Sourced by the scripts that film the game for the README: a private Xvfb
# display, the real game on it started past the title and the day card, and
# everything stopped and removed again when the script exits.

# Sets DISPLAY to a new Xvfb of size WIDTHxHEIGHT and work to a scratch
# folder removed on exit.
start_xvfb() {
  work=$(mktemp -d)
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 "$1x24" >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  export DISPLAY=$display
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
