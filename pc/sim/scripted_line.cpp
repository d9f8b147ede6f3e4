#include "pc/sim/scripted_line.h"

namespace pc::sim {

void ScriptedLine::SendAt(uint64_t at, const std::vector<uint8_t>& bytes) {
  // Bytes keep their order: none becomes available before one sent earlier.
  if (!queue_.empty() && queue_.back().at > at) at = queue_.back().at;
  for (uint8_t b : bytes) queue_.push_back(Pending{at, b});
  // An event at that time (or now), so that a machine moving its clock
  // stops there and the UART starts receiving at the right moment.
  wakes_.push_back(m_.ScheduleAt(at, [] {}));
}

void ScriptedLine::SendAt(uint64_t at, const std::string& bytes) {
  SendAt(at, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void ScriptedLine::SetInputs(bool devices::ModemInputs::*which, bool on) {
  inputs_.*which = on;
  wakes_.push_back(m_.ScheduleAt(m_.clock().Now(), [] {}));
}

std::string ScriptedLine::TakeReceived() {
  std::string out;
  out.swap(received_);
  receivedAt_.clear();
  return out;
}

bool ScriptedLine::Transmit(uint8_t byte) {
  if (!accepting_) return false;
  received_.push_back(char(byte));
  receivedAt_.push_back(m_.clock().Now());
  return true;
}

std::optional<uint8_t> ScriptedLine::Receive() {
  if (queue_.empty() || queue_.front().at > m_.clock().Now()) return std::nullopt;
  uint8_t b = queue_.front().byte;
  queue_.pop_front();
  return b;
}

void ScriptedLine::SetDtr(bool on) {
  if (dtr_ && !on) ++dtrDrops_;
  dtr_ = on;
}

}  // namespace pc::sim
