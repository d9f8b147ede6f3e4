// The telnet side of a line (RFC 854, 855; options BINARY 856, ECHO 857,
// SGA 858): the offer made on connecting, 0xFF doubled on output, commands
// and negotiation removed from input with answers to what the other side
// asks, CR NUL and CR LF read as CR.
#pragma once
#include <cstdint>
#include <string>

namespace pc::host {

class Telnet {
 public:
  static constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
  static constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;

  // What a door's side says first: WILL ECHO, WILL SGA, DO SGA, WILL
  // BINARY, DO BINARY.
  std::string Offer();
  // A session someone else has negotiated, as a BBS leaves it for its
  // doors: it echoes and suppresses go-ahead, binary both ways. Nothing is
  // sent; the other side's later requests are answered from there.
  void AssumeNegotiated();
  // One data byte as it goes on the wire.
  void Encode(uint8_t byte, std::string& wire) const;
  // Bytes from the wire: data to `data`, answers to negotiation to `reply`.
  void Decode(uint8_t byte, std::string& data, std::string& reply);

  bool binaryOut() const { return us_[kBinary] == kYes; }
  bool binaryIn() const { return him_[kBinary] == kYes; }

 private:
  enum Q : uint8_t { kNo, kYes, kWantYes };
  enum State : uint8_t { kData, kCr, kCommand, kOption, kSub, kSubIac };
  static bool WeSupport(uint8_t opt) { return opt == kBinary || opt == kEcho || opt == kSga; }
  static bool HeMaySupport(uint8_t opt) { return opt == kBinary || opt == kSga; }
  void Negotiate(uint8_t verb, uint8_t opt, std::string& reply);
  static void Say(std::string& out, uint8_t verb, uint8_t opt);

  Q us_[256] = {};
  Q him_[256] = {};
  State state_ = kData;
  uint8_t verb_ = 0;
};

}  // namespace pc::host
