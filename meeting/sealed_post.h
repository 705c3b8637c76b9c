// What two machines leave for each other at the rendezvous: the place is a
// hash of the code and every post is sealed with a key drawn from it, so the
// server learns neither the code nor an address, and only a holder of the
// code can read or write there. A post from someone else, one seen before,
// one too old or one cut short is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Who wrote a post.
enum class PostKind : std::uint8_t {
  offer = 1,   // the host: its ICE candidates, posted again every little while
  answer = 2,  // the joiner: its own, in answer to an offer
};

// A post opened.
struct Post {
  PostKind kind = PostKind::offer;
  std::uint64_t sent_ms = 0;              // the writer's clock, ms since 1970
  std::array<std::uint8_t, 8> session{};  // the writer's draw for this meeting
  std::string body;                       // the ICE description
};

// A post is taken only when its writer's clock and ours are this close.
constexpr std::uint64_t freshest_post_ms = 120000;
// The largest sealed post read; a bigger one is dropped unread.
constexpr std::size_t largest_post = 16384;

// The meeting place and the key of a code.
struct CodeKeys {
  std::string topic;                   // where both post, a hex hash under "polarity/meet/"
  std::array<std::uint8_t, 32> key{};  // what seals the posts
};

// Draws the topic and key from the code with a deliberately slow hash,
// so that trying every code against one topic costs hours. False when
// libsodium cannot start or runs out of memory. Called once per meeting,
// in the meeting's own thread.
bool keys_of_code(const std::string &code, CodeKeys *keys);

// The post sealed under key with a fresh random nonce.
std::vector<std::uint8_t> seal_post(const Post &post, const std::array<std::uint8_t, 32> &key);

// Why a post was dropped.
enum class PostProblem {
  none,
  malformed,  // too short, too long, or not a post once opened
  forged,     // not sealed with this code's key
  stale,      // written too long ago, or in the future
  replayed,   // the same nonce came before
};

// Opens sealed posts, remembering the nonces it took so that a post sent
// again is dropped.
class PostOpener {
 public:
  explicit PostOpener(const std::array<std::uint8_t, 32> &key) : key_(key) {}
  // *post from bytes, or the reason it is dropped; now_ms is our clock.
  PostProblem open(const std::vector<std::uint8_t> &bytes, std::uint64_t now_ms, Post *post);

 private:
  std::array<std::uint8_t, 32> key_;
  std::set<std::string> seen_;
};

// One line for the title screen about a dropped post.
std::string problem_text(PostProblem problem);

// Milliseconds since 1970 by the wall clock, as posts carry.
std::uint64_t wall_clock_ms();
