/*
 * Turns handshake messages into packets and back, and decides whether a host lets a joiner in.
 * encode_handshake writes the magic bytes, the greeting byte, then only the fields that greeting
 * carries, in a fixed order. decode_handshake checks the magic, then reads the same fields in the
 * same order through Reader, which fails the whole packet on any short read. Numbers are
 * little-endian, and text is a 16-bit length followed by its bytes. refusal_reason compares two
 * Credentials in a fixed order and returns the first difference it finds.
 */
#include "netplay/handshake.h"

#include <cstring>

namespace {

// Every handshake packet starts with these bytes, so that a packet of
// anything else is never taken for one.
constexpr char magic[] = {'P', 'O', 'L', 'A', 'R', 'I', 'T', 'Y'};
// The longest text a handshake carries (a version, a code, a reason).
constexpr std::size_t longest_text = 200;

// Low byte first, so 0x1234 goes as 0x34 then 0x12; Reader::u16 joins them back in the same order.
void put_u16(Packet *p, std::uint16_t v) {
  p->push_back(v & 0xff);
  p->push_back(v >> 8);
}

// Four bytes, lowest first: 0x01020304 goes as 04 03 02 01.
void put_u32(Packet *p, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) p->push_back((v >> shift) & 0xff);
}

// Longer text is cut to its first longest_text bytes, so the length fits 16 bits and Reader::text,
// which refuses any longer length, accepts it.
void put_text(Packet *p, const std::string &text) {
  const std::size_t size = std::min(text.size(), longest_text);
  put_u16(p, static_cast<std::uint16_t>(size));
  p->insert(p->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// Reads a packet front to back; any read past its end fails the whole.
class Reader {
 public:
  // Holds a reference, so the packet must outlive the Reader.
  explicit Reader(const Packet &p) : p_(p) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == p_.size(); }
  // A failed read returns 0 or "" and leaves ok_ false, so a caller can read every field and check
  // ok() once at the end.
  std::uint8_t u8() { return need(1) ? p_[at_++] : 0; }
  std::uint16_t u16() {
    if (!need(2)) return 0;
    const auto v = static_cast<std::uint16_t>(p_[at_] | p_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    if (!need(4)) return 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(p_[at_++]) << (8 * i);
    return v;
  }
  std::string text() {
    const std::size_t size = u16();
    // A length over longest_text is refused even when that many bytes follow, since put_text never
    // writes one.
    if (size > longest_text || !need(size)) {
      ok_ = false;
      return "";
    }
    std::string t(p_.begin() + static_cast<std::ptrdiff_t>(at_),
                  p_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return t;
  }

 private:
  // Once ok_ is false it stays false, so every later read fails too; the subtraction cannot wrap
  // because at_ only advances after this check passes.
  bool need(std::size_t n) {
    if (!ok_ || p_.size() - at_ < n) ok_ = false;
    return ok_;
  }
  const Packet &p_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

Packet encode_handshake(const HandshakeMessage &message) {
  Packet p(std::begin(magic), std::end(magic));
  p.push_back(static_cast<std::uint8_t>(message.greeting));
  switch (message.greeting) {
    case Greeting::hello:
      put_text(&p, message.credentials.version);
      put_text(&p, message.credentials.code);
      put_u32(&p, message.credentials.pictures);
      put_u16(&p, message.credentials.lag_ms);
      // The 64-bit rules go as two 32-bit halves, low half first; decode_handshake joins them the
      // same way.
      put_u32(&p, static_cast<std::uint32_t>(message.credentials.rules));
      put_u32(&p, static_cast<std::uint32_t>(message.credentials.rules >> 32));
      break;
    case Greeting::welcome:
      put_u16(&p, message.credentials.lag_ms);
      break;
    case Greeting::refused:
      put_text(&p, message.reason);
      break;
    case Greeting::start:
    case Greeting::alive:
      break;
  }
  return p;
}

bool decode_handshake(const Packet &packet, HandshakeMessage *message) {
  if (packet.size() < sizeof magic || std::memcmp(packet.data(), magic, sizeof magic) != 0)
    return false;
  // The magic is copied off so that Reader starts at the greeting byte.
  const Packet body(packet.begin() + sizeof magic, packet.end());
  Reader in(body);
  *message = HandshakeMessage{};
  message->greeting = static_cast<Greeting>(in.u8());
  switch (message->greeting) {
    case Greeting::hello:
      message->credentials.version = in.text();
      message->credentials.code = in.text();
      message->credentials.pictures = in.u32();
      message->credentials.lag_ms = in.u16();
      message->credentials.rules = in.u32();
      message->credentials.rules |= std::uint64_t{in.u32()} << 32;
      break;
    case Greeting::welcome:
      message->credentials.lag_ms = in.u16();
      break;
    case Greeting::refused:
      message->reason = in.text();
      break;
    case Greeting::start:
    case Greeting::alive:
      break;
    // A greeting byte of no known kind refuses the packet.
    default:
      return false;
  }
  // Bytes left over after the greeting's fields refuse it as well.
  return in.ok() && in.at_end();
}

// With host version "1.0" and joiner "1.1" the reason is "another version of the game (1.1 joining
// 1.0)", whatever else differs.
std::string refusal_reason(const Credentials &host, const Credentials &joiner) {
  if (joiner.version != host.version)
    return "another version of the game (" + joiner.version + " joining " + host.version + ")";
  if (joiner.rules != host.rules) return reason_other_rules;
  if (joiner.code != host.code) return "wrong code";
  if (joiner.pictures != host.pictures) return "other pictures";
  return "";
}
