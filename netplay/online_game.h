// The network game's loop: what the main loop runs in place of play for a
// game against another machine. It talks to the game only through the
// controls (gather_controls), the tick clock (speed_count) and the online
// rules; the network only through a connected Link. Nothing in it waits on
// the network: a frame is drawn every pass whatever arrived.
#pragma once

#include "netplay/link.h"
#include "netplay/online_peer.h"

// How long the closing line (a desync, the other player gone) stays, in
// 60 Hz beats, unless a key ends it sooner.
constexpr int closing_line_beats = 180;

// Plays one network game over link, from its start (the host sends it, the
// joiner waits for it) to its end: game over, either player leaving, a
// desync, or the connection lost; then leaves the game between games, as
// after a game over at one keyboard. A desync is said on stderr and on the
// screen ("desync at tick N"), as is the other player leaving. Called by
// the main loop once the link is connected; the caller owns the link.
OnlineEnd run_online_game(Link &link, const OnlineSetup &setup);
