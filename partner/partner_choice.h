// Who steers the second magnet, and the keys that choose it: 1 (one player
// with the partner) and 2 on the title screen, F2 in a game. The partner's
// steering enters the game through the controls, like a keyboard or a pad,
// so a replay records it with every other control and needs nothing more.
#pragma once

#include "controls/controls.h"

#include <allegro.h>

#include <string>

constexpr int one_player_key = KEY_1;
constexpr int two_players_key = KEY_2;
constexpr int partner_key = KEY_F2;  // in a game: the partner takes or hands back

// The magnet the partner steers beside a lone player.
constexpr int partner_magnet = 1;

// The partner steers the second magnet in the game under way: set from
// settings.partner by start_partner when a game starts, turned over by F2;
// read by steer_with_partner. Main thread.
extern bool partner_steers;

// 1 or 2 held, or tapped since the last look, on the title screen: sets
// settings.partner as chosen and returns true (a game starts); false when
// neither is. Called by the title phase once per iteration.
bool take_title_choice();

// Looks at 1 and 2 and forgets what it saw: a press made in the demo
// chooses nothing. Called by the title phase after a demo.
void drop_title_choice();

// The title screen's line, such as
// "1 or ENTER: one player and the partner    2: two players", the start key
// (as set) beside what it starts: the last choice.
std::string title_choice_line();

// Draws title_choice_line over copy, the picture about to be shown, below
// the title picture. The title phase's buffer_overlay.
void draw_title_choice(BITMAP *copy);

// A game starts: the partner steers as settings.partner says, from a fresh
// plan. Called by run_game before the first day card.
void start_partner();

// The controls a tick gets from held (keyboard and pads) with the partner:
// in a game a press of F2 turns partner_steers over; while it is set the
// lone player steers the first magnet with either player's keys or a pad,
// and the partner holds the second magnet's two controls. Everything else
// passes unchanged. Called by gather_controls_with_partner once per gather.
ControlSet steer_with_partner(ControlSet held);

// The partner as the shells' input source: gather_controls (the hands),
// then controls steered by steer_with_partner. Called by the shells (play,
// day card, title, options, online) wherever they gather controls.
void gather_controls_with_partner();
