/*
 * Runs the options screen as its own loop, once per screen beat. Each beat it reads one newly
 * pressed key through per-key latches and the first pad's newly set bits, and changes the global
 * settings through option_list. It then applies and writes whatever changed that beat and draws
 * the frame. Leaving has two stages: after ESC, the pad's back button or ENTER on Back, the loop
 * waits until those keys and buttons are up, for at most leave_wait_beats. Afterwards it takes the
 * presses made here so they do not act in the title or the pause.
 */
#include "options/options_screen.h"

#include "controls/controls.h"
#include "controls/hotkeys.h"
#include "controls/pads.h"
#include "display/scaling.h"
#include "display/screen_mode.h"
#include "display/show.h"
#include "display/x_window.h"
#include "key_latch/key_latch.h"
#include "lettering/caption.h"
#include "pacing/pacing.h"
#include "partner/partner_choice.h"
#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "settings/key_names.h"
#include "settings/settings_file.h"
#include "stop_requests/stop_requests.h"
#include "ticker/ticker.h"
#include "title/title_keys.h"

#include <cstdio>

namespace {

// The title picture's colours: its heading's orange, its players' lines'
// and the choice line's white on black.
constexpr int heading_r = 255, heading_g = 200, heading_b = 120;
constexpr int chosen_r = 255, chosen_g = 250, chosen_b = 190;
constexpr int dim = 190;

constexpr int heading_top = 24, heading_scale = 3;
constexpr int rows_top = 88, row_height = 20;
constexpr int label_left = 96, value_left = 400;
constexpr int said_y = 392, help_y = 436;

// A title line's y under the title picture (which ends at 390) and over
// the choice line (caption_centre_y).
constexpr int title_keys_y = 412;

// Beats a held key is waited for at most when leaving: ten seconds.
constexpr int leave_wait_beats = 600;

// The latch behind take_options_key, kept across calls from the title and the pause.
KeySeen options_key_seen;

// Pad controls, one bit each, as the screen reads them.
enum PadPress : unsigned {
  pad_up = 1,
  pad_down = 2,
  pad_left = 4,
  pad_right = 8,
  pad_choose = 16,
  pad_back = 32
};

// Reads only the first pad: axis 1 is up/down, axis 0 left/right, and buttons 0 and 1 choose and
// go back. Returns 0 when there is no pad.
unsigned read_first_pad() {
  const JOYSTICK_INFO *pads = nullptr;
  if (pad_source(&pads) < 1 || pads == nullptr) return 0;
  const JOYSTICK_INFO &pad = pads[0];
  unsigned held = 0;
  if (pad.num_sticks > 0 && pad.stick[0].num_axis >= 2) {
    if (pad.stick[0].axis[1].d1) held |= pad_up;
    if (pad.stick[0].axis[1].d2) held |= pad_down;
    if (pad.stick[0].axis[0].d1) held |= pad_left;
    if (pad.stick[0].axis[0].d2) held |= pad_right;
  }
  if (pad.num_buttons > 0 && pad.button[0].b) held |= pad_choose;
  if (pad.num_buttons > 1 && pad.button[1].b) held |= pad_back;
  return held;
}

// Without an open display the scale cycles largest whole, 1, fill.
int largest_whole_here() {
  if (!display_open()) return 1;
  const Monitor m = current_monitor();
  return largest_fitting_scale(field_width, field_height, m.width, m.height);
}

// The shipped title drawn anew with the keys as they are now.
void rename_keys_on_title() {
  // Reloads the shipped picture so key names are drawn on a clean copy, not over earlier names. It
  // is copied in only when size and depth match the loaded title.
  if (title == nullptr) return;
  std::string looked;
  const std::string path = find_picture("title.bmp", &looked);
  if (path.empty()) return;
  BITMAP *fresh = load_bitmap(path.c_str(), nullptr);
  if (fresh == nullptr) return;
  if (fresh->w == title->w && fresh->h == title->h &&
      bitmap_color_depth(fresh) == bitmap_color_depth(title)) {
    name_keys_on_title(fresh);
    blit(fresh, title, 0, 0, 0, 0, title->w, title->h);
  }
  destroy_bitmap(fresh);
}

// What changed between before and settings now, applied to the game and
// written into the settings file; a failure to write is said.
void apply_and_write(const Settings &before, std::string *said) {
  // Compares field by field, so a beat with no change writes nothing.
  const ChangedSettings changed = settings_changed(before, settings);
  if (!changed.any()) return;
  bool keys = false;
  for (const bool k : changed.keys) keys = keys || k;
  if (keys) rename_keys_on_title();
  if (changed.sound || changed.volume) apply_sound_setting();
  // Full screen is switched only with a display open; the setting is still written.
  if (changed.fullscreen && display_open()) toggle_fullscreen();
  if (changed.scale) change_scale(settings.scale);
  const std::string path = settings_path();
  std::string error;
  // With no settings path nothing is written and nothing said.
  if (!path.empty() && !write_settings_changes(path, settings, changed, &error)) {
    std::fprintf(stderr, "polarity: %s\n", error.c_str());
    *said = "Not saved: " + error;
  }
}

int colour(int r, int g, int b) { return makecol(r, g, b); }

void heading(BITMAP *picture, const char *text) {
  const int w = text_length(font, text), h = text_height(font);
  // The text is drawn small on a mask-coloured bitmap and stretched heading_scale times with
  // masking, so the black behind it shows through. If the bitmap cannot be made, no heading is
  // drawn.
  BITMAP *small = create_bitmap_ex(bitmap_color_depth(picture), w, h);
  if (small == nullptr) return;
  clear_to_color(small, bitmap_mask_color(small));
  textout_ex(small, font, text, 0, 0, colour(heading_r, heading_g, heading_b), -1);
  masked_stretch_blit(small, picture, 0, 0, w, h, (picture->w - w * heading_scale) / 2, heading_top,
                      w * heading_scale, h * heading_scale);
  destroy_bitmap(small);
}

}  // namespace

void draw_options(BITMAP *picture, const Settings &s, const OptionsView &view) {
  clear_to_color(picture, colour(0, 0, 0));
  heading(picture, "Options");
  const int white = colour(255, 255, 255), grey = colour(dim, dim, dim);
  const int chosen = colour(chosen_r, chosen_g, chosen_b);
  for (int row = 0; row < row_count; ++row) {
    const int y = rows_top + row * row_height;
    const bool here = row == view.row;
    if (here)
      rectfill(picture, label_left - 8, y - 5, picture->w - label_left + 8, y + 12,
               colour(40, 30, 90));
    // The chosen row is in the highlight colour, Back in grey, the others in white.
    const int ink = here ? chosen : row == row_back ? grey : white;
    if (here) textout_ex(picture, font, ">", label_left - 20, y, chosen, -1);
    textout_ex(picture, font, row_label(row).c_str(), label_left, y, ink, -1);
    const std::string value = here && view.waiting_for_key ? "press a key" : row_value(s, row);
    textout_ex(picture, font, value.c_str(), value_left, y, ink, -1);
  }
  if (!view.said.empty()) draw_caption(picture, view.said, said_y);
  const std::string help =
      view.waiting_for_key
          ? "Press the new key for " + row_label(view.row) + " (its own key keeps it)"
          : "UP / DOWN choose   LEFT / RIGHT change   ENTER a new key   ESC back";
  textout_centre_ex(picture, font, help.c_str(), picture->w / 2, help_y, grey, -1);
}

bool take_options_key() { return look_at_key(options_key, options_key_seen).pressed; }

void run_options_screen() {
  BITMAP *picture = create_bitmap(field_width, field_height);
  if (picture == nullptr) return;
  // This first look marks every key already held, so keys held on entry, such as the O that opened
  // the screen, count as no press.
  KeySeen seen[KEY_MAX];
  for (int k = 1; k < KEY_MAX; ++k) look_at_key(k, seen[k]);  // what is held now presses nothing
  unsigned pad_was = read_first_pad();
  OptionsView view;
  bool leaving = false;
  for (int waited = 0; !stop_requested() && waited < leave_wait_beats;) {
    wait_for_screen_beat();
    apply_due_beats();
    int pressed = 0;
    // The scan stops at the first key pressed, so at most one key acts per beat.
    for (int k = 1; k < KEY_MAX && pressed == 0; ++k)
      if (look_at_key(k, seen[k]).pressed) pressed = k;
    // Only the bits newly set since the last beat count: held 0b0001 then 0b0011 gives 0b0010.
    const unsigned pad = read_first_pad(), pad_pressed = pad & ~pad_was;
    pad_was = pad;
    // Beats are counted only while leaving, so the wait limit bounds only how long a held key
    // keeps the screen open.
    if (leaving) {
      // Out only once the key or button that left is let go: the ESC that
      // left must not quit the title nor the pause.
      if (!key[KEY_ESC] && !key[KEY_ENTER] && !key[KEY_SPACE] &&
          (pad & (pad_back | pad_choose)) == 0)
        break;
      ++waited;
      continue;
    }
    // Taken each beat, so apply_and_write sees only this beat's change.
    const Settings before = settings;
    if (view.waiting_for_key) {
      // Only the pad's back button cancels the wait. A keyboard ESC here is passed to assign_key
      // as the new key.
      if (pad_pressed & pad_back) {
        view.waiting_for_key = false;
        view.said = row_label(view.row) + " keeps " + row_value(settings, view.row);
      } else if (pressed != 0) {
        assign_key(&settings, static_cast<Control>(view.row), pressed, &view.said);
        view.waiting_for_key = false;
      }
    } else if (pressed == KEY_ESC || (pad_pressed & pad_back)) {
      leaving = true;
    } else if (pressed == KEY_UP || (pad_pressed & pad_up)) {
      // Adding row_count - 1 wraps UP from the first row to Back.
      view.row = (view.row + row_count - 1) % row_count;
    } else if (pressed == KEY_DOWN || (pad_pressed & pad_down)) {
      view.row = (view.row + 1) % row_count;
    } else if (pressed == KEY_LEFT || pressed == KEY_RIGHT ||
               (pad_pressed & (pad_left | pad_right))) {
      const int direction = pressed == KEY_LEFT || (pad_pressed & pad_left) ? -1 : 1;
      step_option(&settings, view.row, direction, largest_whole_here());
      view.said.clear();
    } else if (pressed == KEY_ENTER || pressed == KEY_SPACE || (pad_pressed & pad_choose)) {
      if (row_takes_key(view.row)) {
        view.waiting_for_key = true;
        view.said.clear();
      } else if (view.row == row_back) {
        leaving = true;
      } else {
        // ENTER on a value row steps it as RIGHT does.
        step_option(&settings, view.row, 1, largest_whole_here());
        view.said.clear();
      }
    }
    apply_and_write(before, &view.said);
    draw_options(picture, settings, view);
    show_picture(picture);
  }
  destroy_bitmap(picture);
  // Presses made here are forgotten by the game's controls and keys: the
  // latch would give them to the next look.
  take_options_key();
  // After gathering, both control sets are zeroed so nothing pressed here is still held for the
  // next tick.
  gather_controls_with_partner();
  controls = 0;
  pressed_controls = 0;
}

std::string title_keys_line() {
  // With no pause key set, the line shows PAUSE.
  const int pause = settings.keys[control_pause];
  return (pause ? key_display_name(pause) : std::string("PAUSE")) +
         " pause   M sound   F2 partner   F11 full screen   F12 screenshot   O options";
}

void draw_title_lines(BITMAP *copy) {
  draw_title_choice(copy);
  // Under the shipped title; a taller title of a player's own keeps its
  // room.
  if (title == nullptr || title->h <= shipped_title_h)
    draw_caption(copy, title_keys_line(), title_keys_y);
}
