/*
 * Turns a setting's text into a LineSpec. The text is cut at commas; the first piece picks the
 * endpoint and the others are applied to the same spec from left to right, so a repeated option
 * keeps its last value. The first piece that cannot be read ends the parse with a reason and no
 * spec.
 */
#include "pc/host/lines/line_spec.h"

#include <cstdlib>
#include <vector>

namespace pc::host {

namespace {

// Keeps empty pieces, so even empty text yields one element and the caller can read parts[0]
// unchecked; "pty," gives "pty" and "", and that empty option is then refused.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

bool ParseNumber(const std::string& s, int radix, long max, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, radix);
  // The whole string must be a number from 0 to max. One too big for long comes back as LONG_MAX,
  // which is above the limits used here. On failure *out is left untouched.
  if (*end || v < 0 || v > max) return false;
  *out = v;
  return true;
}

// "HOST:PORT", "[V6]:PORT" or just "PORT" (loopback).
bool ParseHostPort(const std::string& s, LineSpec& spec) {
  std::string host, port;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
  } else {
    // The last colon marks the port, so "::1:23" gives host "::1" and port "23" even without
    // brackets.
    size_t colon = s.rfind(':');
    if (colon == std::string::npos) {
      host = "127.0.0.1";
      port = s;
    } else {
      host = s.substr(0, colon);
      port = s.substr(colon + 1);
    }
  }
  long n = 0;
  if (host.empty() || !ParseNumber(port, 10, 65535, &n)) return false;
  spec.host = host;
  spec.port = port;
  return true;
}

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

bool ParseEndpoint(const std::string& ep, LineSpec& spec, std::string* error) {
  auto rest = [&](const char* prefix) -> std::optional<std::string> {
    std::string p = prefix;
    if (ep.compare(0, p.size(), p) == 0) return ep.substr(p.size());
    return std::nullopt;
  };
  if (ep == "stdio") {
    spec.kind = LineSpec::Kind::kStdio;
    return true;
  }
  if (ep == "pty") {
    spec.kind = LineSpec::Kind::kPty;
    return true;
  }
  if (!ep.empty() && ep[0] == '/') {
    spec.kind = LineSpec::Kind::kDevice;
    spec.path = ep;
    return true;
  }
  if (auto r = rest("fd:")) {
    long n = 0;
    if (!ParseNumber(*r, 10, 65535, &n)) return Fail(error, "fd: needs a descriptor number");
    spec.kind = LineSpec::Kind::kFd;
    spec.fd = int(n);
    return true;
  }
  struct Form {
    const char* prefix;
    LineSpec::Kind kind;
    bool telnet;
  };
  static const Form kForms[] = {
      {"telnet-listen:", LineSpec::Kind::kListen, true}, {"tcp-listen:", LineSpec::Kind::kListen, false},
      {"telnet:", LineSpec::Kind::kConnect, true},       {"tcp:", LineSpec::Kind::kConnect, false},
      {"connect:", LineSpec::Kind::kConnect, false},
  };
  // The prefixes include their colon, so "telnet:" cannot match "telnet-listen:..." and the
  // table's order does not matter.
  for (const Form& f : kForms) {
    if (auto r = rest(f.prefix)) {
      if (!ParseHostPort(*r, spec)) return Fail(error, std::string(f.prefix) + " needs ADDRESS:PORT");
      spec.kind = f.kind;
      spec.telnet = f.telnet;
      return true;
    }
  }
  return Fail(error, "unknown endpoint \"" + ep + "\"");
}

}  // namespace

std::optional<LineSpec> ParseLineSpec(const std::string& text, std::string* error) {
  std::vector<std::string> parts = Split(text, ',');
  LineSpec spec;
  if (!ParseEndpoint(parts[0], spec, error)) return std::nullopt;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& o = parts[i];
    // Without '=', key is the whole option and value is empty.
    size_t eq = o.find('=');
    std::string key = o.substr(0, eq), value = eq == std::string::npos ? "" : o.substr(eq + 1);
    long n = 0;
    if (o == "telnet") {
      spec.telnet = true;
    } else if (o == "utf8") {
      spec.utf8 = true;
    } else if (key == "timing" && (value == "on" || value == "off")) {
      spec.timing = value == "on";
    } else if (key == "base" && ParseNumber(value, 16, 0xFFF8, &n) && n > 0) {
      // Read as hex, so base=3E8 gives 0x3E8; zero fails the test above and ends as an unknown
      // option.
      spec.base = uint16_t(n);
    } else if (key == "irq" && ParseNumber(value, 10, 15, &n)) {
      spec.irq = int(n);
    } else if (key == "uart" && devices::ParseUartChip(value)) {
      spec.chip = devices::ParseUartChip(value);
    } else {
      Fail(error, "unknown option \"" + o + "\"");
      return std::nullopt;
    }
  }
  return spec;
}

}  // namespace pc::host
