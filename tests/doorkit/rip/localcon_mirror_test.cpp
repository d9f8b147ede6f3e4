// The mirror for a text caller: local redraws bracketed so that only
// changed cells go out, the banner, and the fidelity of the whole mirror
// checked on an independent terminal emulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "localcon_fixture.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"
#include "tests/support/pyte_screen.h"

namespace door {
namespace {

namespace bios = pc::bios;
namespace rt = pc::rt;
using testing::Caller;
using testing::MirrorPc;
using testing::Visible;

TEST(LocalDraw, RedrawThatChangesNothingSendsNothing) {
  MirrorPc pc(Caller::kText);
  std::string sent;
  pc.Run([&] {
    rt::TextColor(rt::Yellow);
    rt::TextBackground(rt::Blue);
    rt::GotoXY(1, 3);
    rt::Write("Score: 10");
    pc.Sent();
    BeginLocalDraw();
    rt::GotoXY(1, 3);
    rt::Write("Score: 10");
    // A whole window opened and closed inside the pair changes nothing.
    auto* w = new LocalWindow;
    w->Open(-1, -1, 20, 7, "Pause", 1, WindowColours{15, 1, 14, 1}, 2, 2, true);
    w->Close();
    EndLocalDraw();
    sent = pc.Sent();
    EXPECT_TRUE(MirrorStack().IsEmpty());
  });
  EXPECT_EQ(Visible(sent), "");
}

TEST(LocalDraw, OnlyChangedCellsReachTheCaller) {
  MirrorPc pc(Caller::kText);
  std::string sent;
  pc.Run([&] {
    rt::TextColor(rt::Yellow);
    rt::TextBackground(rt::Blue);
    rt::GotoXY(1, 3);
    rt::Write("Score: 10");
    rt::GotoXY(70, 20);
    pc.Sent();
    BeginLocalDraw();
    rt::GotoXY(1, 3);
    rt::Write("Score: 12");
    rt::TextColor(rt::LightRed);
    rt::GotoXY(40, 10);
    rt::Write("!");
    rt::GotoXY(70, 20);
    EndLocalDraw();
    sent = pc.Sent();
  });
  // The caller's cursor stood at (70, 20): the two cells, then back there.
  EXPECT_EQ(Visible(sent), "\\e[3;9H2\\e[10;40H\\e[31m!\\e[20;70H");
}

TEST(LocalDraw, NothingForLocalOrRipCallers) {
  for (Caller c : {Caller::kLocal, Caller::kRip}) {
    MirrorPc pc(c);
    pc.Run([&] {
      BeginLocalDraw();
      EXPECT_TRUE(MirrorStack().IsEmpty());
      EndLocalDraw();
    });
  }
}

TEST(ShowLocalBanner, LocalModeTopLineAndBannerRow) {
  MirrorPc pc(Caller::kLocal);
  pc.Run([&] {
    ShowLocalBanner();
    EXPECT_EQ(pc.screen().Text(0, 0, int(kBannerLocalMode.size())), kBannerLocalMode);
    EXPECT_EQ(pc.screen().Text(24, 0, 19), " User: Ada Lovelace");
    EXPECT_EQ(pc.screen().Text(24, 40, int(kBannerFixedLine.size())), kBannerFixedLine);
    EXPECT_EQ(pc.screen().At(24, 0).attr, 0x70);
    EXPECT_EQ(pc.screen().At(24, 79).attr, 0x70);
    EXPECT_EQ(rt::TextAttr(), 0x0F);
    EXPECT_EQ(rt::WindMax(), (23 << 8) | 79);
    EXPECT_EQ(rt::WhereX(), 1);
    EXPECT_EQ(rt::WhereY(), 1);
  });
}

TEST(ShowLocalBanner, TextCallerGetsTheTopLineButNotTheBannerRow) {
  MirrorPc pc(Caller::kText);
  std::string banner, after;
  pc.Run([&] {
    ShowLocalBanner();
    banner = pc.Sent();
    EXPECT_EQ(pc.screen().Text(24, 0, 19), " User: Ada Lovelace");
    rt::GotoXY(1, 3);
    rt::Write("Go");
    after = pc.Sent();
  });
  EXPECT_EQ(Visible(banner), Visible("\x1b[0m\x1b[2J" + std::string(kBannerNeedsRip)));
  // The caller's cursor is still at the end of the top line.
  EXPECT_EQ(Visible(after), "\\e[3;1H\\e[1mGo");
}

TEST(ShowLocalBanner, RipCallerUnderTheHostSeesNoTextAndGetsTheBackdrop) {
  MirrorPc pc(Caller::kRip);
  pc::Machine& m = pc.vm.machine();
  // The host's console redirection on 10h and 16h, and its control block
  // with the vectors it saved.
  std::vector<uint8_t> block(kHostBlockSize, 0);
  block[kHostHooksActive] = 1;
  auto putFar = [&](size_t at, pc::FarPtr p) {
    block[at] = uint8_t(p.off);
    block[at + 1] = uint8_t(p.off >> 8);
    block[at + 2] = uint8_t(p.seg);
    block[at + 3] = uint8_t(p.seg >> 8);
  };
  putFar(kHostSavedVideoVector, m.GetVector(0x10));
  putFar(kHostSavedKeyboardVector, m.GetVector(0x16));
  int mirrored = 0;
  pc::VectorHook hostVideo(m, 0x10, [&](pc::Regs& r) {
    ++mirrored;
    hostVideo.Chain(r);
  });
  pc::VectorHook hostKeys(m, 0x16, [&](pc::Regs& r) { hostKeys.Chain(r); });
  const pc::FarPtr blockAddr = m.Publish(block.data(), block.size());
  std::string rip;
  pc.Run([&] {
    CallInfo().underHost = true;
    SetHostVideoBlock(blockAddr);
    RipWriterStart([&](uint16_t n, const uint8_t* b) { rip.append(reinterpret_cast<const char*>(b), n); });
    mirrored = 0;
    ShowLocalBanner();
    EXPECT_EQ(m.GetVector(0x10), hostVideo.address());
  });
  EXPECT_EQ(mirrored, 0);
  EXPECT_EQ(pc.screen().Text(0, 0, int(kBannerCrudeCopy.size())), kBannerCrudeCopy);
  EXPECT_EQ(rip.rfind("\x01|1K", 0), 0u) << rip;
  EXPECT_NE(rip.find("|s"), std::string::npos) << rip;  // the fill pattern
  m.Unpublish(blockAddr);
}

// ---- fidelity ----

using RemoteCell = kr::testing::EmulatedCell;
using kr::testing::EmulatedScreen;

// A blank shows only its background.
bool SameLook(bios::Cell local, RemoteCell remote) {
  if (local.ch != remote.ch) return false;
  const bool blank = local.ch == ' ' || local.ch == 0 || local.ch == 0xFF;
  if (blank) return (local.attr & 0x70) == (remote.attr & 0x70);
  return local.attr == remote.attr;
}

// A game's kind of local drawing: banner, coloured text, boxes, nested
// windows with shadows and separators, a bracketed redraw, scrolling in
// a band and on the whole screen, cursor moves to the edges, a recolour
// made with the mirror off for the read.
void DrawScript() {
  ShowLocalBanner();
  rt::TextColor(rt::Yellow);
  rt::TextBackground(rt::Blue);
  rt::GotoXY(1, 3);
  rt::Write("Score: 10");
  rt::ClrEol();
  rt::TextColor(rt::LightCyan);
  rt::TextBackground(rt::Black);
  DrawLocalBox(true, true, 5, 5, 30, 12, 0xB1);
  DrawLocalBox(false, false, 40, 4, 60, 8, ' ');
  rt::GotoXY(10, 8);
  rt::TextColor(rt::White | rt::Blink);
  rt::TextBackground(rt::Red);
  rt::Write("blink!");
  rt::TextColor(rt::LightGreen);
  rt::TextBackground(rt::Black);
  rt::GotoXY(80, 10);
  rt::Write("Z");
  rt::GotoXY(1, 24);
  rt::Write("the last row");

  auto* one = new LocalWindow;
  one->Open(-1, -1, 30, 9, "Window One", 1, WindowColours{15, 1, 14, 1}, 2, 2, true);
  rt::WriteLn("First line");
  rt::Write("Second line, long enough to wrap inside");
  one->Separator(4, 1);
  auto* two = new LocalWindow;
  two->Open(20, 4, 25, 6, "Two", 2, WindowColours{0, 7, 0, 7}, 1, 1, false);
  rt::Write("inside two");
  two->Close();

  BeginLocalDraw();
  rt::Window(1, 1, 80, 24);
  rt::TextColor(rt::Yellow);
  rt::TextBackground(rt::Blue);
  rt::GotoXY(8, 3);
  rt::Write("12");
  rt::GotoXY(3, 22);
  rt::TextColor(rt::LightMagenta);
  rt::TextBackground(rt::Black);
  rt::Write("drawn with the mirror off");
  EndLocalDraw();
  one->Close();

  // Lines scrolling in a band of rows, then on the whole game screen.
  rt::Window(1, 14, 80, 20);
  rt::SetTextAttr(0x07);
  rt::GotoXY(1, 7);
  for (int i = 0; i < 4; ++i) rt::WriteLn("band line " + std::to_string(i));
  rt::Window(1, 1, 80, 24);
  rt::GotoXY(1, 24);
  rt::TextColor(rt::White);
  rt::WriteLn("scrolled off the bottom");
  rt::Write("and the new last row");
  bios::ScrollDown(1, 0x07, 4, 0, 9, 79);

  // A recolour: read with the mirror off, written back with it on.
  SwapRemoteConsoleVectors();
  bios::Cell c = bios::ReadCellAt(6, 12);
  bios::SetCursor(23, 5);
  SwapRemoteConsoleVectors();
  bios::WriteCellAt(6, 12, bios::Cell{c.ch, 0x2E});
  bios::WriteString(1, 15, 60, "string", 6, 0x5F);
  // The caller's bottom-right cell stays unwritten.
  bios::WriteCellAt(23, 79, bios::Cell{'#', 0x4F});
  rt::GotoXY(1, 1);
  rt::Write("top again");
}

TEST(MirrorFidelity, CallerScreenMatchesTheLocalScreen) {
  MirrorPc pc(Caller::kText);
  std::string bytes;
  pc.Run([&] {
    DrawScript();
    bytes = pc.Sent();
  });
  const auto remote = EmulatedScreen(bytes);
  ASSERT_EQ(remote.size(), 24u) << "the terminal emulator (python3-pyte) did not run";
  int same = 0, compared = 0;
  std::string diffs;
  for (int row = 0; row < 24; ++row) {
    ASSERT_EQ(remote[size_t(row)].size(), 80u);
    for (int col = 0; col < 80; ++col) {
      if (row == 23 && col == 79) continue;  // never written to the caller
      ++compared;
      const bios::Cell local = pc.screen().At(row, col);
      const RemoteCell rc = remote[size_t(row)][size_t(col)];
      if (SameLook(local, rc)) {
        ++same;
      } else if (diffs.size() < 2000) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "row %d col %d: local %02X/%02X caller %02X/%02X\n", row + 1, col + 1, local.ch,
                      local.attr, rc.ch, rc.attr);
        diffs += buf;
      }
    }
  }
  std::printf("mirror fidelity: %d of %d cells identical (%.2f%%), %zu bytes sent\n", same, compared,
              100.0 * same / compared, bytes.size());
  EXPECT_EQ(same, compared) << diffs;
}

}  // namespace
}  // namespace door
