// The partner in a network game: F2 hands this machine's own magnet to the
// computer partner and back (OnlinePeer takes the press and tells the other
// machine), and the partner's steering goes out as this machine's input, so
// both machines and both recordings hold it.
#pragma once

#include "rollback/rollback.h"

// The partner's steering of magnet (0 or 1) for the next tick, from the
// game's state now. The network game's OnlineSetup::partner.
PlayerInput partner_input(int magnet);

// Whether F2 was pressed since the last look (a tap between two looks
// counts). Called by the network game once a frame.
bool take_partner_key();
