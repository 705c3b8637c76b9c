// The two players' magnets: placement, keyboard thrust, motion and drawing.
#pragma once

// How a magnet moves: the thrust of a held control along its diagonal (times
// time_is_kameli), the centring spring (times the pace), the damping each
// tick, and the pull between the magnets (times the pace). Single-precision
// constants, used in double arithmetic.
constexpr double thrust_x = 0.3f;
constexpr double thrust_y = 0.2f;
constexpr double magnet_spring = 0.01f;
constexpr double magnet_damping = 0.999f;
constexpr double magnet_pull = 0.002f;

// No magnet near a ball, until a tick says otherwise: what the last game
// left is not carried into the next game's day card, where a checksum of a
// game stopped there would hold it. Called by run_game and by a replay's
// playback as a game starts.
void clear_nearness();

// Puts both magnets beside the centre at rest. Called by initialize and
// change_day.
void init_players();

// Acts on the controls gathered for this tick: quit and the four steering
// controls. Called by run_game once per tick, in play and in the game-over
// countdown, after gather_controls.
void listen_Input();

// Edges, move, centring spring, damping and mutual pull. Called by run_game
// once per play tick, before update_balls.
void update_players();

// Tether, sparks and the two magnets onto buffer. Called by draw_screen once
// per play frame, after draw_balls.
void draw_players();
