// Polarity: a cooperative arcade game for two players at one keyboard.

#include "game/main_loop.h"

#include <allegro.h>

int main() {
  if (initialize() != 0) return 1;
  run_game();
  shutdown();
  return 0;
}
END_OF_MAIN()
