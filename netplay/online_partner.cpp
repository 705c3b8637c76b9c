/*
 * Turns the computer partner's steering into this machine's input, and reports F2 presses for the
 * network game.
 */
#include "netplay/online_partner.h"

#include "key_latch/key_latch.h"
#include "partner/partner.h"
#include "partner/partner_choice.h"

namespace {

// Kept between calls, so each look at F2 starts from the one before.
KeySeen partner_key_seen;

}  // namespace

PlayerInput partner_input(int magnet) { return steering_of(partner_steering(magnet)); }

bool take_partner_key() { return look_at_key(partner_key, partner_key_seen).pressed; }
