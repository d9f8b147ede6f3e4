// A typist for tests and tools: keys queued here are typed into the BIOS
// key buffer at safe points, as fast as the buffer takes them, so a script
// longer than the 15-key buffer loses nothing.
#pragma once
#include <deque>
#include <string_view>

#include "pc/bios/keyboard.h"
#include "pc/machine/machine.h"

namespace pc::bios {

class ScriptedKeyboard {
 public:
  ScriptedKeyboard(Machine& m, KeyboardBios& kb);

  void Push(Key k) { queue_.push_back(k); }
  // Each byte as the key that types it.
  void PushText(std::string_view text);
  // An extended key (ASCII 0) by its scan code.
  void PushScan(uint8_t scanCode) { Push(Key{0, scanCode}); }
  // Keys not yet in the BIOS buffer.
  size_t Pending() const { return queue_.size(); }

 private:
  void Feed();
  KeyboardBios& kb_;
  std::deque<Key> queue_;
  Registration work_;
};

}  // namespace pc::bios
