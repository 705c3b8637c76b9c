// Which rules this build plays: a digest of the rules' source files (their
// constants and code), made at build time. Two machines whose identities
// differ would play different games from the same keys, so the handshake
// refuses such a join.
#pragma once

#include <cstdint>

// The same in every build from the same rules' sources; another value (but
// for a 1 in 2^64 chance) when any of them differs by a byte.
std::uint64_t rules_identity();
