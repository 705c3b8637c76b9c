/*
 * Asks whether the brain's flashes should be reduced, and remembers the answer. flash_question_due
 * holds until the settings file records an answer or the command line gives one for this run.
 * ask_about_flashes reads keys and redraws the question once a beat. It then stores the answer
 * through remember and waits until no key is held.
 */
#include "calm_flashes/flash_question.h"

#include "display/show.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "stop_requests/stop_requests.h"

#include <allegro.h>

#include <cstdio>

namespace {

// Answered by the command line for this run.
bool answered_for_run = false;

// Line height and the top of the first line, in pixels.
constexpr int line_step = 14;
constexpr int first_line = 150;

bool any_key_down() {
  // Looks at every key index from 1 below KEY_MAX.
  for (int k = 1; k < KEY_MAX; ++k)
    if (key[k]) return true;
  return false;
}

void remember(bool reduced) {
  settings.reduced_flashing = reduced;
  // Set even when there is no settings path, so the question is not asked again in this run.
  settings.flashing_asked = true;
  const std::string path = settings_path();
  if (path.empty()) return;
  ChangedSettings which;
  // Only reduced_flashing is marked as changed.
  which.reduced_flashing = true;
  std::string error;
  if (!write_settings_changes(path, settings, which, &error))
    std::fprintf(stderr, "polarity: %s\n", error.c_str());
}

}  // namespace

bool flash_question_due() { return !settings.flashing_asked && !answered_for_run; }

void answer_flashes_for_this_run(bool reduced) {
  // flashing_asked is left unset and nothing is written, so a later run without the option still
  // asks.
  settings.reduced_flashing = reduced;
  answered_for_run = true;
}

std::vector<std::string> flash_question_lines() {
  return {"This game flashes.",
          "",
          "Every ten seconds or so the brain in the middle",
          "flashes up to four times within a second.",
          "",
          "Reduced flashing shows it once, faded in and held;",
          "the game itself plays the same.",
          "",
          "R: reduced flashing",
          "ENTER: keep the flashes",
          "",
          "(reduced_flashing in the settings file changes it later)"};
}

void draw_flash_question() {
  clear_to_color(buffer, makecol(0, 0, 0));
  int y = first_line;
  const int yellow = makecol(255, 255, 64);
  for (const std::string &line : flash_question_lines()) {
    // Yellow for the key lines: "R:" has its colon at index 1, and "ENTER:" is matched by its
    // start.
    const int colour = line.find(':') == 1 || line.starts_with("ENTER:") ? yellow : white;
    textout_centre_ex(buffer, font, line.c_str(), field_width / 2, y, colour, -1);
    y += line_step;
  }
}

void ask_about_flashes() {
  clear_keybuf();
  int answer = -1;  // -1: none yet; 0: the flashes; 1: reduced
  while (answer < 0 && !stop_requested() && !quit) {
    wait_for_screen_beat();
    if (key[KEY_ESC]) quit = true;
    if (key[KEY_R]) answer = 1;
    // Checked after R, so a beat with both R and ENTER held answers with the full flashes.
    if (key[KEY_ENTER] || key[KEY_SPACE] || key[KEY_N]) answer = 0;
    draw_flash_question();
    show_buffer();
  }
  // With no answer, nothing is stored and the question is due again at the next start.
  if (answer < 0) return;
  remember(answer == 1);
  // The title reads held keys: the answer's key must not start a game.
  while (any_key_down() && !stop_requested()) {
    wait_for_screen_beat();
    show_buffer();
  }
  clear_keybuf();
  clear_to_color(buffer, makecol(0, 0, 0));
}
