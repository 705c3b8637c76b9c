#include "netplay/online_game.h"

#include "controls/controls.h"
#include "display/show.h"
#include "netplay/network_line.h"
#include "netplay/online_partner.h"
#include "netplay/online_state.h"
#include "notice/notice.h"
#include "pacing/pacing.h"
#include "partner/partner.h"
#include "partner/partner_choice.h"
#include "pause/pause.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "result_screen/game_result.h"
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
  // F2 hands this machine's own magnet to the partner here, not the second
  // magnet as at one keyboard: the keys are gathered without it.
  reset_partners();
  take_partner_key();  // a press before the game is not for it
  // The network line goes over a copy of each frame, never into it.
  const BufferOverlay overlay_before = buffer_overlay;
  buffer_overlay = draw_network_line;
  NetworkMeter meter;
  GameResult result;
  {
    OnlineSetup with_partner = setup;
    with_partner.partner = partner_input;
    OnlinePeer peer(link, with_partner);
    for (bool goes_on = true; goes_on;) {
      wait_for_tick();
      const int due = speed_count.exchange(0);
      gather_controls();
      LocalActions actions{controls, take_focus_loss(), stop_requested(), {}};
      actions.partner_key = take_partner_key();
      goes_on = peer.step(due, actions);
      if (const std::string notice = peer.take_notice(); !notice.empty()) say_notice(notice);
      take_network_line_key();
      meter.note(peer.session(), link);
      set_network_line(network_line_text(meter.figures()));
      const std::string line = peer.status_line();
      // A pause keeps the picture; so does the wait before the start.
      if (peer.started() && !peer.paused() && goes_on) draw_game_frame(peer.game()->rules());
      if (!line.empty()) show_with_line(line);
    }
    end = peer.end();
    // The result both machines agree on: the game's at its last confirmed
    // tick.
    if (end == OnlineEnd::game_over) result = peer.game()->result();
    if (end == OnlineEnd::desync || end == OnlineEnd::other_left || end == OnlineEnd::lost)
      show_closing_line(peer.status_line());
  }
  buffer_overlay = overlay_before;
  set_network_line("");
  // The connection is kept alive while the result shows.
  if (end == OnlineEnd::game_over) show_game_result(result, [&] { link.service(); });
  // Between games, as after a game over.
  running = false;
  speed_count = 0;
  controls = 0;
  pressed_controls = 0;
  due_beats = 0;
  return end;
}
