// Recording games as they are played: the loops report each step they take
// from outside (ticks with their controls, frames, beats, day-card steps) and
// the recorder writes them, with a checksum of the state about once a
// second, to a replay file. A writer thread does the disk work, so no frame
// waits on it; it is handed the steps at least once a second of play (ticks
// and day-card steps), so a crash loses at most that. A write, flush or close
// that fails gives one line on stderr ("polarity: replay not kept: FILE:
// REASON"), the game goes on unrecorded, and the file stays only as far as it
// reads cleanly.
#pragma once

#include "rules/control_set.h"

#include <cstdint>
#include <string>

// Where games are recorded; nothing is recorded until one is chosen. Called
// by main before run_game. record_games_in: a new file per game, named by
// date and time, in folder (created when missing), never replacing a file
// there (a game begun in the same second as another gets -2, -3 ...); the
// folder is then trimmed to the kept replays. record_games_to: every game to path, each replacing
// the last.
void record_games_in(const std::string &folder);
void record_games_to(const std::string &path);

// The folder the games are recorded in (that of the file for
// record_games_to), "" when none is chosen: where other notes on a game go.
std::string recording_folder();

// Records nothing from now on (the default). Called by the playback while
// it shows a replay.
void stop_recording_games();

// Waits until every recorded file is written and closed. Called by main
// after run_game, and by tests before they read a file.
void finish_recordings();

// A network game starts: called by the network game after the rules'
// agreed start, before the first change_day. From here until
// record_game_end the loops' hooks below record nothing; the network game
// records its confirmed ticks itself with record_confirmed_tick.
void record_online_game_start();

// One confirmed tick of a network game: the beat before it when one fell
// there, the tick with both players' controls and a frame after it, and the
// state's checksum (state_checksum) after the tick, written once a second of
// play and whenever the controls changed. Called by the network game in
// tick order.
void record_confirmed_tick(ControlSet both, bool beat_before, std::uint32_t checksum_after);

// The shells' hooks, each called with what the shell fed the rules; each
// does nothing while no game is being recorded.
// A game starts: called by run_game before the first change_day.
void record_game_start();
// A tick is fed these controls: called by feed_tick.
void record_tick(ControlSet fed);
// A day-card step is fed these controls: called by feed_card_step.
void record_card_step(ControlSet fed);
// A frame is about to be drawn: called by feed_frame.
void record_frame();
// A 1 Hz beat was applied: called by feed_beat.
void record_beat();
// A tick or a frame is done: called by run_gathered_tick and feed_frame; writes the
// state's checksum once a second of play (and every few hundred steps).
void record_checkpoint();
// The game is over, or quit or stopped: called by run_game after play.
void record_game_end();
