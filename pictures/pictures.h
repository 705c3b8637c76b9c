// Finding and loading the game's 18 pictures.
#pragma once

#include <allegro.h>

#include <string>

// The path under which a picture such as "brain.bmp" is found: media/ under
// the working directory first, then media/ beside the executable, then the
// installed pictures (relative to the executable's prefix, then at the prefix
// the game was built for). Returns "" when it is in none of them and sets
// *looked to the places tried, for the message.
std::string find_picture(const std::string &name, std::string *looked);

// Loads every picture into its variable, in the game's fixed order. Called
// by initialize. Each file is read once, and those bytes pass
// picture_problem before Allegro loads them from memory. Returns false and fills *error with one
// line naming the missing or refused file (and why) when a picture cannot be loaded; the ones
// loaded stay loaded.
bool load_pictures(std::string *error);

// Destroys the back buffer and every picture, in the game's fixed order, and
// clears the pointers. Called by shutdown; safe on pointers never set.
void destroy_pictures();

// How many pictures the game loads.
constexpr int picture_count = 18;

// The i-th picture in load order (0 ... picture_count - 1) and its file
// name, such as "ball1.bmp"; null before load_pictures. Read by replays,
// which record the pictures' sizes.
BITMAP *loaded_picture(int i);
const char *picture_file_name(int i);
