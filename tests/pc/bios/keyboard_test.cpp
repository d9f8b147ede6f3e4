/*
 * Checks the BIOS keyboard and tick services and the mouse driver on a simulated machine. Tests
 * that call a service first build the machine, then feed its device side with typed keys, clock
 * ticks or mouse reports. They read the outcome through the wrapper functions, which take no
 * machine, or by raising the interrupt with registers of their own. Keys arrive in two ways: Type
 * puts them straight into the small BIOS buffer, while the scripted keyboard holds its keys until
 * there is room.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/bios.h"
#include "pc/sim/virtual_machine.h"

namespace pc::bios {
namespace {

TEST(Keyboard, BufferKeepsOrderAndPeekDoesNotTake) {
  sim::VirtualMachine vm;
  KeyboardBios& kb = vm.bios().keyboard();
  EXPECT_FALSE(PeekKey().has_value());
  kb.Type(KeyOfChar('a'));
  kb.Type(Key{0, scan::kF1});
  kb.Type(KeyOfChar('\r'));
  ASSERT_TRUE(PeekKey().has_value());
  EXPECT_EQ(*PeekKey(), (Key{'a', 0x1E}));
  EXPECT_EQ(ReadKey(), (Key{'a', 0x1E}));
  EXPECT_EQ(ReadKey(), (Key{0, 0x3B}));
  EXPECT_EQ(ReadKey(true), (Key{'\r', 0x1C}));
  EXPECT_FALSE(PeekKey(true).has_value());
}

TEST(Keyboard, FullBufferLosesKeysButTheScriptWaits) {
  sim::VirtualMachine vm;
  KeyboardBios& kb = vm.bios().keyboard();
  // Of twenty keys only the first fifteen, a to o, fit. A full buffer refuses new keys and does
  // not push out old ones.
  for (int i = 0; i < 20; ++i) kb.Type(KeyOfChar(uint8_t('a' + i)));
  EXPECT_EQ(kb.Count(), KeyboardBios::kCapacity);
  EXPECT_FALSE(StoreKey(KeyOfChar('z')));
  std::string got;
  while (PeekKey()) got.push_back(char(ReadKey().ascii));
  EXPECT_EQ(got, "abcdefghijklmno");

  // The scripted keyboard hands over a long script without losing keys.
  vm.keyboard().PushText("the quick brown fox jumps");
  // These 25 characters exceed the buffer's fifteen, so the script must refill it while the loop
  // reads. The loop stops at exactly 25, because one more ReadKey would wait for a key.
  got.clear();
  while (got.size() < 25) got.push_back(char(ReadKey().ascii));
  EXPECT_EQ(got, "the quick brown fox jumps");
  EXPECT_TRUE(StoreKey(Key{0, scan::kDel}));
  EXPECT_EQ(ReadKey(), (Key{0, 0x53}));
}

TEST(Keyboard, ReadWaitsForAKeyOnTheClock) {
  sim::VirtualMachine vm;
  // Nothing is in the buffer when ReadKey is called, so the read itself has to let simulated time
  // pass until this event supplies the key.
  vm.At(sim::Ticks(5), [&] { vm.keyboard().PushScan(scan::kUp); });
  uint64_t before = vm.clock().Now();
  EXPECT_EQ(ReadKey(), (Key{0, 0x48}));
  EXPECT_GE(vm.clock().Now() - before, sim::Ticks(5));
}

TEST(Keyboard, StandardFunctionsHideEnhancedKeys) {
  sim::VirtualMachine vm;
  KeyboardBios& kb = vm.bios().keyboard();
  // The enhanced functions show the 0xE0 as it is; the standard read turns it into 0, like the
  // ordinary Up key.
  kb.Type(Key{0xE0, scan::kUp});  // grey Up of the enhanced keyboard
  kb.Type(Key{0, 0x85});          // F11: only the enhanced functions have it
  kb.Type(KeyOfChar('q'));
  EXPECT_EQ(*PeekKey(true), (Key{0xE0, 0x48}));
  EXPECT_EQ(ReadKey(), (Key{0, 0x48}));
  EXPECT_EQ(ReadKey(), (Key{'q', 0x10}));  // F11 dropped on the way
  kb.Type(Key{0, 0x85});
  EXPECT_EQ(ReadKey(true), (Key{0, 0x85}));
}

TEST(Keyboard, ShiftFlags) {
  sim::VirtualMachine vm;
  // The first value comes back in AL and the second in AH, hence 0x0124 from function 12h.
  vm.bios().keyboard().SetShiftFlags(0x24, 0x01);
  EXPECT_EQ(ShiftFlags(), 0x24);
  Regs r;
  r.ax = 0x1200;
  Intr(0x16, r);
  EXPECT_EQ(r.ax, 0x0124);
}

TEST(Keyboard, ScanCodesOfCharacters) {
  // Characters made by the same key share a scan code: x, X and Ctrl-X (0x18) all give 0x2D. A
  // character without a key, such as 0xE9, gives 0.
  struct Case {
    uint8_t ch, scan;
  };
  const Case cases[] = {{'x', 0x2D},  {'X', 0x2D},  {0x18, 0x2D}, {'1', 0x02},  {'!', 0x02}, {' ', 0x39}, {0x1B, 0x01},
                        {'\b', 0x0E}, {'\t', 0x0F}, {'\r', 0x1C}, {0x7F, 0x0E}, {'/', 0x35}, {0xE9, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(ScanCodeOfChar(c.ch), c.scan) << int(c.ch);
}

TEST(Timer, TicksAndMidnightFlag) {
  sim::VirtualMachine vm;
  // Three ticks on, the count passes the last tick of the day, then 0, and stands at 1.
  vm.clock().SetTicks(kTicksPerDay - 2);
  // Starts out true so that the first read has to clear it.
  bool midnight = true;
  EXPECT_EQ(ReadTickCount(&midnight), kTicksPerDay - 2);
  EXPECT_FALSE(midnight);
  vm.Advance(sim::Ticks(3));
  EXPECT_EQ(ReadTickCount(&midnight), 1u);
  EXPECT_TRUE(midnight);
  // The read cleared it.
  ReadTickCount(&midnight);
  EXPECT_FALSE(midnight);

  Regs r;
  r.ax = 0x0200;  // real-time clock: not there
  Intr(0x1A, r);
  EXPECT_TRUE(r.carry());
}

TEST(Mouse, AbsentDriverAnswersNothing) {
  sim::VirtualMachine vm;
  // A value no reset would report, so the 0 below must have been written by the call.
  uint16_t buttons = 9;
  EXPECT_EQ(MouseReset(&buttons), 0);
  EXPECT_EQ(buttons, 0);
  Regs r;
  r.ax = 3;
  r.bx = 0x55;
  Intr(0x33, r);
  EXPECT_EQ(r.bx, 0x55);
}

TEST(Mouse, ResetShowCounterAndPosition) {
  sim::VirtualMachine vm;
  MouseDriver& mouse = vm.mouse();
  mouse.SetPresent(true);
  uint16_t buttons = 0;
  EXPECT_EQ(MouseReset(&buttons), 0xFFFF);
  EXPECT_EQ(buttons, 2);
  // The pointer shows only while the counter is 0, so after a reset it takes one show to see it.
  EXPECT_EQ(mouse.showCount(), -1);
  EXPECT_FALSE(mouse.PointerVisible());

  // Two hides need two shows; shows beyond 0 do not count up.
  MouseHide();
  // The counter goes from -2 to -1 here, and the pointer is still hidden.
  MouseShow();
  EXPECT_FALSE(mouse.PointerVisible());
  MouseShow();
  EXPECT_TRUE(mouse.PointerVisible());
  MouseShow();
  EXPECT_EQ(mouse.showCount(), 0);
  // Since the extra show left the counter at 0, a single hide is enough.
  MouseHide();
  EXPECT_FALSE(mouse.PointerVisible());

  // Reports are in text cells, reads in units of eight per cell: 79 * 8 = 632 and 24 * 8 = 192.
  mouse.Report(kLeftButton | kRightButton, 79, 24);
  MouseState s = MouseRead();
  EXPECT_EQ(s.buttons, 3);
  EXPECT_EQ(s.x, 632);
  EXPECT_EQ(s.y, 192);
  mouse.Report(0, 0, 0);
  s = MouseRead();
  EXPECT_EQ(s.buttons, 0);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);

  // A reset hides the pointer again.
  MouseShow();
  MouseShow();
  MouseReset();
  EXPECT_EQ(mouse.showCount(), -1);
}

}  // namespace
}  // namespace pc::bios
