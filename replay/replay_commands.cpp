#include "replay/replay_commands.h"

#include "display/memory_screen.h"
#include "display/show.h"
#include "lettering/caption.h"
#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "recorder/format.h"
#include "recorder/recorder.h"
#include "replay/playback.h"
#include "sound/samples.h"
#include "stop_requests/stop_requests.h"
#include "ticker/ticker.h"

#include <allegro.h>

#include <cstdio>
#include <iterator>

namespace {

void no_sound(SAMPLE *, int, int, int, int) {}

// A day card checked without a display needs no wait for its 60 Hz beat.
void beat_at_once(unsigned int) { ++screen_beats; }

int status_of(const PlaybackResult &result) {
  switch (result.outcome) {
    case PlaybackResult::Outcome::identical:
      return replay_identical;
    case PlaybackResult::Outcome::unusable:
      return replay_unusable;
    default:
      return replay_differs;
  }
}

// Reads the file; on failure prints why and returns false.
bool load_replay(const std::string &path, std::vector<std::uint8_t> *bytes) {
  std::string problem;
  if (read_replay_file(path, bytes, &problem)) return true;
  std::fprintf(stderr, "polarity: %s: cannot be used: %s\n", path.c_str(), problem.c_str());
  return false;
}

int report(const std::string &path, const PlaybackResult &result) {
  const std::string line = playback_summary(path, result);
  if (result.outcome == PlaybackResult::Outcome::unusable)
    std::fprintf(stderr, "polarity: %s\n", line.c_str());
  else
    std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return status_of(result);
}

// The viewer's own keys, read from the real keyboard.
constexpr int speed_count_shown = static_cast<int>(std::size(viewer_speeds));
// Allegro's digit keys 1 to 9 follow each other.
static_assert(KEY_9 - KEY_1 == 8);

struct Viewer {
  int speed = 0;  // index into viewer_speeds
  bool paused = false;
  long budget = 0;  // ticks that may run now
  bool was_down[KEY_MAX] = {};
  std::uint32_t tick = 0, ticks = 0;  // the place: ticks played, of all
};
Viewer viewer;

// The viewer's line over a copy of the picture, in a black band at the
// bottom, in the game's font: the shell's, never the game's picture, which
// goes on fading under it.
void draw_viewer_line(BITMAP *copy) {
  draw_caption(copy, viewer_line(viewer.speed, viewer.paused, viewer.tick, viewer.ticks),
               viewer_line_centre_y);
}

// True once for each press: down now, up at the last look.
bool pressed(int code) {
  const bool down = key[code] != 0;
  const bool press = down && !viewer.was_down[code];
  viewer.was_down[code] = down;
  return press;
}

// Paces the replay's ticks and day-card steps on the 60 Hz timer times the
// chosen speed, and reads the viewer's keys meanwhile. A change of speed
// or pause is shown at once, the last picture again with the new line, and
// a paused picture is shown at each beat, so that the window's size and
// mode keys still work.
bool viewer_wait() {
  for (;;) {
    if (pressed(KEY_ESC) || stop_request) return false;
    const int speed = viewer.speed;
    const bool paused = viewer.paused;
    if (pressed(KEY_SPACE)) viewer.paused = !viewer.paused;
    if (pressed(KEY_RIGHT)) viewer.speed = (viewer.speed + 1) % speed_count_shown;
    for (int code = KEY_1; code <= KEY_9; ++code)
      if (const int chosen = viewer_speed_of_key(code); chosen >= 0 && pressed(code))
        viewer.speed = chosen;
    const int due = speed_count.exchange(0);
    if (speed != viewer.speed || paused != viewer.paused || (viewer.paused && due > 0))
      show_buffer();
    if (!viewer.paused) viewer.budget += static_cast<long>(due) * viewer_speeds[viewer.speed];
    if (viewer.budget > 0) {
      --viewer.budget;
      return true;
    }
    rest(1);
  }
}

bool viewer_before_tick() {
  if (!viewer_wait()) return false;
  ++viewer.tick;
  return true;
}

// How long the last picture of a replay stays before the title.
constexpr int hold_ms = 3000;
constexpr int hold_step_ms = 10;

}  // namespace

std::string viewer_line(int speed, bool paused, std::uint32_t tick, std::uint32_t ticks) {
  const std::string pace = paused ? "paused" : std::to_string(viewer_speeds[speed]) + "x";
  return "Replay " + pace + "    tick " + std::to_string(tick) + " of " + std::to_string(ticks);
}

std::uint32_t replay_tick_count(const std::vector<std::uint8_t> &bytes) {
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  if (!decoder.header(&header)) return 0;
  std::uint32_t ticks = 0;
  for (Step step; decoder.next(&step);) ticks += step.kind == StepKind::tick;
  return ticks;
}

int viewer_speed_of_key(int code) {
  const int index = code - KEY_1;
  return index >= 0 && index < speed_count_shown ? index : -1;
}

int check_replay_command(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  if (!load_replay(path, &bytes)) return replay_unusable;
  start_memory_screen();
  std::string error;
  if (!prepare_game(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    destroy_pictures();
    stop_memory_screen();
    return check_cannot_start;
  }
  sample_player = no_sound;
  const PlaybackResult result = play_replay(std::move(bytes), {nullptr, beat_at_once});
  destroy_pictures();
  stop_memory_screen();
  return report(path, result);
}

int watch_replay(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  if (!load_replay(path, &bytes)) return replay_unusable;
  stop_recording_games();
  viewer = Viewer{};
  viewer.ticks = replay_tick_count(bytes);
  for (int code = 0; code < KEY_MAX; ++code) viewer.was_down[code] = key[code] != 0;
  speed_count = 0;
  // The viewer's keys work from the day card on: its steps are paced as
  // the ticks are, and ESC ends the replay there too.
  const BufferOverlay overlay_before = buffer_overlay;
  buffer_overlay = draw_viewer_line;
  const PlaybackResult result =
      play_replay(std::move(bytes), {viewer_before_tick, beat_at_once, viewer_wait});
  const int status = report(path, result);
  if (result.outcome == PlaybackResult::Outcome::unusable) return status;
  if (result.outcome != PlaybackResult::Outcome::stopped) {
    for (int waited = 0; waited < hold_ms && !stop_request; waited += hold_step_ms) {
      if (pressed(KEY_ESC) || pressed(KEY_SPACE) || pressed(KEY_ENTER)) break;
      rest(hold_step_ms);
    }
  }
  buffer_overlay = overlay_before;
  // The ESC that ended the replay must not quit the title it returns to.
  while (key[KEY_ESC] && !stop_request) rest(hold_step_ms);
  return status;
}
