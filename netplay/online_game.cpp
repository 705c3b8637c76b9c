#include "netplay/online_game.h"

#include "controls/controls.h"
#include "display/show.h"
#include "netplay/online_state.h"
#include "pacing/pacing.h"
#include "partner/partner_choice.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "stop_requests/stop_requests.h"

#include <string>

namespace {

// Keeps the last picture with the closing line over it for a while, or
// until a key says enough.
void show_closing_line(const std::string &line) {
  for (int beats = 0; beats < closing_line_beats && !stop_requested(); ++beats) {
    wait_for_screen_beat();
    gather_controls_with_partner();
    if (holds(pressed_controls, control_start) || holds(pressed_controls, control_quit)) break;
    show_with_line(line);
  }
}

}  // namespace

OnlineEnd run_online_game(Link &link, const OnlineSetup &setup) {
  speed_count = 0;
  clear_pause();
  OnlineEnd end;
  {
    OnlinePeer peer(link, setup);
    for (bool goes_on = true; goes_on;) {
      wait_for_tick();
      const int due = speed_count.exchange(0);
      gather_controls_with_partner();
      goes_on = peer.step(due, {controls, take_focus_loss(), stop_requested(), {}});
      const std::string line = peer.status_line();
      // A pause keeps the picture; so does the wait before the start.
      if (peer.started() && !peer.paused() && goes_on) draw_game_frame(peer.game()->rules());
      if (!line.empty()) show_with_line(line);
    }
    end = peer.end();
    if (end == OnlineEnd::desync || end == OnlineEnd::other_left || end == OnlineEnd::lost)
      show_closing_line(peer.status_line());
  }
  // Between games, as after a game over.
  running = false;
  speed_count = 0;
  controls = 0;
  pressed_controls = 0;
  due_beats = 0;
  return end;
}
