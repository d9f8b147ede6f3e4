// Inside the remote console: what its three parts share. The video
// translator (remotecon_video.cpp), the keyboard merger
// (remotecon_keys.cpp) and the vectors and control block (remotecon.cpp)
// work on one console state.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "doorkit/comm/remotecon.h"
#include "pc/bios/keyboard.h"
#include "pc/machine/machine.h"

namespace door::remotecon {

inline constexpr uint8_t kVideo = 0x10, kKeyboard = 0x16, kDos = 0x21;
inline constexpr uint8_t kNone = 0xFF;

struct CursorPos {
  uint8_t row = 0, col = 0;
  friend bool operator==(CursorPos, CursorPos) = default;
};

struct Handlers {
  pc::HandlerRef video, keyboard, dos;
};

struct ConsoleState {
  bool started = false;
  bool installed = false;
  pc::FarPtr blockAddr{};

  // Colour memory.
  uint8_t lastAttr = kNone;
  uint8_t lastFg = 7, lastBg = 0;
  bool lastBold = false, lastBlink = false;

  // Where the caller's cursor stands. Normally on the local cursor, or one
  // column right of it (`ahead`). After the console was off while the
  // local cursor moved, it stands at `remote` until the next output.
  bool ahead = false;
  bool displaced = false;
  CursorPos remote;
  // Noted when a swap takes the console off.
  bool suspended = false;
  CursorPos remoteAtSuspend;

  int16_t pendingLf = 0;
  uint8_t markerRow = kNone;
  bool noLfSeen = true;
  uint16_t depth = 0;
  uint8_t busy = 0;
  CursorPos saved;

  // A caller's key whose sequence a poll (function 01h) decoded, until it
  // is read.
  std::optional<pc::bios::Key> decoded;

  std::array<pc::FarPtr, 3> aside{};
  pc::FarPtr previousDos{};
  pc::FarPtr videoHook{}, keyboardHook{}, dosHook{};
  // The machine the console started on, and its handlers (owned by that
  // machine, so that they go with it).
  pc::Machine* machine = nullptr;
  Handlers* handlers = nullptr;
};

// The process's one console (remotecon.cpp).
extern ConsoleState g;

// The local cursor, read through the previous video service.
CursorPos LocalCursor();
// The caller's cursor as the translator believes it to be.
CursorPos RemoteCursor();

}  // namespace door::remotecon
