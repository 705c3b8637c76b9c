// The two ways the command line uses a replay: checked without a display,
// or watched on the game's screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exit statuses of a check (and of a replay that cannot be watched).
constexpr int replay_identical = 0;
constexpr int replay_differs = 1;
constexpr int replay_unusable = 2;
// Exit status of a check that cannot start (a picture missing or refused),
// as of a game that cannot.
constexpr int check_cannot_start = 1;

// The speeds the viewer offers, as multiples of the game's own pace.
constexpr int viewer_speeds[] = {1, 2, 4, 8};

// The index into viewer_speeds that the key with Allegro code code chooses
// (1 for the first, 2 for the second, ...), or -1 when it chooses none.
// Called by the viewer for each digit key pressed.
int viewer_speed_of_key(int code);

// The viewer's line, drawn over the picture at the bottom: its speed (or
// that it is paused) and its place, such as "Replay 2x    tick 1200 of
// 5400". speed indexes viewer_speeds. Called by the viewer each frame.
std::string viewer_line(int speed, bool paused, std::uint32_t tick, std::uint32_t ticks);

// Where the viewer's line stands: the centre of its band, in pixels from the
// top of the 480-pixel field, near its bottom.
constexpr int viewer_line_centre_y = 460;

// The ticks the replay in bytes holds, as far as its steps can be read
// (0 when its header cannot). Called by the viewer before it plays.
std::uint32_t replay_tick_count(const std::vector<std::uint8_t> &bytes);

// polarity --replay FILE --check: starts Allegro without a display or sound,
// loads the pictures (found where the game finds them), plays the replay
// through as fast as it goes, drawing into memory, and prints one line.
// Returns replay_identical, replay_differs or replay_unusable, or
// check_cannot_start after one line when a picture is missing or refused.
// Called by main instead of initialize.
int check_replay_command(const std::string &path);

// polarity --replay FILE: shows the replay on the screen with its sound,
// paced by the timer: space pauses, the right arrow cycles 1x, 2x, 4x and
// 8x, 1 to 4 choose one, ESC ends it. Prints the check's line on stdout at
// the end, holds the last picture a moment, and returns as the check does.
// Called by main after initialize, before run_game.
int watch_replay(const std::string &path);
