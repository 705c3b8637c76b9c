// Rules that act on the game as a whole: new days with their card, pole
// changes, the banana look, game over and the pace factor.
#pragma once

// Starts the next day: day card for two to three seconds (blocking, counted
// on seconds), then score, polarity, strength, balls and players reset.
// Called by run_game when a game starts and by update_events above 99.
void change_day();

// Draws the day card (label and the first three digits of the day's
// magnitude, no sign) onto buffer.
// Called by change_day once per iteration of its card loop.
void draw_day();

// The per-tick rules. Called by run_game once per play tick, after
// update_players and update_balls.
void update_events();

// Blue slide and day card, once per 60 Hz beat, until seconds has advanced
// three times past its value on entry; ESC or a stop request end it at once
// and set quit. Called by change_day through day_card.
void show_day_card();

// How change_day shows its card: show_day_card in the game; a headless run
// without the 1 Hz timer points it at a stand-in that advances seconds.
using DayCard = void (*)();
extern DayCard day_card;
