/*
 * reseal_chunks recomputes the CRC-32s of a replay file's chunks, the control sources add beats
 * and pauses drawn from hands, and make_file encodes a small file from FileParts.
 */
#include "replay_fixture.h"

std::uint32_t float_bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void reseal_chunks(std::vector<std::uint8_t> &bytes) {
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                      static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  };
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  const auto crc = [&](std::size_t at, std::size_t size) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), bytes.data() + at, static_cast<uInt>(size)));
  };
  // From offset 9, a chunk is a little-endian length, the CRC of those 4 length bytes, the data,
  // then the data's CRC: length 5 at 9 puts data at 17, its CRC at 22, and the next chunk at 26. A
  // length that overruns the bytes stops after its first CRC is rewritten.
  for (std::size_t at = 9; at + 8 <= bytes.size();) {
    put(at + 4, crc(at, 4));
    const std::size_t length = word(at);
    if (at + 12 + length > bytes.size()) break;
    put(at + 8 + length, crc(at + 8, length));
    at += 12 + length;
  }
}

ControlSet hands_and_beats() {
  // Drawn before random_hands, so these calls consume hands differently from random_hands alone.
  if (hands() % 45 == 0) ++due_beats;
  return random_hands();
}

ControlSet hands_beats_and_pauses() {
  const ControlSet held = hands_and_beats();
  // About one call in 97 also presses pause.
  return hands() % 97 == 0 ? static_cast<ControlSet>(held | control_bit(control_pause)) : held;
}

// The argument is ignored; every call counts a screen beat, and about one in 5 also a due beat.
void card_rest(unsigned int) {
  ++screen_beats;
  if (hands() % 5 == 0) ++due_beats;
}

std::vector<std::uint8_t> make_file(const FileParts &parts) {
  ReplayEncoder encoder;
  encoder.header(parts.header);
  // A day card lasts three beats.
  for (int i = 0; i < 3; ++i) {
    encoder.add({StepKind::beat});
    encoder.add({StepKind::card});
  }
  for (int i = 0; i < parts.frames_without_checksum; ++i) encoder.add({StepKind::frame});
  encoder.add({StepKind::tick, control_bit(control_p1_down_right)});
  encoder.add({StepKind::frame});
  if (parts.with_end) {
    Step end{StepKind::end};
    end.end = {EndReason::quit, 1, 1, 0};
    encoder.add(end);
  }
  // Flushed so every added step is in bytes before extra is appended as its own chunk.
  encoder.flush();
  std::vector<std::uint8_t> bytes = encoder.bytes();
  if (!parts.extra.empty()) append_chunk(bytes, parts.extra);
  return bytes;
}
