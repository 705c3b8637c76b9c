// Screenshots: the game's 640 x 480 picture saved as a PNG file.
#pragma once

#include <allegro.h>

#include <ctime>
#include <string>

// Where screenshots go: $XDG_PICTURES_DIR, else ~/Pictures when it is a
// folder, else the working directory ("."). Called at each screenshot.
std::string screenshot_folder();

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
