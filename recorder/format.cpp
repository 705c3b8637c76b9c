/*
 * Writes and reads replay files. ReplayEncoder folds steps into runs and wraps the header, and
 * each batch of steps, in CRC-checked chunks. ReplayDecoder checks the magic word and version,
 * reads a version 1 or version 2 header, then unfolds the runs to hand back one step at a time.
 * The decoder keeps a read cursor, a limit at the end of the current chunk's payload, and the
 * start of the next chunk, so no read crosses a chunk's edge. Every fault goes through fail, which
 * keeps only the first message, and header must run before next.
 */
#include "recorder/format.h"

#include "plain_files/plain_file.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Written at the very start of every file and compared byte for byte by header; the terminating
// zero is never written, which is why magic_size leaves it out.
constexpr char magic[] = "POLREPLY";
constexpr std::size_t magic_size = sizeof magic - 1;

// A step byte: kind in the top three bits, a count or an end reason below.
constexpr int kind_shift = 5;
// Example: a run of five ticks, each followed by a frame, is one byte with file_tick_frame shifted
// up five and low bits 4 (the count less one).
constexpr std::uint8_t low_mask = 0x1f;
// Low bits 0 ... 30 are a count of 1 ... 31; 31 says a varint follows with
// the count less long_count.
constexpr std::uint8_t long_mark = 31;
// Counts up to 31 fit in the low bits as the count less one. A run of 32 writes low bits 31 and
// varint 0; a run of 600 writes varint 568.
constexpr std::uint32_t long_count = 32;

// Kinds as written. A tick followed by a frame, the commonest pair, is one.
enum FileKind : int {
  // Each kind's position sets its number in the top three bits, so reordering the kinds changes
  // the format. Seven kinds use values 0 to 6, and next refuses 7.
  file_tick_frame,
  file_tick,
  file_frame,
  file_beat,
  file_card,
  file_checksum,
  file_end,
  file_kind_count
};

// These kinds carry one controls byte after the step byte and after any count varint.
constexpr bool has_controls(int kind) {
  return kind == file_tick_frame || kind == file_tick || kind == file_card;
}

// A varint stores seven bits per byte, lowest first, with the top bit set on every byte but the
// last. Five bytes hold 35 bits, enough for any 32-bit number.
constexpr int varint_bits = 7;
constexpr std::uint8_t varint_more = 0x80;
constexpr int longest_varint = 5;  // bytes of a 32-bit number

// Sanity bounds for the header's counters: far beyond any real game.
constexpr int largest_counter = 1000000000;
// Bounds the end step's highest day.
constexpr int largest_day = 1000000;
constexpr float largest_factor = 1e6f;

// A chunk: its length and a CRC-32 of the length's bytes, 4 bytes each, the
// payload, then a CRC-32 of the payload.
constexpr std::size_t word_size = 4;
// The length word and its CRC are checked before the length is used to find the payload's end.
constexpr std::size_t chunk_head_size = 2 * word_size;

// zlib's CRC-32, started from the library's initial value, so a CRC depends only on the bytes
// given.
std::uint32_t crc_of(const std::uint8_t *from, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), from, static_cast<uInt>(size)));
}

// Little-endian and unchecked against the vector's size; enter_chunk makes sure the bytes are
// there before calling it.
std::uint32_t word_at(const std::vector<std::uint8_t> &bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < word_size; ++i)
    value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// The control_count lowest bits. next refuses a controls byte with any other bit set.
constexpr ControlSet all_controls = static_cast<ControlSet>((1u << control_count) - 1);

// Example: 300 becomes 0xAC (its low seven bits with the more bit set), then 0x02.
void put_varint(std::vector<std::uint8_t> &out, std::uint32_t value) {
  while (value >= varint_more) {
    out.push_back(static_cast<std::uint8_t>(value | varint_more));
    value >>= varint_bits;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Zigzag maps small negative numbers to small unsigned ones (0 to 0, -1 to 1, 1 to 2, -2 to 3), so
// a negative final score takes one byte instead of five.
void put_zigzag(std::vector<std::uint8_t> &out, int value) {
  const std::uint32_t u = static_cast<std::uint32_t>(value);
  put_varint(out, (u << 1) ^ (value < 0 ? 0xffffffffu : 0u));
}

// Little-endian, matching word_at and ReplayDecoder::word.
void put_word(std::vector<std::uint8_t> &out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// The length's CRC is taken from the four bytes just written into out, so a damaged length is
// caught before the decoder trusts it to find the payload.
void append_chunk(std::vector<std::uint8_t> &out, const std::vector<std::uint8_t> &payload) {
  const std::size_t start = out.size();
  put_word(out, static_cast<std::uint32_t>(payload.size()));
  put_word(out, crc_of(out.data() + start, word_size));
  out.insert(out.end(), payload.begin(), payload.end());
  put_word(out, crc_of(payload.data(), payload.size()));
}

// The magic word and version stay outside the chunk, so the decoder can choose its header reader
// before it knows whether the file has chunks. started_at is written cut to 32 bits.
void ReplayEncoder::header(const ReplayHeader &h) {
  bytes_.insert(bytes_.end(), magic, magic + magic_size);
  put_varint(bytes_, replay_version);
  std::vector<std::uint8_t> head;
  put_varint(head, static_cast<std::uint32_t>(h.started_at));
  put_varint(head, recorded_pictures);
  for (const PictureSize &size : h.pictures) {
    put_varint(head, static_cast<std::uint32_t>(size.w));
    put_varint(head, static_cast<std::uint32_t>(size.h));
  }
  head.push_back(h.online ? online_flag : 0);
  put_varint(head, static_cast<std::uint32_t>(rules_variable_count()));
  encode_rules_start(h.rules, head);
  append_chunk(bytes_, head);
}

// A run_kind_ of -1 means no run is being gathered, so there is nothing to write. A run longer
// than 31 adds a varint. The run is reset afterwards, so a second call writes nothing.
void ReplayEncoder::emit_run() {
  if (run_kind_ < 0) return;
  const std::uint32_t count = run_count_;
  if (count <= long_mark) {
    steps_.push_back(static_cast<std::uint8_t>(run_kind_ << kind_shift | (count - 1)));
  } else {
    steps_.push_back(static_cast<std::uint8_t>(run_kind_ << kind_shift | long_mark));
    put_varint(steps_, count - long_count);
  }
  if (has_controls(run_kind_)) steps_.push_back(run_controls_);
  run_kind_ = -1;
  run_count_ = 0;
}

// Only a step of the same kind with the same controls lengthens a run. Once a run reaches
// recorder_checksum_steps (600), the next equal step starts a new run.
void ReplayEncoder::push_run(int kind, ControlSet controls) {
  // Runs stay short of the decoder's bound on steps between checksums.
  if (run_kind_ == kind && run_controls_ == controls && run_count_ < recorder_checksum_steps) {
    ++run_count_;
    return;
  }
  emit_run();
  run_kind_ = kind;
  run_controls_ = controls;
  run_count_ = 1;
}

// A tick is held back until the next step shows whether a frame follows. A tick then a frame
// becomes one file_tick_frame step; any other step first writes the held tick on its own. Example:
// tick, frame, tick, frame with equal controls gives one run of two file_tick_frame steps.
void ReplayEncoder::add(const Step &step) {
  if (step.kind == StepKind::frame && loose_tick_) {
    loose_tick_ = false;
    push_run(file_tick_frame, loose_controls_);
    return;
  }
  if (loose_tick_) {
    loose_tick_ = false;
    push_run(file_tick, loose_controls_);
  }
  switch (step.kind) {
    case StepKind::tick:
      loose_tick_ = true;
      loose_controls_ = step.controls;
      break;
    case StepKind::frame:
      push_run(file_frame, 0);
      break;
    case StepKind::beat:
      push_run(file_beat, 0);
      break;
    case StepKind::card:
      push_run(file_card, step.controls);
      break;
    // Checksum and end steps never join runs. The open run is written first, so the file keeps the
    // steps in the order they came.
    case StepKind::checksum:
      emit_run();
      steps_.push_back(static_cast<std::uint8_t>(file_checksum << kind_shift));
      put_word(steps_, step.checksum);
      break;
    case StepKind::end:
      emit_run();
      steps_.push_back(
          static_cast<std::uint8_t>(file_end << kind_shift | static_cast<int>(step.end.reason)));
      // The end reason sits in the step byte's low bits. Ticks and highest day follow as varints,
      // and the final score is zigzagged because it can be negative.
      put_varint(steps_, step.end.ticks);
      put_varint(steps_, static_cast<std::uint32_t>(step.end.highest_day));
      put_zigzag(steps_, step.end.final_score);
      break;
  }
}

// A held tick is written as a plain tick. A frame that comes after the flush lands in the next
// chunk as file_frame, and decoding still gives tick, then frame. When nothing was gathered, no
// chunk is appended.
void ReplayEncoder::flush() {
  if (loose_tick_) {
    loose_tick_ = false;
    push_run(file_tick, loose_controls_);
  }
  emit_run();
  if (steps_.empty()) return;
  append_chunk(bytes_, steps_);
  steps_.clear();
}

// Only the first fault's message is kept. A caller that wants to replace a message clears error_
// first.
bool ReplayDecoder::fail(const std::string &why) {
  if (error_.empty()) error_ = why;
  return false;
}

// In version 2, limit_ is the end of the current chunk's payload, so a step that runs past its
// chunk reads as truncated.
bool ReplayDecoder::byte(std::uint8_t *value) {
  if (at_ >= limit_)
    return fail("truncated: it ends inside a step, at byte " + std::to_string(at_));
  *value = bytes_[at_++];
  return true;
}

// Reads at most five bytes. A value above 32 bits, or a fifth byte that still has the more bit
// set, is refused as absurd.
bool ReplayDecoder::varint(std::uint32_t *value) {
  std::uint64_t result = 0;
  for (int i = 0; i < longest_varint; ++i) {
    std::uint8_t b;
    if (!byte(&b)) return false;
    result |= static_cast<std::uint64_t>(b & ~varint_more) << (varint_bits * i);
    if (!(b & varint_more)) {
      if (result > 0xffffffffu) break;
      *value = static_cast<std::uint32_t>(result);
      return true;
    }
  }
  return fail("absurd number at byte " + std::to_string(at_));
}

// Example: 3 gives 1 ^ 0xffffffff, which is -2; 2 gives 1.
bool ReplayDecoder::zigzag(int *value) {
  std::uint32_t u;
  if (!varint(&u)) return false;
  *value = static_cast<int>((u >> 1) ^ (0u - (u & 1)));
  return true;
}

bool ReplayDecoder::word(std::uint32_t *value) {
  std::uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b;
    if (!byte(&b)) return false;
    result |= static_cast<std::uint32_t>(b) << (8 * i);
  }
  *value = result;
  return true;
}

// The word's bits are copied into the float unchanged.
bool ReplayDecoder::real(float *value) {
  std::uint32_t bits;
  if (!word(&bits)) return false;
  std::memcpy(value, &bits, sizeof bits);
  return true;
}

// The magic word and version are read outside any chunk, with limit_ at the file's end. If the
// version varint fails, its "ends inside a step" message is cleared so the message speaks of the
// header.
bool ReplayDecoder::header(ReplayHeader *h) {
  if (bytes_.size() < magic_size || std::memcmp(bytes_.data(), magic, magic_size) != 0)
    return fail("not a replay (it does not start with " + std::string(magic) + ")");
  at_ = magic_size;
  limit_ = bytes_.size();
  std::uint32_t version;
  if (!varint(&version)) {
    error_.clear();
    return fail("truncated: it ends inside the header");
  }
  if (version < oldest_replay_version || version > replay_version)
    return fail("replay version " + std::to_string(version) + ", this game reads versions " +
                std::to_string(oldest_replay_version) + " to " + std::to_string(replay_version));
  version_ = static_cast<int>(version);
  h->version = version_;
  return version_ == 1 ? header_v1(h) : header_v2(h);
}

// The count must equal recorded_pictures exactly, and each side must lie between 1 and
// largest_picture_side.
bool ReplayDecoder::pictures(ReplayHeader *h) {
  std::uint32_t count;
  if (!varint(&count)) return false;
  if (count != recorded_pictures)
    return fail("absurd picture count " + std::to_string(count) + " (the game has " +
                std::to_string(recorded_pictures) + ")");
  for (PictureSize &size : h->pictures) {
    std::uint32_t w, hh;
    if (!varint(&w) || !varint(&hh)) return false;
    if (w < 1 || hh < 1 || w > largest_picture_side || hh > largest_picture_side)
      return fail("absurd picture size " + std::to_string(w) + "x" + std::to_string(hh));
    size = {static_cast<int>(w), static_cast<int>(hh)};
  }
  return true;
}

// A version 1 header has no chunk and is read straight from the file. Any short read becomes "ends
// inside the header"; a pictures error that is not a truncation, such as a wrong size, is kept as
// it is.
bool ReplayDecoder::header_v1(ReplayHeader *h) {
  std::uint32_t started, balls;
  const auto header_truncated = [this] {
    error_.clear();
    return fail("truncated: it ends inside the header");
  };
  if (!varint(&started)) return header_truncated();
  h->started_at = started;
  if (!pictures(h)) return error_.rfind("truncated", 0) == 0 ? header_truncated() : false;
  GameStart &s = h->start;
  std::uint8_t flags;
  if (!word(&s.generator) || !zigzag(&s.seconds) || !zigzag(&s.frame_count) || !zigzag(&s.day) ||
      !byte(&flags) || !real(&s.time_is_money) || !varint(&balls))
    return header_truncated();
  // The counters and day must lie in range, the flags byte must be 0 or 1, and the factor must be
  // finite and no larger than largest_factor.
  if (s.seconds < 0 || s.seconds > largest_counter || s.frame_count < 0 ||
      s.frame_count > largest_counter || s.day < 0 || s.day > largest_start_day || flags > 1 ||
      !std::isfinite(s.time_is_money) || std::fabs(s.time_is_money) > largest_factor)
    return fail("absurd game state in the header");
  s.bnanas = flags == 1;
  if (balls != max_balls)
    return fail("absurd ball count " + std::to_string(balls) + " (the game has " +
                std::to_string(max_balls) + ")");
  for (float &spin : s.spin) {
    if (!real(&spin)) return header_truncated();
    if (!std::isfinite(spin)) return fail("absurd ball spin in the header");
  }
  return true;
}

// A missing or cut header chunk reads as a truncated header, while a damaged one keeps
// enter_chunk's message. After the rules, the cursor must stand exactly at the chunk's end.
bool ReplayDecoder::header_v2(ReplayHeader *h) {
  bool cut = false;
  if (!enter_chunk(&cut))
    return error_.empty() ? fail("truncated: it ends inside the header") : false;
  std::uint32_t started, variables;
  if (!varint(&started)) return false;
  h->started_at = started;
  std::uint8_t flags;
  if (!pictures(h) || !byte(&flags) || !varint(&variables)) return false;
  // Only the online bit may be set.
  if ((flags & ~online_flag) != 0) return fail("absurd flags " + std::to_string(flags));
  h->online = (flags & online_flag) != 0;
  if (variables != rules_variable_count())
    return fail("absurd count of game variables " + std::to_string(variables) + " (the game has " +
                std::to_string(rules_variable_count()) + ")");
  std::string problem;
  if (!decode_rules_start(bytes_, &at_, limit_, &h->rules, &problem)) return fail(problem);
  if (at_ != limit_)
    return fail("malformed header: bytes left over at byte " + std::to_string(at_));
  return true;
}

// For the header chunk, next_chunk_ is still 0, so the chunk starts at at_, just after the
// version. Example: a chunk at byte 10 with length 5 has its payload at 18 to 23, its CRC at 23 to
// 27, and sets next_chunk_ to 27. stop_here moves every cursor to the file's end, so later calls
// stop as well.
bool ReplayDecoder::enter_chunk(bool *cut) {
  const std::size_t start = next_chunk_ > at_ ? next_chunk_ : at_;
  const std::size_t left = bytes_.size() - start;
  const auto stop_here = [this] {
    at_ = limit_ = next_chunk_ = bytes_.size();
    return false;
  };
  if (left == 0) return stop_here();
  // A chunk cut short is where a crashed game's file stops.
  if (left < chunk_head_size) {
    *cut = true;
    return stop_here();
  }
  const std::uint32_t length = word_at(bytes_, start);
  if (word_at(bytes_, start + word_size) != crc_of(bytes_.data() + start, word_size))
    return fail("damaged at byte " + std::to_string(start) + " (a chunk's length)");
  if (length > largest_replay_file)
    return fail("absurd chunk length " + std::to_string(length) + " at byte " +
                std::to_string(start));
  if (left - chunk_head_size < length + word_size) {
    *cut = true;
    return stop_here();
  }
  const std::size_t payload = start + chunk_head_size;
  if (word_at(bytes_, payload + length) != crc_of(bytes_.data() + payload, length))
    return fail("damaged at byte " + std::to_string(start) + " (a chunk's " +
                std::to_string(length) + " bytes)");
  at_ = payload;
  limit_ = payload + length;
  next_chunk_ = limit_ + word_size;
  return true;
}

// A new step byte is read only when the last run is spent and no frame of a pair is waiting.
// Version 2 enters chunks while the current one is used up, which skips empty chunks, and refuses
// any chunk after the end step. Version 1 reads on to the file's end.
bool ReplayDecoder::next(Step *step) {
  if (!error_.empty()) return false;
  if (run_left_ == 0 && !frame_due_) {
    if (version_ >= 2) {
      while (at_ == limit_) {
        const std::size_t start = next_chunk_;
        bool cut = false;
        if (!enter_chunk(&cut)) return false;
        if (ended_)
          return fail("bytes after the end of the game, at byte " + std::to_string(start));
      }
    } else if (at_ >= bytes_.size()) {
      return false;
    }
    if (ended_) return fail("bytes after the end of the game, at byte " + std::to_string(at_));
    const std::size_t start = at_;
    std::uint8_t b;
    // This read cannot fail: the checks above leave at_ below limit_.
    byte(&b);
    const int kind = b >> kind_shift;
    const std::uint8_t low = b & low_mask;
    if (kind >= file_kind_count)
      return fail("unknown step kind " + std::to_string(kind) + " at byte " +
                  std::to_string(start));
    // A checksum step resets the count and is not counted itself.
    if (kind == file_checksum) {
      if (low != 0) return fail("malformed checksum at byte " + std::to_string(start));
      step->kind = StepKind::checksum;
      since_checksum_ = 0;
      return word(&step->checksum);
    }
    if (kind == file_end) {
      if (low > static_cast<int>(EndReason::stopped))
        return fail("unknown end of game at byte " + std::to_string(start));
      std::uint32_t highest_day;
      step->kind = StepKind::end;
      step->end.reason = static_cast<EndReason>(low);
      if (!varint(&step->end.ticks) || !varint(&highest_day) || !zigzag(&step->end.final_score))
        return false;
      if (highest_day > largest_day) return fail("absurd day count in the end of the game");
      step->end.highest_day = static_cast<int>(highest_day);
      ended_ = true;
      return true;
    }
    // A long count's varint is capped at most_steps_between_checksums, so adding long_count cannot
    // overflow.
    std::uint32_t count = low + 1u;
    if (low == long_mark) {
      std::uint32_t more;
      if (!varint(&more)) return false;
      if (more > most_steps_between_checksums)
        return fail("absurd count " + std::to_string(more) + " at byte " + std::to_string(start));
      count = more + long_count;
    }
    run_kind_ = kind;
    run_left_ = count;
    run_controls_ = 0;
    if (has_controls(kind)) {
      if (!byte(&run_controls_)) return false;
      if (run_controls_ & ~all_controls)
        return fail("unknown controls at byte " + std::to_string(at_ - 1));
    }
  }

  // Every step handed back counts, including both halves of a tick-and-frame pair.
  if (++since_checksum_ > most_steps_between_checksums)
    return fail("absurd: more than " + std::to_string(most_steps_between_checksums) +
                " steps without a checksum, at byte " + std::to_string(at_));
  step->controls = run_controls_;
  // The frame half of a pair uses the pair's controls and does not spend run_left_, because the
  // tick half already did.
  if (frame_due_) {
    frame_due_ = false;
    step->kind = StepKind::frame;
    return true;
  }
  --run_left_;
  switch (run_kind_) {
    case file_tick_frame:
      frame_due_ = true;
      step->kind = StepKind::tick;
      break;
    case file_tick:
      step->kind = StepKind::tick;
      break;
    case file_frame:
      step->kind = StepKind::frame;
      break;
    case file_beat:
      step->kind = StepKind::beat;
      break;
    default:
      step->kind = StepKind::card;
      break;
  }
  return true;
}

bool read_replay_file(const std::string &path, std::vector<std::uint8_t> *bytes,
                      std::string *error) {
  // A folder, a named pipe or a device is refused at once, never waited on.
  std::string whole;
  // An error that starts with "cannot be opened" becomes the shorter "cannot open it"; other
  // messages pass through unchanged.
  if (!read_plain_file(path, largest_replay_file, &whole, error)) {
    if (error->rfind("cannot be opened", 0) == 0) *error = "cannot open it";
    return false;
  }
  bytes->assign(whole.begin(), whole.end());
  return true;
}

// A file cut short at its end still reads cleanly, because a cut chunk ends next without setting
// an error.
bool replay_reads_cleanly(std::vector<std::uint8_t> bytes) {
  ReplayDecoder decoder(std::move(bytes));
  ReplayHeader header;
  if (!decoder.header(&header)) return false;
  Step step;
  while (decoder.next(&step)) {
  }
  return decoder.error().empty();
}

// Returns at the first end step, so any bytes after it are not checked here.
bool read_game_end(const std::string &path, GameEnd *end) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!read_replay_file(path, &bytes, &error)) return false;
  ReplayDecoder decoder(std::move(bytes));
  ReplayHeader header;
  if (!decoder.header(&header)) return false;
  Step step;
  while (decoder.next(&step))
    if (step.kind == StepKind::end) {
      *end = step.end;
      return true;
    }
  return false;
}
