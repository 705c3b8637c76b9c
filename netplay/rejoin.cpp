/*
 * Turns a RejoinMessage into a packet and reads one back, in the same field order both ways:
 * header bytes, game and tick as varints, the seed as a word, the controls as runs, then the
 * state's length and bytes. encode_rejoin writes the controls of at most `tick` ticks as pairs of
 * a masked control byte and a varint run length, and clips the state to largest_rejoin_state.
 * decode_rejoin stops at the first read that fails or value out of range.
 */
#include "netplay/rejoin.h"

#include "netplay/messages.h"
#include "netplay/packet_bytes.h"

namespace {

using packet_bytes::put_varint;
using packet_bytes::put_word;
using packet_bytes::Reader;
// Both players' steering: two bits each (both_players).
constexpr ControlSet largest_controls = 0x0f;

}  // namespace

Packet encode_rejoin(const RejoinMessage &m) {
  Packet out{message_version, static_cast<std::uint8_t>(MessageKind::rejoin)};
  put_varint(out, m.game);
  put_varint(out, m.tick);
  put_word(out, m.seed);
  // Only ticks before `tick` are sent. For example, controls 5, 5, 5, 2, 7 with tick 4 give the
  // runs (5, 3) and (2, 1).
  const std::size_t count = std::min<std::size_t>(m.controls.size(), m.tick);
  for (std::size_t i = 0; i < count;) {
    // Runs compare the masked values, so two ticks that differ only in bits above both players'
    // steering join one run.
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
    // A run must be non-zero and no longer than the ticks still unfilled. A zero length would loop
    // without progress, and the limit makes the vector end at exactly `tick` entries, never above
    // largest_rejoin_tick.
    if (!in.byte(&controls) || controls > largest_controls || !in.varint(&length) || length == 0 ||
        length > m->tick - m->controls.size())
      return false;
    m->controls.insert(m->controls.end(), length, controls);
  }
  std::uint32_t state;
  // The state's length is checked before its bytes are read; at_end rejects any bytes left over.
  return in.varint(&state) && state <= largest_rejoin_state && in.bytes(state, &m->state) &&
         in.at_end();
}
