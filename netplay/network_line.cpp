/*
 * Keeps the network line's figures and draws it. NetworkMeter::note takes the link's and the
 * session's figures once a step and counts the ticks played again through a ring of the last 60
 * steps. The text made from them goes to set_network_line, which stores it for draw_network_line
 * to put over each copied frame. take_network_line_key flips the setting both look at.
 */
#include "netplay/network_line.h"

#include "key_latch/key_latch.h"
#include "settings/settings.h"

namespace {

// The text draw_network_line shows, kept until the next set_network_line.
std::string line_shown;
KeySeen network_line_seen;

// Pixels between the line and the picture's edge, and around its text.
constexpr int edge_margin = 2;
constexpr int band_margin = 2;

}  // namespace

std::string network_line_text(const NetworkFigures &f) {
  return "round trip " + std::to_string(f.round_trip_ms) + " ms  delay " +
         std::to_string(f.input_delay) + "  ahead " + std::to_string(f.ticks_ahead) +
         "  played again " + std::to_string(f.played_again) + "/s  lost " +
         std::to_string(f.lost_percent) + "%";
}

void NetworkMeter::note(const RollbackSession *session, const Link &link) {
  figures_.round_trip_ms = link.round_trip_ms();
  figures_.lost_percent = link.lost_percent();
  // Before the start only the link's figures change; the session's keep their last values.
  if (!session) return;
  figures_.input_delay = session->input_delay();
  figures_.ticks_ahead = session->lead();
  // The count a second ago is in the slot this step takes over.
  const long now = session->ticks_played_again();
  // At step 130 the slot is 130 % 60 = 10, last written at step 70, one second before.
  long &slot = again_[steps_ % steps_per_second];
  // In the first 60 steps no slot holds a count yet, so the whole count since the start is shown.
  const long second_ago = steps_ >= steps_per_second ? slot : 0;
  figures_.played_again = static_cast<int>(now - second_ago);
  slot = now;
  ++steps_;
}

void take_network_line_key() {
  if (look_at_key(network_line_key, network_line_seen).pressed)
    settings.network_line = !settings.network_line;
}

void set_network_line(const std::string &line) { line_shown = line; }

void draw_network_line(BITMAP *picture) {
  if (!settings.network_line || line_shown.empty()) return;
  const int width = text_length(font, line_shown.c_str());
  // The band's bottom edge sits edge_margin pixels above the picture's bottom, with band_margin of
  // black around the text.
  const int top = picture->h - edge_margin - band_margin - text_height(font);
  const int left = edge_margin + band_margin;
  rectfill(picture, left - band_margin, top - band_margin, left + width + band_margin - 1,
           top + text_height(font) + band_margin - 1, makecol(0, 0, 0));
  // A background of -1 draws the text transparently over the black band.
  textout_ex(picture, font, line_shown.c_str(), left, top, makecol(255, 255, 255), -1);
}
