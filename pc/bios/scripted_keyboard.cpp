/*
 * Feed runs at safe points and types from the front of the queue until Type refuses a key, which
 * stays queued.
 */
#include "pc/bios/scripted_keyboard.h"

namespace pc::bios {

ScriptedKeyboard::ScriptedKeyboard(Machine& m, KeyboardBios& kb)
    : kb_(kb), work_(m.AddSafePointWork([this] { Feed(); })) {}

void ScriptedKeyboard::PushText(std::string_view text) {
  for (char c : text) Push(KeyOfChar(uint8_t(c)));
}

void ScriptedKeyboard::Feed() {
  while (!queue_.empty() && kb_.Type(queue_.front())) queue_.pop_front();
}

}  // namespace pc::bios
