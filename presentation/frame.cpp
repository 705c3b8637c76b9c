#include "presentation/frame.h"

#include "calm_flashes/calm_brain.h"
#include "field/balls.h"
#include "field/players.h"
#include "game/random.h"
#include "game/state.h"
#include "netplay/online_rules.h"
#include "presentation/effects.h"
#include "settings/settings.h"

namespace {

// Score bar geometry, in pixels from the top of the screen.
constexpr int mark_top = 8, mark_bottom = 22;
constexpr int bar_top = 10, bar_bottom = 20;
constexpr int bar_spacing = 3;

// Frames this machine drew in network games: the filter's parity there,
// where frame_count follows the ticks.
int frames_drawn = 0;

}  // namespace

void draw_brain() {
  if (settings.reduced_flashing) return calm_brain_flash();
  draw_sprite(buffer, bg, static_cast<int>(field_width * 0.5 - bg->w * 0.5),
              static_cast<int>(field_height * 0.5 - bg->h * 0.5));
}

int count_frame() { return ++frame_count; }

void brain_test() {
  const int r = game_rand() % 4 + 10;
  if (seconds % r == 0) {
    ++seconds;
    draw_brain();
  }
}

void draw_screen() {
  const int frame = online_rules ? ++frames_drawn : count_frame();
  if (frame % 2 == 0) {
    if (evil_balls)
      redfilter_darken(buffer);
    else
      bluefilter_darken(buffer);
  }

  if (!online_rules) brain_test();
  draw_calm_brain();

  draw_balls();
  draw_players();
  draw_progress();
  show_buffer();
}

void draw_progress() {
  const double c = field_width * 0.5;
  rectfill(buffer, static_cast<int>(c - 1), mark_top, static_cast<int>(c + 1), mark_bottom, white);

  // The bar runs from yellow at 0 to green at +100 and red at -100.
  const double step = 2.55f;
  for (int i = 0; i < score; ++i) {
    const double left = c + 4 + bar_spacing * i;
    rectfill(buffer, static_cast<int>(left - 1), bar_top, static_cast<int>(left), bar_bottom,
             makecol(static_cast<int>(255 - score * step), 255, 64));
  }
  for (int i = 0; i > score; --i) {
    const double left = c - 3 + bar_spacing * i;
    rectfill(buffer, static_cast<int>(left - 1), bar_top, static_cast<int>(left), bar_bottom,
             makecol(255, static_cast<int>(score * step + 255), 64));
  }
}
