// The host's console redirection hooks and the brackets around drawing
// that must stay on the local screen.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "doorkit/startup/status.h"
#include "pc/runtime/console.h"
#include "terminal_fixture.h"

namespace door {
namespace {

using testing::Mode;
using testing::TerminalPc;

constexpr pc::FarPtr kHostVideo{0xC000, 0x0100}, kHostKeyboard{0xF000, 0x0200};

// The host's control block: "KRBBS", the hooks-active byte, and the
// vectors the host saved for 10h and 16h in its table.
struct HostBlock {
  std::array<uint8_t, 0x100> bytes{};
  explicit HostBlock(bool hooksActive) {
    std::memcpy(bytes.data(), "\x05KRBBS", 6);
    bytes[kHostHooksActive] = hooksActive ? 1 : 0;
    Put(kHostSavedVideoVector, kHostVideo);
    Put(kHostSavedKeyboardVector, kHostKeyboard);
  }
  void Put(size_t at, pc::FarPtr p) {
    bytes[at] = uint8_t(p.off);
    bytes[at + 1] = uint8_t(p.off >> 8);
    bytes[at + 2] = uint8_t(p.seg);
    bytes[at + 3] = uint8_t(p.seg >> 8);
  }
  pc::FarPtr Get(size_t at) const {
    return pc::FarPtr{uint16_t(bytes[at + 2] | bytes[at + 3] << 8), uint16_t(bytes[at] | bytes[at + 1] << 8)};
  }
};

struct Vectors {
  pc::FarPtr video, keyboard;
  friend bool operator==(const Vectors&, const Vectors&) = default;
};

Vectors Live() { return Vectors{pc::M().GetVector(0x10), pc::M().GetVector(0x16)}; }

int g_consoleSwaps = 0;
void CountConsoleSwap() { ++g_consoleSwaps; }

TEST(ToggleHostVideoHooks, ExchangesWithTheHostBlockForARipCallerUnderTheHostOnly) {
  struct Case {
    const char* name;
    Mode mode;
    bool hooksActive;
    bool publish;
    bool swaps;
  };
  const Case cases[] = {
      {"RIP caller under the host", Mode::kHostRip, true, true, true},
      {"text caller under the host", Mode::kHostText, true, true, false},
      {"hooks not active", Mode::kHostRip, false, true, false},
      {"no host block", Mode::kHostRip, true, false, false},
      {"RIP caller on the door's port", Mode::kRip, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalPc pc;
    HostBlock block(c.hooksActive);
    pc.Run(c.mode, [&] {
      if (c.publish) SetHostVideoBlock(pc.vm.machine().Publish(block.bytes.data(), block.bytes.size()));
      const Vectors own = Live();
      ToggleHostVideoHooks();
      if (c.swaps) {
        EXPECT_EQ(Live(), (Vectors{kHostVideo, kHostKeyboard}));
        EXPECT_EQ(block.Get(kHostSavedVideoVector), own.video);
        EXPECT_EQ(block.Get(kHostSavedKeyboardVector), own.keyboard);
      } else {
        EXPECT_EQ(Live(), own);
        EXPECT_EQ(block.Get(kHostSavedVideoVector), kHostVideo);
      }
      ToggleHostVideoHooks();
      EXPECT_EQ(Live(), own);
      EXPECT_EQ(block.Get(kHostSavedVideoVector), kHostVideo);
      EXPECT_EQ(block.Get(kHostSavedKeyboardVector), kHostKeyboard);
    });
  }
}

TEST(LocalOnlyDrawing, SwitchesOffTheMirrorThatWouldShowIt) {
  struct Case {
    const char* name;
    Mode mode;
    bool hostSwapped;
    int consoleSwaps;  // inside the bracket
  };
  const Case cases[] = {
      {"RIP caller under the host: host hooks", Mode::kHostRip, true, 0},
      {"text caller under the host: the host mirrors", Mode::kHostText, false, 0},
      {"text caller on the door's port: the remote console", Mode::kText, false, 1},
      {"RIP caller on the door's port: no mirror", Mode::kRip, false, 0},
      {"local mode", Mode::kLocal, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalPc pc;
    HostBlock block(true);
    g_consoleSwaps = 0;
    pc.Run(c.mode, [&] {
      SetHostVideoBlock(pc.vm.machine().Publish(block.bytes.data(), block.bytes.size()));
      SetRemoteConsoleSwap(&CountConsoleSwap);
      const Vectors own = Live();
      {
        LocalOnlyDrawing local;
        EXPECT_EQ(Live() == (Vectors{kHostVideo, kHostKeyboard}), c.hostSwapped);
        EXPECT_EQ(g_consoleSwaps, c.consoleSwaps);
      }
      EXPECT_EQ(Live(), own);
      EXPECT_EQ(g_consoleSwaps, 2 * c.consoleSwaps);
    });
  }
}

// The host mirrors what the door writes through the video BIOS to a caller
// without RIPscrip; only a RIP caller's status line is kept off it.
TEST(ShowLocalStatus, ReachesTheHostsMirrorForATextCaller) {
  struct Case {
    const char* name;
    Mode mode;
    bool mirrored;
  };
  const Case cases[] = {
      {"text caller under the host", Mode::kHostText, true},
      {"RIP caller under the host", Mode::kHostRip, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalPc pc;
    std::string mirrored;
    pc.Run(c.mode, [&] {
      pc::rt::SetDirectVideo(false);
      StatusStart();
      // The host's video hook in front of the BIOS, as the host left it.
      pc::VectorHook host(pc.vm.machine(), 0x10, [&](pc::Regs& r) {
        if (r.ah() == 0x09 || r.ah() == 0x0A || r.ah() == 0x0E) mirrored += char(r.al());
        host.Chain(r);
      });
      HostBlock block(true);
      block.Put(kHostSavedVideoVector, host.previous());
      block.Put(kHostSavedKeyboardVector, pc::M().GetVector(0x16));
      SetHostVideoBlock(pc.vm.machine().Publish(block.bytes.data(), block.bytes.size()));
      const Vectors before = Live();
      ShowLocalStatus("Your move.");
      EXPECT_EQ(Live(), before);
      SetHostVideoBlock(pc::FarPtr{});
    });
    EXPECT_EQ(mirrored.find("Your move.") != std::string::npos, c.mirrored) << "[" << mirrored << "]";
  }
}

}  // namespace
}  // namespace door
