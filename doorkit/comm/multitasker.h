// Which multitasker the program runs under, giving time away while waiting,
// tick delays, and seconds of the day.
#pragma once
#include <cstdint>

namespace door {

enum MultitaskerKindCode : uint8_t {
  kNoMultitasker = 0,
  kDoubleDos = 1,
  kDesqview = 2,
  kWindowsStandard = 3,  // real or standard mode
  kWindowsEnhanced = 4,
  kOs2 = 5,
};

struct MultitaskerState {
  uint8_t kind = kNoMultitasker;
  uint8_t doubleDosState = 0;     // DoubleDOS status answer (kind 1 only)
  bool releaseCallUsable = true;  // int 2Fh AX = 1680h has not failed yet
  uint8_t delayMethod = 0;        // 0 BIOS clock service, 1 DOS clock, 2 tick counter
  uint8_t rememberedDay = 0;      // guarded date advance: DOS day at the end of the last delay; 0 = none
};

const MultitaskerState& Multitasker();

// Start-up: resets the state and finds the multitasker. The first test that
// answers decides: DESQview, Windows enhanced, Windows real/standard, OS/2,
// DoubleDOS.
void DetectMultitasker();

// What the serial driver and the host-service client do when they start:
// DOS function EBh under DoubleDOS with state 2.
void DoubleDosUnitStart();

// The BBS configuration may choose another delay method; an unknown one
// counts as method 0.
void SetDelayMethod(uint8_t method);

// Hands the rest of the time slice to the multitasker (or DOS's idle call),
// then idles the machine. Returns with interrupts enabled.
// `idleTicks`: how many tick boundaries the caller can wait before it looks
// again (a key wait wakes on any input anyway); delays keep 1.
void GiveUpTimeSlice(uint32_t idleTicks = 1);

// Waits for a tick boundary, then n more BIOS ticks (about 55 ms each),
// giving time away meanwhile; `eachSlice`, when given, runs after every
// slice given away (an animation's pause checks the carrier with it, so
// that a caller who hangs up is not waited for).
void DelayTicks(int n, void (*eachSlice)() = nullptr);

// Hours * 3600 + minutes * 60 + seconds from DOS's clock.
int32_t TimeOfDaySeconds();
// Seconds from `start` (a TimeOfDaySeconds value) until now, across one
// midnight.
int32_t SecondsSince(int32_t start);

// The BIOS tick count read straight from 0040:006Ch (a double word).
uint32_t BiosTickCount();
// Ticks forward from one tick count to another, across midnight.
uint32_t TicksBetween(uint32_t from, uint32_t to);

}  // namespace door
