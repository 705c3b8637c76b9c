// The bytes of the network messages: little-endian words and varints
// (7 bits a byte, at most 5 bytes, the fifth holding the top 4 bits only),
// written to a packet and read back. Shared by messages.cpp and rejoin.cpp.
#pragma once

#include "netplay/link.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packet_bytes {

constexpr int varint_bits = 7;
constexpr std::uint8_t varint_more = 0x80;
constexpr int longest_varint = 5;
constexpr int word_bytes = 4;

inline void put_varint(Packet &out, std::uint32_t value) {
  while (value >= varint_more) {
    out.push_back(static_cast<std::uint8_t>(value | varint_more));
    value >>= varint_bits;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

inline void put_word(Packet &out, std::uint32_t value) {
  for (int i = 0; i < word_bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads a packet front to back; every read fails once past the end.
class Reader {
 public:
  explicit Reader(const Packet &packet) : packet_(packet) {}
  bool byte(std::uint8_t *value) {
    if (at_ >= packet_.size()) return false;
    *value = packet_[at_++];
    return true;
  }
  bool varint(std::uint32_t *value) {
    std::uint32_t result = 0;
    for (int i = 0; i < longest_varint; ++i) {
      std::uint8_t b;
      if (!byte(&b)) return false;
      // The fifth byte holds the top 4 bits only.
      if (i == longest_varint - 1 && b > 0x0f) return false;
      result |= static_cast<std::uint32_t>(b & ~varint_more) << (varint_bits * i);
      if (!(b & varint_more)) {
        *value = result;
        return true;
      }
    }
    return false;
  }
  bool word(std::uint32_t *value) {
    if (packet_.size() - at_ < word_bytes) return false;
    *value = 0;
    for (int i = 0; i < word_bytes; ++i)
      *value |= static_cast<std::uint32_t>(packet_[at_++]) << (8 * i);
    return true;
  }
  bool bytes(std::size_t count, std::vector<std::uint8_t> *out) {
    if (packet_.size() - at_ < count) return false;
    out->assign(packet_.begin() + static_cast<std::ptrdiff_t>(at_),
                packet_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
    at_ += count;
    return true;
  }
  bool at_end() const { return at_ == packet_.size(); }

 private:
  const Packet &packet_;
  std::size_t at_ = 0;
};

}  // namespace packet_bytes
