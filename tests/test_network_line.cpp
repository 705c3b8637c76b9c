// The network line (F3 in a network game): what it says, figures taken from
// a game over a bad wire, the key that shows and hides it and is
// remembered in the settings file, and a line drawn at the picture's
// bottom edge only while it is shown.
#include "game_fixture.h"
#include "netplay/network_line.h"
#include "online_pair.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class NetworkLineTest : public GameTest {
 protected:
  void TearDown() override {
    settings = Settings{};
    set_network_line("");
    key[network_line_key] = 0;
    GameTest::TearDown();
  }
};

TEST_F(NetworkLineTest, TheLineTellsEachFigureInItsPlace) {
  struct Case {
    NetworkFigures figures;
    const char *text;
  };
  const Case cases[] = {
      {{0, 1, 0, 0, 0}, "round trip 0 ms  delay 1  ahead 0  played again 0/s  lost 0%"},
      {{152, 3, -2, 41, 10}, "round trip 152 ms  delay 3  ahead -2  played again 41/s  lost 10%"},
  };
  for (const Case &c : cases) EXPECT_EQ(network_line_text(c.figures), c.text);
}

// The meter's figures after each step of a game over a wire of 100 ms round
// trip, jitter and 10 % loss: the link's round trip and loss, the session's
// delay and lead, and the ticks played again over exactly the last second
// of steps.
TEST_F(NetworkLineTest, TheMeterTakesItsFiguresFromTheGameAndCountsTheLastSecond) {
  const WireScript there{40, 20, 0.10, 3}, back{40, 20, 0.10, 4};
  OnlinePair pair(there, back, 20261216, 7, -1, 2);
  NetworkMeter meter;
  std::vector<long> again;  // the host's ticks played again after each step
  bool any_again = false;
  for (int step = 0; step < 1200; ++step) {
    ASSERT_TRUE(pair.tick());
    const RollbackSession *session = pair.peer(0).session();
    meter.note(session, pair.wire().end(0));
    if (!session) continue;
    again.push_back(session->ticks_played_again());
    const NetworkFigures &f = meter.figures();
    const std::size_t n = again.size();
    const long second_ago =
        n > NetworkMeter::steps_per_second ? again[n - 1 - NetworkMeter::steps_per_second] : 0;
    ASSERT_EQ(f.played_again, again.back() - second_ago) << "step " << step;
    any_again = any_again || f.played_again > 0;
    EXPECT_EQ(f.input_delay, 2);
    EXPECT_EQ(f.ticks_ahead, session->lead());
    EXPECT_EQ(f.round_trip_ms, pair.wire().end(0).round_trip_ms());
  }
  EXPECT_TRUE(any_again) << "a jittery wire makes rollbacks";
  EXPECT_EQ(meter.figures().round_trip_ms, 100);
  EXPECT_GE(meter.figures().lost_percent, 5);
  EXPECT_LE(meter.figures().lost_percent, 15);
}

// F3 turns the line over once a press, however long it is held; the choice
// goes into the settings file through the merge, as a line of its own that
// reads back.
TEST_F(NetworkLineTest, F3ShowsAndHidesTheLineAndTheChoiceIsRemembered) {
  const Settings at_start = settings;
  const bool presses[] = {true, true, false, true, false, false, true};
  const bool shown_after[] = {true, true, true, false, false, false, true};
  for (std::size_t i = 0; i < std::size(presses); ++i) {
    key[network_line_key] = presses[i] ? 1 : 0;
    take_network_line_key();
    EXPECT_EQ(settings.network_line, shown_after[i]) << "look " << i;
  }
  const ChangedSettings changed = settings_changed(at_start, settings);
  ChangedSettings only_the_line;
  only_the_line.network_line = true;
  EXPECT_EQ(changed, only_the_line);

  char pattern[] = "/tmp/polarity-network-line-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/polarity.cfg";
  std::ofstream(path) << "[display]\nfullscreen = no\n";
  std::string error;
  ASSERT_TRUE(write_settings_changes(path, settings, changed, &error)) << error;
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "[display]\nfullscreen = no\nnetwork_line = yes\n");
  Settings read_back;
  EXPECT_EQ(read_settings_file(path, &read_back, nullptr), SettingsFileState::read);
  EXPECT_TRUE(read_back.network_line);
  EXPECT_FALSE(read_back.fullscreen);
  std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}

// Drawn only while shown, in the bottom rows of the picture, and left of
// its middle; nothing else of the picture changes.
TEST_F(NetworkLineTest, TheLineIsDrawnAtTheBottomEdgeOnlyWhileShown) {
  BITMAP *picture = create_bitmap(640, 480);
  BITMAP *before = create_bitmap(640, 480);
  clear_to_color(before, makecol(40, 80, 120));
  set_network_line(network_line_text({120, 2, 1, 5, 3}));
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    settings.network_line = shown;
    blit(before, picture, 0, 0, 0, 0, 640, 480);
    draw_network_line(picture);
    int changed = 0, lowest_top = 480;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (pixel(picture, x, y) != pixel(before, x, y)) {
          ++changed;
          lowest_top = std::min(lowest_top, y);
          EXPECT_LT(x, 640 - 100) << "at " << x << ", " << y;
        }
    if (!shown) {
      EXPECT_EQ(changed, 0);
    } else {
      EXPECT_GT(changed, 500);
      EXPECT_GE(lowest_top, 480 - text_height(font) - 8);
    }
  }
  destroy_bitmap(before);
  destroy_bitmap(picture);
}

}  // namespace
