/*
 * Puts handlers in front of the video, keyboard and DOS interrupts, and publishes a control block
 * whose table keeps the vectors they displaced. RemoteConsoleStart publishes the block,
 * InstallRemoteConsole fills the slots and hooks the vectors, and SwapRemoteConsoleVectors trades
 * live vectors with slots to switch the console off and on. Removal must run before g and the
 * block are reset, since what it gives back is kept in them.
 */
#include "doorkit/comm/remotecon.h"

#include <array>
#include <cstring>
#include <memory>

#include "doorkit/comm/callerkeys.h"
#include "doorkit/comm/comservice.h"
#include "doorkit/comm/remotecon_state.h"
#include "doorkit/comm/terminal.h"
#include "pc/machine/machine.h"
#include "pc/runtime/program.h"

namespace door {

using namespace remotecon;

ConsoleState remotecon::g;

namespace {

// The block as other programs read it.
std::array<uint8_t, kBlockSize> g_block{};

struct Hooked {
  uint8_t vector;
  uint8_t spare;
};
// The order here also indexes hooks[] in InstallRemoteConsole and g.aside, so all three must
// agree.
constexpr Hooked kHooked[3] = {{kVideo, kVideoSpare}, {kKeyboard, kKeyboardSpare}, {kDos, kDosSpare}};

// ---- the saved-vector table ----

uint8_t* Slot(uint8_t n) { return g_block.data() + kBlockVectorTable + size_t(n & 0x7F) * 4; }

pc::FarPtr GetSlot(uint8_t n) {
  // Slot folds the number into the table's 128 entries of four bytes: interrupt 21h lies at 13h +
  // 84h = 97h, and A1h would share that slot.
  const uint8_t* p = Slot(n);
  return pc::FarPtr{uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8))};
}

void SetSlot(uint8_t n, pc::FarPtr v) {
  uint8_t* p = Slot(n);
  p[0] = uint8_t(v.off);
  p[1] = uint8_t(v.off >> 8);
  p[2] = uint8_t(v.seg);
  p[3] = uint8_t(v.seg >> 8);
}

void ResetBlock() {
  g_block.fill(0);
  static constexpr char kName[] = "KRBBS";
  g_block[0] = 5;
  std::memcpy(g_block.data() + 1, kName, 5);
}

// Starts a console afresh without losing the published block, the start mark or the machine, which
// belong to the unit start and not to one installation.
void ResetConsoleState() {
  ConsoleState fresh;
  fresh.blockAddr = g.blockAddr;
  fresh.started = g.started;
  fresh.machine = g.machine;
  g = fresh;
}

void Publish() {
  ResetBlock();
  g.blockAddr = pc::M().Publish(g_block.data(), g_block.size());
  SetComServiceControlBlock(g.blockAddr);
}

void Withdraw() {
  if (!g.blockAddr.IsNull()) pc::M().Unpublish(g.blockAddr);
  // The 7Eh service is given nil as well, so that it is not left with an address already
  // unpublished.
  SetComServiceControlBlock(pc::FarPtr{});
  g.blockAddr = {};
  g.started = false;
}

}  // namespace

// ---- the DOS hook ----

void RemoteDosHook(pc::Regs& r) {
  if (r.ah() == kConsoleBlockQuery) {
    r.ax = g.blockAddr.seg;
    r.bx = g.blockAddr.off;
    r.cx = kConsoleBlockMark;
    return;
  }
  // previousDos is copied once at installation, so swaps, which rewrite the slot, do not change
  // where these calls go.
  pc::M().CallFar(g.previousDos, r);
}

// ---- installation ----

void RemoteConsoleStart() {
  // What a program on another machine left is that machine's business.
  if (g.machine == &pc::M()) {
    if (g.installed) RemoveRemoteConsole();
    if (g.started) Withdraw();
  }
  g = ConsoleState{};
  g.machine = &pc::M();
  ClearCallerReadAhead();
  Publish();
  g.started = true;
  SetRemoteConsoleSwap(&SwapRemoteConsoleVectors);
  if (pc::rt::ProgramRunning())
    pc::rt::AddExitProc([] {
      RemoveRemoteConsole();
      Withdraw();
    });
}

void InstallRemoteConsole() {
  if (!g.started) RemoteConsoleStart();
  if (g.installed) return;
  ResetConsoleState();
  pc::Machine& m = pc::M();
  g.handlers = &m.Own(std::make_unique<Handlers>());
  g.handlers->video = m.InstallHandler(RemoteVideoHook);
  g.handlers->keyboard = m.InstallHandler(RemoteKeyboardHook);
  g.handlers->dos = m.InstallHandler(RemoteDosHook);
  g.videoHook = g.handlers->video.address();
  g.keyboardHook = g.handlers->keyboard.address();
  g.dosHook = g.handlers->dos.address();
  const pc::FarPtr hooks[3] = {g.videoHook, g.keyboardHook, g.dosHook};
  for (int i = 0; i < 3; ++i) {
    const Hooked& h = kHooked[i];
    pc::FarPtr old = m.GetVector(h.vector);
    SetSlot(h.vector, old);
    // The spare's own vector is kept too, so that removal gives it back.
    SetSlot(h.spare, m.GetVector(h.spare));
    // The spare must hold the old service before the hook goes live, because the hooks reach that
    // service through it.
    m.SetVector(h.spare, old);
    m.SetVector(h.vector, hooks[i]);
    g.aside[i] = old;
  }
  g.previousDos = GetSlot(kDos);
  g.installed = true;
  SetRemoteConsoleSwap(&SwapRemoteConsoleVectors);
}

void RemoveRemoteConsole() {
  if (!g.installed) return;
  pc::Machine& m = pc::M();
  // The copies taken at installation win over whatever a swap left in the
  // slots. Each vector and its spare get back exactly what they held, a
  // nil vector too.
  for (int i = 0; i < 3; ++i) SetSlot(kHooked[i].vector, g.aside[i]);
  for (int i = 2; i >= 0; --i) {
    const Hooked& h = kHooked[i];
    m.SetVector(h.vector, GetSlot(h.vector));
    m.SetVector(h.spare, GetSlot(h.spare));
    SetSlot(h.vector, {});
    SetSlot(h.spare, {});
  }
  // Released only after the vectors are restored, so that an interrupt cannot arrive at a handler
  // that is gone.
  g.handlers->video.Reset();
  g.handlers->keyboard.Reset();
  g.handlers->dos.Reset();
  g.handlers = nullptr;
  g.videoHook = g.keyboardHook = g.dosHook = {};
  g.installed = false;
}

void SwapRemoteConsoleVectors() {
  if (!g.installed) return;
  pc::Machine& m = pc::M();
  // The live video vector tells which half of the pair this call is. The caller's cursor has to be
  // noted before the exchange takes the console off.
  const bool wasOn = m.GetVector(kVideo) == g.videoHook;
  if (wasOn) {
    g.remoteAtSuspend = RemoteCursor();
    g.suspended = true;
  }
  for (const Hooked& h : kHooked) {
    pc::FarPtr live = m.GetVector(h.vector);
    m.SetVector(h.vector, GetSlot(h.vector));
    SetSlot(h.vector, live);
  }
  if (g.suspended && m.GetVector(kVideo) == g.videoHook) {
    // Back on: the caller's cursor is where it was left; the local one
    // may have moved meanwhile.
    g.suspended = false;
    const CursorPos cur = LocalCursor();
    const CursorPos rem = g.remoteAtSuspend;
    g.ahead = g.displaced = false;
    // With the local cursor at row 5, column 10, a remote column of 10 on that row sets neither
    // flag, 11 sets ahead, and 12 sets displaced and keeps the position in g.remote.
    if (rem == cur) {
    } else if (rem.row == cur.row && rem.col == cur.col + 1) {
      g.ahead = true;
    } else {
      g.displaced = true;
      g.remote = rem;
    }
  }
}

bool RemoteConsoleInstalled() { return g.installed; }

pc::FarPtr RemoteConsoleBlock() { return g.blockAddr; }

// For a hooked interrupt the answer depends on the moment: the displaced service while the console
// is on, the hook itself while it is swapped off, and nil after removal.
pc::FarPtr RemoteConsoleSavedVector(uint8_t n) { return GetSlot(n); }

}  // namespace door
