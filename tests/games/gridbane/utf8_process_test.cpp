// A text caller on a UTF-8 terminal (",utf8"): what gridbane's screen shows
// from the control range of code page 437 arrives as its Unicode glyph,
// while the line controls of the ANSI stream stay controls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/door_process.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
using kr::testing::Caller;
using kr::testing::DoorProcess;
using kr::testing::ReadFile;

constexpr size_t npos = std::string::npos;

TEST(GridbaneUtf8, MarkedCellArrivesAsTheDiamondGlyph) {
  kr::testing::ProgramDir d("gridbane", "GBANE.HSC");
  ASSERT_EQ(access(d.Binary().c_str(), X_OK), 0) << d.Binary() << " is not built";
  kr::testing::Launch l = kr::testing::TelnetDoor(d);
  l.env[0] += ",utf8";
  DoorProcess door(l);
  Caller c(kr::testing::ListenPort(d.stderrPath()));
  ASSERT_TRUE(c.connected());
  size_t at = c.WaitFor("Select A Skill Level:", 0, 30000ms);
  ASSERT_NE(at, npos) << ReadFile(d.stderrPath());
  ASSERT_NE(at = kr::testing::TypeUntil(c, "N", "Start Sweeping!", at), npos);
  // Covered cells (FAh) as middle dots, a box's corner (C9h) as its glyph.
  EXPECT_NE(c.data().find("\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7"), npos);
  EXPECT_NE(c.data().find("\u2554"), npos);
  const size_t before = c.data().size();
  ASSERT_NE(kr::testing::TypeUntil(c, " ", "\u2666", before), npos) << "the mark's diamond";  // marks the cursor's cell
  EXPECT_EQ(c.data().find('\x04'), npos) << "a raw 04h, which a UTF-8 terminal does not draw";
  // The stream's controls are still controls.
  EXPECT_NE(c.data().find("\x1b["), npos);
  EXPECT_NE(c.data().find("RIP?\x1b[!\r"), npos);
  at = c.data().size();
  ASSERT_NE(at = kr::testing::TypeUntil(c, "\x1b", "Abort this Grid?", at), npos);
  ASSERT_NE(kr::testing::TypeUntil(c, "Y", "Novice High Scores", at), npos);
  int code = -1;
  kr::testing::TypeUntilAnswered([&] { return c.Send("\x1b"); },
                                 [&](std::chrono::milliseconds limit) { return (code = door.Wait(limit)) != -1; });
  EXPECT_EQ(code, 0) << ReadFile(d.stderrPath());
}

}  // namespace
