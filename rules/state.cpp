/*
 * Defines every rules variable with its value at program start; both factors start at 0.05.
 */
#include "rules/state.h"

std::atomic<int> frame_count{0};
std::atomic<int> seconds{0};

bool quit = false;
bool running = false;
bool evil_balls = false;
bool bnanas = true;

int day = 0;
int ball_count = 0;
int score = 0;

float time_is_money = 0.05f;
float time_is_kameli = 0.05f;

Ball b[max_balls];
Player p[player_count];
