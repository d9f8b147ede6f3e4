// A scripted caller for whole-program runs on the virtual machine: a
// terminal that answers what it receives, step by step.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/comm/terminal.h"
#include "pc/sim/virtual_machine.h"

namespace kr::testing {

// A caller's terminal that reacts to what it receives: each step waits for
// its trigger text to arrive (after the previous step fired) and answers
// with its reply 50 ms later. A RIPscrip terminal also answers the query.
class ReactiveCaller : public pc::sim::ScriptedLine {
 public:
  // `reply`: the RIPscrip terminal's answer to the query (the reference
  // terminal's by default; SyncTERM answers "RIPSCRIP015410").
  ReactiveCaller(pc::Machine& m, bool rip, std::string reply = "RIPSCRIP015400")
      : ScriptedLine(m), ripReply(std::move(reply)), m_(m), rip_(rip) {}

  // What the terminal answers to the RIPscrip query.
  std::string ripReply;
  // Makes an answer from everything received so far.
  using Maker = std::function<std::string(const std::string&)>;

  // Answers `reply` `delayMs` after `trigger` arrived.
  ReactiveCaller& On(std::string trigger, std::string reply, uint64_t delayMs = 50) {
    steps_.push_back({std::move(trigger), {{delayMs, std::move(reply), {}}}});
    return *this;
  }
  // Answers what `make` builds from everything received so far, `delayMs`
  // after `trigger` arrived (a click made from the mouse fields on screen).
  ReactiveCaller& OnMade(std::string trigger, Maker make, uint64_t delayMs = 50) {
    steps_.push_back({std::move(trigger), {{delayMs, {}, std::move(make)}}});
    return *this;
  }
  // One more answer of the last step, made `delayMs` after its trigger from
  // everything received by then.
  ReactiveCaller& AlsoMade(Maker make, uint64_t delayMs) {
    steps_.back().replies.push_back({delayMs, {}, std::move(make)});
    return *this;
  }
  // One more answer of the last step, `delayMs` after its trigger.
  ReactiveCaller& Also(std::string reply, uint64_t delayMs) {
    steps_.back().replies.push_back({delayMs, std::move(reply), {}});
    return *this;
  }
  // Drops the carrier once `trigger` arrived.
  ReactiveCaller& HangUpOn(std::string trigger) {
    steps_.push_back({std::move(trigger), {}, true});
    return *this;
  }

  bool Transmit(uint8_t byte) override {
    if (!ScriptedLine::Transmit(byte)) return false;
    const std::string& got = received();
    if (rip_ && got.ends_with(door::kRipQuery)) SendAt(m_.clock().Now() + pc::sim::Millis(50), ripReply);
    if (next_ < steps_.size() && got.size() - from_ >= steps_[next_].trigger.size() &&
        got.ends_with(steps_[next_].trigger)) {
      const Step& s = steps_[next_++];
      from_ = got.size();
      fired_.push_back(got.size());
      if (s.hangUp) {
        SetCarrier(false);
      } else {
        for (const Reply& r : s.replies) {
          const uint64_t at = m_.clock().Now() + pc::sim::Millis(r.delay);
          if (r.make) {
            made_.push_back({at, r.make});
          } else {
            SendAt(at, r.text);
          }
        }
      }
    }
    return true;
  }

  // Answers made at their time, from what arrived until then.
  std::optional<uint8_t> Receive() override {
    const uint64_t now = m_.clock().Now();
    for (size_t i = 0; i < made_.size();) {
      if (made_[i].at > now) {
        ++i;
        continue;
      }
      const Maker make = made_[i].make;
      made_.erase(made_.begin() + long(i));
      Send(make(received()));
    }
    return ScriptedLine::Receive();
  }

  // How many steps fired, and where in received() each one did.
  size_t stepsFired() const { return next_; }
  const std::vector<size_t>& firedAt() const { return fired_; }
  // Where `text` first arrived after step `afterStep` fired (-1: from the
  // start); npos when it did not.
  size_t Find(const std::string& text, int afterStep = -1) const {
    return received().find(text, afterStep < 0 ? 0 : fired_.at(size_t(afterStep)));
  }
  // The bytes received between two steps (-1: the start / the end).
  std::string Between(int fromStep, int toStep) const {
    const size_t a = fromStep < 0 ? 0 : fired_.at(size_t(fromStep));
    const size_t b = toStep < 0 || size_t(toStep) >= fired_.size() ? received().size() : fired_.at(size_t(toStep));
    return received().substr(a, b - a);
  }

 private:
  struct Reply {
    uint64_t delay;
    std::string text;
    Maker make;  // when set, makes the text at its time
  };
  struct Step {
    std::string trigger;
    std::vector<Reply> replies;
    bool hangUp = false;
  };
  pc::Machine& m_;
  bool rip_;
  std::vector<Step> steps_;
  struct Made {
    uint64_t at;
    Maker make;
  };
  std::vector<Made> made_;
  size_t next_ = 0;
  size_t from_ = 0;
  std::vector<size_t> fired_;
};

}  // namespace kr::testing
