// Waiting for what the screen shows rather than for a length of time: a
// screenshot is taken again and again until it shows what is looked for.
#pragma once

#include "display_harness.h"

#include <allegro.h>

#include <chrono>
#include <functional>

// Generous: it only ends a test that fails, on a machine however busy.
constexpr int screen_wait_ms = 60000;

// The first screenshot for which shows(shot) holds (caller destroys it);
// null when the game ends first, the screen cannot be read, or ms pass.
inline BITMAP *grab_when(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                         const std::function<bool(BITMAP *)> &shows, int ms = screen_wait_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (game.running()) {
    BITMAP *shot = display.grab(scratch);
    if (!shot) return nullptr;
    if (shows(shot)) return shot;
    destroy_bitmap(shot);
    if (std::chrono::steady_clock::now() >= give_up) return nullptr;
    pause_ms(50);
  }
  return nullptr;
}

// True once a screenshot shows(shot); false as grab_when fails.
inline bool wait_until_shown(const VirtualDisplay &display, GameProcess &game,
                             const TempDir &scratch, const std::function<bool(BITMAP *)> &shows,
                             int ms = screen_wait_ms) {
  BITMAP *shot = grab_when(display, game, scratch, shows, ms);
  if (shot) destroy_bitmap(shot);
  return shot != nullptr;
}
