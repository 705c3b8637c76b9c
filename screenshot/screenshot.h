// Screenshots: the game's 640 x 480 picture saved as a PNG file.
#pragma once

#include <allegro.h>

#include <ctime>
#include <string>

// Where screenshots go: $XDG_PICTURES_DIR, else the pictures folder the
// desktop names in $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs),
// else ~/Pictures, each only when it is a folder, else the working directory
// ("."). Called at each screenshot.
std::string screenshot_folder();

// The pictures folder a user-dirs.dirs file of text names: the last line
// XDG_PICTURES_DIR="..." that is not a comment, its value in double quotes
// (a backslash takes the next character as it is) and either "$HOME/..."
// (with home put in) or an absolute path. "" when there is none.
std::string pictures_dir_in_user_dirs(const std::string &text, const std::string &home);

// "polarity-YYYY-MM-DD-HH-MM-SS.png" for the local time when; copy > 1
// adds "-copy" before ".png", for a second shot within one second.
std::string screenshot_name(std::time_t when, int copy);

// Writes picture (a 32-bit bitmap) to path as an 8-bit RGB PNG, creating
// the file and never replacing one. Returns false and sets *error on
// failure, when no file or only a removed partial one is left.
bool write_png(BITMAP *picture, const std::string &path, std::string *error);

// Saves picture in folder under a new screenshot_name of now. Returns the
// file's path, or "" and sets *error. Called on F12.
std::string save_screenshot(BITMAP *picture, const std::string &folder, std::string *error);
