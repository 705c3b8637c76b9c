#include "netplay/rejoin.h"

#include "netplay/messages.h"

namespace {

constexpr int varint_bits = 7;
constexpr std::uint8_t varint_more = 0x80;
constexpr int longest_varint = 5;
constexpr int word_bytes = 4;
// Both players' steering: two bits each (both_players).
constexpr ControlSet largest_controls = 0x0f;

void put_varint(Packet &out, std::uint32_t value) {
  while (value >= varint_more) {
    out.push_back(static_cast<std::uint8_t>(value | varint_more));
    value >>= varint_bits;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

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

}  // namespace

Packet encode_rejoin(const RejoinMessage &m) {
  Packet out{message_version, static_cast<std::uint8_t>(MessageKind::rejoin)};
  put_varint(out, m.game);
  put_varint(out, m.tick);
  for (int i = 0; i < word_bytes; ++i) out.push_back(static_cast<std::uint8_t>(m.seed >> (8 * i)));
  const std::size_t count = std::min<std::size_t>(m.controls.size(), m.tick);
  for (std::size_t i = 0; i < count;) {
    const ControlSet controls = m.controls[i] & largest_controls;
    std::size_t length = 1;
    while (i + length < count && (m.controls[i + length] & largest_controls) == controls) ++length;
    out.push_back(static_cast<std::uint8_t>(controls));
    put_varint(out, static_cast<std::uint32_t>(length));
    i += length;
  }
  const std::size_t state = std::min(m.state.size(), largest_rejoin_state);
  put_varint(out, static_cast<std::uint32_t>(state));
  out.insert(out.end(), m.state.begin(), m.state.begin() + static_cast<std::ptrdiff_t>(state));
  return out;
}

bool decode_rejoin(const Packet &packet, RejoinMessage *m) {
  Reader in(packet);
  std::uint8_t version, kind;
  if (!in.byte(&version) || version != message_version || !in.byte(&kind) ||
      kind != static_cast<std::uint8_t>(MessageKind::rejoin) || !in.varint(&m->game) ||
      !in.varint(&m->tick) || m->tick > largest_rejoin_tick || !in.word(&m->seed))
    return false;
  m->controls.clear();
  // The runs cover every tick before the agreed one, each at least one.
  while (m->controls.size() < m->tick) {
    std::uint8_t controls;
    std::uint32_t length;
    if (!in.byte(&controls) || controls > largest_controls || !in.varint(&length) || length == 0 ||
        length > m->tick - m->controls.size())
      return false;
    m->controls.insert(m->controls.end(), length, controls);
  }
  std::uint32_t state;
  return in.varint(&state) && state <= largest_rejoin_state && in.bytes(state, &m->state) &&
         in.at_end();
}
