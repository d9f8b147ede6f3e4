/*
 * Encodes and decodes a telnet stream byte by byte and answers option requests. The parser state
 * outlasts each call, so a command may be split across reads. Each option has a state per
 * direction, us_ for this side and him_ for the other, which decides the replies and whether a CR
 * sent gets a NUL.
 */
#include "pc/host/lines/telnet.h"

namespace pc::host {

void Telnet::Say(std::string& out, uint8_t verb, uint8_t opt) {
  out.push_back(char(kIac));
  out.push_back(char(verb));
  out.push_back(char(opt));
}

std::string Telnet::Offer() {
  std::string s;
  // Marked as pending, so the DO or WILL that accepts the offer is taken as agreement and gets no
  // reply.
  for (uint8_t opt : {kEcho, kSga, kBinary}) {
    us_[opt] = kWantYes;
  }
  for (uint8_t opt : {kSga, kBinary}) him_[opt] = kWantYes;
  Say(s, kWill, kEcho);
  Say(s, kWill, kSga);
  Say(s, kDo, kSga);
  Say(s, kWill, kBinary);
  Say(s, kDo, kBinary);
  return s;
}

void Telnet::AssumeNegotiated() {
  for (uint8_t opt : {kEcho, kSga, kBinary}) us_[opt] = kYes;
  for (uint8_t opt : {kSga, kBinary}) him_[opt] = kYes;
}

void Telnet::Encode(uint8_t b, std::string& wire) const {
  wire.push_back(char(b));
  if (b == kIac) {
    wire.push_back(char(kIac));
  } else if (b == '\r' && !binaryOut()) {
    wire.push_back('\0');  // a bare CR in NVT form
  }
}

void Telnet::Negotiate(uint8_t verb, uint8_t opt, std::string& reply) {
  switch (verb) {
    case kDo:
      if (!WeSupport(opt)) {
        Say(reply, kWont, opt);
      } else if (us_[opt] != kYes) {
        // From kWantYes our WILL has already gone out; only a request the other side started is
        // answered, which keeps the two ends from acknowledging each other endlessly.
        if (us_[opt] == kNo) Say(reply, kWill, opt);
        us_[opt] = kYes;
      }
      break;
    case kDont:
      // Only leaving kYes is confirmed; a DONT that refuses a pending offer needs no answer.
      if (us_[opt] == kYes) Say(reply, kWont, opt);
      us_[opt] = kNo;
      break;
    case kWill:
      if (!HeMaySupport(opt)) {
        Say(reply, kDont, opt);
      } else if (him_[opt] != kYes) {
        if (him_[opt] == kNo) Say(reply, kDo, opt);
        him_[opt] = kYes;
      }
      break;
    case kWont:
      if (him_[opt] == kYes) Say(reply, kDont, opt);
      him_[opt] = kNo;
      break;
  }
}

void Telnet::Decode(uint8_t b, std::string& data, std::string& reply) {
  switch (state_) {
    case kCr:
      // The telnet newline: CR NUL (RFC 854) and CR LF (what PuTTY and
      // others send for Enter, binary mode or not) are the one key CR.
      state_ = kData;
      if (b == 0 || b == '\n') return;
      [[fallthrough]];
    case kData:
      if (b == kIac) {
        state_ = kCommand;
      } else {
        data.push_back(char(b));
        if (b == '\r') state_ = kCr;
      }
      return;
    case kCommand:
      if (b == kIac) {
        data.push_back(char(kIac));
        state_ = kData;
      } else if (b >= kWill) {
        verb_ = b;
        state_ = kOption;
      } else if (b == kSb) {
        state_ = kSub;
      } else {
        state_ = kData;  // NOP, GA, AYT, ...: dropped
      }
      return;
    case kOption:
      Negotiate(verb_, b, reply);
      state_ = kData;
      return;
    case kSub:
      // Subnegotiation content is discarded up to IAC SE; a doubled IAC inside it returns to kSub.
      if (b == kIac) state_ = kSubIac;
      return;
    case kSubIac:
      state_ = b == kSe ? kData : kSub;
      return;
  }
}

}  // namespace pc::host
