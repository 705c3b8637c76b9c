// The partner: it only ever holds its own magnet's controls, goes for a good
// ball and away from an evil one, and a game it plays in records and checks
// like any other.
#include "controls/controls.h"
#include "field/balls.h"
#include "field/players.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "pacing/pacing.h"
#include "partner/partner.h"
#include "partner/partner_choice.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "random_hands.h"
#include "recorder/format.h"
#include "recorder/recorder.h"
#include "replay/playback.h"
#include "rules/ball_motion.h"
#include "rules/balls.h"
#include "rules/days.h"
#include "rules/players.h"
#include "rules/random.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "whole_games.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr ControlSet steering_of(int magnet) {
  return control_bit(up_left_control(magnet)) | control_bit(down_right_control(magnet));
}

// The first player's hands as keys on the keyboard, at random; the rest
// from the keyboard as the game reads it.
ControlSet keys_of_first_player() {
  const ControlSet held = random_hands();
  key[KEY_LEFT] = holds(held, control_p1_up_left);
  key[KEY_RIGHT] = holds(held, control_p1_down_right);
  return read_controls();
}

void card_rest(unsigned int) {
  ++screen_beats;
  if (hands() % 5 == 0) ++due_beats;
}

class PartnerTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
    show_cards_at_once();
    partner_steers = false;
    reset_partners();
  }
  void TearDown() override {
    partner_steers = false;
    GameTest::TearDown();
  }

  // Starts day `d` of a game in play, seeded.
  void start_day(int d, unsigned seed) {
    game_srand(seed);
    seed_hands(seed);
    day = d - 1;
    running = true;
    change_day_shown();
  }

  // One tick of play and a frame, as the loops run them.
  void play_tick(int tick) {
    if (tick % ticks_per_second == 0) ++due_beats;
    int countdown = game_over_ticks;
    run_tick(countdown);
    if (running) draw_frame();
  }
};

TEST_F(PartnerTest, HoldsOnlyItsOwnMagnetsControlsAndNeverBothAtOnce) {
  for (const int magnet : {0, 1}) {
    SCOPED_TRACE(magnet);
    start_day(3, 40 + magnet);
    reset_partners();
    bool steered = false;
    for (int tick = 0; tick < 20 * ticks_per_second && running; ++tick) {
      const ControlSet held = partner_steering(magnet);
      ASSERT_EQ(held & ~steering_of(magnet), 0) << "tick " << tick;
      ASSERT_NE(held, steering_of(magnet)) << "both of its keys at tick " << tick;
      steered |= held != 0;
      controls = held;
      listen_Input(controls);
      update_players();
      update_balls_shown();
      update_events_shown();
      draw_play_frame();
    }
    EXPECT_TRUE(steered) << "the partner never steered";
  }
}

TEST_F(PartnerTest, BesideALonePlayerItTakesTheSecondMagnetAndTheKeysStayThePlayers) {
  // The lone player's keys of either magnet steer the first; the second's
  // controls come from the partner alone; F2 hands it back.
  start_day(2, 7);
  settings.partner = true;
  start_partner();
  control_source = keys_of_first_player;
  bool partner_steered = false;
  for (int tick = 0; tick < 10 * ticks_per_second && running; ++tick) {
    // The second player's keys, A then D by turns in the second half: the
    // lone player's too.
    const bool second_half = tick >= 5 * ticks_per_second;
    key[KEY_A] = second_half && tick / 20 % 2 == 0;
    key[KEY_D] = second_half && tick / 20 % 2 == 1;
    play_tick(tick);
    const bool left = key[KEY_LEFT] || key[KEY_A], right = key[KEY_RIGHT] || key[KEY_D];
    ASSERT_EQ(holds(controls, control_p1_up_left), left) << "tick " << tick;
    ASSERT_EQ(holds(controls, control_p1_down_right), right) << "tick " << tick;
    partner_steered |= (controls & steering_of(1)) != 0;
  }
  EXPECT_TRUE(partner_steered);

  key[KEY_A] = 0;
  key[KEY_D] = 0;
  key[KEY_F2] = 1;
  play_tick(1);
  key[KEY_F2] = 0;
  EXPECT_FALSE(partner_steers);
  for (int tick = 0; tick < 5 * ticks_per_second && running; ++tick) {
    play_tick(tick);
    ASSERT_EQ(controls & steering_of(1), 0) << "handed back, yet steered at tick " << tick;
  }
  key[KEY_F2] = 1;
  play_tick(1);
  EXPECT_TRUE(partner_steers) << "F2 takes the magnet again";
}

// A lone ball with no other in play, the second magnet at rest in the
// middle, the first at rest beside it: where the partner takes its magnet.
// Within reach: on day 1 the pull between the magnets outdoes a magnet's
// thrust beyond about 150 pixels apart, and the centring spring its
// thrust's downward part beyond about 20 pixels off the middle.
struct LoneBall {
  bool evil;
  float dx, dy;  // from the magnet
};

// The first player's hands beside it: a tap of one key, then of the
// other, each second, so that the partner sees them steer the first magnet
// and does not mind its tether; the taps cancel each other out.
ControlSet first_players_taps(int tick) {
  if (tick % ticks_per_second != 0) return 0;
  return control_bit(tick / ticks_per_second % 2 ? control_p1_down_right : control_p1_up_left);
}

TEST_F(PartnerTest, GoesForALoneGoodBallAndAwayFromALoneEvilOne) {
  const LoneBall cases[] = {
      {false, 100, 10}, {false, -100, -10}, {false, 130, 25}, {false, 140, 25}, {false, 70, -20},
      {true, 120, 80},  {true, -120, -80},  {true, 130, -20}, {true, -100, 20},
  };
  for (const LoneBall c : cases) {
    SCOPED_TRACE(testing::Message() << (c.evil ? "evil" : "good") << " at " << c.dx << "," << c.dy);
    // The same start twice, once steered, once left alone.
    double steered = 0, alone = 0;
    for (const bool partner : {true, false}) {
      start_day(1, 3);
      for (int i = 0; i < max_balls; ++i) b[i] = Ball{parked_position, parked_position, 0, 0, 0};
      ball_count = 1;
      evil_balls = c.evil;
      seconds = 2;  // the poles stay as they are for seconds yet
      // The first magnet on the side away from the ball: the ball is the
      // partner's business alone.
      p[0] = Player{c.dx > 0 ? 260.0f : 380.0f, 240, 0, 0, false};
      p[1] = Player{320, 240, 0, 0, false};
      b[0] = Ball{320 + c.dx, 240 + c.dy, 0, 0, 0};
      reset_partners();
      double closest = 1e9;
      for (int tick = 0; tick < 4 * ticks_per_second; ++tick) {
        controls = (partner ? partner_steering(1) : 0) | first_players_taps(tick);
        listen_Input(controls);
        update_players();
        // The ball moves as the magnets drive it, never caught or respawned.
        b[0].x += b[0].vx, b[0].y += b[0].vy;
        const double dx = b[0].x - p[1].x, dy = b[0].y - p[1].y;
        closest = std::min(closest, std::hypot(dx, dy));
        const double d = std::hypot(dx, dy);
        const float k = 0.4f * time_is_kameli * (c.evil ? -1.5f : 1.0f);
        b[0].vx = static_cast<float>(dx / d * 1000 * k / d);
        b[0].vy = static_cast<float>(dy / d * 1000 * k / d);
      }
      // How near it came to the good ball; how far it is from the evil one.
      (partner ? steered : alone) = c.evil ? std::hypot(b[0].x - p[1].x, b[0].y - p[1].y) : closest;
    }
    if (c.evil)
      EXPECT_GT(steered, alone + 20) << "no further from the evil ball than standing still";
    else
      EXPECT_LT(steered, std::min(alone - 20, 30.0)) << "did not reach the good ball";
  }
}

// The poles flip soon after the beat reaches 15, its flashes from beat 10
// on telling it a second ahead: the partner treats the balls as they will
// be when it could reach them. From half-way through beat 8 on, a good ball
// near it is kept away from as an evil one is, and an evil one is no longer
// fled; at beat 2 each is what it is.
TEST_F(PartnerTest, NearAPoleChangeTheBallsAreTreatedAsTheyWillBe) {
  struct Case {
    int beat;
    bool evil;
    bool kept_away;
  };
  const Case cases[] = {
      {2, false, false}, {2, true, true},  {8, false, true},
      {8, true, true},   {9, false, true}, {9, true, false},
  };
  for (const Case c : cases)
    for (const float dx : {40.0f, 70.0f, 100.0f, 140.0f}) {
      SCOPED_TRACE(testing::Message() << (c.evil ? "evil" : "good") << " ball " << dx
                                      << " pixels away at beat " << c.beat);
      start_day(1, 3);
      for (int i = 0; i < max_balls; ++i) b[i] = Ball{parked_position, parked_position, 0, 0, 0};
      ball_count = 1;
      evil_balls = c.evil;
      seconds = c.beat;
      p[0] = Player{100, 400, 0, 0, false};
      p[1] = Player{320, 240, 0, 0, false};
      b[0] = Ball{320 + dx, 240 + dx / 5, 0, 0, 0};
      const double start = std::hypot(b[0].x - p[1].x, b[0].y - p[1].y);
      reset_partners();
      // Two thirds of a second from half-way through the beat; the ball
      // stands still, so that only the partner moves.
      for (int tick = 0; tick < 40; ++tick) {
        if (tick == 30) ++seconds;
        controls = partner_steering(partner_magnet);
        listen_Input(controls);
        update_players();
      }
      const double moved_away = std::hypot(b[0].x - p[1].x, b[0].y - p[1].y) - start;
      // Except an evil ball this near, which its pull brings in before the
      // poles flip, as the partner foresees: that one is kept away from.
      const bool comes_before_the_flip = c.evil && dx < 50;
      if (c.kept_away || comes_before_the_flip)
        EXPECT_GT(moved_away, 15) << "not kept away from";
      else
        EXPECT_LT(moved_away, 10) << "kept away from";
    }
}

TEST_F(PartnerTest, AGameWithThePartnerRecordsAndChecksIdentical) {
  char pattern[] = "/tmp/polarity-partner-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string scratch = pattern, path = scratch + "/partner.replay";
  sleep_until_beat = card_rest;
  show_cards_by_beats();

  seed_hands(5);
  settings.partner = true;
  record_games_to(path);
  control_source = keys_of_first_player;
  running = true;
  start_partner();
  record_game_start();
  change_day_shown();
  int countdown = game_over_ticks, partner_ticks = 0;
  for (int run = 0; run < 4000 && !quit;) {
    // F2 now and then: the partner hands the magnet back and takes it again.
    key[KEY_F2] = run % 900 < 3;
    speed_count = 1 + static_cast<int>(hands() % 3);
    run += speed_count;
    if (hands() % 30 == 0) ++due_beats;
    if (!play_pass(countdown)) break;
    partner_ticks += (controls & steering_of(1)) != 0;
  }
  const int recorded_score = score;
  record_game_end();
  finish_recordings();
  stop_recording_games();
  control_source = read_controls;
  EXPECT_GT(partner_ticks, 100) << "the partner hardly steered";

  // Played back with the partner off and no keys: the file alone decides.
  partner_steers = false;
  for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(read_replay_file(path, &bytes, &error)) << error;
  const PlaybackResult result = play_replay(std::move(bytes), {nullptr, card_rest});
  EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.final_score, recorded_score);
  std::filesystem::remove_all(scratch);
}

TEST_F(PartnerTest, WholeGamesAreRepeatableFromTheirSeeds) {
  // Half a minute of each, for time; the figures tool plays the same games on.
  constexpr int cap = 30 * ticks_per_second;
  for (const Hands hands_kind :
       {Hands::random, Hands::greedy, Hands::two_partners, Hands::partner_beside}) {
    SCOPED_TRACE(hands_name(hands_kind));
    const GameFigures first = play_whole_game(hands_kind, 17, cap);
    // Something else in between, which must leave nothing behind.
    play_whole_game(Hands::random, 99, ticks_per_second * 20);
    const GameFigures again = play_whole_game(hands_kind, 17, cap);
    EXPECT_EQ(first.highest_day, again.highest_day);
    EXPECT_EQ(first.points_at_3_minutes, again.points_at_3_minutes);
    EXPECT_EQ(first.ticks, again.ticks);
    EXPECT_GE(first.highest_day, 1);
  }
}

// The partner's hands beside a player who does nothing, over the first
// 3 minutes of a few seeded games: played once for the three tests below.
struct CalmFigures {
  int key_changes = 0, holds = 0, short_holds = 0, short_holds_not_dodging = 0;
  double minutes = 0, idle_path = 0;
  int ticks = 0;
};

const CalmFigures &calm_figures() {
  static const CalmFigures figures = [] {
    CalmFigures sum;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
      const GameFigures f = play_whole_game(Hands::partner_beside, seed, 180 * ticks_per_second);
      sum.key_changes += f.key_changes;
      sum.holds += f.holds;
      sum.short_holds += f.short_holds;
      sum.short_holds_not_dodging += f.short_holds_not_dodging;
      sum.minutes += f.steered_ticks / (60.0 * ticks_per_second);
      sum.idle_path += f.idle_path;
      sum.ticks += f.ticks;
    }
    return sum;
  }();
  return figures;
}

TEST_F(PartnerTest, ChangesItsKeysAtMost80TimesAMinute) {
  // Replanning every tenth of a second, the partner's keys changed twice
  // as often, and fidgeted between the two.
  const CalmFigures &f = calm_figures();
  ASSERT_GT(f.minutes, 1);
  EXPECT_GT(f.key_changes, 0) << "the partner never steered";
  EXPECT_LE(f.key_changes / f.minutes, 80);
}

TEST_F(PartnerTest, HoldsAKeyLongerThanATenthOfASecondExceptToDodge) {
  const CalmFigures &f = calm_figures();
  ASSERT_GT(f.holds, 20);
  EXPECT_EQ(f.short_holds_not_dodging, 0) << "of " << f.short_holds << " short holds";
  EXPECT_LE(f.short_holds * 20, f.holds) << "more than one hold in 20 of 0.1 s or less";
}

TEST_F(PartnerTest, DoesNotDragAnIdlePlayersMagnetByTheTether) {
  // Nothing but the tether moves the idle player's magnet. A partner that
  // roamed the field without minding it dragged it some 10,000 pixels in
  // 90 seconds; a tenth of that at most, the trip to the left edge at the
  // start of each day included.
  const CalmFigures &f = calm_figures();
  ASSERT_GT(f.ticks, 0);
  EXPECT_LT(f.idle_path * 90 * ticks_per_second / f.ticks, 1000) << "pixels in 90 seconds";
}

TEST_F(PartnerTest, TheChoiceIsKeptInTheSettingsFile) {
  char pattern[] = "/tmp/polarity-partner-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/polarity.cfg";
  for (const bool chosen : {true, false}) {
    Settings s;
    s.partner = chosen;
    std::string error;
    ASSERT_TRUE(write_settings_file(path, s, &error)) << error;
    Settings read;
    EXPECT_EQ(read_settings_file(path, &read, nullptr), SettingsFileState::read);
    EXPECT_EQ(read.partner, chosen);
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
