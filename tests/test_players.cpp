// The magnets: start places, keyboard thrust, edges, spring, damping, mutual
// pull, and what draw_players puts in the buffer.
#include "controls/controls.h"
#include "field/players.h"
#include "game_fixture.h"
#include "pictures/canvas.h"
#include "rules/players.h"
#include "rules/random.h"

#include <cmath>
#include <cstdint>

namespace {

class PlayersTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    init_players();
  }
};

// Day 1's strength factor.
constexpr float day_one_kameli = 0.06f;

TEST_F(PlayersTest, StartBesideTheCentreAtRestAndKeepTheirNearFlags) {
  p[0] = Player{1, 2, 3, 4, true};
  p[1] = Player{5, 6, 7, 8, false};
  init_players();
  EXPECT_EQ(p[0].x, 272.0f);
  EXPECT_EQ(p[1].x, 368.0f);
  for (const Player &player : p) {
    EXPECT_EQ(player.y, 240.0f);
    EXPECT_EQ(player.vx, 0.0f);
    EXPECT_EQ(player.vy, 0.0f);
  }
  EXPECT_TRUE(p[0].near);
  EXPECT_FALSE(p[1].near);
}

TEST_F(PlayersTest, EachKeyThrustsItsMagnetAlongTheDiagonal) {
  struct Case {
    int key_code;
    int player;
    double sign;  // -1: up and left, +1: down and right
  };
  const Case cases[] = {{KEY_LEFT, 0, -1}, {KEY_RIGHT, 0, +1}, {KEY_A, 1, -1}, {KEY_D, 1, +1}};
  for (const Case &c : cases) {
    init_players();
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    key[c.key_code] = 1;
    time_is_kameli = day_one_kameli;
    for (int tick = 1; tick <= 3; ++tick) {
      gather_controls();
      listen_Input(controls);
      EXPECT_FLOAT_EQ(p[c.player].vx, c.sign * 0.3 * 0.06 * tick) << "key " << c.key_code;
      EXPECT_FLOAT_EQ(p[c.player].vy, c.sign * 0.2 * 0.06 * tick) << "key " << c.key_code;
    }
    const Player &other = p[1 - c.player];
    EXPECT_EQ(other.vx, 0.0f);
    EXPECT_EQ(other.vy, 0.0f);
    EXPECT_FALSE(quit);
  }
}

TEST_F(PlayersTest, OppositeKeysHeldTogetherCancel) {
  time_is_kameli = 0.37f;
  const float vx[] = {1.1f, -0.7f}, vy[] = {-2.3f, 0.013f};
  for (int i = 0; i < player_count; ++i) {
    p[i].vx = vx[i];
    p[i].vy = vy[i];
  }
  for (int code : {KEY_LEFT, KEY_RIGHT, KEY_A, KEY_D}) key[code] = 1;
  for (int tick = 0; tick < 10; ++tick) {
    gather_controls();
    listen_Input(controls);
  }
  // Each key's result is rounded, so only up to a few units in the last place.
  for (int i = 0; i < player_count; ++i) {
    EXPECT_FLOAT_EQ(p[i].vx, vx[i]);
    EXPECT_FLOAT_EQ(p[i].vy, vy[i]);
  }
}

TEST_F(PlayersTest, EscapeSetsQuit) {
  gather_controls();
  listen_Input(controls);
  EXPECT_FALSE(quit);
  key[KEY_ESC] = 1;
  gather_controls();
  listen_Input(controls);
  EXPECT_TRUE(quit);
}

TEST_F(PlayersTest, EdgesTurnTheVelocityAndTakeAnExtraStep) {
  struct Case {
    const char *what;
    float x, y, vx, vy;
    float x_after, y_after, vx_turned, vy_turned;  // velocities before damping
  };
  const Case cases[] = {
      {"at left edge", 0, 240, -2, 0, 4, 240, 2, 0},
      {"at left edge, already leaving it", 0, 240, 3, 0, -6, 240, -3, 0},
      {"beyond left edge", -5, 240, -1, 0, -3, 240, 1, 0},
      {"at right edge", 640, 240, 2, 0, 636, 240, -2, 0},
      {"beyond right edge", 650, 240, 1, 0, 648, 240, -1, 0},
      {"at top edge", 320, 0, 0, -2, 320, 4, 0, 2},
      {"beyond top edge", 320, -5, 0, -1, 320, -3, 0, 1},
      {"at bottom edge", 320, 480, 0, 3, 320, 474, 0, -3},
      {"beyond bottom edge", 320, 490, 0, 1, 320, 488, 0, -1},
      {"in a corner", 0, 480, -1, 2, 2, 476, 1, -2},
      {"just inside", 0.5f, 479.5f, -0.25f, 0.25f, 0.25f, 479.75f, -0.25f, 0.25f},
  };
  time_is_money = 0;  // no spring, no pull: only the edges and the damping
  for (const Case &c : cases) {
    p[0] = Player{c.x, c.y, c.vx, c.vy, false};
    p[1] = Player{320, 240, 0, 0, false};
    update_players();
    EXPECT_EQ(p[0].x, c.x_after) << c.what;
    EXPECT_EQ(p[0].y, c.y_after) << c.what;
    EXPECT_FLOAT_EQ(p[0].vx, c.vx_turned * 0.999) << c.what;
    EXPECT_FLOAT_EQ(p[0].vy, c.vy_turned * 0.999) << c.what;
  }
}

TEST_F(PlayersTest, APlayerStillBeyondAnEdgeIsTurnedAgain) {
  time_is_money = 0;
  p[0] = Player{0, 240, 3, 0, false};  // turned outwards at the edge
  p[1] = Player{320, 240, 0, 0, false};
  update_players();
  ASSERT_LT(p[0].x, 0);
  ASSERT_LT(p[0].vx, 0);
  update_players();
  EXPECT_GT(p[0].vx, 0);
  EXPECT_GT(p[0].x, -6);
}

TEST_F(PlayersTest, AFreeMagnetSpringsBackToTheVerticalCentreAndSlowsDown) {
  time_is_money = 0.05f;
  p[0] = Player{200, 300, 0.1f, 0, false};
  p[1] = Player{230, 300, 0, 0, false};
  update_players();
  // 60 pixels below the centre: 60 x 0.01 x 0.05 upwards, then damped.
  EXPECT_FLOAT_EQ(p[0].vy, -0.03 * 0.999);
  EXPECT_FLOAT_EQ(p[0].vx, 0.1 * 0.999);
  EXPECT_EQ(p[0].y, 300.0f);

  float closest = 60;
  for (int tick = 0; tick < 600; ++tick) {
    update_players();
    closest = std::fmin(closest, std::fabs(p[0].y - 240.0f));
  }
  EXPECT_LT(closest, 1.0f);
  EXPECT_NEAR(p[0].vx, 0.1 * std::pow(0.999, 601), 1e-6);  // only damping acts sideways
}

TEST_F(PlayersTest, MagnetsMoreThanAHundredPixelsApartPullOnEachOther) {
  struct Case {
    float dx, dy;  // from player 0 to player 1
    bool pulled;
  };
  const Case cases[] = {
      {99, 0, false}, {101, 0, true},  {100, 0, false}, {70, 70, false},
      {71, 71, true}, {-101, 0, true}, {0, 99, false},  {0, 101, true},
  };
  time_is_money = 0.05f;
  for (const Case &c : cases) {
    // Placed evenly about the centre, so the spring pushes both alike.
    p[0] = Player{320 - c.dx / 2, 240 - c.dy / 2, 0, 0, false};
    p[1] = Player{320 + c.dx / 2, 240 + c.dy / 2, 0, 0, false};
    update_players();
    // Spring: 0.01 x 0.05 of the offset from the centre, damped. Pull: 0.002
    // x 0.05 of the offset, towards the other magnet.
    const double spring_vy = c.dy / 2 * 0.0005 * 0.999;
    const double pull = c.pulled ? 0.0001 : 0;
    EXPECT_FLOAT_EQ(p[0].vx, c.dx * pull) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(p[1].vx, -c.dx * pull) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(p[0].vy, spring_vy + c.dy * pull) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(p[1].vy, -spring_vy - c.dy * pull) << c.dx << "," << c.dy;
  }
}

TEST_F(PlayersTest, UpdateClearsTheNearFlags) {
  p[0].near = p[1].near = true;
  update_players();
  EXPECT_FALSE(p[0].near);
  EXPECT_FALSE(p[1].near);
}

TEST_F(PlayersTest, TetherIsDrawnOnlyBeyondAboutAHundredAndSeventyThreePixels) {
  struct Case {
    float x0, x1;
    int grey;  // 0: no tether
  };
  // 400 pixels: (400 / 800)^2 x 255 = 63.75. 173 pixels: 29929, no tether.
  const Case cases[] = {{100, 500, 63}, {200, 373, 0}, {200, 374, 12}};
  for (const Case &c : cases) {
    clear_bitmap(buffer);
    p[0] = Player{c.x0, 240, 0, 0, false};
    p[1] = Player{c.x1, 240, 0, 0, false};
    draw_players(game_rand);
    // The first of the four lines has no jitter: it runs along y = 239.
    const int middle = static_cast<int>((c.x0 + c.x1) / 2);
    const std::uint32_t expected = c.grey ? makecol(c.grey, c.grey, c.grey) : 0;
    EXPECT_EQ(pixel(buffer, middle, 239), expected) << c.x0 << " to " << c.x1;
  }
}

TEST_F(PlayersTest, TetherLinesAreJitteredWithDrawsForPlayerOneFirst) {
  // Invisible magnets, so that only the four lines are drawn.
  for (BITMAP *&picture : magnet) {
    destroy_bitmap(picture);
    picture = create_bitmap(1, 1);
    clear_to_color(picture, makecol(255, 0, 255));
  }
  p[0] = Player{100.25f, 200.75f, 0, 0, false};
  p[1] = Player{500.5f, 300.5f, 0, 0, false};
  BITMAP *expected = create_bitmap(640, 480);
  const int grey = 67;  // d^2 = 400.25^2 + 99.75^2 = 170150.125; x 255 / 800^2
  for (unsigned seed = 1; seed <= 6; ++seed) {
    clear_bitmap(buffer);
    game_srand(seed);
    draw_players(game_rand);

    // Line j runs from player 0 to player 1, each coordinate moved by -j
    // plus a draw of 0 ... j-1; the draws come for player 1's y and x, then
    // player 0's y and x.
    clear_bitmap(expected);
    game_srand(seed);
    for (int j = 1; j <= 4; ++j) {
      const int second_y = game_rand() % j, second_x = game_rand() % j;
      const int first_y = game_rand() % j, first_x = game_rand() % j;
      fastline(expected, static_cast<int>(100.25 - j + first_x),
               static_cast<int>(200.75 - j + first_y), static_cast<int>(500.5 - j + second_x),
               static_cast<int>(300.5 - j + second_y), makecol(grey, grey, grey));
    }
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(pixel(buffer, x, y), pixel(expected, x, y)) << x << "," << y << " seed " << seed;
  }
  destroy_bitmap(expected);
}

TEST_F(PlayersTest, MagnetsAreDrawnCentredOnTheirPlayers) {
  p[0] = Player{100.7f, 50.2f, 0, 0, false};
  p[1] = Player{110.5f, 60.9f, 0, 0, false};
  draw_players(game_rand);
  // A 40-pixel picture centred on 100.7 starts at trunc(80.7) = 80; its edge
  // is the transparent pink border.
  EXPECT_EQ(pixel(buffer, 81, 31), test_picture_colour(magnet[0]));
  EXPECT_EQ(pixel(buffer, 80, 31), 0u);
  // Player 1's picture, from (90, 40), is drawn over player 0's.
  EXPECT_EQ(pixel(buffer, 118, 68), test_picture_colour(magnet[1]));
  EXPECT_EQ(pixel(buffer, 128, 78), test_picture_colour(magnet[1]));
  EXPECT_EQ(pixel(buffer, 129, 79), 0u);
}

// Pixels of the spark colours around a magnet: red (c, 16, 16) or blue
// (16, 16, c) with c 64 ... 255.
int spark_pixels(int cx, int cy, bool red) {
  int count = 0;
  for (int y = cy - 60; y <= cy + 60; ++y)
    for (int x = cx - 60; x <= cx + 60; ++x) {
      const int word = static_cast<int>(pixel(buffer, x, y));
      const int r = getr32(word), g = getg32(word), bl = getb32(word);
      const int c = red ? r : bl;
      const int other = red ? bl : r;
      if (g == 16 && other == 16 && c >= 64) ++count;
    }
  return count;
}

TEST_F(PlayersTest, SparksOnlyAroundAMagnetWithABallNearInThePolaritysColour) {
  for (bool evil : {false, true}) {
    clear_bitmap(buffer);
    evil_balls = evil;
    p[0] = Player{200, 240, 0, 0, true};
    p[1] = Player{290, 240, 0, 0, false};
    draw_players(game_rand);
    EXPECT_GT(spark_pixels(200, 240, evil), 20) << "evil " << evil;
    EXPECT_EQ(spark_pixels(200, 240, !evil), 0) << "evil " << evil;
    EXPECT_EQ(spark_pixels(420, 240, evil), 0) << "evil " << evil;
  }
}

}  // namespace
