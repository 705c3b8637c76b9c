/*
 * Turns the ordered variable list into bytes. ByteReader feeds each variable to Appender for a
 * snapshot or to Hasher for the checksum. Restorer reads the bytes back, Sizer counts them and
 * Comparer walks two snapshots through the named list. All of them depend on each pass visiting
 * the same variables in the same order with the same sizes, so that byte offsets line up.
 */
#include "rules/rules_state.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Hands each variable's bytes, in this machine's form, to sink.raw: the
// snapshot's and the checksum's one way of reading the list.
template <typename Sink>
struct ByteReader {
  Sink &sink;
  // GeneratorState carries nothing; the state is fetched here, so the generator's four bytes come
  // first.
  void operator()(GeneratorState) {
    const std::uint32_t state = game_rand_state();
    sink.raw(&state, sizeof state);
  }
  void operator()(std::atomic<int> &variable) {
    // The atomic is read into a plain int, and those bytes are the ones stored, not the atomic
    // object's.
    const int value = variable;
    sink.raw(&value, sizeof value);
  }
  template <typename T>
  void operator()(T &variable) {
    // Only ints, bools and floats are copied raw; any other type added to the list stops the build
    // here.
    static_assert(std::is_arithmetic_v<T>);
    sink.raw(&variable, sizeof variable);
  }
};

// Appends bytes to a snapshot.
struct Appender {
  RulesSnapshot *out;
  void raw(const void *from, std::size_t size) {
    const auto *bytes = static_cast<const std::uint8_t *>(from);
    out->insert(out->end(), bytes, bytes + size);
  }
};

// Reads each variable's bytes back in the same order.
struct Restorer {
  // Cursor into the snapshot, moved on by raw with no bounds check. restore_rules_state checks the
  // size before the walk starts.
  const std::uint8_t *at;
  void raw(void *to, std::size_t size) {
    std::memcpy(to, at, size);
    at += size;
  }
  void operator()(GeneratorState) {
    std::uint32_t state;
    raw(&state, sizeof state);
    // The state is the generator's whole state, so seeding with it resumes the exact sequence.
    game_srand(state);
  }
  void operator()(std::atomic<int> &variable) {
    int value;
    raw(&value, sizeof value);
    variable = value;
  }
  template <typename T>
  void operator()(T &variable) {
    raw(&variable, sizeof variable);
  }
};

// FNV-1a, 32 bits.
constexpr std::uint32_t fnv_offset = 2166136261u;
constexpr std::uint32_t fnv_prime = 16777619u;

struct Hasher {
  std::uint32_t hash = fnv_offset;
  void raw(const void *from, std::size_t size) {
    const auto *bytes = static_cast<const std::uint8_t *>(from);
    // Unsigned 32-bit overflow wraps, which gives the mod 2^32 multiply that FNV-1a uses.
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * fnv_prime;
  }
};

// Counts the bytes a snapshot takes.
struct Sizer {
  std::size_t size = 0;
  // These sizes must match what ByteReader writes (a uint32 for the generator, an int for an
  // atomic), or every later offset shifts.
  void operator()(GeneratorState) { size += sizeof(std::uint32_t); }
  void operator()(std::atomic<int> &) { size += sizeof(int); }
  template <typename T>
  void operator()(T &variable) {
    size += sizeof variable;
  }
};

// Walks two snapshots side by side, a variable at a time, and notes those
// whose bytes differ with both values.
struct Comparer {
  const std::uint8_t *first;
  const std::uint8_t *second;
  // Byte offset into both snapshots. It advances by each variable's size and ends at
  // rules_state_size().
  std::size_t at = 0;
  std::vector<RulesDifference> *out;

  template <typename T>
  static std::string text_of(T value) {
    char text[32];
    // Nine significant digits tell any two distinct floats apart. The other types print through
    // int.
    if constexpr (std::is_same_v<T, bool>)
      return value ? "true" : "false";
    else if constexpr (std::is_floating_point_v<T>)
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    else
      std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
  }
  static std::string hex_of(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
  }

  // Reads the next variable of both; true when their bytes differ.
  template <typename T>
  bool differs(T *one, T *two) {
    // Copied out with memcpy, since a snapshot's bytes need not be aligned for T.
    std::memcpy(one, first + at, sizeof(T));
    std::memcpy(two, second + at, sizeof(T));
    // Bytes are compared rather than values, so 0.0 and -0.0 count as differing.
    const bool differ = std::memcmp(first + at, second + at, sizeof(T)) != 0;
    at += sizeof(T);
    return differ;
  }
  void operator()(const RulesVariableName &name, GeneratorState) {
    std::uint32_t one, two;
    if (differs(&one, &two)) out->push_back({name.text(), hex_of(one), hex_of(two)});
  }
  void operator()(const RulesVariableName &name, std::atomic<int> &) {
    int one, two;
    if (differs(&one, &two)) out->push_back({name.text(), text_of(one), text_of(two)});
  }
  template <typename T>
  void operator()(const RulesVariableName &name, T &) {
    T one, two;
    if (differs(&one, &two)) out->push_back({name.text(), text_of(one), text_of(two)});
  }
};

}  // namespace

std::vector<RulesDifference> rules_state_differences(const RulesSnapshot &first,
                                                     const RulesSnapshot &second) {
  std::vector<RulesDifference> differences;
  // A wrong size yields an empty list, the same as two equal snapshots.
  if (first.size() != rules_state_size() || second.size() != rules_state_size()) return differences;
  for_each_named_rules_variable(Comparer{first.data(), second.data(), 0, &differences});
  return differences;
}

std::size_t rules_state_size() {
  // Computed on the first call only; the list is fixed, so the size cannot change.
  static const std::size_t size = [] {
    Sizer sizer;
    for_each_rules_variable(sizer);
    return sizer.size;
  }();
  return size;
}

void save_rules_state(RulesSnapshot *snapshot) {
  snapshot->clear();
  // clear keeps the vector's capacity, so after the first save this reserve allocates nothing.
  snapshot->reserve(rules_state_size());
  Appender appender{snapshot};
  for_each_rules_variable(ByteReader<Appender>{appender});
}

bool restore_rules_state(const RulesSnapshot &snapshot) {
  // Checked first because Restorer reads without bounds; on a mismatch no variable is touched.
  if (snapshot.size() != rules_state_size()) return false;
  for_each_rules_variable(Restorer{snapshot.data()});
  return true;
}

std::uint32_t rules_state_checksum() {
  Hasher hasher;
  // Hashes the live variables, so a state just restored hashes the same as when it was saved.
  for_each_rules_variable(ByteReader<Hasher>{hasher});
  return hasher.hash;
}
