#include "pc/bios/bios.h"

#include <map>
#include <stdexcept>

namespace pc::bios {

namespace {
std::map<const Machine*, Bios*>& Registry() {
  static std::map<const Machine*, Bios*> r;
  return r;
}
}  // namespace

Bios::Bios(Machine& m, BiosConfig cfg)
    : m_(m),
      video_(screen_),
      keyboard_(m),
      timer_(m),
      int10_(m, 0x10, [this](Regs& r) { video_.Handle(r); }),
      int16_(m, 0x16, [this](Regs& r) { keyboard_.Handle(r); }),
      int1a_(m, 0x1A, [this](Regs& r) { timer_.Handle(r); }),
      int33_(m, 0x33, [this](Regs& r) { mouse_.Handle(r); }) {
  mouse_.SetPresent(cfg.mousePresent);
  Registry()[&m] = this;
}

Bios::~Bios() {
  auto it = Registry().find(&m_);
  if (it != Registry().end() && it->second == this) Registry().erase(it);
}

Bios& InstallBios(Machine& m, BiosConfig cfg) { return m.Own(std::make_unique<Bios>(m, cfg)); }

Bios* FindBios(const Machine& m) {
  auto it = Registry().find(&m);
  return it == Registry().end() ? nullptr : it->second;
}

Bios& TheBios() {
  Bios* b = FindBios(M());
  if (!b) throw std::logic_error("no BIOS on this machine");
  return *b;
}

}  // namespace pc::bios
