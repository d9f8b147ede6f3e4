// What the dialogs need of the local console mirror: a centred boxed window
// with a centred title and a double frame, and the bracket around local
// drawing (the text caller's mirror update, and the host's video hooks
// swapped out for a RIP caller under the host).
#pragma once
#include <string_view>

#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/localcon.h"
#include "pc/runtime/console.h"

namespace door {

class LocalDrawScope {
 public:
  LocalDrawScope() {
    BeginLocalDraw();
    ToggleHostVideoHooks();
  }
  ~LocalDrawScope() {
    ToggleHostVideoHooks();
    EndLocalDraw();
  }
  LocalDrawScope(const LocalDrawScope&) = delete;
  LocalDrawScope& operator=(const LocalDrawScope&) = delete;

 private:
  // What is drawn is a screen, not messages for the sysop's log.
  pc::rt::ScreenRows rows_;
};

// A LocalWindow opened centred, title centred, double frame, cursor hidden.
class LocalBox {
 public:
  LocalBox() = default;
  LocalBox(const LocalBox&) = delete;
  LocalBox& operator=(const LocalBox&) = delete;
  ~LocalBox() { Close(); }

  void Open(int width, int height, std::string_view title, const WindowColours& c) {
    window_ = new LocalWindow();
    window_->Open(-1, -1, width, height, title, 1, c, 2, 2, true);
  }
  // Closing frees the window. Nothing when not open.
  void Close() {
    if (!window_) return;
    window_->Close();
    window_ = nullptr;
  }
  int InnerWidth() const { return window_ ? window_->InnerWidth() : 0; }

 private:
  LocalWindow* window_ = nullptr;
};

}  // namespace door
