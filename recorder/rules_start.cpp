/*
 * Turns the rules' variables into a flat list of 32-bit values and back, and into header bytes and
 * back. Each job is a visitor handed to for_each_rules_variable, which calls it once per variable
 * in a fixed order. Because taking, putting, encoding and decoding all walk that same list,
 * position i in a RulesStart always means the same variable. Decoding also range-checks each value
 * by variable and keeps only the first problem found.
 */
#include "recorder/rules_start.h"

#include "rules/rules_state.h"

#include <cmath>
#include <cstring>

namespace {

// Sanity bounds: far beyond any real game.
constexpr long long largest_counter = 1000000000;
constexpr double largest_factor = 1e6;

constexpr int word_bytes = 4;
constexpr int bits_per_byte = 8;

// memcpy keeps the float's exact bit pattern, so a value taken and put back is the same float,
// negative zero included.
std::uint32_t float_bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bits_float(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// It is called once per variable, so the count is the list's length.
struct Counter {
  std::size_t count = 0;
  template <typename T>
  void operator()(T &&) {
    ++count;
  }
};

struct Taker {
  RulesStart *out;
  // The generator's value comes from game_rand_state, not from the parameter.
  void operator()(GeneratorState) { out->push_back(game_rand_state()); }
  void operator()(std::atomic<int> &v) { out->push_back(static_cast<std::uint32_t>(v.load())); }
  void operator()(int &v) { out->push_back(static_cast<std::uint32_t>(v)); }
  void operator()(bool &v) { out->push_back(v ? 1 : 0); }
  void operator()(float &v) { out->push_back(float_bits(v)); }
};

struct Putter {
  const std::uint32_t *at;
  // Each call consumes the next value, so the list must hold one value per variable, which
  // restore_rules_start checks before this runs.
  void operator()(GeneratorState) { game_srand(*at++); }
  void operator()(std::atomic<int> &v) { v = static_cast<int>(*at++); }
  void operator()(int &v) { v = static_cast<int>(*at++); }
  void operator()(bool &v) { v = *at++ != 0; }
  void operator()(float &v) { v = bits_float(*at++); }
};

// A flag takes one byte, every other variable four.
struct Encoder {
  const std::uint32_t *at;
  std::vector<std::uint8_t> *out;
  // Least significant byte first: 0x01020304 is written as 04 03 02 01.
  void word() {
    const std::uint32_t value = *at++;
    for (int i = 0; i < word_bytes; ++i)
      out->push_back(static_cast<std::uint8_t>(value >> (bits_per_byte * i)));
  }
  // A flag writes only the low byte of its value.
  void operator()(bool &) { out->push_back(static_cast<std::uint8_t>(*at++)); }
  template <typename T>
  void operator()(T &&) {
    word();
  }
};

// Reads each variable's value and refuses what no game can produce. The
// variables are told apart by address; none is written.
struct Decoder {
  const std::vector<std::uint8_t> &bytes;
  std::size_t at, limit;
  RulesStart *out;
  std::string problem;
  int index = 0;

  // Reads size bytes little-endian and records the value even when it is later judged absurd. Once
  // any problem is set, every later read stops.
  bool take(int size, std::uint32_t *value) {
    if (!problem.empty()) return false;
    if (limit - at < static_cast<std::size_t>(size)) {
      problem = "truncated: it ends inside the header";
      return false;
    }
    *value = 0;
    for (int i = 0; i < size; ++i)
      *value |= static_cast<std::uint32_t>(bytes[at++]) << (bits_per_byte * i);
    out->push_back(*value);
    ++index;
    return true;
  }
  void absurd(const std::string &what) {
    if (problem.empty()) problem = "absurd game state in the header: " + what;
  }
  void counter(long long value, long long low, long long high, const char *name) {
    if (value < low || value > high) absurd(std::string(name) + " " + std::to_string(value));
  }

  void operator()(GeneratorState) {
    std::uint32_t value;
    take(word_bytes, &value);
  }
  void operator()(std::atomic<int> &v) {
    std::uint32_t value;
    if (!take(word_bytes, &value)) return;
    // The word is read as signed, so 0xFFFFFFFF becomes -1 and is refused as below 0.
    counter(static_cast<std::int32_t>(value), 0, largest_counter,
            &v == &seconds ? "seconds" : "frame count");
  }
  void operator()(int &v) {
    std::uint32_t value;
    if (!take(word_bytes, &value)) return;
    const long long n = static_cast<std::int32_t>(value);
    if (&v == &day)
      counter(n, 0, largest_start_day, "day");
    else if (&v == &ball_count)
      counter(n, 0, max_balls, "ball count");
    else
      counter(n, -largest_counter, largest_counter, "number");
  }
  void operator()(bool &) {
    std::uint32_t value;
    if (take(1, &value) && value > 1) absurd("flag " + std::to_string(value));
  }
  void operator()(float &v) {
    std::uint32_t value;
    if (!take(word_bytes, &value)) return;
    const float f = bits_float(value);
    const bool factor = &v == &time_is_money || &v == &time_is_kameli;
    if (!std::isfinite(f) || (factor && std::fabs(f) > largest_factor))
      absurd("value " + std::to_string(f) + " of variable " + std::to_string(index - 1));
  }
};

}  // namespace

std::size_t rules_variable_count() {
  // The count is worked out on the first call only and kept.
  static const std::size_t count = [] {
    Counter counter;
    for_each_rules_variable(counter);
    return counter.count;
  }();
  return count;
}

RulesStart take_rules_start() {
  RulesStart start;
  start.reserve(rules_variable_count());
  for_each_rules_variable(Taker{&start});
  return start;
}

bool restore_rules_start(const RulesStart &start) {
  if (start.size() != rules_variable_count()) return false;
  for_each_rules_variable(Putter{start.data()});
  return true;
}

void encode_rules_start(const RulesStart &start, std::vector<std::uint8_t> &out) {
  // A start of the wrong size is written as zeros: the file is then refused
  // when read, not misread.
  RulesStart whole = start;
  // resize pads a short start with zeros and drops extra values, so exactly one value per variable
  // is encoded.
  whole.resize(rules_variable_count(), 0);
  for_each_rules_variable(Encoder{whole.data(), &out});
}

bool decode_rules_start(const std::vector<std::uint8_t> &bytes, std::size_t *at, std::size_t limit,
                        RulesStart *start, std::string *error) {
  // On failure, start keeps the values read before the problem, and *at is left where it was.
  start->clear();
  Decoder decoder{bytes, *at, limit, start, "", 0};
  for_each_rules_variable(decoder);
  if (!decoder.problem.empty()) {
    *error = decoder.problem;
    return false;
  }
  *at = decoder.at;
  return true;
}
