// The replay file: a header that says how the game stood when it started,
// then the steps the main thread took, in order. Encoding and decoding only;
// what a step means to the game is the recorder's and the playback's.
#pragma once

#include "recorder/rules_start.h"
#include "rules/control_set.h"
#include "rules/state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The format's version, as written; files of the versions from
// oldest_replay_version on are read, others refused. Version 2 carries a
// CRC-32 over its header and over each chunk of steps, and the rules' whole
// start state.
constexpr int replay_version = 2;
constexpr int oldest_replay_version = 1;

// Pictures whose sizes a file records, in the game's load order.
constexpr int recorded_pictures = 18;

// The largest picture side a file may give, in pixels.
constexpr int largest_picture_side = 4096;

// How many steps may pass without a checksum; the recorder writes one at
// least every recorder_checksum_steps, a file with more is refused.
constexpr int recorder_checksum_steps = 600;
constexpr int most_steps_between_checksums = 2000;

// The largest file read, in bytes: an hour of play is a fraction of it.
constexpr std::size_t largest_replay_file = 16u << 20;

struct PictureSize {
  int w, h;
};

// What a game carries over from before its first day: everything the day
// card and change_day do not set afresh.
struct GameStart {
  std::uint32_t generator;  // game_rand_state()
  int seconds;
  int frame_count;
  int day;
  bool bnanas;
  float time_is_money;
  std::array<float, max_balls> spin;  // b[i].spin
};

struct ReplayHeader {
  int version = replay_version;  // as read; the encoder writes replay_version
  std::int64_t started_at;       // seconds since 1970, UTC, when the game began
  std::array<PictureSize, recorded_pictures> pictures;
  GameStart start;      // version 1
  RulesStart rules;     // version 2: the rules' whole state, in list order
  bool online = false;  // version 2: a network game's, played with online_rules set
};

// The version 2 header's flags byte: a network game's rules.
constexpr std::uint8_t online_flag = 2;

// One thing the main thread took from outside, or a proof of the state.
enum class StepKind : std::uint8_t {
  tick,      // a tick ran with these controls
  frame,     // a frame was drawn
  beat,      // a 1 Hz beat was applied
  card,      // one day-card iteration with these controls
  checksum,  // replay_state_checksum(version) here was this
  end,       // the game ended
};

// Why a recorded game ended.
enum class EndReason : std::uint8_t { game_over, quit, stopped };

// How a game ended, as its last step gives it.
struct GameEnd {
  EndReason reason;
  std::uint32_t ticks;  // ticks run in the whole game
  int highest_day;
  int final_score;
};

struct Step {
  StepKind kind;
  ControlSet controls = 0;     // tick and card
  std::uint32_t checksum = 0;  // checksum
  GameEnd end{};               // end
};

// Appends payload to out as one chunk: its length (4 bytes), a CRC-32 of
// those 4 bytes, the payload, a CRC-32 of the payload. A version 2 file is
// the magic word and version, then its header as one chunk, then the steps
// in chunks. Called by the encoder, and by tests that build odd files.
void append_chunk(std::vector<std::uint8_t> &out, const std::vector<std::uint8_t> &payload);

// Turns a header and steps into the bytes of a version 2 file, merging
// repeats into runs. The recorder's: appends to bytes(), which the caller
// may take at any time after flush().
class ReplayEncoder {
 public:
  // Appends the header; called once, first.
  void header(const ReplayHeader &h);
  // Appends a step, or lengthens the run it repeats.
  void add(const Step &step);
  // Writes out the run being gathered and closes the chunk of steps since
  // the last flush, so that bytes() ends on a whole chunk.
  void flush();
  // The bytes so far; the recorder hands them to its writer and clears them.
  std::vector<std::uint8_t> &bytes() { return bytes_; }

 private:
  void push_run(int kind, ControlSet controls);
  void emit_run();

  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> steps_;  // the chunk being gathered
  bool loose_tick_ = false;          // a tick waiting to see whether a frame follows
  ControlSet loose_controls_ = 0;
  int run_kind_ = -1;
  ControlSet run_controls_ = 0;
  std::uint32_t run_count_ = 0;
};

// Reads a replay file's bytes: the header, then one step at a time. Every
// problem is one line (no newline) in error().
class ReplayDecoder {
 public:
  explicit ReplayDecoder(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Reads and checks the header; false with error() set when it is unusable.
  bool header(ReplayHeader *h);
  // The next step; false at the end of the file (error() empty when the file
  // just stops there, as a crashed game's does) or at a fault (error() set).
  bool next(Step *step);
  // Why the file cannot be used; "" while nothing is wrong.
  const std::string &error() const { return error_; }
  // True once the end step has been read.
  bool ended() const { return ended_; }
  // The file's version, once the header is read.
  int version() const { return version_; }
  // Bytes of the file read so far.
  std::size_t position() const { return at_; }

 private:
  bool fail(const std::string &why);
  bool header_v1(ReplayHeader *h);
  bool header_v2(ReplayHeader *h);
  bool pictures(ReplayHeader *h);
  // Version 2: reads the chunk that starts here and checks it; false at the
  // end of the file (a chunk cut short is the end) or with error() set.
  bool enter_chunk(bool *cut);
  bool byte(std::uint8_t *value);
  bool varint(std::uint32_t *value);
  bool zigzag(int *value);
  bool word(std::uint32_t *value);
  bool real(float *value);

  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::size_t limit_ = 0;       // end of what may be read now: the chunk's payload
  std::size_t next_chunk_ = 0;  // version 2: where the chunk after this one starts
  int version_ = 0;
  std::string error_;
  bool ended_ = false;
  int run_kind_ = -1;
  ControlSet run_controls_ = 0;
  std::uint32_t run_left_ = 0;
  bool frame_due_ = false;  // the tick of a tick-and-frame pair was given
  int since_checksum_ = 0;
};

// Reads a whole file (up to largest_replay_file); false with *error set when
// it cannot be read or is no regular file ("is a named pipe (FIFO), not a
// file"), at once, never waiting.
bool read_replay_file(const std::string &path, std::vector<std::uint8_t> *bytes,
                      std::string *error);

// True when bytes read as a replay as far as they go: the header and every
// step without a fault, every chunk whole or cut short at the end. Called by
// the recorder's writer after a failed write, to decide whether the part
// written is kept.
bool replay_reads_cleanly(std::vector<std::uint8_t> bytes);

// How a finished file ended, read without playing it; false when the file is
// unusable or has no end step.
bool read_game_end(const std::string &path, GameEnd *end);
