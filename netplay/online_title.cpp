#include "netplay/online_title.h"

#include "controls/controls.h"
#include "display/show.h"
#include "effects/effects.h"
#include "join_code/join_code.h"
#include "key_latch/key_latch.h"
#include "lan_games/lan_games.h"
#include "meeting/meeting.h"
#include "meeting/online_settings.h"
#include "netplay/addresses.h"
#include "netplay/game_numbers.h"
#include "netplay/messages.h"
#include "netplay/online_game.h"
#include "netplay/rejoin.h"
#include "netplay/rules_identity.h"
#include "pacing/pacing.h"
#include "partner/partner_choice.h"
#include "pictures/canvas.h"
#include "pictures/picture_digest.h"
#include "settings/key_names.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "stop_requests/stop_requests.h"
#include "ticker/ticker.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace {

// The lines stand in the band below the centred title picture.
constexpr int line_spacing = 12;
constexpr int band_margin = 2;
constexpr int bottom_margin = 6;

// "polarity 1.0" without the name: the version the handshake compares.
std::string game_version() {
  const std::string text = version_text();
  const std::string name = "polarity ";
  return text.starts_with(name) ? text.substr(name.size()) : text;
}

std::string key_name_or_empty(Control control) {
  const int code = settings.keys[control];
  return code ? key_display_name(code) : "";
}

std::string joined(const std::vector<std::string> &parts) {
  std::string text;
  for (const std::string &part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The title picture with the lines over it, drawn on a copy so that the
// blue smear of buffer does not carry the words down.
void show_title(const std::vector<std::string> &lines) {
  slide_screen_blue();
  draw_sprite(buffer, title, field_width / 2 - title->w / 2, field_height / 2 - title->h / 2);
  static BITMAP *picture = nullptr;
  if (!picture) picture = create_bitmap(buffer->w, buffer->h);
  if (!picture) return;
  blit(buffer, picture, 0, 0, 0, 0, buffer->w, buffer->h);
  int y = picture->h - bottom_margin - static_cast<int>(lines.size()) * line_spacing;
  for (const std::string &line : lines) {
    if (!line.empty()) {
      const int half = text_length(font, line.c_str()) / 2 + band_margin;
      rectfill(picture, picture->w / 2 - half, y - band_margin, picture->w / 2 + half,
               y + text_height(font) + band_margin - 1, makecol(0, 0, 0));
      textout_centre_ex(picture, font, line.c_str(), picture->w / 2, y, makecol(255, 255, 255), -1);
    }
    y += line_spacing;
  }
  show_picture(picture);
}

// One line on stderr, as every message of the game.
void say(const std::string &line) { std::fprintf(stderr, "polarity: %s\n", line.c_str()); }

// What the title screen ends with.
enum class TitleEnd { start, quit, given_up };

// A meeting by the code beside the link, when there is one: its lines go
// on the title, and a host meets anew once its joiner has left.
struct MeetingBeside {
  std::unique_ptr<Meeting> meeting;
  MeetingSetup setup;
  Route told = Route::none;  // the route said on stdout
  // A host's answer to the games on this network who ask, while it waits.
  std::unique_ptr<LanHost> lan;
  LanGame announced;
};

std::uint64_t steady_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Brings the meeting's state and notices onto the view.
void follow_meeting(MeetingBeside *beside, TitleView *view) {
  if (!beside || !beside->meeting) return;
  Meeting &meeting = *beside->meeting;
  for (std::string notice; meeting.take_notice(&notice);) {
    say(notice);
    view->notice = notice;
  }
  view->meeting = meeting.status_line();
  if (meeting.route() != beside->told) {
    beside->told = meeting.route();
    // On stdout, for a terminal and for scripts.
    std::printf("Met: %s\n", route_name(beside->told));
    std::fflush(stdout);
  }
}

// The title screen until a start, ESC or, for a joiner, the end of the
// link. *view is kept up to date and shown.
TitleEnd title_screen(EnetLink &link, TitleView *view, const GameNumbers &numbers,
                      std::uint32_t *joiner_game, MeetingBeside *beside) {
  view->start_asked = false;
  while (!stop_requested()) {
    wait_for_screen_beat();
    apply_due_beats();
    gather_controls_with_partner();
    link.service();
    follow_meeting(beside, view);
    // Only a host that waits for a joiner is a game to join.
    if (beside && beside->lan && link.state() == LinkState::waiting)
      beside->lan->answer(beside->announced);
    for (std::string notice; link.take_notice(&notice);) {
      say(notice);
      view->notice = notice;
    }
    if (holds(pressed_controls, control_quit)) {
      quit = true;
      break;
    }
    if (link.state() == LinkState::connected && view->state != LinkState::connected) {
      // On stdout too, for a game started from a terminal (and for scripts).
      std::printf("Connected: you steer the %s magnet\n", view->host ? "first" : "second");
      std::fflush(stdout);
    }
    view->state = link.state();
    view->round_trip_ms = link.round_trip_ms();
    if (view->host && view->state == LinkState::lost) {
      link.wait_again();
      // The way through was the one joiner's: the next meets anew.
      if (beside && beside->meeting) {
        std::string error;
        beside->meeting.reset();
        beside->meeting = Meeting::start(beside->setup, &error);
        beside->told = Route::none;
      }
    }
    const bool pressed_start = holds(pressed_controls, control_start);
    if (link.connected()) {
      if (view->host) {
        // Game packets of a game before are of no more use.
        for (Packet stale; link.receive(&stale);) {
        }
        if (pressed_start || link.take_start_request()) return TitleEnd::start;
      } else {
        if (pressed_start && !view->start_asked) {
          link.request_start();
          view->start_asked = true;
        }
        // The host's start of this game begins it here too; anything else
        // waiting is of a game before.
        for (Packet packet; link.peek(&packet);) {
          Message message;
          if (decode_message(packet, &message) && message.kind == MessageKind::start &&
              numbers.joiner_starts(message.game)) {
            *joiner_game = message.game;
            return TitleEnd::start;
          }
          // A game this player dropped out of, to be taken up again.
          RejoinMessage rejoin;
          if (decode_rejoin(packet, &rejoin) && numbers.joiner_starts(rejoin.game)) {
            *joiner_game = rejoin.game;
            return TitleEnd::start;
          }
          link.receive(&packet);
        }
      }
    }
    show_title(title_lines(*view));
    if (!view->host && (view->state == LinkState::refused || view->state == LinkState::failed ||
                        view->state == LinkState::lost))
      return TitleEnd::given_up;
  }
  return TitleEnd::quit;
}

// Keeps the joiner's last title with its reason for a while (ESC or start
// end it sooner).
void show_given_up(const TitleView &view) {
  for (int beats = 0; beats < closing_line_beats && !stop_requested(); ++beats) {
    wait_for_screen_beat();
    gather_controls_with_partner();
    if (holds(pressed_controls, control_start) || holds(pressed_controls, control_quit)) break;
    show_title(title_lines(view));
  }
}

// A joiner's title while it meets its host by the code: until they met,
// the meeting failed (both returned), or ESC or a stop (meeting returned).
MeetingState meeting_screen(MeetingBeside *beside, TitleView *view) {
  view->state = LinkState::connecting;
  while (!stop_requested()) {
    wait_for_screen_beat();
    apply_due_beats();
    gather_controls_with_partner();
    follow_meeting(beside, view);
    if (holds(pressed_controls, control_quit)) {
      quit = true;
      break;
    }
    const MeetingState state = beside->meeting->state();
    if (state != MeetingState::meeting) {
      follow_meeting(beside, view);
      return state;
    }
    show_title(title_lines(*view));
  }
  return MeetingState::meeting;
}

// The joiner's list of the games hosted on this network, until a key
// chose one (true, *chosen set), or ESC or a stop.
bool lan_screen(LanSearch &search, const TitleView &view, LanGame *chosen) {
  KeySeen number_keys[9];
  // Presses from before the list count for nothing.
  for (int i = 0; i < 9; ++i) look_at_key(KEY_1 + i, number_keys[i]);
  const std::string version = game_version();
  std::vector<std::string> told;  // the games said on stdout
  while (!stop_requested()) {
    wait_for_screen_beat();
    apply_due_beats();
    gather_controls();
    if (holds(pressed_controls, control_quit)) {
      quit = true;
      break;
    }
    search.serve(steady_ms());
    const std::vector<LanGame> &games = search.games();
    for (const LanGame &game : games) {
      const std::string found = game.code + " at " + game.address + ":" + std::to_string(game.port);
      if (std::find(told.begin(), told.end(), found) != told.end()) continue;
      told.push_back(found);
      // On stdout, for a terminal and for scripts.
      std::printf("Found on this network: %s\n", found.c_str());
      std::fflush(stdout);
    }
    int key = -1;
    for (int i = 0; i < 9; ++i)
      if (look_at_key(KEY_1 + i, number_keys[i]).pressed) key = i;
    if (key < 0 && holds(pressed_controls, control_start)) key = 0;
    if (key >= 0 && static_cast<std::size_t>(key) < games.size()) {
      *chosen = games[static_cast<std::size_t>(key)];
      return true;
    }
    std::vector<std::string> lines = {"Games on this network"};
    for (std::size_t i = 0; i < games.size(); ++i) {
      const LanGame &game = games[i];
      std::string line = std::to_string(i + 1) + ": code " + game.code + " at " + game.address +
                         ":" + std::to_string(game.port);
      if (!game.name.empty()) line += ", " + game.name;
      if (game.version != version) line += ", version " + game.version;
      lines.push_back(line);
    }
    if (games.empty()) lines.push_back("None yet: asking every second");
    std::vector<std::string> keys;
    if (!games.empty())
      keys.push_back(std::string(games.size() > 1 ? "1 to " + std::to_string(games.size()) : "1") +
                     (view.start_key.empty() ? "" : " or " + view.start_key) + " joins");
    if (!view.quit_key.empty()) keys.push_back(view.quit_key + " quits");
    lines.push_back(joined(keys));
    show_title(lines);
  }
  return false;
}

}  // namespace

std::vector<std::string> title_lines(const TitleView &view) {
  std::vector<std::string> lines;
  std::string state;
  switch (view.state) {
    case LinkState::waiting:
      state = "Waiting for the other player";
      break;
    case LinkState::connecting:
      state = "Connecting";
      break;
    case LinkState::connected:
      state = "Connected, round trip " + std::to_string(view.round_trip_ms) + " ms";
      break;
    case LinkState::refused:
    case LinkState::lost:
    case LinkState::failed:
      state = "Not connected";
      break;
  }
  if (view.host) {
    lines.push_back("Hosting on UDP port " + std::to_string(view.port) + ", code " + view.code);
    lines.push_back("This machine: " + joined(view.addresses));
  } else if (view.by_code) {
    lines.push_back("Joining by code " + view.code);
  } else {
    lines.push_back("Joining " + view.target + " with code " + view.code);
  }
  if (!view.meeting.empty()) lines.push_back(view.meeting);
  lines.push_back(state);
  lines.push_back(view.host ? "You steer the first magnet" : "You steer the second magnet");
  std::vector<std::string> keys;
  if (view.start_asked)
    keys.push_back("Starting");
  else if (view.state == LinkState::connected && !view.start_key.empty())
    keys.push_back(view.start_key + " starts the game on both machines");
  if (!view.quit_key.empty()) keys.push_back(view.quit_key + " quits");
  lines.push_back(joined(keys));
  if (!view.notice.empty()) {
    std::string notice = view.notice;
    notice[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(notice[0])));
    lines.push_back(notice);
  }
  return lines;
}

int run_online(const CommandLine &line) {
  const bool hosting = line.net == NetRole::host;
  LinkSetup setup;
  setup.credentials.version = game_version();
  setup.credentials.code = hosting && line.code.empty() ? random_code() : line.code;
  setup.credentials.pictures = pictures_digest();
  setup.credentials.rules = rules_identity();
  setup.conditions = {line.net_lag, line.net_jitter, line.net_loss};
  std::random_device device;
  setup.seed = device();
  std::string error;
  TitleView view;
  view.by_code = line.by_code;
  view.code = setup.credentials.code;
  view.start_key = key_name_or_empty(control_start);
  view.quit_key = key_name_or_empty(control_quit);
  MeetingBeside beside;
  beside.setup.host = hosting;
  beside.setup.code = setup.credentials.code;
  beside.setup.servers = line.servers;
  const ServersGiven given{line.rendezvous_given, line.stun_given, line.turn_given};
  for (const std::string &problem :
       read_online_settings(settings_path(), given, &beside.setup.servers))
    say(problem);
  std::unique_ptr<EnetLink> link;
  if (line.lan) {
    std::unique_ptr<LanSearch> search = LanSearch::open(&error);
    if (!search) {
      say(error);
      return status_not_joined;
    }
    LanGame chosen;
    if (!lan_screen(*search, view, &chosen)) return 0;  // ESC or a stop
    setup.credentials.code = view.code = chosen.code;
    link = EnetLink::join(chosen.address, chosen.port, setup, &error);
    view.target = chosen.address + ":" + std::to_string(chosen.port);
  } else if (line.by_code) {
    beside.meeting = Meeting::start(beside.setup, &error);
    if (!beside.meeting) {
      say(error);
      return status_not_joined;
    }
    const MeetingState met = meeting_screen(&beside, &view);
    if (met == MeetingState::meeting) return 0;  // ESC or a stop
    if (met == MeetingState::failed) {
      view.state = LinkState::failed;
      show_given_up(view);
      return status_not_joined;
    }
    link = EnetLink::join("127.0.0.1", beside.meeting->bridge_port(), setup, &error);
  } else {
    link = hosting ? EnetLink::host(line.port, setup, &error)
                   : EnetLink::join(line.join_host, line.port, setup, &error);
  }
  if (!link) {
    say(error);
    return status_not_joined;
  }
  if (hosting && !beside.setup.servers.rendezvous.empty()) {
    beside.setup.game_port = link->port();
    beside.meeting = Meeting::start(beside.setup, &error);
    // The direct way stays open whatever became of the meeting.
    if (!beside.meeting) say(error);
  }

  view.host = hosting;
  view.port = link->port();
  if (!line.lan) view.target = line.join_host + ":" + std::to_string(line.port);
  if (hosting) {
    // A joiner on this network that asks is told this game's port and
    // code, so that one key joins it.
    beside.lan = LanHost::open(&error);
    if (!beside.lan) say(error);
    beside.announced = {link->port(), view.code, game_version(), lan_machine_name(), ""};
    view.addresses = machine_addresses();
    // Also on stdout, for a host started from a terminal (and for scripts).
    std::printf("Hosting on UDP port %d, code %s; this machine: %s\n", view.port, view.code.c_str(),
                joined(view.addresses).c_str());
    std::fflush(stdout);
  }

  GameNumbers numbers;
  while (!quit) {
    std::uint32_t joiner_game = 0;
    const TitleEnd end = title_screen(*link, &view, numbers, &joiner_game, &beside);
    if (end == TitleEnd::quit) break;
    if (end == TitleEnd::given_up) {
      show_given_up(view);
      // A host that left after a game is no failure; one never joined is.
      return view.state == LinkState::lost ? 0 : status_not_joined;
    }
    OnlineSetup online;
    online.host = hosting;
    online.seed = device();
    online.game = hosting ? numbers.host_next(link->joins()) : joiner_game;
    if (!hosting) numbers.joiner_began(joiner_game);
    online.input_delay = line.input_delay;
    online.adapt_delay = !line.input_delay_given;
    online.tell = true;
    const std::uint32_t joins_before = link->joins();
    const OnlineEnd how = run_online_game(*link, online);
    // A player who came back played on in this game: the next is numbered
    // after it on both machines.
    if (hosting && link->joins() != joins_before) numbers.host_carried_on(link->joins());
    if (how == OnlineEnd::left) quit = true;
    view.notice = how == OnlineEnd::lost ? "connection lost" : "";
  }
  link->close();
  return 0;
}
