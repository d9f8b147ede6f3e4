// The door's own serial port driver: one port open at a time, driven as an
// 8250/16450/16550 UART with its own interrupt handler and rings (kind 0),
// through a FOSSIL driver (kind 1) or a Digiboard driver (kind 2). Every
// operation dispatches on the open port's kind.
//
// UART references: National Semiconductor PC16550D datasheet; Intel 8259A
// datasheet (end of interrupt commands).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace door {

enum ComKind : int16_t {
  kComNone = -1,
  kComUart = 0,
  kComFossil = 1,
  kComDigiboard = 2,
};

// One entry of the port table: eleven words.
struct ComPortEntry {
  uint16_t kind = kComUart;
  uint16_t int14Port = 0;
  uint16_t irq = 0;
  uint16_t thr = 0;  // also RBR
  uint16_t dll = 0;
  uint16_t ier = 0;  // also DLM while DLAB is set
  uint16_t lcr = 0;
  uint16_t mcr = 0;
  uint16_t lsr = 0;
  uint16_t msr = 0;
  uint16_t iir = 0;  // also FCR
};

inline constexpr int kComEntries = 8;        // entries 1..8
inline constexpr size_t kComInSize = 8192;   // input ring, mask 1FFFh
inline constexpr size_t kComOutSize = 4096;  // output ring, mask 0FFFh

// The divisor the UART is programmed with for a speed code (code 0 is 110
// bps; codes past the table run the port at 38400 like the odd modem
// speeds).
uint16_t ComDivisor(uint8_t speedCode);
// FOSSIL line-setting byte and Digiboard rate code for a speed code.
uint8_t FossilLineSetting(uint8_t speedCode);
uint8_t DigiboardRate(uint8_t speedCode);

// Start-up of the serial unit: no port, the built-in port table, the
// game's own int 7Eh service installed (with its 79h mark), and an exit
// procedure that gives everything back (ComUninstallService).
void ComStartUnit();

// The entry as it stands (entries 1..8; anything else reads an empty entry).
ComPortEntry ComPortTableEntry(int entry);
// Fills an entry; register addresses from the base. An IRQ above 15 is
// stored as 4 (not in the puzzle edition). Entries outside 1..8 are ignored.
void ComSetPortEntry(uint16_t entry, uint16_t base, uint16_t irq, uint16_t kind, uint16_t int14Port);

// Opens the port of `entry` (entry 0 does nothing). A FOSSIL that does not
// answer ends the program: "FOSSIL Not Loaded", exit code 1.
void ComOpen(uint16_t entry, uint8_t speedCode, uint16_t outputBuffering, bool hardwareFlow);
void ComClose();

int16_t ComDriverKind();
bool ComIsOpen();

bool ComCarrier();  // true when no port is open
void ComDropDtr();
bool ComCharReady();
uint8_t ComReadChar();
uint8_t ComPeekChar(uint16_t n);
void ComWriteChar(uint8_t ch);
void ComWriteBlock(uint16_t count, const uint8_t* buffer);
void ComHoldOutput();
void ComResumeOutput();
void ComLowerRts();
void ComRaiseRts();
void ComPurgeInput();
void ComPurgeOutput();
bool ComOutputEmpty();
void ComDrainOutput();

// The pair of text files opened on the port: one byte at a time through
// ComReadChar and ComWriteChar; flushing does nothing.
class ComTextFile {
 public:
  bool IsOpen() const { return open_; }
  void Write(std::string_view text);
  uint8_t Read();

 private:
  friend void ComOpen(uint16_t, uint8_t, uint16_t, bool);
  friend void ComClose();
  bool open_ = false;
};
ComTextFile& ComInput();
ComTextFile& ComOutput();

// What tests and diagnostics look at.
struct ComStatus {
  uint16_t entry = 0;
  uint8_t speedCode = 0;
  bool fifo = false;
  bool transmitterIdle = true;
  bool rtsRaised = true;
  bool irqWasEnabled = false;
  uint8_t vector = 0;
  size_t inWaiting = 0;  // bytes in the input ring
  size_t outQueued = 0;  // bytes in the output ring
};
ComStatus ComGetStatus();

}  // namespace door
