#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"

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
    {RipSaveTextWindow, "$STW$", true},     {RipRestoreTextWindow, "$RTW$", true},
    {RipSaveMouseFields, "$SMF$", false},   {RipRestoreMouseFields, "$RMF$", false},
    {RipBlip, "$BLIP$", false},             {RipMusic, "$MUSIC$", false},
    {RipAlarm, "$ALARM$", true},            {RipPhaser, "$PHASER$", true},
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
      if (!var.needs153 || v.newer) expected.push_back("\x01|1\x1b" "0000" + std::string(var.name) + "\r\n");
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

TEST_F(RipTextVarsTest, CurtainWipeWithoutStepPaintsTheBandOnce) {
  RipCurtainWipe(0, 100, 0);
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|1G0000HS1E0000|1G001FHS2S001F|B001EHR1E\r\n"}));
}

}  // namespace
}  // namespace door
