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
  const int port = kr::testing::FreePort();
  kr::testing::Launch l = kr::testing::TelnetDoor(d, port);
  l.env[0] += ",utf8";
  DoorProcess door(l);
  Caller c(port);
  ASSERT_TRUE(c.connected());
  size_t at = c.WaitFor("Select A Skill Level:", 0, 30000ms);
  ASSERT_NE(at, npos) << ReadFile(d.stderrPath());
  c.Send("N");
  ASSERT_NE(at = c.WaitFor("Start Sweeping!", at), npos);
  // Covered cells (FAh) as middle dots, a box's corner (C9h) as its glyph.
  EXPECT_NE(c.data().find("\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7"), npos);
  EXPECT_NE(c.data().find("\u2554"), npos);
  std::this_thread::sleep_for(100ms);
  const size_t before = c.data().size();
  c.Send(" ");  // marks the cursor's cell
  ASSERT_NE(c.WaitFor("\u2666", before), npos) << "the mark's diamond";
  EXPECT_EQ(c.data().find('\x04'), npos) << "a raw 04h, which a UTF-8 terminal does not draw";
  // The stream's controls are still controls.
  EXPECT_NE(c.data().find("\x1b["), npos);
  EXPECT_NE(c.data().find("RIP?\x1b[!\r"), npos);
  at = c.data().size();
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  ASSERT_NE(at = c.WaitFor("Abort this Grid?", at), npos);
  c.Send("Y");
  ASSERT_NE(c.WaitFor("Novice High Scores", at), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
  EXPECT_EQ(door.Wait(), 0) << ReadFile(d.stderrPath());
}

}  // namespace
