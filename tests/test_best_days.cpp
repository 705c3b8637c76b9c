// The best days: the table's order and its cut at ten, its file read and
// written whole or not at all (the writer killed, or its calls failed, at
// every step), and the result a game over shows.
#include "best_days/best_days.h"
#include "game_fixture.h"
#include "partner/partner_choice.h"
#include "pictures/canvas.h"
#include "result_screen/game_result.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/polarity-best-days-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~ScratchFolder() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

BestDays table_of(int games, int first_day) {
  BestDays t;
  for (int i = 0; i < games; ++i)
    t.push_back({first_day - i, 100 * (first_day - i), 1600000000 + i, PlayedAs::keyboard});
  return t;
}

TEST(BestDaysTest, GamesTakeTheirPlaceBestFirstAndTheTableKeepsTen) {
  struct Case {
    const char *what;
    BestDays table;
    BestDay game;
    int place;  // -1: not entered
  };
  const BestDays full = table_of(best_days_kept, 12);  // days 12 ... 3
  const Case cases[] = {
      {"the first game", {}, {1, 40, 5, PlayedAs::partner}, 0},
      {"a later day beats a higher score",
       {{2, 150, 1, PlayedAs::keyboard}},
       {3, 210, 2, PlayedAs::keyboard},
       0},
      {"same day, higher score",
       {{2, 150, 1, PlayedAs::keyboard}},
       {2, 160, 2, PlayedAs::online},
       0},
      {"same day and score: the older stays above",
       {{2, 150, 1, PlayedAs::keyboard}},
       {2, 150, 2, PlayedAs::online},
       1},
      {"the best of a full table", full, {13, 1300, 9, PlayedAs::keyboard}, 0},
      {"just in at the bottom", full, {3, 301, 9, PlayedAs::keyboard}, 9},
      {"equal to the last: not in", full, {3, 300, 1700000000, PlayedAs::keyboard}, -1},
      {"below the last: not in", full, {2, 900, 9, PlayedAs::keyboard}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BestDays table = c.table;
    const int place = enter_best_day(table, c.game);
    EXPECT_EQ(place, c.place);
    const size_t expected_size = std::min<size_t>(c.table.size() + (c.place >= 0), best_days_kept);
    ASSERT_EQ(table.size(), expected_size);
    if (place >= 0) {
      EXPECT_EQ(table[place], c.game);
    }
    for (size_t i = 1; i < table.size(); ++i)
      EXPECT_FALSE(better_game(table[i], table[i - 1])) << "out of order at " << i;
  }
}

TEST(BestDaysTest, TheFileReadsBackAndItsNonsenseIsLeftOut) {
  BestDays table = table_of(3, 5);
  table[1].how = PlayedAs::partner;
  table[2].how = PlayedAs::online;
  BestDays back;
  ASSERT_TRUE(parse_best_days(best_days_text(table), &back));
  EXPECT_EQ(back, table);

  const std::string text =
      "polarity best days 1\n"
      "2 150 1600000000 keyboard\n"
      "7 700 1600000001 partner\n"   // out of order: sorted
      "3 x 1600000002 online\n"      // not a number
      "4 400 1600000003 sideways\n"  // no such way
      "0 0 1600000004 online\n"      // no day 0
      "5 500 1600000005 online extra\n"
      "\n";
  ASSERT_TRUE(parse_best_days(text, &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].day, 7);
  EXPECT_EQ(back[1].day, 2);
  EXPECT_FALSE(parse_best_days("[keys]\n7 700 1 partner\n", &back)) << "not a table";
  EXPECT_TRUE(back.empty());

  ScratchFolder scratch;
  const std::string path = scratch.path() + "/state/polarity/best_days";
  EXPECT_TRUE(read_best_days(path).empty()) << "no file yet";
  std::string error;
  ASSERT_TRUE(write_best_days(path, table, &error)) << error;  // the folders made
  EXPECT_EQ(read_best_days(path), table);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator{}),
      1)
      << "a temporary was left";
}

// One run of the writer under strace; its exit status, -1 when killed.
int run_writer(const std::string &path, const std::string &strace_options) {
  const std::string command = "strace -qq -o /dev/null " + strace_options + " '" +
                              POLARITY_BEST_DAYS_WRITER + "' '" + path + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -2;
  // strace passes on the tracee's status; a kill comes back as 128 + 9.
  const int code = WEXITSTATUS(status);
  return code == 128 + SIGKILL ? -1 : code;
}

// The calls of the write, after the writer's getppid(): each name and
// which call of that name since the start it is (1 the first).
std::vector<std::pair<std::string, int>> write_steps(const std::string &path,
                                                     const std::string &trace) {
  const std::string command = "strace -qq -o '" + trace +
                              "' -e trace=getppid,openat,write,fsync,close,rename,unlink,mkdir '" +
                              POLARITY_BEST_DAYS_WRITER + "' '" + path + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(trace);
  std::string line;
  std::map<std::string, int> count;
  std::vector<std::pair<std::string, int>> steps;
  bool marked = false;
  while (std::getline(in, line)) {
    const std::string name = line.substr(0, line.find('('));
    if (name.empty() || line.find('(') == std::string::npos) continue;
    const int n = ++count[name];
    if (name == "getppid")
      marked = true;
    else if (marked)
      steps.push_back({name, n});
  }
  return steps;
}

TEST(BestDaysTest, AWriteKilledOrFailingAtAnyStepLeavesTheOldTableOrTheNew) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime makes calls of its own around the writer's, so
  // the trace cannot be cut into the write's steps; the plain build runs it.
  GTEST_SKIP() << "the write's steps are traced in the build without sanitizers";
#endif
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_FAIL() << "strace is needed";
  ScratchFolder scratch;
  const std::string path = scratch.path() + "/best_days";
  const BestDays old_table = table_of(4, 6);
  std::string error;
  ASSERT_TRUE(write_best_days(path, old_table, &error)) << error;
  const std::string old_text = file_text(path);

  const auto steps = write_steps(path, scratch.path() + "/trace");
  const std::string new_text = file_text(path);
  ASSERT_NE(new_text, old_text) << "the writer did not write";
  ASSERT_GE(steps.size(), 5u) << "the write's calls were not traced";
  bool fsync_before_rename = false, seen_fsync = false;
  for (const auto &[name, n] : steps) {
    seen_fsync |= name == "fsync";
    if (name == "rename") fsync_before_rename = seen_fsync;
  }
  EXPECT_TRUE(fsync_before_rename) << "renamed before the data were on the disk";

  int old_kept = 0, new_kept = 0;
  for (const auto &[name, n] : steps) {
    for (const std::string how : {"signal=SIGKILL", "error=EIO"}) {
      SCOPED_TRACE(name + " #" + std::to_string(n) + " " + how);
      ASSERT_TRUE(write_best_days(path, old_table, &error)) << error;
      const int status =
          run_writer(path, "-e inject=" + name + ":" + how + ":when=" + std::to_string(n));
      const std::string now = file_text(path);
      EXPECT_TRUE(now == old_text || now == new_text) << "a torn table:\n" << now;
      if (how == std::string("error=EIO") && status == 1) {
        EXPECT_EQ(now, old_text) << "said it failed, yet wrote";
      }
      if (status == 0) {
        EXPECT_EQ(now, new_text) << "said it wrote, yet did not";
      }
      old_kept += now == old_text;
      new_kept += now == new_text;
      // What a killed write leaves beside the table is only its temporary.
      for (const auto &entry : fs::directory_iterator(scratch.path())) {
        const std::string name_left = entry.path().filename();
        if (name_left != "best_days" && name_left != "trace") {
          EXPECT_TRUE(name_left.starts_with("best_days.")) << name_left;
          fs::remove(entry.path());
        }
      }
    }
  }
  EXPECT_GT(old_kept, 0);
  EXPECT_GT(new_kept, 0);
}

class GameResultTest : public GameTest {};

TEST_F(GameResultTest, TheResultFollowsTheDaysTheScoreTheTimeAndThePartner) {
  start_result();
  running = true;
  partner_steers = false;
  // Day 1: up to 80, then day 2: 30 at best, then the fall to -100.
  day = 1;
  for (const int s : {10, 80, 40}) score = s, note_result_tick();
  day = 2;
  for (const int s : {0, 30, -50}) score = s, note_result_tick();
  partner_steers = true;
  score = -100;
  note_result_tick();
  running = false;
  day = 0;  // the countdown
  note_result_tick();
  const GameResult r = game_result();
  EXPECT_EQ(r.day, 2);
  EXPECT_EQ(r.score, 130);
  EXPECT_EQ(r.ticks, 7);
  EXPECT_EQ(r.how, PlayedAs::partner);
  partner_steers = false;
  EXPECT_EQ(played_time(0), "0:00");
  EXPECT_EQ(played_time(60 * 161), "2:41");
  EXPECT_EQ(played_time(60 * 3600 + 59), "60:00");
}

TEST_F(GameResultTest, TheResultScreenShowsTheTableOnlyWhenTheGameGotIn) {
  GameResult r;
  r.day = 4;
  r.score = 355;
  r.ticks = 60 * 100;
  BestDays table = table_of(3, 9);
  const int place = enter_best_day(table, best_day_of(r, 1700000000));
  ASSERT_EQ(place, 3);
  // Rows of the table stand below y 190; with the game not in, nothing is
  // drawn there but the last line.
  const auto lit_rows = [](int from, int to) {
    int lit = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < field_width; ++x) lit += (pixel(buffer, x, y) & 0xFFFFFF) != 0;
    return lit;
  };
  draw_result(buffer, r, table, place);
  const int with_table = lit_rows(190, 420);
  const int heading = lit_rows(20, 170);
  draw_result(buffer, r, table, -1);
  EXPECT_EQ(lit_rows(190, 420), 0);
  EXPECT_GT(heading, 0);
  EXPECT_GT(with_table, 0);
  // The game's line is marked: dark red behind it.
  bool marked = false;
  draw_result(buffer, r, table, place);
  for (int y = 190; y < 420 && !marked; ++y)
    for (int x = 0; x < field_width && !marked; ++x)
      marked = pixel(buffer, x, y) == static_cast<std::uint32_t>(makecol(96, 0, 0));
  EXPECT_TRUE(marked);
}

TEST_F(GameResultTest, AGameOverIsEnteredInTheFileWhenGoodEnough) {
  ScratchFolder scratch;
  best_days_file = scratch.path() + "/polarity/best_days";
  std::string error;
  ASSERT_TRUE(write_best_days(best_days_file, table_of(best_days_kept, 12), &error)) << error;
  struct Case {
    int day;
    bool entered;
  };
  for (const Case c : {Case{2, false}, Case{5, true}}) {
    SCOPED_TRACE("day " + std::to_string(c.day));
    start_result();
    running = true;
    day = c.day;
    score = 50;
    note_result_tick();
    running = false;
    const std::string before = file_text(best_days_file);
    show_game_result();  // the beats pass at once here, and no key comes
    const BestDays now = read_best_days(best_days_file);
    ASSERT_EQ(now.size(), static_cast<size_t>(best_days_kept));
    if (c.entered) {
      EXPECT_NE(file_text(best_days_file), before);
      // Days 12 ... 3 were there, each with 100 a day: 450 on day 5 comes
      // in below their day 5 and above day 4, which stays; day 3 goes.
      EXPECT_EQ(now[8].day, c.day);
      EXPECT_EQ(now[8].score, (c.day - 1) * 100 + 50);
      EXPECT_EQ(now.back().day, 4);
    } else {
      EXPECT_EQ(file_text(best_days_file), before);
    }
  }
  best_days_file.clear();
}

}  // namespace
