#include "rules/rules_state.h"

#include <cstring>
#include <type_traits>

namespace {

// Hands each variable's bytes, in this machine's form, to sink.raw: the
// snapshot's and the checksum's one way of reading the list.
template <typename Sink>
struct ByteReader {
  Sink &sink;
  void operator()(GeneratorState) {
    const std::uint32_t state = game_rand_state();
    sink.raw(&state, sizeof state);
  }
  void operator()(std::atomic<int> &variable) {
    const int value = variable;
    sink.raw(&value, sizeof value);
  }
  template <typename T>
  void operator()(T &variable) {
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
  const std::uint8_t *at;
  void raw(void *to, std::size_t size) {
    std::memcpy(to, at, size);
    at += size;
  }
  void operator()(GeneratorState) {
    std::uint32_t state;
    raw(&state, sizeof state);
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
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * fnv_prime;
  }
};

// Counts the bytes a snapshot takes.
struct Sizer {
  std::size_t size = 0;
  void operator()(GeneratorState) { size += sizeof(std::uint32_t); }
  void operator()(std::atomic<int> &) { size += sizeof(int); }
  template <typename T>
  void operator()(T &variable) {
    size += sizeof variable;
  }
};

}  // namespace

std::size_t rules_state_size() {
  static const std::size_t size = [] {
    Sizer sizer;
    for_each_rules_variable(sizer);
    return sizer.size;
  }();
  return size;
}

void save_rules_state(RulesSnapshot *snapshot) {
  snapshot->clear();
  snapshot->reserve(rules_state_size());
  Appender appender{snapshot};
  for_each_rules_variable(ByteReader<Appender>{appender});
}

bool restore_rules_state(const RulesSnapshot &snapshot) {
  if (snapshot.size() != rules_state_size()) return false;
  for_each_rules_variable(Restorer{snapshot.data()});
  return true;
}

std::uint32_t rules_state_checksum() {
  Hasher hasher;
  for_each_rules_variable(ByteReader<Hasher>{hasher});
  return hasher.hash;
}
