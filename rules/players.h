// The two players' magnets: placement, thrust from the controls, motion.
#pragma once

#include "rules/control_set.h"

// How a magnet moves: the thrust of a held control along its diagonal (times
// time_is_kameli), the centring spring (times the pace), the damping each
// tick, and the pull between the magnets (times the pace). Single-precision
// constants, used in double arithmetic.
constexpr double thrust_x = 0.3f;
constexpr double thrust_y = 0.2f;
constexpr double magnet_spring = 0.01f;
constexpr double magnet_damping = 0.999f;
constexpr double magnet_pull = 0.002f;

// Beyond this squared distance (about 173 pixels) the tether is drawn.
constexpr double tether_distance_sq = 30000;

// No magnet near a ball, until a tick says otherwise: what the last game
// left is not carried into the next game's day card, where a checksum of a
// game stopped there would hold it. Called by the shells as a game starts.
void clear_nearness();

// Puts both magnets beside the centre at rest. Called by prepare_game and
// change_day.
void init_players();

// Acts on a tick's controls: quit and the four steering controls. Called by
// tick, in play and in the game-over countdown.
void listen_Input(ControlSet held);

// Edges, move, centring spring, damping and mutual pull. Called by tick
// once per play tick, before update_balls.
void update_players();

// Squared distance between the magnets, rounded to single precision.
float magnet_distance_sq();
