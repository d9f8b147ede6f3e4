// The remote console's hooks: vectors moved to the spares and back, the
// control block and its saved-vector table, the swap pair, the DOS filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/comm/comservice.h"
#include "doorkit/comm/remotecon.h"
#include "pc/bios/video.h"
#include "pc/dos/dos.h"
#include "remotecon_fixture.h"

namespace door {
namespace {

namespace bios = pc::bios;
using testing::ConsolePc;
using testing::Visible;

struct Vectors {
  pc::FarPtr v10, v16, v21, v7a, v7c, v7d;
  friend bool operator==(const Vectors&, const Vectors&) = default;
};

Vectors Read(pc::Machine& m) {
  return {m.GetVector(0x10), m.GetVector(0x16), m.GetVector(0x21),
          m.GetVector(0x7A), m.GetVector(0x7C), m.GetVector(0x7D)};
}

pc::FarPtr FarAt(const uint8_t* p) { return pc::FarPtr{uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8))}; }

TEST(RemoteConsoleVectors, InstallMovesServicesToTheSparesAndRemoveGivesAllBack) {
  ConsolePc pc;
  pc::Machine& m = pc.vm.machine();
  const pc::FarPtr spare7c{0x1234, 0x0010};
  m.SetVector(0x7C, spare7c);  // something already on a spare
  const Vectors before = Read(m);
  pc.Run([&] {
    const Vectors on = Read(m);
    EXPECT_NE(on.v10, before.v10);
    EXPECT_NE(on.v16, before.v16);
    EXPECT_NE(on.v21, before.v21);
    EXPECT_EQ(on.v7a, before.v10);
    EXPECT_EQ(on.v7c, before.v16);
    EXPECT_EQ(on.v7d, before.v21);

    // The block: "KRBBS", and the table at 13h with the slots of 10h at
    // 53h and of 16h at 6Bh.
    const auto* block = static_cast<const uint8_t*>(m.Resolve(RemoteConsoleBlock(), kBlockSize));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 6), "\x05KRBBS");
    EXPECT_EQ(FarAt(block + 0x53), before.v10);
    EXPECT_EQ(FarAt(block + 0x6B), before.v16);
    EXPECT_EQ(FarAt(block + 0x13 + 0x21 * 4), before.v21);
    EXPECT_EQ(RemoteConsoleSavedVector(0x10), before.v10);

    // Swapping takes the hooks off and puts them back.
    SwapRemoteConsoleVectors();
    EXPECT_EQ(m.GetVector(0x10), before.v10);
    EXPECT_EQ(m.GetVector(0x16), before.v16);
    EXPECT_EQ(m.GetVector(0x21), before.v21);
    EXPECT_EQ(FarAt(block + 0x53), on.v10);
    SwapRemoteConsoleVectors();
    EXPECT_EQ(Read(m), on);

    // Removed in the middle of a swap: the slots copied aside still win.
    SwapRemoteConsoleVectors();
    RemoveRemoteConsole();
    EXPECT_EQ(Read(m), before);
    EXPECT_FALSE(RemoteConsoleInstalled());
    EXPECT_TRUE(RemoteConsoleSavedVector(0x10).IsNull());
    RemoveRemoteConsole();  // twice is harmless
    EXPECT_EQ(Read(m), before);

    // Installed again, it goes at the end of the program.
    InstallRemoteConsole();
    InstallRemoteConsole();  // a second install changes nothing
    EXPECT_EQ(m.GetVector(0x7A), before.v10);
  });
  EXPECT_EQ(Read(m), before);
}

TEST(RemoteConsoleVectors, DosFilterAnswersC7hAndPassesTheRestOn) {
  ConsolePc pc;
  pc.Run([&] {
    pc::Regs r;
    r.ax = 0xC700;
    pc::Intr(0x21, r);
    EXPECT_EQ(r.cx, 0x6B72);
    EXPECT_EQ((pc::FarPtr{r.ax, r.bx}), RemoteConsoleBlock());
    EXPECT_FALSE(RemoteConsoleBlock().IsNull());

    uint8_t major = 0, minor = 0;
    pc::dos::Version(major, minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 22);

    // The game's own 7Eh service answers the same block.
    pc::Regs s;
    s.ax = 0x00C7;
    pc::Intr(kComServiceVector, s);
    EXPECT_EQ(s.cx, 0x6B72);
    EXPECT_EQ((pc::FarPtr{s.ax, s.bx}), RemoteConsoleBlock());
  });
}

TEST(RemoteConsoleVectors, SwappedOffNothingReachesTheCaller) {
  ConsolePc pc;
  std::string off, on;
  pc.Run([&] {
    bios::WriteCharAttr('a', 0x07);
    pc.Sent();
    SwapRemoteConsoleVectors();
    bios::SetCursor(10, 10);
    bios::WriteCharAttr('b', 0x1F, 5);
    bios::ScrollUp(0, 0x07, 0, 0, 24, 79);
    off = pc.Sent();
    SwapRemoteConsoleVectors();
    // Back on: the caller's cursor is still one right of (0, 0), so a move
    // relative to it still works.
    bios::SetCursor(0, 2);
    bios::WriteCharAttr('c', 0x07);
    on = pc.Sent();
  });
  EXPECT_EQ(Visible(off), "");
  EXPECT_EQ(Visible(on), "\\e[1;3Hc");
  EXPECT_EQ(pc.vm.screen().Text(10, 10, 5), "     ");  // the local screen had it all
}

TEST(RemoteConsoleVectors, BackOnWithTheLocalCursorMovedTheNextWriteIsPlaced) {
  ConsolePc pc;
  std::string sent;
  pc.Run([&] {
    bios::SetCursor(3, 3);
    bios::WriteCharAttr('a', 0x07);
    bios::SetCursor(3, 4);
    pc.Sent();
    SwapRemoteConsoleVectors();
    bios::SetCursor(7, 0);
    SwapRemoteConsoleVectors();
    bios::WriteCharAttr('b', 0x07);
    // Relative moves count from where the caller's cursor really is.
    bios::SetCursor(8, 0);
    sent = pc.Sent();
  });
  EXPECT_EQ(Visible(sent), "\\e[8;1Hb\\r\\n");
}

TEST(RemoteConsoleVectors, WithoutTheConsoleTheScreenIsLocalOnly) {
  ConsolePc pc;
  std::string sent;
  pc.Run(
      [&] {
        bios::WriteCharAttr('a', 0x07, 3);
        SwapRemoteConsoleVectors();  // not installed: nothing
        sent = pc.Sent();
      },
      /*install=*/false);
  EXPECT_EQ(sent, "");
}

}  // namespace
}  // namespace door
