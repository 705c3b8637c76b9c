#include "netplay/messages.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int varint_bits = 7;
constexpr std::uint8_t varint_more = 0x80;
constexpr int longest_varint = 5;
constexpr int sum_bytes = 4;

void put_varint(Packet &out, std::uint32_t value) {
  while (value >= varint_more) {
    out.push_back(static_cast<std::uint8_t>(value | varint_more));
    value >>= varint_bits;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void put_zigzag(Packet &out, int value) {
  put_varint(out,
             (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31));
}

void put_word(Packet &out, std::uint32_t value) {
  for (int i = 0; i < sum_bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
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
  bool tick(std::uint32_t *value) { return varint(value) && *value <= largest_tick; }
  bool zigzag(int *value) {
    std::uint32_t raw;
    if (!varint(&raw)) return false;
    *value = static_cast<int>((raw >> 1) ^ (0u - (raw & 1)));
    return true;
  }
  bool word(std::uint32_t *value) {
    if (packet_.size() - at_ < sum_bytes) return false;
    *value = 0;
    for (int i = 0; i < sum_bytes; ++i)
      *value |= static_cast<std::uint32_t>(packet_[at_++]) << (8 * i);
    return true;
  }
  bool at_end() const { return at_ == packet_.size(); }

 private:
  const Packet &packet_;
  std::size_t at_ = 0;
};

bool read_inputs(Reader &in, Message *m) {
  std::uint32_t count;
  if (!in.tick(&m->tick) || !in.varint(&count) || count > most_inputs_per_message) return false;
  m->inputs.resize(count);
  for (PlayerInput &input : m->inputs)
    if (!in.byte(&input) || input > largest_input) return false;
  return in.tick(&m->ack) && in.tick(&m->sender_tick) && in.zigzag(&m->lead) &&
         m->lead >= -largest_lead && m->lead <= largest_lead && m->tick + count <= largest_tick;
}

bool read_sums(Reader &in, Message *m) {
  std::uint32_t count;
  if (!in.varint(&count) || count == 0 || count > most_sums_per_message) return false;
  m->sums.resize(count);
  for (ConfirmedSum &entry : m->sums)
    if (!in.tick(&entry.tick) || !in.word(&entry.sum)) return false;
  return true;
}

}  // namespace

Packet encode_message(const Message &m) {
  Packet out{message_version, static_cast<std::uint8_t>(m.kind)};
  put_varint(out, m.game);
  switch (m.kind) {
    case MessageKind::inputs: {
      const std::size_t count =
          std::min(m.inputs.size(), static_cast<std::size_t>(most_inputs_per_message));
      put_varint(out, m.tick);
      put_varint(out, static_cast<std::uint32_t>(count));
      for (std::size_t i = 0; i < count; ++i) out.push_back(m.inputs[i] & largest_input);
      put_varint(out, m.ack);
      put_varint(out, m.sender_tick);
      put_zigzag(out, std::clamp(m.lead, -largest_lead, largest_lead));
      break;
    }
    case MessageKind::sums: {
      const std::size_t count =
          std::min(m.sums.size(), static_cast<std::size_t>(most_sums_per_message));
      put_varint(out, static_cast<std::uint32_t>(count));
      for (std::size_t i = 0; i < count; ++i) {
        put_varint(out, m.sums[i].tick);
        put_word(out, m.sums[i].sum);
      }
      break;
    }
    case MessageKind::start:
      put_word(out, m.seed);
      break;
    case MessageKind::pause:
    case MessageKind::resume:
    case MessageKind::leave:
      put_varint(out, m.tick);
      out.push_back(m.who);
      break;
  }
  return out;
}

bool decode_message(const Packet &packet, Message *m) {
  Reader in(packet);
  std::uint8_t version, kind;
  if (!in.byte(&version) || version != message_version || !in.byte(&kind) || !in.varint(&m->game))
    return false;
  m->kind = static_cast<MessageKind>(kind);
  m->inputs.clear();
  m->sums.clear();
  bool good = false;
  switch (m->kind) {
    case MessageKind::inputs:
      good = read_inputs(in, m);
      break;
    case MessageKind::sums:
      good = read_sums(in, m);
      break;
    case MessageKind::start:
      good = in.word(&m->seed);
      break;
    case MessageKind::pause:
    case MessageKind::resume:
    case MessageKind::leave:
      good = in.tick(&m->tick) && in.byte(&m->who) && m->who <= 1;
      break;
    default:
      return false;
  }
  return good && in.at_end();
}
