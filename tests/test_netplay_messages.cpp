// The network game's messages: each kind reads back as written, and no
// packet it could not have written is taken, however it is cut, padded,
// counted or numbered; hostile packets in the middle of a game neither
// crash it nor change it.
#include "game_fixture.h"
#include "netplay/messages.h"
#include "online_pair.h"
#include "rules/rules_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

Message inputs_message() {
  Message m;
  m.kind = MessageKind::inputs;
  m.game = 3;
  m.tick = 1000;
  m.inputs = {0, 1, 2, 3, 3, 0};
  m.ack = 998;
  m.sender_tick = 1002;
  m.lead = -4;
  return m;
}

std::vector<Message> one_of_each_kind() {
  std::vector<Message> all{inputs_message()};
  Message sums;
  sums.kind = MessageKind::sums;
  sums.game = 3;
  sums.sums = {{990, 0xdeadbeefu}, {991, 0x01020304u}};
  all.push_back(sums);
  Message start;
  start.kind = MessageKind::start;
  start.game = 3;
  start.seed = 0x89abcdefu;
  all.push_back(start);
  Message desync;
  desync.kind = MessageKind::desync;
  desync.game = 3;
  desync.tick = 1004;
  desync.sums = {{990, 0xdeadbeefu}, {1004, 0x01020304u}};
  all.push_back(desync);
  // A second of the same key and a few changes: runs of 64 and of 1.
  Message held = inputs_message();
  held.inputs.assign(most_inputs_per_message, 2);
  held.inputs[0] = 1;
  held.inputs[most_inputs_per_message - 1] = 3;
  all.push_back(held);
  for (MessageKind kind : {MessageKind::pause, MessageKind::resume, MessageKind::leave}) {
    Message m;
    m.kind = kind;
    m.game = 3;
    m.tick = 123456;
    m.who = 1;
    all.push_back(m);
  }
  for (bool on : {true, false}) {
    Message partner;
    partner.kind = MessageKind::partner;
    partner.game = 3;
    partner.tick = 4321;
    partner.who = 1;
    partner.on = on;
    all.push_back(partner);
  }
  Message state;
  state.kind = MessageKind::desync_state;
  state.game = 3;
  state.tick = 1234;
  state.state = {1, 2, 3, 0, 255, 7};
  all.push_back(state);
  Message delay;
  delay.kind = MessageKind::input_delay;
  delay.game = 3;
  delay.tick = 5000;
  delay.delay = max_input_delay;
  all.push_back(delay);
  return all;
}

bool same(const Message &a, const Message &b) {
  return a.kind == b.kind && a.game == b.game && a.tick == b.tick && a.inputs == b.inputs &&
         a.ack == b.ack && a.sender_tick == b.sender_tick && a.lead == b.lead && a.seed == b.seed &&
         a.who == b.who && a.on == b.on && a.state == b.state && a.delay == b.delay &&
         a.sums.size() == b.sums.size() &&
         (a.sums.empty() ||
          (a.sums[0].tick == b.sums[0].tick && a.sums.back().sum == b.sums.back().sum));
}

TEST(NetplayMessagesTest, EachKindReadsBackAsWrittenAndNoCutOrPaddedCopyIsTaken) {
  for (const Message &m : one_of_each_kind()) {
    const Packet packet = encode_message(m);
    Message back;
    ASSERT_TRUE(decode_message(packet, &back)) << int(m.kind);
    EXPECT_TRUE(same(back, m)) << int(m.kind);
    for (std::size_t length = 0; length < packet.size(); ++length) {
      const Packet cut(packet.begin(), packet.begin() + static_cast<long>(length));
      EXPECT_FALSE(decode_message(cut, &back)) << int(m.kind) << " cut to " << length;
    }
    Packet padded = packet;
    padded.push_back(0);
    EXPECT_FALSE(decode_message(padded, &back)) << int(m.kind) << " padded";
  }
}

// Bytes that no encode_message call makes.
struct Hostile {
  const char *what;
  Packet bytes;
};

Packet with(std::vector<std::uint8_t> bytes) { return bytes; }

std::vector<Hostile> hostile_packets() {
  const std::uint8_t v = message_version;
  const auto inputs = static_cast<std::uint8_t>(MessageKind::inputs);
  const auto sums = static_cast<std::uint8_t>(MessageKind::sums);
  const auto pause = static_cast<std::uint8_t>(MessageKind::pause);
  const auto desync = static_cast<std::uint8_t>(MessageKind::desync);
  const auto partner = static_cast<std::uint8_t>(MessageKind::partner);
  const auto desync_state = static_cast<std::uint8_t>(MessageKind::desync_state);
  const auto input_delay = static_cast<std::uint8_t>(MessageKind::input_delay);
  std::vector<Hostile> table{
      {"empty", {}},
      {"version only", with({v})},
      {"another version", with({static_cast<std::uint8_t>(v + 1), inputs, 1, 0, 0, 0, 0, 0})},
      {"version 0", with({0, inputs, 1, 0, 0, 0, 0, 0})},
      {"unknown kind", with({v, 0x7f, 1})},
      {"kind 0", with({v, 0, 1})},
      {"a varint of six bytes", with({v, inputs, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
      {"a varint past 32 bits", with({v, inputs, 1, 0xff, 0xff, 0xff, 0xff, 0x1f})},
      {"a tick past the largest", with({v, pause, 1, 0xff, 0xff, 0xff, 0xff, 0x0f, 0})},
      {"an input count of 65", with({v, inputs, 1, 0, 65})},
      {"an input count of 2^32-1", with({v, inputs, 1, 0, 0xff, 0xff, 0xff, 0xff, 0x0f})},
      {"an input of 4", with({v, inputs, 1, 0, 1, 4, 0, 0, 0})},
      {"a run past the count", with({v, inputs, 1, 0, 3, 0x0c, 0, 0, 0})},
      {"an ack before tick 0", with({v, inputs, 1, 0, 1, 1, 1, 0, 0})},
      {"a desync with no checksums", with({v, desync, 1, 14, 0})},
      {"no checksums", with({v, sums, 1, 0})},
      {"17 checksums", with({v, sums, 1, 17})},
      {"a checksum cut short", with({v, sums, 1, 1, 5, 1, 2, 3})},
      {"pause by player 3", with({v, pause, 1, 5, 3})},
      {"the partner of player 2", with({v, partner, 1, 5, 2, 1})},
      {"the partner neither on nor off", with({v, partner, 1, 5, 1, 2})},
      {"a state longer than its bytes", with({v, desync_state, 1, 5, 4, 1, 2, 3})},
      {"a state past the largest", with({v, desync_state, 1, 5, 0x81, 0x80, 0x04})},
      {"an input delay of 5", with({v, input_delay, 1, 5, max_input_delay + 1})},
  };
  // 65 inputs, every byte of them there, and a good tail.
  Packet too_many{v, inputs, 1, 0, most_inputs_per_message + 1};
  too_many.insert(too_many.end(), most_inputs_per_message + 1, 1);
  too_many.insert(too_many.end(), {0, 0, 0});
  table.push_back({"65 inputs", too_many});
  Message far = inputs_message();
  far.tick = largest_tick - 2;  // its inputs run past the largest tick
  table.push_back({"inputs running past the largest tick", encode_message(far)});
  Message lead = inputs_message();
  Packet big_lead = encode_message(lead);
  big_lead[big_lead.size() - 1] = 0xd1;  // a zigzag lead of 2000 in two bytes
  big_lead.push_back(0x0f);
  table.push_back({"a lead of 2000", big_lead});
  return table;
}

TEST(NetplayMessagesTest, NoHostilePacketIsTaken) {
  for (const Hostile &hostile : hostile_packets()) {
    Message m;
    EXPECT_FALSE(decode_message(hostile.bytes, &m)) << hostile.what;
  }
}

class NetplayHostileTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    record_sounds();
  }
};

// A message the other machine might have sent, well formed but out of
// place: old ticks with other inputs, ticks far ahead, another game's, the
// wrong player's, a start in the middle of play. made_there: the first tick
// whose input the other machine has not made yet.
std::vector<Packet> out_of_place_packets(std::uint32_t now, std::uint32_t made_there) {
  // Inputs of ticks before now - max_prediction are known here by now:
  // another value for one of them is a replay or a lie. (Inputs of a tick
  // not yet known cannot be told from the other machine's own.)
  std::vector<Packet> packets;
  Message old = inputs_message();
  old.game = 1;
  old.ack = 0;
  old.sender_tick = 0;
  old.tick = now > 300 ? now - 300 : 0;
  old.inputs.assign(now > 300 ? most_inputs_per_message : 0, largest_input);
  packets.push_back(encode_message(old));
  Message recent = old;
  recent.tick = now > 80 ? now - 80 : 0;
  recent.inputs.assign(now > 80 ? most_inputs_per_message : 0, largest_input);
  packets.push_back(encode_message(recent));
  Message ahead = old;
  ahead.tick = now + 5000;
  packets.push_back(encode_message(ahead));
  // Inputs not made yet, half the rollback window and more beyond the
  // other machine's latest: still within the window, where a tick's slot
  // is that of a tick before, but further ahead than it can have sent.
  for (const std::uint32_t beyond : {32u, 40u}) {
    Message near = old;
    near.tick = made_there + beyond;
    near.inputs.assign(8, largest_input);
    packets.push_back(encode_message(near));
  }
  Message farthest = old;
  farthest.tick = largest_tick - most_inputs_per_message;
  farthest.sender_tick = largest_tick;
  farthest.ack = largest_tick;
  farthest.lead = largest_lead;
  packets.push_back(encode_message(farthest));
  Message other_game = old;
  other_game.game = 2;
  other_game.tick = now;
  packets.push_back(encode_message(other_game));
  Message sums;
  sums.kind = MessageKind::sums;
  sums.game = 1;
  // Ticks far ahead and long past: a sum of a tick near now cannot be told
  // from the other machine's own, and would be a desync.
  sums.sums = {{now + 4000, 1}, {largest_tick, 3}};
  if (now > 500) sums.sums.push_back({now - 500, 2});
  packets.push_back(encode_message(sums));
  Message start;
  start.kind = MessageKind::start;
  start.game = 1;
  start.seed = 1;
  packets.push_back(encode_message(start));
  for (MessageKind kind : {MessageKind::pause, MessageKind::resume, MessageKind::leave}) {
    Message m;
    m.kind = kind;
    m.game = 1;
    m.tick = now > 100 ? now - 100 : 0;  // long past
    m.who = 0;                           // the joiner's own number, from the host's side: wrong
    packets.push_back(encode_message(m));
    m.tick = now + 3000;  // far ahead
    m.who = 1;
    packets.push_back(encode_message(m));
  }
  // Either magnet said to be steered by a partner: a word for the screen,
  // never a change to the game.
  for (std::uint8_t who : {0, 1}) {
    Message partner;
    partner.kind = MessageKind::partner;
    partner.game = 1;
    partner.tick = now;
    partner.who = who;
    partner.on = true;
    packets.push_back(encode_message(partner));
  }
  return packets;
}

TEST_F(NetplayHostileTest, HostilePacketsInPlayNeitherCrashNorChangeTheGame) {
  const WireScript wire{30, 10, 0.05, 5};
  std::uint32_t clean_sum = 0, clean_ticks = 0;
  for (const bool hostile : {false, true}) {
    SCOPED_TRACE(hostile);
    OnlinePair pair(wire, wire, 4321, 23);
    int step = 0;
    if (hostile) {
      pair.before_step = [&](int side, OnlinePeer &peer) {
        if (!peer.session() || step % 50 != 7) return;
        MemoryLink &link = pair.wire().end(side);
        for (const Hostile &h : hostile_packets()) link.inject(h.bytes);
        const RollbackSession *there = pair.peer(1 - side).session();
        for (const Packet &p :
             out_of_place_packets(peer.session()->tick(), there ? there->local_input_end() : 0))
          link.inject(p);
        // A flood now and then: a thousand copies of an old packet.
        if (step % 500 == 7) {
          const Packet old = out_of_place_packets(peer.session()->tick(), 0)[0];
          for (int n = 0; n < 1000; ++n) link.inject(old);
        }
      };
    }
    for (; step < 3000; ++step) {
      const ControlSet host = step == 2000 ? control_bit(control_quit) : 0;
      if (!pair.tick(host, 0)) break;
    }
    ASSERT_EQ(pair.peer(0).end(), OnlineEnd::left);
    ASSERT_EQ(pair.peer(1).end(), OnlineEnd::other_left);
    const std::uint32_t ticks = pair.peer(0).session()->tick();
    ASSERT_EQ(pair.peer(1).session()->tick(), ticks);
    pair.show(1);
    if (!hostile) {
      clean_sum = rules_state_checksum();
      clean_ticks = ticks;
    } else {
      // The same game, to the tick: nothing hostile was taken in.
      EXPECT_EQ(ticks, clean_ticks);
      EXPECT_EQ(rules_state_checksum(), clean_sum);
    }
  }
}

}  // namespace
