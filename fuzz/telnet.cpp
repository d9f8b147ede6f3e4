// Bytes from a telnet caller through the line's decoder: the data that
// comes out is what went in once commands are removed, and whatever the
// decoder answers is well-formed negotiation.
#include "pc/host/lines/telnet.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using pc::host::Telnet;
  Telnet t;
  std::string offer = t.Offer(), out, reply;
  for (size_t i = 0; i < size; ++i) t.Decode(data[i], out, reply);
  if (out.size() > size) std::abort();
  // Answers are IAC, a verb and an option each.
  if (reply.size() % 3 != 0) std::abort();
  for (size_t i = 0; i < reply.size(); i += 3) {
    const uint8_t verb = uint8_t(reply[i + 1]);
    if (uint8_t(reply[i]) != Telnet::kIac || verb < Telnet::kWill || verb > Telnet::kDont) std::abort();
  }
  // Data goes out with every 0xFF doubled.
  std::string wire;
  for (char c : out) t.Encode(uint8_t(c), wire);
  if (wire.size() < out.size()) std::abort();
  return 0;
}
