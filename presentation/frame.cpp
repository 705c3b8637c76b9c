#include "presentation/frame.h"

#include "calm_flashes/calm_brain.h"
#include "effects/effects.h"
#include "field/balls.h"
#include "field/players.h"
#include "pictures/canvas.h"
#include "rules/days.h"
#include "rules/random.h"
#include "rules/step.h"
#include "settings/settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Score bar geometry, in pixels from the top of the screen.
constexpr int mark_top = 8, mark_bottom = 22;
constexpr int bar_top = 10, bar_bottom = 20;
constexpr int bar_spacing = 3;

// Day card layout, in pixels.
constexpr int label_x = 100, label_y = 100;
constexpr int digits_x = 250, digits_y = 200, digit_spacing = 25;
constexpr int shown_digits = 3;

// Frames this machine drew in network games: the filter's parity there,
// where frame_count follows the ticks.
int frames_drawn = 0;

// The picture's own generator, for network games: what a machine draws
// must never move the rules' generator.
std::uint32_t picture_state = 1;
int picture_rand() { return game_rand_on(picture_state); }

// The numbers of the frame being drawn at one keyboard.
FrameDraws *drawing = nullptr;
int frame_number() { return drawing->numbers[drawing->next++]; }

// A frame step's draws, kept for their memory.
FrameDraws frame_draws;

}  // namespace

void draw_brain() {
  if (settings.reduced_flashing) return calm_brain_flash();
  draw_sprite(buffer, bg, static_cast<int>(field_width * 0.5 - bg->w * 0.5),
              static_cast<int>(field_height * 0.5 - bg->h * 0.5));
}

void draw_marks(const std::vector<Mark> &marks) {
  for (const Mark &mark : marks) {
    switch (mark.kind) {
      case MarkKind::ring:
        circle(buffer, mark.x, mark.y, mark.radius, white);
        break;
      case MarkKind::streak:
        fastline(buffer, mark.x, mark.y, mark.to_x, mark.to_y, makecol(128, 128, 128));
        break;
      case MarkKind::brain:
        draw_brain();
        break;
    }
  }
}

void draw_screen(FrameDraws &draws) {
  const int frame = draws.counted ? draws.frame : ++frames_drawn;
  if (frame % 2 == 0) {
    if (evil_balls)
      redfilter_darken(buffer);
    else
      bluefilter_darken(buffer);
  }
  if (draws.brain) draw_brain();
  draw_calm_brain();
  draw_balls();
  drawing = &draws;
  draw_players(draws.counted ? frame_number : picture_rand);
  drawing = nullptr;
  draw_progress();
  show_buffer();
}

void draw_card_frame() {
  slide_screen_blue();
  draw_day();
  show_buffer();
}

void draw_game_frame(const Ruleset &rules) {
  if (card_ticks_left > 0) {
    draw_card_frame();
  } else if (running) {
    frame_step(rules, &frame_draws);
    draw_screen(frame_draws);
  } else {
    slide_screen_red();
    show_buffer();
  }
}

void draw_day() {
  // The magnitude's digits, no sign; widened first, as |INT_MIN| is no int.
  const std::string digits = std::to_string(std::llabs(static_cast<long long>(day)));
  draw_sprite(buffer, day_bmp, label_x, label_y);
  const int shown = std::min(static_cast<int>(digits.size()), shown_digits);
  for (int i = 0; i < shown; ++i)
    draw_sprite(buffer, number[digits[i] - '0'], digits_x + digit_spacing * i, digits_y);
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
