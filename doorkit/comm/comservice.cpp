/*
 * Answers interrupt 7Eh by turning register values into calls on the serial driver, so callers of
 * the interrupt share the one open port with the program itself. Installing saves the old mark
 * vector, hooks 7Eh and sets the mark last, once the service can answer; uninstalling closes the
 * port, then undoes both. ComService picks the driver call by AL and writes any answer back into
 * the caller's registers.
 */
#include "doorkit/comm/comservice.h"

#include "doorkit/comm/combackend.h"
#include "doorkit/comm/comport.h"
#include "pc/machine/machine.h"

namespace door {

namespace {

com::OwnedHook g_service;
pc::FarPtr g_savedMark{};
pc::FarPtr g_controlBlock{};

void ByteResult(pc::Regs& r, uint8_t v) { r.bx = v; }

// CX:DX as the buffer: the host pointer a caller hands over, or a block
// published at that address.
const uint8_t* BlockArgument(const pc::Regs& r) {
  if (r.buf) return static_cast<const uint8_t*>(r.buf);
  // A zero length gives null, which the back ends' WriteBlock ignores.
  if (r.bx == 0) return nullptr;
  return static_cast<const uint8_t*>(pc::M().Resolve(pc::FarPtr{r.cx, r.dx}, r.bx));
}

}  // namespace

void ComInstallService() {
  g_controlBlock = {};
  // A second install would otherwise save the service's own mark, and uninstalling would put that
  // back instead of the earlier vector.
  if (g_service.installed()) return;
  pc::Machine& m = pc::M();
  g_savedMark = m.GetVector(kComServiceMarkVector);
  g_service.Install(kComServiceVector, ComService);
  m.SetVector(kComServiceMarkVector, kComServiceMark);
}

void ComUninstallService() {
  ComClose();
  if (!g_service.installed()) return;
  g_service.Remove();
  pc::M().SetVector(kComServiceMarkVector, g_savedMark);
}

bool ComServiceInstalled() { return g_service.installed(); }

void SetComServiceControlBlock(pc::FarPtr block) { g_controlBlock = block; }

void ComService(pc::Regs& r) {
  // Runs in its caller's context with interrupts on.
  pc::EnableInterrupts();
  switch (r.al()) {
    case 0x00:
      // BX is the entry and CL the speed code; a nonzero DX asks for output buffering and a
      // nonzero SI for hardware flow control.
      ComOpen(r.bx, uint8_t(r.cx), r.dx, r.si != 0);
      break;
    case 0x01:
      ComClose();
      break;
    case 0x02:
      ByteResult(r, ComCarrier());
      break;
    case 0x03:
      ComDropDtr();
      break;
    case 0x04:
      ByteResult(r, ComCharReady());
      break;
    case 0x05:
      ByteResult(r, ComReadChar());
      break;
    case 0x06:
      ComWriteChar(r.bl());
      break;
    case 0x07:
      ComHoldOutput();
      break;
    case 0x08:
      ComResumeOutput();
      break;
    case 0x09:
      ComPurgeInput();
      break;
    case 0x0A:
      ComPurgeOutput();
      break;
    case 0x0B:
      ByteResult(r, ComOutputEmpty());
      break;
    case 0x0C:
      ComDrainOutput();
      break;
    case 0x0D:
      ComSetPortEntry(r.bx, r.cx, r.dx, r.si, r.di);
      break;
    case 0x0F:
      ComWriteBlock(r.bx, BlockArgument(r));
      break;
    case 0x14:
      ByteResult(r, ComIsOpen());
      break;
    case 0x15:
      ComLowerRts();
      break;
    case 0x16:
      ComRaiseRts();
      break;
    case 0x17:
      ByteResult(r, 2);
      break;
    case 0x18:
      ByteResult(r, ComPeekChar(r.bx));
      break;
    case 0xC7:
      // AX is overwritten as well, so the caller gets the control block's address in AX:BX.
      r.cx = kComServiceMark.off;
      r.ax = g_controlBlock.seg;
      r.bx = g_controlBlock.off;
      break;
    default:
      break;
  }
}

}  // namespace door
