// The short code a host shows and a joiner types: it keeps a stranger who
// found the port from taking the second magnet.
#pragma once

#include <string>
#include <string_view>

// Letters and digits that cannot be taken for one another when read off a
// screen or said aloud: no 0/O/D, 1/I/L, 2/Z, 5/S, 6/G, 8/B.
constexpr std::string_view code_alphabet = "ACEFHJKMNPQRTUVWXY34679";
// Characters of a code a host makes up itself.
constexpr int code_length = 5;
// Characters of a code a player may choose with --code.
constexpr int shortest_code = 4;
constexpr int longest_code = 8;

// A new code of code_length characters from code_alphabet, drawn from
// std::random_device (never from the rules' generator, which a game's
// replay must be able to repeat). Called by the host once at start.
std::string random_code();

// text in upper case when it is shortest_code to longest_code characters of
// code_alphabet (in either case), else "". Used for --code.
std::string normalized_code(std::string_view text);
