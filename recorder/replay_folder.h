// The folder where every game is kept: where it is, what a new file is
// called, and which files stay.
#pragma once

#include <ctime>
#include <string>

// How many of the most recent replays are kept; the best game is kept too.
constexpr int kept_recent_replays = 20;

// The file name ending of a replay.
constexpr const char *replay_extension = ".replay";

// $XDG_STATE_HOME/polarity/replays, or ~/.local/state/polarity/replays when
// XDG_STATE_HOME is unset or not absolute; "" when neither that nor HOME is
// set. Called by main.
std::string default_replay_folder();

// Creates folder when missing; false with *problem set (one line) when it
// cannot be made. Called by the recorder when a game starts.
bool make_replay_folder(const std::string &folder, std::string *problem);

// Copy `copy` (1, 2, ...) of the name of a game begun at `when`: its local
// date and time (such as 2026-12-15-180401.replay), then -2, -3 ... for the
// games begun in the same second. The recorder's writer creates the first
// of these that does not exist yet, exclusively, so that two games never
// share a file.
std::string replay_file_path(const std::string &folder, std::time_t when, int copy);

// The copies the writer tries before it gives up.
constexpr int most_replay_copies = 100;

// The first free name for a game begun at `when` in folder, created when
// missing; "" with *problem set when the folder cannot be made. Not
// reserved: another process may take it first.
std::string new_replay_path(const std::string &folder, std::time_t when, std::string *problem);

// Deletes the replays in folder beyond the `recent` most recent, except the
// best (highest day reached, then final score). Called by the recorder's
// writer thread after a game's file is closed.
void trim_replays(const std::string &folder, int recent);
