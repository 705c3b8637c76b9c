// The posts two machines leave at the rendezvous: only a holder of the code
// reads them; a forged, replayed, stale or cut post is dropped with its
// reason, and the place and key follow from the code alone.
#include "meeting/meeting.h"
#include "meeting/sealed_post.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fixed clock in milliseconds; opening takes the time as an argument, so freshness is tested
// without a real clock.
const std::uint64_t now = 1'800'000'000'000;

Post an_offer() {
  Post post;
  post.kind = PostKind::offer;
  post.sent_ms = now;
  post.session = {1, 2, 3, 4, 5, 6, 7, 8};
  // The body carries the marker "ICE/SDP", looked for later in the sealed bytes to check the body
  // is not readable in them.
  post.body = "v=0\r\nm=application 0 ICE/SDP\r\n";
  return post;
}

class SealedPostTest : public testing::Test {
 protected:
  // Keys are made once for the whole suite from two codes differing in one character; each test
  // builds its own PostOpener, so they share no replay memory.
  static void SetUpTestSuite() {
    ASSERT_TRUE(keys_of_code("K7QXA", &keys));
    ASSERT_TRUE(keys_of_code("K7QXE", &other_keys));
  }
  static CodeKeys keys, other_keys;
};
CodeKeys SealedPostTest::keys, SealedPostTest::other_keys;

TEST_F(SealedPostTest, TheSameCodeGivesTheSamePlaceAndKeyAndAnotherCodeOthers) {
  CodeKeys again;
  ASSERT_TRUE(keys_of_code("K7QXA", &again));
  EXPECT_EQ(again.topic, keys.topic);
  EXPECT_EQ(again.key, keys.key);
  EXPECT_NE(other_keys.topic, keys.topic);
  EXPECT_NE(other_keys.key, keys.key);
  // The place tells nothing of the code.
  EXPECT_TRUE(keys.topic.starts_with("polarity/meet/"));
  EXPECT_EQ(keys.topic.find("K7QXA"), std::string::npos);
  // The topic is the fixed prefix plus 32 characters, and the code does not appear in it.
  EXPECT_EQ(keys.topic.size(), std::string("polarity/meet/").size() + 32);
}

TEST_F(SealedPostTest, APostOpensAsItWasWrittenOnceAndOnlyWithItsCode) {
  const Post offer = an_offer();
  const std::vector<std::uint8_t> sealed = seal_post(offer, keys.key);
  // The sealed bytes carry no address in the clear.
  EXPECT_EQ(std::string(sealed.begin(), sealed.end()).find("ICE/SDP"), std::string::npos);
  PostOpener opener(keys.key);
  Post opened;
  ASSERT_EQ(opener.open(sealed, now + 1000, &opened), PostProblem::none);
  EXPECT_EQ(opened.kind, offer.kind);
  EXPECT_EQ(opened.sent_ms, offer.sent_ms);
  EXPECT_EQ(opened.session, offer.session);
  EXPECT_EQ(opened.body, offer.body);
  // The same bytes a second time are refused as replayed even though still fresh, so the opener
  // remembers what it has opened.
  EXPECT_EQ(opener.open(sealed, now + 2000, &opened), PostProblem::replayed);
  PostOpener stranger(other_keys.key);
  // A key from another code cannot open the post and reports it as forged, not malformed.
  EXPECT_EQ(stranger.open(sealed, now, &opened), PostProblem::forged);
}

TEST_F(SealedPostTest, BadPostsAreDroppedWithTheirReason) {
  const std::vector<std::uint8_t> good = seal_post(an_offer(), keys.key);
  std::vector<std::uint8_t> flipped = good;
  flipped[flipped.size() / 2] ^= 1;
  std::vector<std::uint8_t> short_one(good.begin(), good.begin() + 40);
  Post unknown_kind = an_offer();
  unknown_kind.kind = static_cast<PostKind>(7);
  Post old = an_offer();
  // Ages exactly freshest_post_ms in the past are accepted, one millisecond more is stale, and the
  // same bound holds into the future.
  old.sent_ms = now - freshest_post_ms - 1;
  Post future = an_offer();
  future.sent_ms = now + freshest_post_ms + 1;
  Post edge = an_offer();
  edge.sent_ms = now - freshest_post_ms;
  const struct {
    const char *name;
    std::vector<std::uint8_t> bytes;
    PostProblem problem;
  } cases[] = {
      {"empty", {}, PostProblem::malformed},
      {"cut short", short_one, PostProblem::malformed},
      {"too long", std::vector<std::uint8_t>(largest_post + 1, 7), PostProblem::malformed},
      {"one bit flipped", flipped, PostProblem::forged},
      {"noise", std::vector<std::uint8_t>(200, 0x55), PostProblem::forged},
      {"of no known kind", seal_post(unknown_kind, keys.key), PostProblem::malformed},
      {"too old", seal_post(old, keys.key), PostProblem::stale},
      {"from the future", seal_post(future, keys.key), PostProblem::stale},
      {"just fresh enough", seal_post(edge, keys.key), PostProblem::none},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new opener for each case, so no case is refused as a replay of another.
    PostOpener opener(keys.key);
    Post post;
    // A flipped middle bit is forged, while 40 bytes are malformed, so length is judged before
    // authenticity. Kind 7 sealed with the right key is malformed, so the kind is checked after
    // opening. Each refusal must have readable text.
    EXPECT_EQ(opener.open(c.bytes, now, &post), c.problem);
    if (c.problem != PostProblem::none) {
      EXPECT_FALSE(problem_text(c.problem).empty());
    }
  }
}

TEST(MeetingServersTest, ServersAreReadWithTheirPortsOrKeepTheDefault) {
  const struct {
    const char *text;
    const char *host;
    int port;
    bool good;
  } cases[] = {
      {"meet.example.org", "meet.example.org", 1883, true},
      {"10.0.0.1:2000", "10.0.0.1", 2000, true},
      {"[fd31::1]:1884", "fd31::1", 1884, true},
      {"fd31::1", "fd31::1", 1883, true},
      {"[fd31::1]", "fd31::1", 1883, true},
      {"host:0", "", 1883, false},
      {"host:65536", "", 1883, false},
      {"host:", "", 1883, false},
      {":1883", "", 1883, false},
      {"[fd31::1", "", 1883, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string host;
    // Preset to the default because, as the test's name says, a text without a port keeps it.
    int port = default_rendezvous_port;
    // Cases show a bare IPv6 address is taken whole as the host, brackets are needed only to add a
    // port, and ports outside 1 to 65535, an empty port or an empty host are refused.
    const std::string problem = parse_server(c.text, &host, &port);
    EXPECT_EQ(problem.empty(), c.good) << problem;
    if (!c.good) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
  MeetingServers servers;
  // A TURN server is user:password@host:port; a text without credentials or with an empty user is
  // refused.
  EXPECT_EQ(parse_turn_server("polarity:secret@turn.example.org:3479", &servers), "");
  EXPECT_EQ(servers.turn_user, "polarity");
  EXPECT_EQ(servers.turn_password, "secret");
  EXPECT_EQ(servers.turn, "turn.example.org");
  EXPECT_EQ(servers.turn_port, 3479);
  EXPECT_NE(parse_turn_server("turn.example.org", &servers), "");
  EXPECT_NE(parse_turn_server(":secret@turn.example.org", &servers), "");
}

}  // namespace
