#!/usr/bin/env bash
# ./play says what it does, one line a step, and nothing once all is built:
# run with a stand-in cmake that builds a stand-in game, and the packages as
# they are on this machine. Usage: play_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
mkdir -p "$scratch/bin"

# cmake -S . -B DIR ...: a cache. cmake --build DIR ...: when the game is not
# there, five files and the game, as make prints them; else nothing to do.
# BUILD_FAILS=1: the build fails.
cat >"$scratch/bin/cmake" <<'STUB'
#!/usr/bin/env bash
if [ "$1" = -S ]; then mkdir -p "$4" && touch "$4/CMakeCache.txt"; exit 0; fi
dir=$2
if [ "${BUILD_FAILS:-0}" = 1 ]; then
  echo "[ 20%] Building CXX object CMakeFiles/polarity_game.dir/game/main_loop.cpp.o"
  echo "game/main_loop.cpp:1:1: error: expected something"
  exit 2
fi
if [ -x "$dir/polarity" ]; then
  echo "[100%] Built target polarity"
  exit 0
fi
for n in 1 2 3 4 5; do
  echo "[ $((n * 18))%] Building CXX object CMakeFiles/polarity_game.dir/field/file$n.cpp.o"
done
echo "[ 95%] Linking CXX static library libpolarity_game.a"
echo "[100%] Linking CXX executable polarity"
printf '#!/bin/sh\necho "the game starts"\n' >"$dir/polarity"
chmod +x "$dir/polarity"
STUB
chmod +x "$scratch/bin/cmake"

play() {
  PATH=$scratch/bin:$PATH DISPLAY=:99 POLARITY_PLAY_BUILD=$build "$source_dir/play"
}

failed=0
expect() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- expected:\n%s\n--- got:\n%s\n' "$1" "$2" "$3"
    failed=1
  fi
}

expect "the first run says each step" "Configuring the build in $build
Building the game in $build
  18%
  36%
  54%
  72%
  90%
  100%
Starting Polarity
the game starts" "$(play 2>&1)"

expect "a second run says nothing" "the game starts" "$(play 2>&1)"

rm "$build/polarity"
expect "a rebuild says so" "Building the game in $build
  18%
  36%
  54%
  72%
  90%
  100%
Starting Polarity
the game starts" "$(play 2>&1)"

rm "$build/polarity"
status=0
output=$(BUILD_FAILS=1 play 2>&1) || status=$?
expect "a failed build: status" "1" "$status"
expect "a failed build: what it says" "Building the game in $build
  20%
The build failed; its output is in $build/build.log
game/main_loop.cpp:1:1: error: expected something" "$output"

exit $failed
