/*
 * Moves the game's version 1 start state into and out of a GameStart, computes the state checksums
 * that checksum steps carry, and records and compares the loaded pictures' sizes. take_game_start
 * and restore_game_start read and write the same globals, so a restored game starts where the
 * recorded one did. replay_state_checksum chooses its hash by the file's version: the FNV-1a
 * digest here for version 1, otherwise rules_state_checksum.
 */
#include "recorder/game_digest.h"

#include "pictures/canvas.h"
#include "pictures/pictures.h"
#include "rules/random.h"
#include "rules/rules_state.h"

#include <cstring>

// Keeps the header's array of picture sizes the same length as the game's list of pictures.
static_assert(recorded_pictures == picture_count);

namespace {

// FNV-1a, 32 bits: small, and any changed bit of the state changes it.
constexpr std::uint32_t fnv_offset = 2166136261u;
constexpr std::uint32_t fnv_prime = 16777619u;

class Digest {
 public:
  // Hashes the value's bytes exactly as they sit in memory, one at a time.
  template <typename T>
  void add(const T &value) {
    unsigned char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    for (unsigned char c : raw) hash_ = (hash_ ^ c) * fnv_prime;
  }
  std::uint32_t value() const { return hash_; }

 private:
  std::uint32_t hash_ = fnv_offset;
};

}  // namespace

GameStart take_game_start() {
  GameStart s{};
  s.generator = game_rand_state();
  s.seconds = seconds;
  s.frame_count = frame_count;
  s.day = day;
  s.bnanas = bnanas;
  s.time_is_money = time_is_money;
  for (int i = 0; i < max_balls; ++i) s.spin[i] = b[i].spin;
  return s;
}

// game_srand puts the random generator back, so later draws repeat the recorded game's.
void restore_game_start(const GameStart &s) {
  game_srand(s.generator);
  seconds = s.seconds;
  frame_count = s.frame_count;
  day = s.day;
  bnanas = s.bnanas;
  time_is_money = s.time_is_money;
  for (int i = 0; i < max_balls; ++i) b[i].spin = s.spin[i];
}

std::uint32_t replay_v1_checksum() {
  Digest d;
  d.add(score);
  d.add(day);
  d.add(ball_count);
  d.add(evil_balls);
  d.add(bnanas);
  d.add(running);
  d.add(quit);
  d.add(time_is_money);
  d.add(time_is_kameli);
  d.add(seconds.load());
  d.add(frame_count.load());
  d.add(game_rand_state());
  // Every player is hashed, but only balls below ball_count (and below max_balls) are; balls past
  // ball_count never change the sum.
  for (const Player &player : p) {
    d.add(player.x), d.add(player.y), d.add(player.vx), d.add(player.vy), d.add(player.near);
  }
  for (int i = 0; i < ball_count && i < max_balls; ++i) {
    const Ball &ball_entry = b[i];
    d.add(ball_entry.x), d.add(ball_entry.y), d.add(ball_entry.vx), d.add(ball_entry.vy);
    d.add(ball_entry.spin);
  }
  return d.value();
}

std::uint32_t replay_state_checksum(int version) {
  return version == 1 ? replay_v1_checksum() : rules_state_checksum();
}

// A picture that loaded_picture does not return stays 0x0.
std::array<PictureSize, recorded_pictures> picture_sizes() {
  std::array<PictureSize, recorded_pictures> sizes{};
  for (int i = 0; i < recorded_pictures; ++i)
    if (BITMAP *picture = loaded_picture(i)) sizes[i] = {picture->w, picture->h};
  return sizes;
}

// Names the first picture whose recorded size differs from the one here, or returns "" when all of
// them match.
std::string picture_mismatch(const std::array<PictureSize, recorded_pictures> &recorded) {
  const auto here = picture_sizes();
  for (int i = 0; i < recorded_pictures; ++i) {
    if (here[i].w == recorded[i].w && here[i].h == recorded[i].h) continue;
    return "made with other pictures: " + std::string(picture_file_name(i)) + " is " +
           std::to_string(recorded[i].w) + "x" + std::to_string(recorded[i].h) +
           " in the replay and " + std::to_string(here[i].w) + "x" + std::to_string(here[i].h) +
           " here";
  }
  return "";
}
