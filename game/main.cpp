// Polarity: a cooperative arcade game for two players at one keyboard.

#include "calm_flashes/flash_question.h"
#include "command_line/command_line.h"
#include "display/screen_mode.h"
#include "display/x_connection.h"
#include "game/main_loop.h"
#include "netplay/online_title.h"
#include "recorder/recorder.h"
#include "recorder/replay_folder.h"
#include "replay/replay_commands.h"
#include "result_screen/game_result.h"
#include "settings/player_settings.h"
#include "settings/settings_file.h"

#include <allegro.h>

#include <cstdio>

namespace {

// Exit status of a command line that makes no sense, as getopt's users give.
constexpr int status_usage = 2;

}  // namespace

int main(int argc, char **argv) {
  CommandLine line;
  const std::string problem = parse_command_line(argc, argv, &line);
  if (!problem.empty()) {
    std::fprintf(stderr, "polarity: %s\n%s", problem.c_str(), usage_text());
    return status_usage;
  }
  switch (line.action) {
    case Action::help:
      std::fputs(usage_text(), stdout);
      return 0;
    case Action::version:
      std::printf("%s\n", version_text());
      return 0;
    case Action::check:
      return check_replay_command(line.replay);
    default:
      break;
  }

  load_player_settings();
  if (line.action == Action::keys) {
    std::fputs(describe_keys(settings).c_str(), stdout);
    return 0;
  }

  // The command line's display options are for this run only: settings keep
  // what the file said, and the toggles change.
  display_override = {line.window, line.fullscreen, line.scale};
  // So is --partner: the title offers the partner first.
  if (line.partner) settings.partner = true;
  if (line.flashing != 0) answer_flashes_for_this_run(line.flashing > 0);
  const Settings at_start = settings;

  if (initialize() != 0) return 1;
  if (line.action == Action::replay && watch_replay(line.replay) == replay_unusable) {
    shutdown();
    return replay_unusable;
  }
  best_days_file = best_days_path();
  // The first start says that the game flashes, before any title.
  if (line.action != Action::replay && flash_question_due()) ask_about_flashes();
  if (!line.record.empty())
    record_games_to(line.record);
  else if (const std::string folder = default_replay_folder(); !folder.empty())
    record_games_in(folder);
  // Online play departs from the game at one keyboard: its own title
  // screen and loop, the other player on another machine.
  const int status = line.net == NetRole::none ? (run_game(), 0) : run_online(line);
  // Nothing more may talk to the server, and the settings stay as they were.
  if (x_connection_lost) leave_after_lost_connection();
  finish_recordings();
  shutdown();
  save_player_settings(at_start);
  // Closed here, not by atexit: a display lost meanwhile must not leave the
  // exit waiting for Allegro's parked input thread.
  close_display();
  return status;
}
END_OF_MAIN()
