// RIPscrip terminal detection against scripted terminals on the line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal_fixture.h"

namespace door {
namespace {

using pc::sim::Millis;
using pc::sim::Seconds;
using pc::sim::Ticks;
using testing::Mode;
using testing::TerminalPc;

const std::string kQuery(kRipQuery);
const std::string kErase = "\x1b[K";

TEST(RipReply, ParsesTemplateAndDigits) {
  struct Case {
    const char* reply;
    bool complete;
    uint8_t major, minor, revision;
  };
  const Case cases[] = {
      {"RIPSCRIP015400", true, 1, 54, 0},
      {"RIPSCRIP000000", true, 0, 0, 0},
      {"RIPSCRIP991299", true, 99, 12, 99},
      {"RIPSCRIX015400", false, 0, 0, 0},
      {"RIPSCRIP01A400", false, 0, 0, 0},
      {"RIPSCRIP01540", false, 0, 0, 0},    // short
      {"RIPSCRIP0154000", false, 0, 0, 0},  // long
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RipReply r = ParseRipReply(c.reply);
    EXPECT_EQ(r.complete, c.complete) << c.reply;
    EXPECT_EQ(r.major, c.major) << c.reply;
    EXPECT_EQ(r.minor, c.minor) << c.reply;
    EXPECT_EQ(r.revision, c.revision) << c.reply;
  }
  EXPECT_TRUE(RipReplyCharFits(7, 'P'));
  EXPECT_FALSE(RipReplyCharFits(7, 'X'));
  EXPECT_TRUE(RipReplyCharFits(8, '0'));
  EXPECT_FALSE(RipReplyCharFits(8, 'P'));
  EXPECT_FALSE(RipReplyCharFits(14, '0'));
}

// A terminal that answers each query it receives: `answer(n)` gives the
// pieces of the reply to the n-th query (0-based), each after a delay
// counted from the moment the query was complete.
struct Piece {
  uint64_t delay;
  std::string bytes;
};
using Answer = std::function<std::vector<Piece>(int n)>;

class ScriptedTerminal {
 public:
  ScriptedTerminal(TerminalPc& pc, Answer answer) : pc_(pc), answer_(std::move(answer)) {
    work_ = pc.vm.machine().AddSafePointWork([this] { Look(); });
  }
  int queries() const { return queries_; }

 private:
  void Look() {
    const std::string& got = pc_.line.received();
    size_t at;
    while ((at = got.find(kQuery, scanned_)) != std::string::npos) {
      scanned_ = at + kQuery.size();
      for (const Piece& p : answer_(queries_)) pc_.line.SendAt(pc_.Now() + p.delay, p.bytes);
      ++queries_;
    }
  }
  TerminalPc& pc_;
  Answer answer_;
  size_t scanned_ = 0;
  int queries_ = 0;
  pc::Registration work_;
};

struct Detected {
  bool rip = false;
  uint8_t major = 0xEE, minor = 0xEE, revision = 0xEE;
  std::string leftOver;  // caller bytes still waiting afterwards
  uint64_t startedAt = 0;
};

// Detection `delayTicks` after the port opened.
Detected Detect(TerminalPc& pc, int tries, int delayTicks = 0) {
  Detected d;
  EXPECT_EQ(pc.Run(Mode::kText,
                   [&] {
                     if (delayTicks) DelayTicks(delayTicks);
                     d.startedAt = pc.Now();
                     d.rip = DetectRipTerminal(d.major, d.minor, d.revision, tries);
                     DelayTicks(2);  // the rest of a reply arrives
                     while (ComCharReady()) d.leftOver.push_back(char(ComReadChar()));
                   }),
            0);
  return d;
}

std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DetectRipTerminal, RepliesDecideAndEveryTryEndsWithEraseToEndOfLine) {
  struct Case {
    const char* name;
    std::string reply;
    int tries;
    bool rip;
    uint8_t major, minor, revision;
    int queries;
    std::string leftOver;
  };
  const Case cases[] = {
      {"RIP 1.54", "RIPSCRIP015400", 2, true, 1, 54, 0, 1, ""},
      {"major 00", "RIPSCRIP000000", 2, false, 0, 0, 0, 2, ""},
      // Stops at the wrong character: what follows it is still waiting.
      {"eighth character wrong", "RIPSCRIX015400", 1, false, 0, 0, 0, 1, "015400"},
      {"letter among the digits", "RIPSCRIP01A400", 1, false, 0, 0, 0, 1, "400"},
      // A longer reply: the 14 characters decide, the rest is not read.
      {"trailing bytes", "RIPSCRIP015300\r\n", 1, true, 1, 53, 0, 1, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalPc pc;
    ScriptedTerminal term(pc, [&](int) { return std::vector<Piece>{{Millis(200), c.reply}}; });
    Detected d = Detect(pc, c.tries);
    EXPECT_EQ(d.rip, c.rip);
    EXPECT_EQ(d.major, c.major);
    EXPECT_EQ(d.minor, c.minor);
    EXPECT_EQ(d.revision, c.revision);
    EXPECT_EQ(term.queries(), c.queries);
    EXPECT_EQ(pc.line.received(), Times(kQuery + kErase, c.queries));
    EXPECT_EQ(d.leftOver, c.leftOver);
  }
}

TEST(DetectRipTerminal, WrongCharacterEndsTheTryAtOnce) {
  TerminalPc pc;
  ScriptedTerminal term(pc, [](int) { return std::vector<Piece>{{Millis(100), "RIPSCRIX"}}; });
  Detect(pc, 1);
  const auto& at = pc.line.receivedAt();
  ASSERT_EQ(pc.line.received(), kQuery + kErase);
  // The erase follows the X within a few ticks, long before the 2 s
  // time-out of a last try.
  uint64_t queryDone = at[kQuery.size() - 1];
  EXPECT_LT(at[kQuery.size()] - queryDone, Millis(100) + Ticks(3));
}

TEST(DetectRipTerminal, EchoingTerminalIsNotRipAfterTwoTriesWithPauseBeforeTheLast) {
  TerminalPc pc;
  // Echoes every byte it receives, 20 ms later.
  size_t echoed = 0;
  pc::Registration echo = pc.vm.machine().AddSafePointWork([&] {
    const std::string& got = pc.line.received();
    if (got.size() > echoed) {
      pc.line.SendAt(pc.Now() + Millis(20), got.substr(echoed));
      echoed = got.size();
    }
  });
  Detected d = Detect(pc, 2);
  EXPECT_FALSE(d.rip);
  EXPECT_EQ(d.major, 0);
  ASSERT_EQ(pc.line.received(), Times(kQuery + kErase, 2));
  const auto& at = pc.line.receivedAt();
  size_t firstEraseEnd = kQuery.size() + kErase.size() - 1;
  size_t secondQuery = firstEraseEnd + 1;
  // The 8-tick pause, then the line is let go quiet (the echo of the rest
  // of the query and of the erase is thrown away) before the second query.
  EXPECT_GE(at[secondQuery] - at[firstEraseEnd], Ticks(8));
  EXPECT_LT(at[secondQuery] - at[firstEraseEnd], Seconds(2));
}

TEST(DetectRipTerminal, QueryWaitsForTheLineToGoQuietAtMostTenSeconds) {
  struct Case {
    uint64_t noiseUntil;  // a byte every 30 ms from 200 ms (the port is open) until then
    bool fromNoiseEnd;    // the query time counts from the end of the noise, else from the start
    uint64_t queryFrom, queryBy;
    bool rip;
  };
  const Case cases[] = {
      {Millis(1500), true, 0, Ticks(5), true},
      // A line that keeps talking: the query goes after 10 s anyway.
      {Seconds(20), false, Seconds(10), Seconds(10) + Ticks(4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noiseUntil);
    TerminalPc pc;
    for (uint64_t t = Millis(200); t < c.noiseUntil; t += Millis(30)) pc.line.SendAt(t, "x");
    ScriptedTerminal term(pc, [](int) { return std::vector<Piece>{{Millis(100), "RIPSCRIP015400"}}; });
    Detected d = Detect(pc, 2, 4);  // the noise has begun
    ASSERT_GE(pc.line.receivedAt().size(), kQuery.size());
    uint64_t from = c.fromNoiseEnd ? c.noiseUntil : d.startedAt;
    uint64_t queryAt = pc.line.receivedAt()[0];
    EXPECT_GE(queryAt, from + c.queryFrom);
    EXPECT_LE(queryAt, from + c.queryBy);
    if (c.rip) {
      EXPECT_TRUE(d.rip);
      EXPECT_EQ(term.queries(), 1);  // the noise never reached the reply
    }
  }
}

TEST(DetectRipTerminal, ReplyTimeOutsThreeSecondsThenTwoOnTheLastTry) {
  TerminalPc pc;
  Detected d = Detect(pc, 2);  // nobody answers
  EXPECT_FALSE(d.rip);
  ASSERT_EQ(pc.line.received(), Times(kQuery + kErase, 2));
  const auto& at = pc.line.receivedAt();
  const size_t n = kQuery.size() + kErase.size();
  uint64_t wait1 = at[kQuery.size()] - at[kQuery.size() - 1];
  uint64_t wait2 = at[n + kQuery.size()] - at[n + kQuery.size() - 1];
  // Counted in whole BIOS ticks: within a tick of the seconds.
  EXPECT_GE(wait1, Seconds(3) - Ticks(1));
  EXPECT_LT(wait1, Seconds(3) + Ticks(2));
  EXPECT_GE(wait2, Seconds(2) - Ticks(1));
  EXPECT_LT(wait2, Seconds(2) + Ticks(2));
}

TEST(DetectRipTerminal, FirstByteOnTheLastTryExtendsTheTimeOutToThreeSeconds) {
  struct Case {
    uint64_t restAt;  // when the rest of the reply comes
    bool rip;
  };
  for (Case c : {Case{Millis(2500), true}, Case{Millis(3500), false}}) {
    TerminalPc pc;
    ScriptedTerminal term(pc, [&](int) {
      return std::vector<Piece>{{Millis(1000), "RIPS"}, {c.restAt, "CRIP015400"}};
    });
    Detected d = Detect(pc, 1);
    EXPECT_EQ(d.rip, c.rip) << c.restAt;
  }
}

TEST(DetectRipTerminal, NoOpenPortSendsNothing) {
  TerminalPc pc;
  bool rip = true;
  uint8_t major = 9, minor = 9, revision = 9;
  uint64_t took = 0;
  EXPECT_EQ(pc.Run(Mode::kLocal,
                   [&] {
                     uint64_t t0 = pc.Now();
                     rip = DetectRipTerminal(major, minor, revision, 2);
                     took = pc.Now() - t0;
                   }),
            0);
  EXPECT_LT(took, Ticks(1));  // at once
  EXPECT_FALSE(rip);
  EXPECT_EQ(major + minor + revision, 0);
  EXPECT_EQ(pc.line.received(), "");
}

TEST(DetectRipTerminal, CarrierLostWhileWaitingForTheReplyEndsTheProgram) {
  TerminalPc pc;
  pc.vm.At(Seconds(1), [&] { pc.line.SetCarrier(false); });
  bool returned = false;
  EXPECT_EQ(pc.Run(Mode::kText,
                   [&] {
                     uint8_t a, b, c;
                     DetectRipTerminal(a, b, c, 2);
                     returned = true;
                   }),
            1);
  EXPECT_FALSE(returned);
  EXPECT_EQ(pc.line.received(), kQuery);
}

}  // namespace
}  // namespace door
