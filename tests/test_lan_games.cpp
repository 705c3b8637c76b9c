// Games on this network: the question and the announcement as bytes, and a
// host and a search that find each other on loopback.
#include "lan_games/lan_games.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A game that can be announced: a port in range, a five-character upper-case code and a printable
// version. The tests change one field of it at a time.
LanGame sample_game() {
  LanGame game;
  game.port = 7766;
  game.code = "K7QXA";
  game.version = "1.0";
  game.name = "kitchen";
  return game;
}

TEST(LanAnnouncementTest, AnAnnouncementReadsBackAsWritten) {
  // The edges of what must round-trip: the highest and lowest ports, codes of four and eight
  // characters (the shortest and longest accepted below), an empty name, and a name exactly
  // lan_longest_text long.
  for (const LanGame &written : [] {
         std::vector<LanGame> games(4, sample_game());
         games[1].port = 65535;
         games[1].code = "ACEF";
         games[2].port = 1;
         games[2].code = "ACEFHJKM";
         games[2].name = "";
         games[3].name = std::string(lan_longest_text, 'n');
         return games;
       }()) {
    const std::vector<std::uint8_t> bytes = lan_announcement(written);
    ASSERT_FALSE(bytes.empty()) << written.code;
    LanGame read;
    // The announcement carries no address. parse_lan_announcement must leave this field as it was,
    // so the address the caller took from the sender survives.
    read.address = "10.0.0.2";
    ASSERT_TRUE(parse_lan_announcement(bytes.data(), bytes.size(), &read)) << written.code;
    EXPECT_EQ(read.port, written.port);
    EXPECT_EQ(read.code, written.code);
    EXPECT_EQ(read.version, written.version);
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.address, "10.0.0.2");  // the sender's, kept
  }
  // A long machine name is cut, not refused.
  LanGame long_name = sample_game();
  // Five characters over the limit: lan_announcement still returns bytes, and the name read back
  // is the first lan_longest_text characters.
  long_name.name = std::string(lan_longest_text + 5, 'x');
  const std::vector<std::uint8_t> bytes = lan_announcement(long_name);
  LanGame read;
  ASSERT_TRUE(parse_lan_announcement(bytes.data(), bytes.size(), &read));
  EXPECT_EQ(read.name, std::string(lan_longest_text, 'x'));
}

TEST(LanAnnouncementTest, AGameThatCannotBeJoinedIsNotAnnounced) {
  struct Case {
    const char *what;
    int port;
    const char *code, *version;
  } cases[] = {
      {"no port", 0, "K7QXA", "1.0"},          {"port too high", 65536, "K7QXA", "1.0"},
      {"code too short", 7766, "K7Q", "1.0"},  {"code too long", 7766, "K7QXAK7QX", "1.0"},
      {"lower case", 7766, "k7qxa", "1.0"},    {"no version", 7766, "K7QXA", ""},
      {"unprintable", 7766, "K7QXA", "1.\n0"},
  };
  // Each case spoils one field of an otherwise good game. lan_announcement must then return no
  // bytes at all, rather than an announcement nobody could join.
  for (const Case &c : cases) {
    LanGame game = sample_game();
    game.port = c.port;
    game.code = c.code;
    game.version = c.version;
    EXPECT_TRUE(lan_announcement(game).empty()) << c.what;
  }
}

TEST(LanAnnouncementTest, MalformedAndForeignPacketsAreNotGames) {
  const std::vector<std::uint8_t> good = lan_announcement(sample_game());
  ASSERT_FALSE(good.empty());
  // Offsets: mark 0-8, format 9, port 10-11, code length 12, code 13-17,
  // version length 18, version 19-21, name length 22, name 23-29.
  ASSERT_EQ(good.size(), 30u);
  struct Case {
    const char *what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"the question", lan_question()},
      {"another game's packet", {'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D'}},
  };
  // Copies the good packet, sets one byte, and adds it as a case to be refused.
  const auto changed = [&](const char *what, std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = value;
    cases.push_back({what, bytes});
  };
  changed("another mark", 0, 'p');
  changed("another format", 9, 2);
  std::vector<std::uint8_t> no_port = good;
  // Both bytes of the port are zeroed, since port 0 cannot be joined.
  no_port[10] = no_port[11] = 0;
  cases.push_back({"port 0", no_port});
  changed("code longer than the packet", 12, 200);
  // 9 is one past the longest code, 8; the 3 below is one short of the shortest, 4.
  changed("code longer than a code", 12, 9);
  changed("code shorter than a code", 12, 3);
  // Byte 14 is the code's second character and byte 13 its first.
  changed("a code character not a letter or digit", 14, '-');
  changed("a lower-case code", 13, 'k');
  changed("no version", 18, 0);
  changed("an unprintable version", 19, 7);
  // Seven name bytes follow byte 22. A length of 8 runs past the end, and a length of 6 leaves one
  // byte over.
  changed("name past the end", 22, 8);
  changed("name shorter than its length says", 22, 6);
  // Byte 25 is the name's third character.
  changed("an unprintable name", 25, 0);
  // Every prefix of the packet, from 29 bytes down to 1, must be refused.
  for (std::size_t cut = 1; cut < good.size(); ++cut)
    cases.push_back({"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - cut)});
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  // A trailing byte is refused too, so the lengths must account for the packet exactly.
  cases.push_back({"a byte more", longer});
  for (const Case &c : cases) {
    LanGame read = sample_game();
    // A port no case could produce, so the check below shows that a refused parse wrote nothing
    // into read.
    read.port = 1234;
    EXPECT_FALSE(parse_lan_announcement(c.bytes.data(), c.bytes.size(), &read))
        << c.what << " (" << c.bytes.size() << " bytes)";
    EXPECT_EQ(read.port, 1234) << c.what << ": left untouched";
  }
}

TEST(LanAnnouncementTest, OnlyTheQuestionIsAQuestion) {
  const std::vector<std::uint8_t> question = lan_question();
  EXPECT_TRUE(is_lan_question(question.data(), question.size()));
  const std::vector<std::uint8_t> answer = lan_announcement(sample_game());
  EXPECT_FALSE(is_lan_question(answer.data(), answer.size()));
  for (std::size_t at = 0; at < question.size(); ++at) {
    std::vector<std::uint8_t> other = question;
    // Flipping that bit changes the byte to another value, so every single-byte change to the
    // question is checked.
    other[at] ^= 0x20;
    EXPECT_FALSE(is_lan_question(other.data(), other.size())) << "byte " << at;
  }
  std::vector<std::uint8_t> longer = question;
  longer.push_back('x');
  EXPECT_FALSE(is_lan_question(longer.data(), longer.size()));
  // One byte short of the question is refused as well.
  EXPECT_FALSE(is_lan_question(question.data(), question.size() - 1));
}

// Binds port 0 on loopback so the system picks a free UDP port, reads it back, and releases it.
// Returns 0 if the bind or the lookup fails.
int free_udp_port() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

TEST(LanSearchTest, OnlyANeighbourIsToldTheCode) {
  // Builds a LanNetwork from dotted address and mask, both kept in network byte order as inet_pton
  // writes them.
  const auto network = [](const char *address, const char *mask) {
    in_addr a{}, m{};
    inet_pton(AF_INET, address, &a);
    inet_pton(AF_INET, mask, &m);
    return LanNetwork{a.s_addr, m.s_addr};
  };
  const std::vector<LanNetwork> networks = {network("127.0.0.1", "255.0.0.0"),
                                            network("192.168.1.20", "255.255.255.0")};
  const struct {
    const char *asker;
    bool told;
  } cases[] = {
      {"192.168.1.7", true}, {"192.168.1.255", true},   {"192.168.1.20", true}, {"127.0.0.1", true},
      {"127.9.9.9", true},   {"192.168.2.7", false},    {"10.0.0.7", false},    {"8.8.8.8", false},
      {"192.168.1", false},  {"not an address", false},
  };
  for (const auto &c : cases) EXPECT_EQ(lan_neighbour(c.asker, networks), c.told) << c.asker;
  // With no networks at all, no one is a neighbour.
  EXPECT_FALSE(lan_neighbour("192.168.1.7", {}));
  // This machine's own networks hold loopback, where a host here is asked.
  EXPECT_TRUE(lan_neighbour("127.0.0.1", lan_networks()));
}

// Milliseconds on the monotonic clock, so wall-clock changes cannot cut the waits below short or
// stretch them.
std::uint64_t steady_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

TEST(LanSearchTest, OnlyIPv4AddressesAreAskedAt) {
  std::string error;
  // One name that is not an IPv4 address fails the whole open, and the error quotes that name.
  EXPECT_FALSE(LanSearch::open(&error, {"127.0.0.1", "kitchen"}));
  EXPECT_NE(error.find("'kitchen'"), std::string::npos) << error;
}

// A host and a search on this machine: the search hears the game on
// loopback, a stranger's packets to the host's port change nothing, and a
// host that stops answering is forgotten.
TEST(LanSearchTest, AHostOnThisMachineIsFoundAndForgottenWhenItGoes) {
  std::string error;
  // A port of its own, so that no game hosting on this machine answers.
  const int port = free_udp_port();
  std::unique_ptr<LanHost> host = LanHost::open(&error, port);
  ASSERT_TRUE(host) << error;
  // Asked on loopback alone: this test sends nothing off the machine.
  std::unique_ptr<LanSearch> search = LanSearch::open(&error, {"127.0.0.1"}, port);
  ASSERT_TRUE(search) << error;
  // A stranger's packets first: dropped, and the host still answers.
  const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  // None of these is the question. The host must drop them and still answer the real one below.
  for (const char *junk : {"", "POLARITY?", "POLARITY!x", "GET / HTTP/1.0"})
    sendto(stranger, junk, std::strlen(junk), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  const LanGame game = sample_game();
  const auto start = steady_ms();
  int answered = 0;
  // serve() lets the search ask and read answers, and answer() returns how many questions the host
  // replied to. The loop ends once a game is heard or after 20 s.
  while (search->games().empty() && steady_ms() - start < 20000) {
    search->serve(steady_ms());
    answered += host->answer(game);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(stranger);
  // However many questions were answered, the one host is listed once.
  ASSERT_EQ(search->games().size(), 1u) << answered << " questions answered";
  const LanGame &found = search->games()[0];
  EXPECT_EQ(found.code, "K7QXA");
  EXPECT_EQ(found.port, 7766);
  EXPECT_EQ(found.name, "kitchen");
  // The address is filled in from where the answer came from, not from the packet.
  EXPECT_EQ(found.address, "127.0.0.1");
  EXPECT_GE(answered, 1);
  // The host goes: after lan_forget_ms without an answer the game is gone.
  host.reset();
  const auto gone_from = steady_ms();
  // The search keeps being served with no host answering until the game is dropped, or until 20 s
  // pass.
  while (!search->games().empty() && steady_ms() - gone_from < 20000) {
    search->serve(steady_ms());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(search->games().empty());
  // The game must not be forgotten before lan_forget_ms has passed since the host went.
  EXPECT_GE(steady_ms() - gone_from, static_cast<std::uint64_t>(lan_forget_ms));
}

}  // namespace
