// Kinds 1 and 2: a FOSSIL or a Digiboard driver resident on interrupt 14h
// (AH = function, DX = the driver's port number). Every call goes through
// the vector, so whatever driver is resident answers it.
#include <algorithm>

#include "doorkit/comm/combackend.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/profile.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door::com {

namespace {

constexpr uint16_t kFossilSignature = 0x1954;

pc::Regs Int14(uint16_t dx, uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0) {
  pc::Regs r;
  r.set_ah(ah);
  r.set_al(al);
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::Intr(0x14, r);
  return r;
}

// ---- FOSSIL ----

class FossilPort : public BackEnd {
 public:
  void Open() override {
    if (Call(0x04).ax != kFossilSignature) {
      pc::rt::WriteLn("FOSSIL Not Loaded");
      pc::rt::Halt(1);
    }
    Call(0x00, FossilLineSetting(Port().speedCode));
    if (Port().hardwareFlow) Call(0x0F, 0xF2);
  }
  void Close() override {
    Call(0x08);
    Call(0x05);
  }
  bool Carrier() override { return Call(0x03).al() & 0x80; }
  void DropDtr() override {
    Call(0x06, 0);
    WaitTicks(6);
  }
  bool CharReady() override { return Call(0x03).ah() & 0x01; }
  uint8_t ReadChar() override { return Call(0x02).al(); }
  uint8_t PeekChar(uint16_t) override { return Call(0x0C).al(); }
  void WriteChar(uint8_t ch) override { Call(0x01, ch); }
  void HoldOutput() override {}
  void ResumeOutput() override {}
  void LowerRts() override { Call(0x0F, 0xF2); }
  void RaiseRts() override {}
  void PurgeInput() override { Call(0x0A); }
  void PurgeOutput() override { Call(0x09); }
  bool OutputEmpty() override { return Call(0x03).ah() & 0x40; }
  void DrainOutput() override { Call(0x08); }

 private:
  // The FOSSIL counts ports from 0: the -f port 1 is FOSSIL port 0.
  static pc::Regs Call(uint8_t ah, uint8_t al = 0) { return Int14(uint16_t(Port().int14Port - 1), ah, al); }
};

// ---- Digiboard ----

// Handshaking (function 1Eh, BL): RTS and CTS, or none.
constexpr uint16_t kDigiHandshakeOn = 0x0013;
constexpr uint16_t kDigiHandshakeOff = 0x0000;
constexpr uint16_t kDigiLowWater = 0x200;
// Block writes go in pieces no larger than this, so that a block longer
// than the driver's output buffer still finds room.
constexpr uint16_t kDigiBlockPiece = 256;

class DigiboardPort : public BackEnd {
 public:
  void Open() override {
    // Extended initialise: no break, no parity, 1 stop bit, 8 bits, rate.
    Call(0x04, 0, 0x0000, uint16_t(0x0300 | DigiboardRate(Port().speedCode)));
    Call(0x20, 0);
    Call(0x13);
    if (Port().hardwareFlow) {
      Call(0x1E, 0, kDigiHandshakeOn);
      uint16_t inSize = Call(0x1B, 0).bx;
      uint16_t high = inSize > kDigiLowWater ? uint16_t(inSize - kDigiLowWater) : inSize;
      Call(0x1C, 2, high);
      Call(0x1C, 1, kDigiLowWater);
    } else {
      Call(0x1E, 0, kDigiHandshakeOff);
    }
    Call(0x09);
  }
  void Close() override { DrainOutput(); }
  bool Carrier() override { return Call(0x03).al() & 0x80; }
  void DropDtr() override {
    bool flow = Port().hardwareFlow && !Profile().digiboardPlainDropDtr;
    if (flow) Call(0x1E, 0, kDigiHandshakeOff);
    Call(0x0B);
    WaitTicks(6);
    if (flow) Call(0x1E, 0, kDigiHandshakeOn);
  }
  bool CharReady() override { return Call(0x03).ah() & 0x01; }
  uint8_t ReadChar() override { return Call(0xFC).al(); }
  uint8_t PeekChar(uint16_t) override { return Call(0x08).al(); }
  void WriteChar(uint8_t ch) override {
    while (!(Call(0x03).ah() & 0x20)) GiveUpTimeSlice();
    Call(0x01, ch);
  }
  void WriteBlock(uint16_t count, const uint8_t* buffer) override {
    if (!buffer) return;
    while (count > 0) {
      uint16_t piece = std::min(count, kDigiBlockPiece);
      while (Call(0x12).ax < piece) GiveUpTimeSlice();
      pc::Regs r;
      r.set_ah(0x0E);
      r.dx = Port().int14Port;
      r.cx = piece;
      r.buf = const_cast<uint8_t*>(buffer);
      pc::Intr(0x14, r);
      // What the driver did not take goes again.
      uint16_t taken = std::min(r.ax, piece);
      if (taken == 0) GiveUpTimeSlice();
      buffer += taken;
      count = uint16_t(count - taken);
    }
  }
  void HoldOutput() override { Call(0x17, 0); }
  void ResumeOutput() override { Call(0x17, 1); }
  void LowerRts() override { Call(0x18, 0); }
  void RaiseRts() override { Call(0x18, 1); }
  void PurgeInput() override { Call(0x10); }
  void PurgeOutput() override { Call(0x11); }
  bool OutputEmpty() override {
    pc::Regs r;
    r.set_ah(0xFD);
    r.set_al(1);
    r.cx = 0xFFFF;
    r.dx = Port().int14Port;
    pc::Intr(0x14, r);
    return r.cx == 0;
  }

 private:
  static pc::Regs Call(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0) {
    return Int14(Port().int14Port, ah, al, bx, cx);
  }
};

FossilPort g_fossil;
DigiboardPort g_digiboard;

}  // namespace

BackEnd& FossilBackEnd() { return g_fossil; }
BackEnd& DigiboardBackEnd() { return g_digiboard; }

}  // namespace door::com
