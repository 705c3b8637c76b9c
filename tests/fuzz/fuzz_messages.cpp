// libFuzzer target: bytes as a packet from the other machine of a network
// game. A packet is refused or read; one read must be a message the
// encoder can make again: its packet reads back as the same message, and
// encoding that gives the same packet again. A crash, a hang or any
// sanitizer report is a finding.
#include "netplay/messages.h"
#include "netplay/rejoin.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool same(const Message &a, const Message &b) {
  if (a.kind != b.kind || a.game != b.game || a.tick != b.tick || a.inputs != b.inputs ||
      a.ack != b.ack || a.sender_tick != b.sender_tick || a.lead != b.lead || a.seed != b.seed ||
      a.who != b.who || a.on != b.on || a.state != b.state || a.delay != b.delay ||
      a.sums.size() != b.sums.size())
    return false;
  for (std::size_t i = 0; i < a.sums.size(); ++i)
    if (a.sums[i].tick != b.sums[i].tick || a.sums[i].sum != b.sums[i].sum) return false;
  return true;
}

[[noreturn]] void finding(const char *what) {
  std::fprintf(stderr, "messages finding: %s\n", what);
  std::abort();
}

}  // namespace

// A rejoin, read, stays in its bounds, reads back the same from the
// encoder's packet, and that packet encodes again the same.
static void check_rejoin(const Packet &packet) {
  RejoinMessage read;
  if (!decode_rejoin(packet, &read)) return;
  if (read.controls.size() != read.tick || read.tick > largest_rejoin_tick ||
      read.state.size() > largest_rejoin_state)
    finding("a rejoin out of its bounds was read");
  const Packet again = encode_rejoin(read);
  RejoinMessage back;
  if (!decode_rejoin(again, &back)) finding("the encoder's packet of a read rejoin is refused");
  if (back.game != read.game || back.tick != read.tick || back.seed != read.seed ||
      back.controls != read.controls || back.state != read.state)
    finding("a read rejoin does not read back the same");
  if (encode_rejoin(back) != again) finding("encoding a rejoin is not stable");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const Packet packet(data, data + size);
  check_rejoin(packet);
  Message read;
  if (!decode_message(packet, &read)) return 0;
  if (read.inputs.size() > static_cast<std::size_t>(most_inputs_per_message) ||
      read.sums.size() > static_cast<std::size_t>(most_sums_per_message) ||
      read.lead < -largest_lead || read.lead > largest_lead || read.who > 1 ||
      read.state.size() > largest_state_bytes || read.delay < 0 || read.delay > max_input_delay)
    finding("a message out of its bounds was read");
  const Packet again = encode_message(read);
  Message back;
  if (!decode_message(again, &back)) finding("the encoder's packet of a read message is refused");
  if (!same(read, back)) finding("a read message does not read back the same");
  if (encode_message(back) != again) finding("encoding is not stable");
  return 0;
}
