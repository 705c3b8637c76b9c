#include "field/players.h"

#include "game/state.h"

void init_players() {}
void listen_Input() {
  if (key[KEY_ESC]) quit = true;
}
void update_players() {}
void draw_players() {}
