#include "install/screen.h"

#include <cctype>
#include <string>

#include "bbsfiles/config.h"
#include "doorkit/comm/combackend.h"
#include "doorkit/comm/hostservice.h"
#include "install/screen_parts.h"
#include "pc/bios/video.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace install {

namespace {

namespace rt = pc::rt;

struct State {
  ScreenModes modes;
  bool insertMode = true;
  door::HotRegionList ownZones;
  door::HotRegionList* zones = nullptr;
  uint8_t lastFormAction = 0;
  bool direct = true;
};

State g;

// The do-nothing Ctrl-Break (1Bh) and Ctrl-C (23h) handlers.
door::com::OwnedHook g_breakHook, g_ctrlCHook;

}  // namespace

// ---- modes ----

ScreenModes& Modes() { return g.modes; }

// ---- zones ----

door::HotRegionList& CurrentZones() { return g.zones ? *g.zones : g.ownZones; }

door::HotRegionList* SetCurrentZones(door::HotRegionList* list) {
  door::HotRegionList* old = &CurrentZones();
  g.zones = list;
  return old;
}

ZoneScope::ZoneScope() : copy_(CurrentZones()), saved_(SetCurrentZones(&copy_)) {}
ZoneScope::~ZoneScope() { SetCurrentZones(saved_); }

uint8_t LastFormAction() { return g.lastFormAction; }
void SetLastFormAction(uint8_t action) { g.lastFormAction = action; }
bool InsertMode() { return g.insertMode; }
void SetInsertMode(bool on) { g.insertMode = on; }

// ---- start-up and the local exit ----

void ScreenStart() {
  g = State{};
  StartOutput();
  StartKeys();

  // /D or /B on the command line; the last one counts.
  bool chosen = false;
  for (int i = 1; i <= rt::ParamCount(); ++i) {
    const std::string arg = rt::ParamStr(i);
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    const char letter = char(std::toupper(uint8_t(arg[1])));
    if (letter == 'D' || letter == 'B') {
      g.direct = letter == 'D';
      chosen = true;
    }
  }
  if (!chosen && door::HostServicePresent()) {
    const pc::FarPtr block = door::HostGetInfoBlock();
    if (!block.IsNull()) {
      pc::Machine& m = pc::M();
      g.direct = m.PeekByte(pc::FarPtr{block.seg, uint16_t(block.off + 0x0D)}) != 0 &&
                 m.PeekByte(pc::FarPtr{block.seg, uint16_t(block.off + 0x0A)}) == 0;
    }
  }
  rt::SetDirectVideo(g.direct);

  g_breakHook.Install(0x1B, [](pc::Regs&) {});
  g_ctrlCHook.Install(0x23, [](pc::Regs&) {});
  if (rt::ProgramRunning())
    rt::AddExitProc([] {
      g_breakHook.Remove();
      g_ctrlCHook.Remove();
    });

  StartColours();
}

bool DirectScreenWrites() { return g.direct; }

void LocalExit() {
  const bool mono = pc::bios::GetMode().mode == pc::bios::kModeMonochrome;
  const uint16_t shape = mono ? pc::bios::kMonoCursor : pc::bios::kColourCursor;
  pc::bios::SetCursorShape(uint8_t(shape >> 8), uint8_t(shape & 0xFF));
  if (bbs::NodeFileOpen()) {
    bbs::NodeRecord& node = bbs::NodeBuffer();
    bbs::ReadNodeRecord(node, bbs::ThisNode());
    const uint8_t activity = node.Get(bbs::node::activity);
    if (activity >= 1 && activity <= 49) node.Set(bbs::node::activity, 0);
    bbs::WriteNodeRecord(node, bbs::ThisNode());
  }
  SetColour(1);
  bbs::CloseBbsFiles();
  ClearRows(25);
  rt::Halt(0);
}

}  // namespace install
