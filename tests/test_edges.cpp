// Edges that a small slip in the code would cross unseen by the other tests:
// a network number one bit too long, a message at its input limit, the
// settings lock shared instead of exclusive, warnings' line numbers after
// blank lines, the player's own keys offered to a control.
#include "netplay/messages.h"
#include "settings/settings_lock.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A varint's fifth byte carries bits 28 to 31 only: any bit above is a
// number past 32 bits, refused, never read with its top bits dropped (game
// 2^32 + 1 taken as game 1).
TEST(EdgesNetplay, ANumberPast32BitsIsRefusedAndTheLargestIsRead) {
  struct Case {
    const char *what;
    std::vector<std::uint8_t> game;  // the game number's varint
    bool taken;
    std::uint32_t read;
  };
  const Case cases[] = {
      {"2^32 + 1", {0x81, 0x80, 0x80, 0x80, 0x10}, false, 0},
      {"2^35 - 1", {0xff, 0xff, 0xff, 0xff, 0x7f}, false, 0},
      {"2^32 - 1", {0xff, 0xff, 0xff, 0xff, 0x0f}, true, 0xffffffffu},
      {"1 in five bytes", {0x81, 0x80, 0x80, 0x80, 0x00}, true, 1},
      {"six bytes", {0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Packet packet = c.game;
    packet.insert(packet.begin(), static_cast<std::uint8_t>(MessageKind::start));
    packet.insert(packet.begin(), message_version);
    for (const std::uint8_t b : {0x01, 0x02, 0x03, 0x04}) packet.push_back(b);  // the seed
    Message m;
    EXPECT_EQ(decode_message(packet, &m), c.taken);
    if (c.taken) {
      EXPECT_EQ(m.game, c.read);
      EXPECT_EQ(m.seed, 0x04030201u);
    }
  }
}

// The encoder clips inputs to most_inputs_per_message; what it makes at
// that limit reads back whole.
TEST(EdgesNetplay, AMessageOfExactlyTheMostInputsReadsBack) {
  for (const int made : {most_inputs_per_message - 1, most_inputs_per_message,
                         most_inputs_per_message + 1, 4 * most_inputs_per_message}) {
    SCOPED_TRACE(made);
    Message m;
    m.kind = MessageKind::inputs;
    m.game = 2;
    m.tick = 5000;
    for (int i = 0; i < made; ++i) m.inputs.push_back(static_cast<PlayerInput>(i % 4));
    m.ack = 4990;
    m.sender_tick = 5001;
    Message back;
    ASSERT_TRUE(decode_message(encode_message(m), &back));
    const int kept = std::min(made, most_inputs_per_message);
    ASSERT_EQ(static_cast<int>(back.inputs.size()), kept);
    EXPECT_TRUE(std::equal(back.inputs.begin(), back.inputs.end(), m.inputs.begin()));
    EXPECT_EQ(back.ack, m.ack);
    EXPECT_EQ(back.sender_tick, m.sender_tick);
  }
}

// Two holders of the lock never at once: a lock taken shared would let a
// second copy in beside the first.
TEST_F(SettingsFileTest, TheFolderLockIsHeldByOneAtATime) {
  const std::string folder = folder_;
  SettingsLock first(folder, 0);
  ASSERT_TRUE(first.held()) << first.error();
  {
    SettingsLock second(folder, 100);
    EXPECT_FALSE(second.held()) << "two copies hold the settings lock at once";
    EXPECT_NE(second.error().find("still locked by another copy"), std::string::npos)
        << second.error();
  }
  SettingsLock shared_too(folder, 0);
  EXPECT_FALSE(shared_too.held());
}

// Warnings name the line as the player's editor numbers it, blank lines
// counted, whatever the line ends.
TEST_F(SettingsFileTest, WarningsNumberLinesCountingBlankOnes) {
  struct Case {
    const char *what;
    const char *text;
    const char *said;
  };
  const Case cases[] = {
      {"LF", "[sound]\n\n\nenabled = loud\n", ":4: \"[sound] enabled = loud\""},
      {"CR LF", "[sound]\r\n\r\n\r\nenabled = loud\r\n", ":4: \"[sound] enabled = loud\""},
      {"blank lines first", "\n\n[display]\nscale = 99\n", ":4: \"[display] scale = 99\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(c.text);
    Settings s;
    EXPECT_EQ(read(&s), SettingsFileState::read);
    EXPECT_EQ(warning_lines(), 1) << warnings();
    EXPECT_NE(warnings().find(c.said), std::string::npos) << warnings();
  }
}

// M, F11 and F12 are the player's own keys (sound, full screen, a picture
// of the screen): never a control's, whichever control the file gives them.
TEST_F(SettingsFileTest, ThePlayersOwnKeysAreNoControlsKey) {
  for (const char *key : {"F12", "F11", "M"}) {
    for (const char *control : {"p1_up_left", "quit", "pause"}) {
      SCOPED_TRACE(std::string(control) + " = " + key);
      write_file(std::string("[keys]\n") + control + " = " + key + "\n");
      Settings s;
      EXPECT_EQ(read(&s), SettingsFileState::read);
      EXPECT_EQ(s, Settings{}) << "the key was taken";
      EXPECT_EQ(warning_lines(), 1) << warnings();
    }
  }
}

}  // namespace
