/*
 * Derives a topic and a key from the code, seals posts with libsodium's secretbox, and opens them
 * again after checking size, seal, kind, freshness and repeats. A sealed post is the random nonce
 * followed by the ciphertext and its tag. The plain text is a 17-byte header (kind, big-endian
 * send time, session) followed by the body. A PostOpener remembers the nonces it accepted, so a
 * repeat is caught only by the same opener.
 */
#include "meeting/sealed_post.h"

#include <sodium.h>

#include <chrono>

namespace {

// The salt of the code's hash: the same on every machine, and the game's own.
constexpr unsigned char code_salt[crypto_pwhash_SALTBYTES] = {
    'p', 'o', 'l', 'a', 'r', 'i', 't', 'y', '-', 'm', 'e', 'e', 't', '-', 'v', '1'};
constexpr std::size_t header_size = 1 + 8 + 8;
// Nonces remembered before the oldest are forgotten; far more than a
// meeting sees.
constexpr std::size_t nonces_kept = 4096;

}  // namespace

// The 64 Argon2id bytes are split in two. The first 32 become the key. The last 32 are hashed to
// 16 bytes, whose 32 hex digits name the topic. All drawn bytes are wiped before returning.
bool keys_of_code(const std::string &code, CodeKeys *keys) {
  if (sodium_init() < 0) return false;
  unsigned char drawn[64];
  if (crypto_pwhash(drawn, sizeof drawn, code.data(), code.size(), code_salt,
                    crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                    crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  std::copy(drawn, drawn + 32, keys->key.begin());
  // The topic from the other half: the key cannot be read off the topic.
  unsigned char place[16];
  crypto_generichash(place, sizeof place, drawn + 32, 32, nullptr, 0);
  char hex[2 * sizeof place + 1];
  sodium_bin2hex(hex, sizeof hex, place, sizeof place);
  keys->topic = std::string("polarity/meet/") + hex;
  sodium_memzero(drawn, sizeof drawn);
  return true;
}

std::vector<std::uint8_t> seal_post(const Post &post, const std::array<std::uint8_t, 32> &key) {
  std::vector<std::uint8_t> plain;
  plain.push_back(static_cast<std::uint8_t>(post.kind));
  for (int shift = 56; shift >= 0; shift -= 8)
    plain.push_back(static_cast<std::uint8_t>(post.sent_ms >> shift));
  plain.insert(plain.end(), post.session.begin(), post.session.end());
  plain.insert(plain.end(), post.body.begin(), post.body.end());
  // Secretbox uses a 24-byte nonce and a 16-byte tag, so a 100-byte body gives 117 plain bytes and
  // a 157-byte post.
  std::vector<std::uint8_t> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
  randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(),
                        sealed.data(), key.data());
  return sealed;
}

PostProblem PostOpener::open(const std::vector<std::uint8_t> &bytes, std::uint64_t now_ms,
                             Post *post) {
  constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // The smallest post taken is nonce, tag and header: 57 bytes with an empty body. A post over
  // largest_post is not even opened.
  if (bytes.size() < overhead + header_size || bytes.size() > largest_post)
    return PostProblem::malformed;
  std::vector<std::uint8_t> plain(bytes.size() - overhead);
  if (crypto_secretbox_open_easy(plain.data(), bytes.data() + crypto_secretbox_NONCEBYTES,
                                 bytes.size() - crypto_secretbox_NONCEBYTES, bytes.data(),
                                 key_.data()) != 0)
    return PostProblem::forged;
  const std::string nonce(bytes.begin(), bytes.begin() + crypto_secretbox_NONCEBYTES);
  // Repeats are checked before parsing, but a nonce is remembered only after every check passes,
  // so a dropped post leaves no trace.
  if (seen_.contains(nonce)) return PostProblem::replayed;
  Post opened;
  if (plain[0] != static_cast<std::uint8_t>(PostKind::offer) &&
      plain[0] != static_cast<std::uint8_t>(PostKind::answer))
    return PostProblem::malformed;
  opened.kind = static_cast<PostKind>(plain[0]);
  for (int i = 0; i < 8; ++i) opened.sent_ms = opened.sent_ms << 8 | plain[1 + i];
  std::copy(plain.begin() + 9, plain.begin() + 17, opened.session.begin());
  opened.body.assign(plain.begin() + header_size, plain.end());
  // This is the distance between the clocks in either direction, so a post dated up to 120000 ms
  // ahead of our clock is taken too.
  const std::uint64_t apart =
      opened.sent_ms > now_ms ? opened.sent_ms - now_ms : now_ms - opened.sent_ms;
  if (apart > freshest_post_ms) return PostProblem::stale;
  // At the limit the whole set is emptied, not only the oldest entries, and remembering starts
  // over.
  if (seen_.size() >= nonces_kept) seen_.clear();
  seen_.insert(nonce);
  *post = std::move(opened);
  return PostProblem::none;
}

std::string problem_text(PostProblem problem) {
  switch (problem) {
    case PostProblem::none:
      break;
    case PostProblem::malformed:
      return "dropped a malformed post at the rendezvous";
    case PostProblem::forged:
      return "dropped a post at the rendezvous not sealed with this code";
    case PostProblem::stale:
      return "dropped an old post at the rendezvous";
    case PostProblem::replayed:
      return "dropped a post sent again at the rendezvous";
  }
  // PostProblem::none gives the empty string.
  return "";
}

std::uint64_t wall_clock_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}
