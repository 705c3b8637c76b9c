/*
 * Writes and reads the network game's messages. encode_message writes version, kind and game
 * number, then the kind's fields in a fixed order, clipping counts and clamping values to the
 * header's bounds. decode_message reads them back in the same order through a Reader that adds
 * bounded ticks and zigzag numbers to packet_bytes::Reader. It refuses the packet unless every
 * field is in bounds and no byte is left over. Inputs are run-length coded, and their ack and
 * sender tick go as signed distances from the first tick so that they stay short.
 */
#include "netplay/messages.h"

#include "netplay/packet_bytes.h"

#include <algorithm>
#include <cstddef>

namespace {

using packet_bytes::put_varint;
using packet_bytes::put_word;
// Inputs go as runs: a byte holds an input in its low bits and the run's
// length less one above them (at most 64, most_inputs_per_message).
constexpr int input_bits = 2;
// Each input must fit the low two bits and each run length less one the six bits above: a run of
// 64 is stored as 63 << 2, which still fits a byte.
static_assert(largest_input < (1 << input_bits) &&
              most_inputs_per_message <= (0x100 >> input_bits));

// Maps small numbers of either sign to small unsigned ones (0, -1, 1, -2 become 0, 1, 2, 3), so -3
// becomes 5 and takes one varint byte.
void put_zigzag(Packet &out, int value) {
  put_varint(out,
             (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31));
}

// The messages' reader: the shared bytes, and ticks and signed numbers.
class Reader : public packet_bytes::Reader {
 public:
  using packet_bytes::Reader::Reader;
  // Ticks above largest_tick are refused, so a tick plus a count or a distance stays well inside
  // 32 bits.
  bool tick(std::uint32_t *value) { return varint(value) && *value <= largest_tick; }
  bool zigzag(int *value) {
    std::uint32_t raw;
    if (!varint(&raw)) return false;
    *value = static_cast<int>((raw >> 1) ^ (0u - (raw & 1)));
    return true;
  }
};

// A tick told as its distance from the message's first tick.
bool read_near_tick(Reader &in, std::uint32_t from, std::uint32_t *tick) {
  int distance;
  if (!in.zigzag(&distance)) return false;
  // Summed in long long so that a negative distance cannot wrap below zero unnoticed.
  const long long value = static_cast<long long>(from) + distance;
  if (value < 0 || value > largest_tick) return false;
  *tick = static_cast<std::uint32_t>(value);
  return true;
}

bool read_inputs(Reader &in, Message *m) {
  std::uint32_t count;
  // The count is checked before any run is read, so a packet can never grow the vector past
  // most_inputs_per_message.
  if (!in.tick(&m->tick) || !in.varint(&count) || count > most_inputs_per_message) return false;
  m->inputs.clear();
  while (m->inputs.size() < count) {
    std::uint8_t run;
    if (!in.byte(&run)) return false;
    // A byte 0x0D holds input 1 in its low bits and 3 above them: a run of 4 ticks.
    const std::size_t length = (run >> input_bits) + 1u;
    // A run reaching past the count refuses the packet, so the inputs number exactly count.
    if (m->inputs.size() + length > count) return false;
    m->inputs.insert(m->inputs.end(), length, static_cast<PlayerInput>(run & largest_input));
  }
  // The lead must lie within the range encode_message clamps it to, and the last input's tick must
  // not pass largest_tick.
  return read_near_tick(in, m->tick, &m->ack) && read_near_tick(in, m->tick, &m->sender_tick) &&
         in.zigzag(&m->lead) && m->lead >= -largest_lead && m->lead <= largest_lead &&
         m->tick + count <= largest_tick;
}

bool read_sums(Reader &in, Message *m) {
  std::uint32_t count;
  // A count of zero is refused, as is one over most_sums_per_message.
  if (!in.varint(&count) || count == 0 || count > most_sums_per_message) return false;
  m->sums.resize(count);
  for (ConfirmedSum &entry : m->sums)
    if (!in.tick(&entry.tick) || !in.word(&entry.sum)) return false;
  return true;
}

}  // namespace

Packet encode_message(const Message &m) {
  // The version and the kind come first, the bytes decode_message checks before anything else.
  Packet out{message_version, static_cast<std::uint8_t>(m.kind)};
  put_varint(out, m.game);
  switch (m.kind) {
    case MessageKind::inputs: {
      const std::size_t count =
          std::min(m.inputs.size(), static_cast<std::size_t>(most_inputs_per_message));
      put_varint(out, m.tick);
      put_varint(out, static_cast<std::uint32_t>(count));
      for (std::size_t i = 0; i < count;) {
        const PlayerInput input = m.inputs[i] & largest_input;
        std::size_t length = 1;
        while (i + length < count && (m.inputs[i + length] & largest_input) == input) ++length;
        out.push_back(static_cast<std::uint8_t>((length - 1) << input_bits | input));
        i += length;
      }
      // The ack and the sender's tick are near the first input's tick.
      put_zigzag(out, static_cast<int>(m.ack - m.tick));
      put_zigzag(out, static_cast<int>(m.sender_tick - m.tick));
      // The lead is clamped here, so a decoded lead always lies within the reader's bound.
      put_zigzag(out, std::clamp(m.lead, -largest_lead, largest_lead));
      break;
    }
    case MessageKind::desync:
    case MessageKind::sums: {
      // A desync carries its tick before the sums; otherwise the two kinds share one layout, and
      // read_sums reads both.
      if (m.kind == MessageKind::desync) put_varint(out, m.tick);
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
    case MessageKind::partner:
      put_varint(out, m.tick);
      out.push_back(m.who);
      out.push_back(m.on ? 1 : 0);
      break;
    case MessageKind::input_delay:
      put_varint(out, m.tick);
      out.push_back(static_cast<std::uint8_t>(std::clamp(m.delay, 0, max_input_delay)));
      break;
    case MessageKind::desync_state: {
      // State past largest_state_bytes is cut off, and the length written is the cut one, so the
      // reader's bound holds.
      const std::size_t size = std::min<std::size_t>(m.state.size(), largest_state_bytes);
      put_varint(out, m.tick);
      put_varint(out, static_cast<std::uint32_t>(size));
      out.insert(out.end(), m.state.begin(), m.state.begin() + static_cast<long>(size));
      break;
    }
    case MessageKind::rejoin:
      break;  // encode_rejoin's
  }
  return out;
}

bool decode_message(const Packet &packet, Message *m) {
  Reader in(packet);
  std::uint8_t version, kind;
  // The game number is read for every kind; decode_message compares it with nothing.
  if (!in.byte(&version) || version != message_version || !in.byte(&kind) || !in.varint(&m->game))
    return false;
  m->kind = static_cast<MessageKind>(kind);
  // Clears the vectors first so that an earlier message decoded into the same Message leaves none
  // of its elements behind.
  m->inputs.clear();
  m->sums.clear();
  m->state.clear();
  bool good = false;
  switch (m->kind) {
    case MessageKind::inputs:
      good = read_inputs(in, m);
      break;
    case MessageKind::sums:
      good = read_sums(in, m);
      break;
    case MessageKind::desync:
      good = in.tick(&m->tick) && read_sums(in, m);
      break;
    case MessageKind::start:
      good = in.word(&m->seed);
      break;
    case MessageKind::pause:
    case MessageKind::resume:
    case MessageKind::leave:
      // Only player 0 or 1 passes.
      good = in.tick(&m->tick) && in.byte(&m->who) && m->who <= 1;
      break;
    case MessageKind::partner: {
      std::uint8_t on = 0;
      good = in.tick(&m->tick) && in.byte(&m->who) && m->who <= 1 && in.byte(&on) && on <= 1;
      m->on = on != 0;
      break;
    }
    case MessageKind::input_delay: {
      std::uint8_t delay = 0;
      good = in.tick(&m->tick) && in.byte(&delay) && delay <= max_input_delay;
      m->delay = delay;
      break;
    }
    case MessageKind::desync_state: {
      std::uint32_t size = 0;
      good = in.tick(&m->tick) && in.varint(&size) && size <= largest_state_bytes &&
             in.bytes(size, &m->state);
      break;
    }
    // rejoin has no case here, so it is refused with any unknown kind.
    default:
      return false;
  }
  // A kind whose fields read cleanly but leave bytes over is still refused.
  return good && in.at_end();
}
