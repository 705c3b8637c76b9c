/*
 * Decides who steers the second magnet and merges the partner's steering into each tick's
 * controls. The title's 1 or 2 sets settings.partner, and start_partner copies it into
 * partner_steers and clears old plans. Each gather then passes the hands' controls through
 * steer_with_partner, which flips partner_steers on an F2 press and, while it is set, moves the
 * lone player's keys onto the first magnet.
 */
#include "partner/partner_choice.h"

#include "key_latch/key_latch.h"
#include "lettering/caption.h"
#include "notice/notice.h"
#include "partner/partner.h"
#include "pictures/canvas.h"
#include "settings/key_names.h"
#include "settings/settings.h"

bool partner_steers = false;

namespace {

// F2 as seen at the last call, so only its going down flips the steering, not every tick it stays
// held.
bool partner_key_was_down = false;

// What the title last saw of 1 and 2.
KeySeen one_seen, two_seen;

constexpr ControlSet magnet_controls(int magnet) {
  return control_bit(up_left_control(magnet)) | control_bit(down_right_control(magnet));
}

}  // namespace

bool take_title_choice() {
  if (look_at_key(one_player_key, one_seen).held) {
    settings.partner = true;
    return true;
  }
  if (look_at_key(two_players_key, two_seen).held) {
    settings.partner = false;
    return true;
  }
  return false;
}

void drop_title_choice() {
  // Looks at both keys only to bring one_seen and two_seen up to date; the results are thrown
  // away.
  look_at_key(one_player_key, one_seen);
  look_at_key(two_players_key, two_seen);
}

void draw_title_choice(BITMAP *copy) { draw_caption(copy, title_choice_line(), caption_centre_y); }

std::string title_choice_line() {
  const int start = settings.keys[control_start];
  const std::string also = start ? " or " + key_display_name(start) : "";
  return std::string("1") + (settings.partner ? also : "") + ": one player and the partner    2" +
         (settings.partner ? "" : also) + ": two players";
}

void start_partner() {
  partner_steers = settings.partner;
  reset_partners();
}

void gather_controls_with_partner() {
  gather_controls();
  controls = steer_with_partner(controls);
}

ControlSet steer_with_partner(ControlSet held) {
  const bool down = key[partner_key] != 0;
  if (down && !partner_key_was_down && running) {
    partner_steers = !partner_steers;
    say_notice(partner_steers ? "F2: the partner steers the second magnet"
                              : "F2: player 2 steers the second magnet");
  }
  partner_key_was_down = down;
  if (!partner_steers || !running) return held;

  // The lone player's hands, whichever magnet's keys they use, steer the
  // first magnet; the second is the partner's alone.
  const int lone = 1 - partner_magnet;
  ControlSet steering = held & (magnet_controls(lone) | magnet_controls(partner_magnet));
  // With partner_magnet 1, lone is 0: player 2's up-left becomes player 1's up-left, and the mask
  // below then drops magnet 1's own controls, leaving that magnet to partner_steering.
  if (holds(steering, up_left_control(partner_magnet)))
    steering |= control_bit(up_left_control(lone));
  if (holds(steering, down_right_control(partner_magnet)))
    steering |= control_bit(down_right_control(lone));
  steering &= magnet_controls(lone);
  const ControlSet others = held & ~(magnet_controls(lone) | magnet_controls(partner_magnet));
  return others | steering | partner_steering(partner_magnet);
}
