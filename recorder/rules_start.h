// The rules' state as a version 2 replay header carries it: every variable
// of for_each_rules_variable in the list's order, each in a portable form
// (the generator, an int or a float as 4 bytes little-endian, a flag as one
// byte), so that a variable added to the list reaches the header too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One value per variable of the list, in its order: the generator's state,
// an int's two's complement, a float's bits, or 0 or 1 for a flag.
using RulesStart = std::vector<std::uint32_t>;

// The largest day a header may start on: a day takes the three beats of its
// card and a score of 100 at least, so this is days of flawless play, and
// the ball arithmetic stays far inside its range there.
constexpr int largest_start_day = 1000;

// Variables in the list.
std::size_t rules_variable_count();

// The rules' state now. Called by the recorder when a game starts.
RulesStart take_rules_start();

// Puts back a state take_rules_start took. Called by the playback before its
// first change_day; false, changing nothing, when start has not one value
// per variable.
bool restore_rules_start(const RulesStart &start);

// Appends start's encoding to out. Called by the encoder.
void encode_rules_start(const RulesStart &start, std::vector<std::uint8_t> &out);

// Reads a start state from bytes at *at (up to limit), moving *at past it.
// False with *error set (one line) when the bytes end first, or a value is
// one no game can produce: a counter below 0, a day past largest_start_day,
// more balls than the table holds, a flag other than 0 or 1, a float not
// finite, a factor out of all proportion.
bool decode_rules_start(const std::vector<std::uint8_t> &bytes, std::size_t *at, std::size_t limit,
                        RulesStart *start, std::string *error);
