// libFuzzer target: bytes as a replay file. Every chunk's CRCs are set
// anew to what it holds before the file is read, as a crafted file would
// have them, so that a mutation reaches the header's values and the steps
// rather than stopping at a CRC. The file is refused with one line, or
// read; a version 2 file read to its end must be one the encoder writes
// again: its header and steps, encoded, read back the same. A crash, a
// hang or any sanitizer report is a finding.
#include "recorder/format.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void finding(const char *what) {
  std::fprintf(stderr, "replays finding: %s\n", what);
  std::abort();
}

std::uint32_t word_at(const std::vector<std::uint8_t> &bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

void put_word(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t crc_of(const std::vector<std::uint8_t> &bytes, std::size_t at, std::size_t size) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), bytes.data() + at, static_cast<uInt>(size)));
}

// The chunks start after the magic word (8 bytes) and the version (a
// varint); each is a length, its CRC, the payload and the payload's CRC.
void reseal(std::vector<std::uint8_t> &bytes) {
  std::size_t at = 8;
  while (at < bytes.size() && (bytes[at] & 0x80)) ++at;
  ++at;
  while (at + 8 <= bytes.size()) {
    put_word(bytes, at + 4, crc_of(bytes, at, 4));
    const std::size_t length = word_at(bytes, at);
    if (length > bytes.size() || at + 12 + length > bytes.size()) break;
    put_word(bytes, at + 8 + length, crc_of(bytes, at + 8, length));
    at += 12 + length;
  }
}

bool same_step(const Step &a, const Step &b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case StepKind::tick:
    case StepKind::card:
      return a.controls == b.controls;
    case StepKind::checksum:
      return a.checksum == b.checksum;
    case StepKind::end:
      return a.end.reason == b.end.reason && a.end.ticks == b.end.ticks &&
             a.end.highest_day == b.end.highest_day && a.end.final_score == b.end.final_score;
    default:
      return true;
  }
}

void one_line(const std::string &error) {
  if (error.empty()) finding("a refusal without a reason");
  if (error.find('\n') != std::string::npos) finding("a reason of more than one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  reseal(bytes);
  ReplayDecoder decoder(bytes);
  ReplayHeader header;
  if (!decoder.header(&header)) {
    one_line(decoder.error());
    return 0;
  }
  std::vector<Step> steps;
  for (Step step; decoder.next(&step);) {
    steps.push_back(step);
    // A step takes at least a bit of a byte: no file holds more.
    if (steps.size() > 64 * bytes.size() + 64) finding("more steps than the bytes can hold");
  }
  if (!decoder.error().empty()) {
    one_line(decoder.error());
    return 0;
  }
  if (decoder.version() != replay_version) return 0;

  ReplayEncoder encoder;
  encoder.header(header);
  for (const Step &step : steps) encoder.add(step);
  encoder.flush();
  ReplayDecoder again(encoder.bytes());
  ReplayHeader header_again;
  if (!again.header(&header_again)) finding("a header read does not read back");
  if (header_again.started_at != header.started_at || header_again.online != header.online ||
      header_again.rules != header.rules ||
      std::memcmp(header_again.pictures.data(), header.pictures.data(), sizeof header.pictures) !=
          0)
    finding("a header read back otherwise");
  std::size_t n = 0;
  for (Step step; again.next(&step); ++n)
    if (n >= steps.size() || !same_step(step, steps[n])) finding("a step read back otherwise");
  if (!again.error().empty() || n != steps.size()) finding("the steps do not read back");
  return 0;
}
