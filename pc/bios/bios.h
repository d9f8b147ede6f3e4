// The BIOS of one machine: the text screen and video services (10h), the
// key buffer and keyboard services (16h), the clock (1Ah) and the mouse
// driver (33h), each installed on its vector so that later code can hook
// it. The services go away with the machine.
#pragma once
#include "pc/bios/keyboard.h"
#include "pc/bios/mouse.h"
#include "pc/bios/screen.h"
#include "pc/bios/timer.h"
#include "pc/bios/video.h"
#include "pc/machine/machine.h"

namespace pc::bios {

struct BiosConfig {
  // A mouse driver answers on 33h.
  bool mousePresent = false;
};

class Bios {
 public:
  Bios(Machine& m, BiosConfig cfg);
  ~Bios();
  Bios(const Bios&) = delete;
  Bios& operator=(const Bios&) = delete;

  Machine& machine() { return m_; }
  Screen& screen() { return screen_; }
  VideoBios& video() { return video_; }
  KeyboardBios& keyboard() { return keyboard_; }
  MouseDriver& mouse() { return mouse_; }

 private:
  Machine& m_;
  Screen screen_;
  VideoBios video_;
  KeyboardBios keyboard_;
  TimerBios timer_;
  MouseDriver mouse_;
  VectorHook int10_, int16_, int1a_, int33_;
};

// Installs the BIOS on a machine (owned by it) and returns it.
Bios& InstallBios(Machine& m, BiosConfig cfg = {});
// The BIOS installed on a machine, or nullptr.
Bios* FindBios(const Machine& m);
// The BIOS of the current machine; a logic_error when there is none.
Bios& TheBios();

}  // namespace pc::bios
