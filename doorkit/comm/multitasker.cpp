#include "doorkit/comm/multitasker.h"

#include "doorkit/startup/profile.h"
#include "pc/machine/machine.h"

namespace door {

namespace {

MultitaskerState g;

// Every service below is reached through its vector, so a multitasker (or a
// test's stand-in for one) answers it.
pc::Regs Call(uint8_t vector, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  pc::Intr(vector, r);
  return r;
}

constexpr uint8_t kDos = 0x21;

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

// Reading the BIOS clock service consumed the midnight flag DOS would have
// used to change its date, so the date moves on here.
void AdvanceDosDate() {
  pc::Regs d = Call(kDos, 0x2A00);  // get date: CX year, DH month, DL day
  int year = d.cx, month = d.dh(), day = d.dl();
  if (Profile().guardedDateAdvance && (g.rememberedDay == 0 || day != g.rememberedDay)) return;
  if (month < 1 || month > 12) return;
  if (++day > DaysInMonth(month, year)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  Call(kDos, 0x2B00, uint16_t(year), uint16_t((month << 8) | day));  // set date
}

// Int 1Ah, AH = 0: the tick count in CX:DX, AL non-zero once past midnight.
uint32_t ReadBiosClock() {
  pc::Regs r = Call(0x1A, 0x0000);
  if (r.al() != 0) AdvanceDosDate();
  return (uint32_t(r.cx) << 16) | r.dx;
}

// DOS function 2Ch: hundredths of a second in DL.
uint8_t ReadHundredths() { return Call(kDos, 0x2C00).dl(); }

// Waits, without giving time away, until `read` changes once; returns the
// new reading. A spin that only reads the clock idles the machine to the
// next tick now and then, which is where the reading changes.
template <class Read>
auto WaitForChange(Read read) {
  constexpr int kSpinsBeforeIdle = 64;
  auto first = read();
  for (int spins = 0;; ++spins) {
    auto now = read();
    if (now != first) return now;
    if (spins >= kSpinsBeforeIdle) {
      pc::M().Idle();
      spins = 0;
    }
  }
}

}  // namespace

const MultitaskerState& Multitasker() { return g; }

void DetectMultitasker() {
  g = MultitaskerState{};
  if (Call(kDos, 0x2B01, 0x4445, 0x5351).al() != 0xFF) {  // set date "DESQ"
    g.kind = kDesqview;
  } else if (uint8_t al = Call(0x2F, 0x1600).al(); al != 0x00 && al != 0x80) {
    g.kind = kWindowsEnhanced;
  } else if (Call(0x2F, 0x4680).ax == 0) {
    g.kind = kWindowsStandard;
  } else if (Call(kDos, 0x3000).al() == 20) {  // OS/2 reports DOS 20.x
    g.kind = kOs2;
  } else if (Call(kDos, 0xE400).al() != 0) {
    g.kind = kDoubleDos;
  }
  if (g.kind == kDoubleDos) {
    g.doubleDosState = Call(kDos, 0xE400).al();
    if (g.doubleDosState == 2) Call(kDos, 0xEA00);
  }
}

void DoubleDosUnitStart() {
  if (g.kind == kDoubleDos && g.doubleDosState == 2) Call(kDos, 0xEB00);
}

void SetDelayMethod(uint8_t method) { g.delayMethod = method <= 2 ? method : 0; }

void GiveUpTimeSlice(uint32_t idleTicks) {
  if (g.kind == kDesqview) {
    Call(0x15, 0x1000);
  } else if (g.kind == kDoubleDos) {
    Call(kDos, 0xEE01);  // give away one slice
  } else {
    bool released = false;
    if (g.releaseCallUsable) {
      released = Call(0x2F, 0x1680).al() == 0;
      if (!released) g.releaseCallUsable = false;
    }
    if (!released) Call(0x28, 0);  // DOS idle
  }
  pc::EnableInterrupts();
  pc::M().Idle(idleTicks);
}

void DelayTicks(int n, void (*eachSlice)()) {
  const auto slice = [eachSlice] {
    GiveUpTimeSlice();
    if (eachSlice) eachSlice();
  };
  switch (g.delayMethod) {
    case 1: {
      int32_t left = int32_t(n) * 5 + n / 2;  // hundredths
      uint8_t prev = WaitForChange(ReadHundredths);
      while (left > 0) {
        slice();
        uint8_t now = ReadHundredths();
        left -= now >= prev ? now - prev : (100 - prev) + now;
        prev = now;
      }
      break;
    }
    case 2: {
      uint32_t first = WaitForChange(BiosTickCount);
      if (n > 0) {
        do {
          slice();
        } while (TicksBetween(first, BiosTickCount()) < uint32_t(n));
      }
      break;
    }
    default: {
      int32_t left = n;
      uint32_t prev = WaitForChange(ReadBiosClock);
      while (left > 0) {
        slice();
        uint32_t now = ReadBiosClock();
        left -= int32_t(TicksBetween(prev, now));
        prev = now;
      }
      break;
    }
  }
  if (Profile().guardedDateAdvance) g.rememberedDay = Call(kDos, 0x2A00).dl();
}

int32_t TimeOfDaySeconds() {
  pc::Regs t = Call(kDos, 0x2C00);  // CH hour, CL minute, DH second
  return int32_t(t.ch()) * 3600 + int32_t(t.cl()) * 60 + t.dh();
}

int32_t SecondsSince(int32_t start) {
  int32_t now = TimeOfDaySeconds();
  return now >= start ? now - start : 86400 - start + now;
}

uint32_t BiosTickCount() {
  // Low word then high word; read again if the high word moved in between.
  for (;;) {
    uint16_t high = pc::M().PeekWord(pc::FarPtr{0x0040, 0x006E});
    uint16_t low = pc::M().PeekWord(pc::FarPtr{0x0040, 0x006C});
    if (pc::M().PeekWord(pc::FarPtr{0x0040, 0x006E}) == high) return (uint32_t(high) << 16) | low;
  }
}

uint32_t TicksBetween(uint32_t from, uint32_t to) { return to >= from ? to - from : to + pc::kTicksPerDay - from; }

}  // namespace door
