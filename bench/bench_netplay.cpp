// The network game's costs: playing 8 ticks again after a late input at
// day 60 (300 balls), against drawing one play frame of the same game in
// the same run; and, over the in-memory wire, the bytes a second each way
// and the ticks played again at 50, 100 and 150 ms round trip.
#include "feed/happenings_out.h"
#include "game/main_loop.h"
#include "headless.h"
#include "netplay/online_rules.h"
#include "netplay/online_state.h"
#include "online_pair.h"
#include "pictures/canvas.h"
#include "presentation/frame.h"
#include "rollback/rollback.h"
#include "rules/days.h"

#include <benchmark/benchmark.h>

#include <allegro.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int late_ticks = max_prediction;
constexpr int minute_of_ticks = 3600;

BITMAP *picture(const char *name, int w, int h) {
  const std::string path = std::string(POLARITY_SOURCE_DIR) + "/media/" + name;
  if (BITMAP *bmp = load_bitmap(path.c_str(), nullptr)) return bmp;
  BITMAP *bmp = create_bitmap(w, h);
  clear_to_color(bmp, makecol(255, 0, 255));
  circlefill(bmp, w / 2, h / 2, w / 2 - 1, makecol(200, 200, 200));
  return bmp;
}

void load_pictures_once() {
  start_headless_allegro();
  if (buffer) return;
  buffer = create_bitmap(field_width, field_height);
  clear_bitmap(buffer);
  bg = picture("brain.bmp", 220, 170);
  magnet[0] = picture("magnet1.bmp", 40, 40);
  magnet[1] = picture("magnet2.bmp", 40, 40);
  ball[0] = picture("ball1.bmp", 20, 20);
  ball[1] = picture("ball2.bmp", 20, 20);
  bnana = picture("bnana.bmp", 24, 24);
  day_bmp = picture("day.bmp", 140, 60);
  for (BITMAP *&digit : number) digit = picture("0.bmp", 24, 40);
  white = makecol(255, 255, 255);
}

// A network game on day 60, its card over, a second into play.
void day_60(OnlineGame &game) {
  day = 59;
  change_day(game.rules());
  drop_happenings();
  card_ticks_left = 0;
  for (int t = 0; t < ticks_per_second; ++t) game.run_tick(both_players(1, 2), false);
}

}  // namespace

// Reference: one play frame of day 60 as the network game draws it.
static void BM_online_frame_day60(benchmark::State &state) {
  load_pictures_once();
  OnlineGame game(60, false);
  day_60(game);
  for (auto _ : state) draw_game_frame(game.rules());
}
BENCHMARK(BM_online_frame_day60)->Unit(benchmark::kMicrosecond);

// A late input 8 ticks back: the snapshot put back and 8 ticks played
// again, each saved first and summed after, as the session does.
static void BM_rollback_8_ticks_day60(benchmark::State &state) {
  load_pictures_once();
  OnlineGame game(60, false);
  day_60(game);
  std::vector<std::vector<std::uint8_t>> snapshots(late_ticks + 1);
  game.save(&snapshots[0]);
  for (auto _ : state) {
    game.restore(snapshots[0]);
    for (int t = 0; t < late_ticks; ++t) {
      game.save(&snapshots[t + 1]);
      game.run_tick(both_players(static_cast<PlayerInput>(t % 4), 2), true);
      benchmark::DoNotOptimize(game.sums());
    }
  }
}
BENCHMARK(BM_rollback_8_ticks_day60)->Unit(benchmark::kMicrosecond);

// A minute of a game over the wire, each way jittery by a fifth of the
// delay and losing 5 % of its unreliable packets.
static void BM_online_minute(benchmark::State &state) {
  load_pictures_once();
  const int round_trip = static_cast<int>(state.range(0));
  WireScript one_way{round_trip / 2, round_trip / 10, 0.05, 7};
  WireScript back = one_way;
  back.seed = 8;
  for (auto _ : state) {
    OnlinePair pair(one_way, back, 1234, 99);
    for (int step = 0; step < minute_of_ticks; ++step) pair.tick();
    const double seconds = minute_of_ticks / 60.0;
    state.counters["host_bytes_per_s"] = pair.wire().end(0).bytes_sent() / seconds;
    state.counters["joiner_bytes_per_s"] = pair.wire().end(1).bytes_sent() / seconds;
    // On the wire: a datagram a frame with its IP, UDP and ENet headers.
    state.counters["host_wire_per_s"] = pair.wire().end(0).wire_bytes_sent() / seconds;
    state.counters["joiner_wire_per_s"] = pair.wire().end(1).wire_bytes_sent() / seconds;
    long again = 0, rollbacks = 0;
    int most = 0, ticks = 0;
    for (int side = 0; side < 2; ++side) {
      RollbackSession &session = *pair.peer(side).session();
      again += session.ticks_played_again();
      rollbacks += session.rollbacks();
      most = std::max(most, session.most_played_again());
      ticks += static_cast<int>(session.tick());
    }
    state.counters["again_per_rollback"] = rollbacks ? double(again) / rollbacks : 0;
    state.counters["again_per_tick"] = double(again) / ticks;
    state.counters["most_again"] = most;
    state.counters["ticks_run"] = ticks / 2.0;
  }
}
BENCHMARK(BM_online_minute)
    ->Arg(50)
    ->Arg(100)
    ->Arg(150)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
