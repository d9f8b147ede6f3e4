#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "tests/support/rip_canvas.h"

namespace door {
namespace {

class RipTextVarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCallInfo();
    RipWriterStart([this](uint16_t n, const uint8_t* p) { sent.emplace_back(reinterpret_cast<const char*>(p), n); });
  }
  void TearDown() override {
    RipWriterStart();
    ResetCallInfo();
  }
  std::vector<std::string> sent;
};

struct Variable {
  void (*send)();
  const char* name;
  bool needs153;
};
const Variable kVariables[] = {
    {RipSaveTextWindow, "$STW$", true},   {RipRestoreTextWindow, "$RTW$", true},
    {RipSaveMouseFields, "$SMF$", false}, {RipRestoreMouseFields, "$RMF$", false},
    {RipBlip, "$BLIP$", false},           {RipMusic, "$MUSIC$", false},
    {RipAlarm, "$ALARM$", true},          {RipPhaser, "$PHASER$", true},
};

TEST_F(RipTextVarsTest, VariablesAreQueuedAsImmediateQueries) {
  struct Version {
    uint8_t major, minor;
    bool newer;
  };
  for (Version v : {Version{1, 54, true}, Version{1, 52, false}}) {
    CallInfo().ripMajor = v.major;
    CallInfo().ripMinor = v.minor;
    for (const Variable& var : kVariables) {
      sent.clear();
      var.send();
      EXPECT_TRUE(sent.empty()) << var.name << ": only queued";
      RipFlush();
      std::vector<std::string> expected;
      if (!var.needs153 || v.newer)
        expected.push_back(
            "\x01|1\x1b"
            "0000" +
            std::string(var.name) + "\r\n");
      EXPECT_EQ(sent, expected) << var.name << " for " << int(v.major) << "." << int(v.minor);
    }
  }
}

TEST_F(RipTextVarsTest, CurtainWipeOfTheBackdrop) {
  RipCurtainWipe(0, 334, 16);
  // d = 167, middle 167, 11 passes of two copies; the band after the first.
  const std::string up = "|1G000GHS4N0000";    // (0,16)-(640,167) onto line 0
  const std::string down = "|1G004OHS8U0054";  // (0,168)-(640,318) onto line 184
  const std::string band = "|B0047HR53";       // (0,151)-(639,183)
  const std::vector<std::string> expected = {
      "\x01" + up + down + band + up + down + "\r\n",
      "\x01" + up + down + up + down + up + "\r\n",
      "\x01" + down + up + down + up + down + "\r\n",
      "\x01" + up + down + up + down + up + "\r\n",
      "\x01" + down + up + down + "\r\n",
  };
  EXPECT_EQ(sent, expected);
}

// The wipe on a terminal without RIP_COPY_REGION: the band of the first pass,
// then per pass the rows the copies would have moved it to, clipped to the
// wiped rows.
TEST_F(RipTextVarsTest, CurtainWipeWithoutCopiesPaintsBarsOutwards) {
  CallInfo().ripTerminal = RipTerminal::kCompat;
  RipCurtainWipe(0, 334, 16);
  const std::vector<std::string> expected = {
      // (0,151)-(639,183); (0,135)-(639,150) and (0,184)-(639,199); ...
      "\x01|B0047HR53|B003RHR46|B0054HR5J|B003BHR3Q|B005KHR5Z|B002VHR3A|B0060HR6F\r\n",
      "\x01|B002FHR2U|B006GHR6V|B001ZHR2E|B006WHR7B|B001JHR1Y|B007CHR7R|B0013HR1I\r\n",
      // ... the last pass: (0,0)-(639,6) and (0,328)-(639,334).
      "\x01|B007SHR87|B000NHR12|B0088HR8N|B0007HR0M|B008OHR93|B0000HR06|B0094HR9A\r\n",
  };
  EXPECT_EQ(sent, expected);
}

// What matters is the picture: over any screen the bars leave exactly what
// the copies leave, the backdrop's pattern over rows 0-334 and the rows
// below untouched.
TEST_F(RipTextVarsTest, CurtainWipeWithoutCopiesLeavesTheSamePicture) {
  struct Case {
    int32_t top, bottom, step;
  };
  for (Case c : {Case{0, 334, 16}, Case{0, 334, 8}, Case{40, 301, 24}, Case{10, 30, 16}}) {
    kr::testing::RipCanvas before;
    for (int y = 0; y < before.kHeight; ++y)
      for (int x = 0; x < before.kWidth; ++x) before.Set(x, y, uint8_t((x * 7 + y * 13) % 16));
    std::string streams[2];
    for (RipTerminal kind : {RipTerminal::kFull, RipTerminal::kCompat}) {
      CallInfo().ripTerminal = kind;
      sent.clear();
      RipFillPattern(96, 148, 132, 100, 20, 148, 100, 7, 8);
      RipCurtainWipe(c.top, c.bottom, c.step);
      for (const std::string& line : sent) streams[int(kind)] += line;
    }
    kr::testing::RipCanvas full = before, compat = before, bar = before;
    full.Draw(streams[0]);
    compat.Draw(streams[1]);
    EXPECT_EQ(kr::testing::CountRipCommands(streams[0], "1G"), 2 * size_t((c.bottom - c.top) / 2 / c.step + 1));
    EXPECT_TRUE(kr::testing::NoRipCopyRegion(streams[1]));
    EXPECT_TRUE(full == compat) << c.top << "-" << c.bottom << " by " << c.step << ": " << full.FirstDifference(compat);
    // The whole band at once (a step beyond half the rows paints the one
    // band, which reaches past them).
    if (c.step > (c.bottom - c.top) / 2) continue;
    sent.clear();
    RipFillPattern(96, 148, 132, 100, 20, 148, 100, 7, 8);
    RipBar(0, c.top, 639, c.bottom);
    RipFlush();
    bar.Draw(sent.at(0));
    EXPECT_TRUE(full == bar) << c.top << "-" << c.bottom << ": " << full.FirstDifference(bar);
  }
}

TEST_F(RipTextVarsTest, CurtainWipeWithoutStepPaintsTheBandOnce) {
  RipCurtainWipe(0, 100, 0);
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|1G0000HS1E0000|1G001FHS2S001F|B001EHR1E\r\n"}));
}

}  // namespace
}  // namespace door
