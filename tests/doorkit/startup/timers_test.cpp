#include "doorkit/startup/timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "pc/sim/virtual_machine.h"

namespace door {
namespace {

using pc::sim::Seconds;

// The clock starts half a second into a second, so that whole seconds of
// virtual time read back as whole seconds of DOS time.
pc::sim::SimConfig At(uint8_t hour, uint8_t minute) {
  pc::sim::SimConfig cfg;
  cfg.time = {hour, minute, 0, 50};
  return cfg;
}

class TimersTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(At(12, 0)); }
  void TearDown() override {
    RipWriterStart();
    ResetCallInfo();
    SetProfile(StandardDoorProfile());
  }
  void Boot(const pc::sim::SimConfig& cfg) {
    vm.reset();
    vm = std::make_unique<pc::sim::VirtualMachine>(cfg);
    ResetCallInfo();
    SetProfile(StandardDoorProfile());
    CallInfo().ripActive = true;
    sent.clear();
    RipWriterStart([this](uint16_t n, const uint8_t* p) { sent.emplace_back(reinterpret_cast<const char*>(p), n); });
  }
  void Advance(int64_t s) { vm->Advance(Seconds(uint64_t(s))); }

  std::unique_ptr<pc::sim::VirtualMachine> vm;
  std::vector<std::string> sent;
};

// The time button at (400, 300), 100 x 12, as sent in one line.
std::string Button(const std::string& text, bool red) {
  return std::string("\x01|Y00000100|1B2S0C020PHC00") + (red ? "0F0F0F0804" : "000F0F0807") +
         "00000000000000|1UB48C00000000<>" + text + "\r\n";
}

TEST_F(TimersTest, CountdownCountsSecondsOfTheDay) {
  Countdown c;
  c.Init(20);
  Advance(19);
  EXPECT_EQ(c.Elapsed(), 19);
  EXPECT_EQ(c.Remaining(), 1);
  EXPECT_FALSE(c.Expired());
  Advance(1);
  EXPECT_TRUE(c.Expired());
  Advance(10);
  EXPECT_EQ(c.Remaining(), -10);

  c.Stop();
  Advance(100);
  EXPECT_EQ(c.Elapsed(), 30) << "Stop freezes the elapsed time";
}

TEST_F(TimersTest, PauseLeavesOutTheTimeBetweenPauseAndResume) {
  Countdown c;
  c.Init(600);
  Advance(10);
  c.Pause();
  Advance(30);
  EXPECT_EQ(c.Elapsed(), 10) << "a paused clock stands";
  c.Pause();  // a second pause banks nothing more
  c.Resume();
  Advance(5);
  EXPECT_EQ(c.Elapsed(), 15);
  c.Resume();  // not paused: start stays
  Advance(5);
  EXPECT_EQ(c.Elapsed(), 20);
  c.Pause();
  Advance(50);
  c.Resume();
  Advance(1);
  EXPECT_EQ(c.Elapsed(), 21);
}

TEST_F(TimersTest, CallOverMidnight) {
  Boot(At(23, 50));
  TimeLimit& t = CallTimeLimit();
  t.Start(30 * 60);
  Advance(20 * 60);
  EXPECT_EQ(t.Elapsed(), 1200);
  EXPECT_EQ(t.Remaining(), 600);

  // The same call, started from its logon time, read at 00:10.
  Boot(At(0, 10));
  t.StartAt(23, 50, 30 * 60);
  EXPECT_EQ(t.Elapsed(), 1200);
  EXPECT_EQ(t.Remaining(), 600);
  EXPECT_FALSE(t.Expired());
  Advance(600);
  EXPECT_TRUE(t.Expired());
}

TEST_F(TimersTest, UnlimitedTimeNeverExpires) {
  TimeLimit& t = CallTimeLimit();
  t.Start(10);
  Advance(11);
  EXPECT_TRUE(t.Expired());
  CallInfo().unlimitedTime = true;
  EXPECT_FALSE(t.Expired());
}

TEST_F(TimersTest, TickTimerCountsTheBiosWordAndWraps) {
  // Just below a 65536-tick boundary: the 16-bit word wraps on the way.
  vm->clock().SetTicks(0x1FFF8);
  TickTimer tt;
  tt.Init(20);
  EXPECT_EQ(tt.startTick, 0xFFF8);
  vm->Advance(pc::sim::Ticks(19));
  EXPECT_EQ(tt.Elapsed(), 19);
  EXPECT_FALSE(tt.Expired());
  vm->Advance(pc::sim::Ticks(1));
  EXPECT_TRUE(tt.Expired());

  TickTimer none;
  none.Init(0);
  EXPECT_TRUE(none.Expired());
}

TEST_F(TimersTest, RefreshShowsRoundedTimeLeft) {
  struct Case {
    int32_t left;
    const char* text;
    bool red;
  };
  const Case cases[] = {
      {90, "2 min", true},  {60, "1 min", true},  {59, "1 min", true},      {45, "1 min", true},
      {44, "45 sec", true}, {40, "45 sec", true}, {30, "45 sec", true},     {29, "30 sec", true},
      {15, "30 sec", true}, {14, "15 sec", true}, {1, "15 sec", true},      {0, "0 sec", true},
      {-5, "0 sec", true},  {-75, "0 sec", true}, {360, "6 min", false},    {301, "6 min", false},
      {300, "5 min", true}, {241, "5 min", true}, {7200, "120 min", false},
  };
  for (const Case& c : cases) {
    Boot(At(12, 0));
    TimeLimit& t = CallTimeLimit();
    t.Start(10000);
    Advance(10000 - c.left);
    t.Place(400, 300, 100, 12);
    t.Refresh();
    EXPECT_EQ(sent, (std::vector<std::string>{Button(c.text, c.red)})) << c.left << " seconds left";
  }
}

TEST_F(TimersTest, RefreshDrawsOnlyWhenTheValueChanges) {
  TimeLimit& t = CallTimeLimit();
  t.Start(600);
  t.Refresh();
  EXPECT_TRUE(sent.empty()) << "not shown before Place";

  t.Place(400, 300, 100, 12);
  t.Refresh();
  t.Refresh();
  Advance(59);  // 541 s: still 10 min
  t.Refresh();
  EXPECT_EQ(sent, (std::vector<std::string>{Button("10 min", false)}));
  Advance(1);  // 540 s: 9 min
  t.Refresh();
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back(), Button("9 min", false));

  t.ShowOff();
  Advance(60);
  t.Refresh();
  EXPECT_EQ(sent.size(), 2u) << "switched off";
  t.ShowOn();
  t.Refresh();
  EXPECT_EQ(sent.back(), Button("8 min", false));

  // Place always makes the next Refresh draw, same value or not.
  sent.clear();
  t.Place(0, 0, 100, 12);
  t.Refresh();
  t.Place(400, 300, 100, 12);
  t.Refresh();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "\x01|Y00000100|1B2S0C020PHC00000F0F080700000000000000|1U000000000000<>8 min\r\n");
  EXPECT_EQ(sent[1], Button("8 min", false));
}

TEST_F(TimersTest, RefreshSendsNothingToATextCaller) {
  CallInfo().ripActive = false;
  TimeLimit& t = CallTimeLimit();
  t.Start(600);
  t.Place(400, 300, 100, 12);
  t.Refresh();
  EXPECT_TRUE(sent.empty());
  CallInfo().ripActive = true;
  t.Refresh();
  EXPECT_EQ(sent, (std::vector<std::string>{Button("10 min", false)}));
}

TEST_F(TimersTest, UnlimitedTimeShowsNotApplicable) {
  CallInfo().unlimitedTime = true;
  TimeLimit& t = CallTimeLimit();
  t.Start(0);
  Advance(3600);
  t.Place(400, 300, 100, 12);
  t.Refresh();
  t.Refresh();
  EXPECT_EQ(sent, (std::vector<std::string>{Button("- n/a -", false)}));
}

TEST_F(TimersTest, PuzzleFormClearsStyleUntouchedWhenItSendsTheStyle) {
  struct Case {
    DoorProfile profile;
    bool clearedByDraw;
  };
  for (const Case& c : {Case{StandardDoorProfile(), false}, Case{PuzzleDoorProfile(), true}}) {
    Boot(At(12, 0));
    SetProfile(c.profile);
    TimeLimit& t = CallTimeLimit();
    t.Start(600);
    t.Place(400, 300, 100, 12);
    StyleUntouched() = true;
    t.Refresh();
    EXPECT_EQ(StyleUntouched(), !c.clearedByDraw);
    StyleUntouched() = true;
    t.Refresh();  // nothing to draw
    EXPECT_TRUE(StyleUntouched());
    EXPECT_EQ(sent.size(), 1u);
  }
}

// A wait may sleep SecondsUntilChange: nothing the button shows and not
// the expiry changes before then, and one of them changes right then.
TEST_F(TimersTest, SecondsUntilChangeIsTheNextRedrawOrTheEnd) {
  for (bool rip : {true, false}) {
    for (int32_t left : {1, 2, 14, 15, 16, 29, 44, 45, 46, 59, 60, 61, 62, 119, 120, 121, 300, 301, 7200}) {
      Boot(At(12, 0));
      CallInfo().ripActive = rip;
      TimeLimit& t = CallTimeLimit();
      t.Start(left + 10);
      Advance(10);
      t.Place(400, 300, 100, 12);
      t.Refresh();
      sent.clear();
      const int32_t d = t.SecondsUntilChange(60);
      ASSERT_GE(d, 1);
      Advance(d - 1);
      t.Refresh();
      EXPECT_TRUE(sent.empty() && !t.Expired()) << left << " s left, " << d << " s: changed early";
      Advance(1);
      t.Refresh();
      if (d < 60) {
        EXPECT_TRUE(!sent.empty() || t.Expired()) << left << " s left, " << d << " s: no change";
      }
      if (!rip) {
        EXPECT_EQ(d, std::min(left, 60)) << "a text caller's wait ends only with the time";
      }
    }
  }
  CallInfo().unlimitedTime = true;
  EXPECT_EQ(CallTimeLimit().SecondsUntilChange(60), 60);
}

TEST(RipRevision, EachPartComparedOnItsOwn) {
  struct Case {
    uint8_t major, minor;
    bool atLeast153;
  };
  for (Case c : {Case{1, 54, true}, Case{1, 53, true}, Case{1, 52, false}, Case{2, 0, false}, Case{0, 0, false}}) {
    ResetCallInfo();
    CallInfo().ripMajor = c.major;
    CallInfo().ripMinor = c.minor;
    EXPECT_EQ(RipRevisionAtLeast(1, 53), c.atLeast153) << int(c.major) << "." << int(c.minor);
  }
  ResetCallInfo();
}

}  // namespace
}  // namespace door
