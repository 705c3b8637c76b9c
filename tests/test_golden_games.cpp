// Games kept under tests/data/golden, recorded once: the game must go
// exactly as they say, tick for tick, picture for picture and sound for
// sound, however its code is arranged. Each case plays its game again and
// compares what it records with the kept file (all but the date), then
// plays the kept file back and compares every picture shown (a CRC-32 of
// each) and every sound played with the kept lists.
//
// POLARITY_WRITE_GOLDEN=1 writes the files anew instead: only ever when
// the game is meant to play otherwise. POLARITY_WRITE_GOLDEN=NAME writes
// that one file alone.
#include "online_pair.h"
#include "partner/partner.h"
#include "partner/partner_choice.h"
#include "replay_fixture.h"
#include "whole_games.h"

#include "display/show.h"
#include "pictures/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

const std::string golden_dir = std::string(POLARITY_SOURCE_DIR) + "/tests/data/golden/";

bool writing_golden(const std::string &name) {
  const char *value = std::getenv("POLARITY_WRITE_GOLDEN");
  return value && (std::string(value) == "1" || value == name);
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string &path, const void *data, std::size_t size) {
  std::filesystem::create_directories(golden_dir);
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  ASSERT_TRUE(out.good()) << path;
}

// A file's header (all but its date) and steps as lines. Two recordings of
// one game share all but where their checksums fall (the recorder writes
// one at each hand-off to its writer too, which goes by the wall clock as
// well): with_checksums false leaves those out.
std::string replay_text(const std::vector<std::uint8_t> &bytes, bool with_checksums = true) {
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  std::ostringstream text;
  if (!decoder.header(&header)) return "unusable: " + decoder.error();
  text << "version " << header.version << (header.online ? " online" : " one keyboard") << "\n";
  for (const PictureSize &size : header.pictures)
    text << "picture " << size.w << "x" << size.h << "\n";
  for (std::size_t i = 0; i < header.rules.size(); ++i)
    text << "rules " << i << " " << header.rules[i] << "\n";
  Step step;
  while (decoder.next(&step)) {
    if (step.kind == StepKind::checksum && !with_checksums) continue;
    // A frame read back carries the controls of a tick it was stored with;
    // a checksum between them, which the recorder adds after a second of
    // real time, stores them apart. Without the checksums, a frame is a frame.
    const bool bare_frame = step.kind == StepKind::frame && !with_checksums;
    text << static_cast<int>(step.kind) << " " << (bare_frame ? 0 : static_cast<int>(step.controls))
         << " " << (step.kind == StepKind::checksum ? step.checksum : 0);
    if (step.kind == StepKind::end)
      text << " end " << static_cast<int>(step.end.reason) << " " << step.end.ticks << " "
           << step.end.highest_day << " " << step.end.final_score;
    text << "\n";
  }
  text << "stops: " << decoder.error() << "\n";
  return text.str();
}

// What the player sees and hears, in order: a CRC-32 of every picture
// shown, and every sample played with the pictures shown before it.
struct Seen {
  std::string pictures, sounds;
  int shown = 0;
  std::size_t sounds_taken = 0;
};
Seen seen;

void take_sounds() {
  for (; seen.sounds_taken < played_samples.size(); ++seen.sounds_taken) {
    const PlayedSample &s = played_samples[seen.sounds_taken];
    const int which = s.sample == buzz1         ? 1
                      : s.sample == buzz2       ? 2
                      : s.sample == pole_change ? 3
                                                : 0;
    char line[96];
    std::snprintf(line, sizeof line,
                  "after picture %d: sample %d volume %d pan %d frequency %d loop %d\n", seen.shown,
                  which, s.volume, s.pan, s.frequency, s.loop);
    seen.sounds += line;
  }
}

// The buffer_overlay of a watched playback: draws nothing, notes the picture.
void note_picture(BITMAP *copy) {
  take_sounds();
  uLong crc = crc32(0L, Z_NULL, 0);
  for (int y = 0; y < copy->h; ++y) crc = crc32(crc, copy->line[y], static_cast<uInt>(copy->w * 4));
  char line[16];
  std::snprintf(line, sizeof line, "%08lx\n", static_cast<unsigned long>(crc));
  seen.pictures += line;
  ++seen.shown;
}

// The hands of one player beside the partner: random hands on the first
// magnet (the shell adds the partner's steering to them, as at the
// keyboard); quit at the first gather of the day card of `quit_on_day`.
int quit_on_day = 0;
ControlSet hands_with_partner() {
  // The quit comes alone, as the kept file has it: the partner stands down
  // with it, so that the shell adds no steering to it.
  if (day >= quit_on_day) {
    partner_steers = false;
    return control_bit(control_quit);
  }
  const ControlSet first = control_bit(control_p1_up_left) | control_bit(control_p1_down_right);
  return static_cast<ControlSet>(hands_and_beats() & first);
}

class GoldenGamesTest : public ReplayTest {
 protected:
  // Compares `now` with the kept file at name, or keeps it.
  void same_as_kept(const std::string &name, const std::string &now) {
    const std::string path = golden_dir + name;
    if (writing_golden(name)) return write_bytes(path, now.data(), now.size());
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string kept = read_text(path);
    if (kept == now) return;
    // The first line that differs, for the message.
    std::istringstream a(kept), b(now);
    std::string la, lb;
    int line = 1;
    while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
    ADD_FAILURE() << name << " differs at line " << line << ": kept \"" << la << "\", now \"" << lb
                  << "\"";
  }

  // The recording just made against the kept one: same header, same steps.
  void recording_same_as_kept(const std::string &name, const std::string &recorded) {
    const std::vector<std::uint8_t> now = file_bytes(recorded);
    const std::string path = golden_dir + name;
    if (writing_golden(name)) return write_bytes(path, now.data(), now.size());
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // Where the checksums fall aside, the same steps; the kept file's
    // checksums are then checked by playing it back.
    const std::string kept_text = replay_text(file_bytes(path), false),
                      now_text = replay_text(now, false);
    EXPECT_GT(kept_text.size(), 1000u);
    if (kept_text != now_text) same_as_kept_text(name, kept_text, now_text);
  }
  void same_as_kept_text(const std::string &name, const std::string &kept, const std::string &now) {
    std::istringstream a(kept), b(now);
    std::string la, lb;
    int line = 1;
    while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
    ADD_FAILURE() << name << " recorded otherwise at line " << line << ": kept \"" << la
                  << "\", now \"" << lb << "\"";
  }

  // Plays the kept file from a scrambled state, watching it, and compares
  // what was seen and heard with the kept lists.
  PlaybackResult watch_kept(const std::string &name) {
    scramble_state();
    // Not what the recording just left there.
    clear_bitmap(buffer);
    clear_bitmap(screen);
    record_sounds();
    seen = Seen{};
    buffer_overlay = note_picture;
    const PlaybackResult result = check(file_bytes(golden_dir + name + ".replay"));
    buffer_overlay = nullptr;
    take_sounds();
    EXPECT_EQ(result.outcome, PlaybackResult::Outcome::identical) << result.problem;
    EXPECT_TRUE(result.finished);
    EXPECT_GT(seen.shown, 100);
    same_as_kept(name + ".pictures", seen.pictures);
    same_as_kept(name + ".sounds", seen.sounds);
    return result;
  }
};

// The recorder adds a checksum after each second of real time, so two
// recordings of one game differ in where their checksums fall, on a busy
// machine more; the steps read the same where the checksums are left out.
TEST_F(GoldenGamesTest, ChecksumsFallingElsewhereInARecordingLeaveTheSameSteps) {
  ReplayHeader kept_header;
  ReplayDecoder kept(file_bytes(golden_dir + "keyboard.replay"));
  ASSERT_TRUE(kept.header(&kept_header)) << kept.error();
  auto recorded = [&kept_header](bool checksum_between) {
    ReplayEncoder encoder;
    encoder.header(kept_header);
    encoder.add({StepKind::tick, control_bit(control_p1_down_right)});
    if (checksum_between) encoder.add({StepKind::checksum, 0, 12345});
    encoder.add({StepKind::frame});
    encoder.add({StepKind::checksum, 0, 678});
    encoder.flush();
    return replay_text(encoder.bytes(), false);
  };
  EXPECT_EQ(recorded(true), recorded(false));
  EXPECT_NE(recorded(true).find("0 " + std::to_string(control_bit(control_p1_down_right))),
            std::string::npos)
      << recorded(true);
}

// One keyboard: random hands, pauses, beats falling between the steps of a
// pass, played until the game is lost and its countdown has run out.
TEST_F(GoldenGamesTest, OneKeyboardWithPausesToTheEndOfItsCountdown) {
  const std::string path = scratch + "/keyboard.replay";
  record_session(path, 7, 40000, 0, hands_beats_and_pauses);
  EXPECT_GT(passes_paused, 50) << "the session hardly paused";
  EXPECT_FALSE(running);
  GameEnd end;
  ASSERT_TRUE(read_game_end(path, &end));
  EXPECT_EQ(end.reason, EndReason::game_over);
  recording_same_as_kept("keyboard.replay", path);
  // Its steps as text, for the rules' core alone (tests/rules_alone).
  same_as_kept("keyboard.steps", replay_text(file_bytes(golden_dir + "keyboard.replay")));
  const PlaybackResult result = watch_kept("keyboard");
  EXPECT_LE(result.final_score, -100);
}

// One player with the partner: days won in the middle of a pass of ticks
// (the card shown inside the tick, the ticks after it played out), then a
// quit at the first step of a day card.
TEST_F(GoldenGamesTest, OnePlayerWithThePartnerWinsDaysAndQuitsInACard) {
  const std::string path = scratch + "/partner.replay";
  quit_on_day = 3;
  partner_steers = true;
  reset_partners();
  record_session(path, 4, 40000, 0, hands_with_partner);
  partner_steers = false;
  EXPECT_TRUE(quit);
  EXPECT_EQ(day, 3);
  GameEnd end;
  ASSERT_TRUE(read_game_end(path, &end));
  EXPECT_EQ(end.reason, EndReason::quit);
  EXPECT_EQ(end.highest_day, 3);
  recording_same_as_kept("partner.replay", path);
  quit = false;
  reset_partners();
  const PlaybackResult result = watch_kept("partner");
  EXPECT_EQ(result.highest_day, 3);
}

// A network game, both machines in one process over a wire with delay,
// jitter and loss: the host's confirmed ticks until the host leaves.
TEST_F(GoldenGamesTest, AConfirmedNetworkGame) {
  const std::string path = scratch + "/online.replay";
  record_games_to(path);
  {
    const WireScript there{40, 20, 0.10, 3}, back{40, 20, 0.10, 77};
    OnlinePair pair(there, back, 20261215, 9, 0);
    for (int step = 0; step < 20000; ++step) {
      const ControlSet extra = step == 2400 ? control_bit(control_quit) : 0;
      if (!pair.tick(extra, 0)) break;
    }
    EXPECT_EQ(pair.peer(0).end(), OnlineEnd::left);
    EXPECT_GT(pair.peer(1).session()->rollbacks(), 0);
  }
  finish_recordings();
  stop_recording_games();
  recording_same_as_kept("online.replay", path);
  watch_kept("online");
}

// The partner's figures: whole games from their seeds, one line each, as
// bench/play/partner_figures --each printed them for seeds 1 to 50 (the
// kinds of hands kept so far). The two shortest of each kind are played
// again here; all of them take half an hour.
TEST_F(GoldenGamesTest, ThePartnersFiguresTableHolds) {
  const std::string table = read_text(golden_dir + "partner_figures.txt");
  ASSERT_FALSE(table.empty());
  struct Game {
    std::string line;
    int ticks;
  };
  std::map<std::string, std::vector<Game>> games;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    const auto seed_at = line.find(" seed ");
    if (line.rfind("  ", 0) != 0 || seed_at == std::string::npos) continue;
    const auto ticks_at = line.rfind(", ") + 2;
    games[line.substr(2, seed_at - 2)].push_back({line, std::atoi(line.c_str() + ticks_at)});
  }
  ASSERT_GE(games.size(), 3u);
  // The game's own pictures, as the tool plays with them.
  destroy_pictures();
  ASSERT_EQ(load_game_pictures(POLARITY_SOURCE_DIR), "");
  for (const Hands hands_kind :
       {Hands::idle, Hands::random, Hands::greedy, Hands::two_partners, Hands::partner_beside}) {
    if (!games.count(hands_name(hands_kind))) continue;
    std::vector<Game> &kind = games[hands_name(hands_kind)];
    ASSERT_EQ(kind.size(), 50u) << hands_name(hands_kind);
    std::stable_sort(kind.begin(), kind.end(),
                     [](const Game &x, const Game &y) { return x.ticks < y.ticks; });
    for (int i = 0; i < 2; ++i) {
      const std::string &line = kind[i].line;
      const unsigned seed =
          static_cast<unsigned>(std::atoi(line.c_str() + line.find(" seed ") + 6));
      const GameFigures f = play_whole_game(hands_kind, seed, 30 * 60 * ticks_per_second);
      char now[160];
      std::snprintf(now, sizeof now, "  %s seed %u: day %d, %d points at 3:00, %d ticks%s",
                    hands_name(hands_kind), seed, f.highest_day, f.points_at_3_minutes, f.ticks,
                    f.capped ? " (capped)" : "");
      EXPECT_EQ(line, now);
    }
  }
}

}  // namespace
