// The PC as the programs see it: the interrupt vector table, interrupt
// services reached through it, the interrupt flag and IRQ delivery, the port
// bus, the clock, host descriptors and scheduled events, and idle.
//
// Nothing runs on another thread. Device work, due events and IRQs are
// delivered at safe points: every port access, every Intr, every clock read,
// EnableInterrupts, and Idle.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine/clock.h"
#include "pc/machine/regs.h"

struct pollfd;

namespace pc {

using Handler = std::function<void(Regs&)>;

// Something on the port bus.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// The interrupt controllers as the CPU sees them: IRQ lines in, the vector
// of the most urgent request out.
class IrqController {
 public:
  virtual ~IrqController() = default;
  virtual void SetLine(int irq, bool high) = 0;
  // The IRQ the controllers would present to the CPU now, or -1.
  virtual int Pending() const = 0;
  // The CPU takes that IRQ: it goes in service; returns its vector.
  virtual uint8_t Acknowledge(int irq) = 0;
};

// Answers of the PC that tests choose and the real machine fixes.
struct MachineInfo {
  uint8_t dosMajor = 6;
  uint8_t dosMinor = 22;
};

class Machine;

// An installed interrupt handler: owns a unique far address while it lives.
class HandlerRef {
 public:
  HandlerRef() = default;
  HandlerRef(Machine* m, FarPtr addr) : m_(m), addr_(addr) {}
  HandlerRef(HandlerRef&& o) noexcept : m_(o.m_), addr_(o.addr_) { o.m_ = nullptr; }
  HandlerRef& operator=(HandlerRef&& o) noexcept;
  HandlerRef(const HandlerRef&) = delete;
  HandlerRef& operator=(const HandlerRef&) = delete;
  ~HandlerRef() { Reset(); }
  void Reset();
  FarPtr address() const { return addr_; }
  explicit operator bool() const { return m_ != nullptr; }

 private:
  Machine* m_ = nullptr;
  FarPtr addr_{};
};

// A handler installed on a vector; the vector it replaced comes back when
// this goes away.
class VectorHook {
 public:
  VectorHook() = default;
  VectorHook(Machine& m, uint8_t vector, Handler h);
  VectorHook(VectorHook&&) noexcept;
  VectorHook& operator=(VectorHook&&) noexcept;
  ~VectorHook() { Reset(); }
  void Reset();
  FarPtr previous() const { return previous_; }
  FarPtr address() const { return handler_.address(); }
  // Calls what was on the vector before, as a chained handler does.
  void Chain(Regs& r);
  explicit operator bool() const { return bool(handler_); }

 private:
  Machine* m_ = nullptr;
  uint8_t vector_ = 0;
  FarPtr previous_{};
  HandlerRef handler_;
};

// A claim on a range of ports; released when it goes away.
class PortClaim {
 public:
  PortClaim() = default;
  PortClaim(Machine* m, uint16_t first) : m_(m), first_(first) {}
  PortClaim(PortClaim&& o) noexcept : m_(o.m_), first_(o.first_) { o.m_ = nullptr; }
  PortClaim& operator=(PortClaim&& o) noexcept;
  ~PortClaim() { Reset(); }
  void Reset();

 private:
  Machine* m_ = nullptr;
  uint16_t first_ = 0;
};

// A registration that undoes itself (host descriptors, events, safe-point
// work).
class Registration {
 public:
  Registration() = default;
  explicit Registration(std::function<void()> undo) : undo_(std::move(undo)) {}
  Registration(Registration&& o) noexcept : undo_(std::move(o.undo_)) { o.undo_ = nullptr; }
  Registration& operator=(Registration&& o) noexcept;
  ~Registration() { Reset(); }
  void Reset();
  explicit operator bool() const { return bool(undo_); }

 private:
  std::function<void()> undo_;
};

class Machine {
 public:
  Machine(std::unique_ptr<Clock> clock, MachineInfo info = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- interrupt vectors and services ----
  FarPtr GetVector(uint8_t n) const { return vectors_[n]; }
  void SetVector(uint8_t n, FarPtr p) { vectors_[n] = p; }
  // Gives the handler a far address of its own.
  HandlerRef InstallHandler(Handler h);
  void RemoveHandler(FarPtr addr);
  bool HasHandlerAt(FarPtr addr) const { return handlers_.count(addr.Linear()) != 0; }
  // INT n: a safe point, then the handler at vector n's address. A vector
  // whose address has no handler returns with the registers unchanged.
  void Intr(uint8_t n, Regs& r);
  // A far call of the handler at an address (how a hook chains to the
  // vector it saved).
  void CallFar(FarPtr addr, Regs& r);

  // ---- blocks published at far addresses ----
  FarPtr Publish(void* block, size_t size);
  void Unpublish(FarPtr addr);
  // The host memory at addr if `size` bytes from there lie in one published
  // block, else nullptr.
  void* Resolve(FarPtr addr, size_t size) const;
  // Byte and word reads of memory: the BIOS data area's tick count
  // (0040:006Ch, a clock read) and midnight flag (0040:0070h), and
  // published blocks. Anything else reads 0.
  uint8_t PeekByte(FarPtr addr);
  uint16_t PeekWord(FarPtr addr);

  // ---- interrupt flag and IRQs ----
  void DisableInterrupts() { if_ = false; }
  void EnableInterrupts();
  bool InterruptsEnabled() const { return if_; }
  void SetIrqController(IrqController* c) { pic_ = c; }
  IrqController* irqController() const { return pic_; }
  void RaiseIrq(int irq);
  void LowerIrq(int irq);

  // ---- ports ----
  PortClaim ClaimPorts(uint16_t first, uint16_t last, PortDevice* dev);
  void ReleasePorts(uint16_t first);
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // ---- time ----
  Clock& clock() { return *clock_; }
  // The BIOS tick count, read as a program reads it (a safe point; a loop
  // that reads nothing else but an unchanged count idles to the next tick).
  uint32_t ReadTicks();
  // PIT units since start (a safe point).
  uint64_t Now();

  // ---- events, host descriptors, idle ----
  // Runs `fn` at a safe point once Now() >= at.
  Registration ScheduleAt(uint64_t at, std::function<void()> fn);
  // Calls `fn(revents)` at a safe point or in idle when the descriptor is
  // ready for `events` (poll() bits).
  Registration WatchFd(int fd, short events, std::function<void(short)> fn);
  // Work that devices do at every safe point (moving bytes between a line
  // and a model, for example).
  Registration AddSafePointWork(std::function<void()> fn);
  // Work done where the program itself idles: on entering the outermost
  // Idle and on leaving it, never from inside a descriptor's callback. A
  // program waits there, so it may be ended there (work may throw).
  Registration AddIdleWork(std::function<void()> fn);
  // A safe point.
  void SafePoint();
  // Work to finish before the program waits on a host process outside the
  // machine (DOS's exec): the sysop's screen brought up to date, for one,
  // as a DOS console shows everything written before a child program runs.
  Registration AddBeforeChildWork(std::function<void()> fn);
  // Runs that work; the exec calls it just before it starts the child.
  void BeforeChild();
  // Gives up the processor until a host descriptor is ready, an event is
  // due, or the next tick; on a virtual clock, moves the clock there.
  // `ticks` > 1: the caller only needs to look again within that many tick
  // boundaries (a key wait); the real machine then sleeps that long unless
  // woken, and saves the wake-ups. A virtual clock still stops at every tick.
  void Idle(uint32_t ticks = 1);
  // Idles until Now() >= at (virtual clocks jump).
  void IdleUntil(uint64_t at);
  // Inside Idle: the program waits for something, so it is at a point where
  // it may be ended (not in the middle of an update).
  bool idling() const { return idling_; }

  const MachineInfo& info() const { return info_; }
  MachineInfo& info() { return info_; }

  // Settings (KRPC_... on the real machine, chosen by a test on the
  // virtual one).
  std::optional<std::string> Setting(const std::string& name) const;
  void SetSetting(const std::string& name, std::string value) { settings_[name] = std::move(value); }

  // A COM port's line handed over as a descriptor the program inherited
  // (a BBS that passes its caller's connection to a door). The platform
  // that owns the ports says how a port takes one; the answer is empty when
  // done, else the reason it could not be done.
  struct InheritedLine {
    int com = 0;  // 1 = COM1
    int descriptor = -1;
    bool telnet = false;
  };
  using InheritedLineBinder = std::function<std::string(const InheritedLine&)>;
  void SetInheritedLineBinder(InheritedLineBinder binder) { lineBinder_ = std::move(binder); }
  std::string BindInheritedLine(const InheritedLine& line) {
    return lineBinder_ ? lineBinder_(line) : "this machine takes no inherited lines";
  }
  // A COM port's line in words, for messages and the log (for example
  // "KRPC_COM1=connect:127.0.0.1:5000"); empty when the machine cannot say.
  using LineDescriber = std::function<std::string(int com)>;
  void SetLineDescriber(LineDescriber describer) { lineDescriber_ = std::move(describer); }
  std::string DescribeLine(int com) const { return lineDescriber_ ? lineDescriber_(com) : ""; }
  // Whether a COM port's line was refused (it could not be made or opened)
  // with a notice that already said why.
  using LineRefusal = std::function<bool(int com)>;
  void SetLineRefusal(LineRefusal refused) { lineRefused_ = std::move(refused); }
  bool LineRefused(int com) const { return lineRefused_ && lineRefused_(com); }

  // Whether the callers' lines now carry a text screen, as a PC's text mode
  // shows it: a byte below 20h that is not a line control (CR, LF, BS, BEL,
  // ESC ...) is then a character to draw. Off, the bytes are a protocol of
  // the program's own.
  void SetCallerTextScreen(bool on) { callerTextScreen_ = on; }
  bool callerTextScreen() const { return callerTextScreen_; }

  // The program's log, where a sysop reads what a program did (KRPC_LOG on
  // the real machine; whatever a test keeps on the virtual one). One call is
  // one line, without its line end. Setting a sink returns the one it
  // replaces, so that a sink may pass lines on to it.
  using LogSink = std::function<void(std::string_view line)>;
  LogSink SetLogSink(LogSink sink) {
    std::swap(sink, logSink_);
    return sink;
  }
  void Log(std::string_view line) {
    if (logSink_) logSink_(line);
  }
  bool logging() const { return bool(logSink_); }

  // Why the local console (screen and keyboard) reaches nobody: empty when
  // the sysop sees it. The platform that owns the console answers, and
  // takes its terminal now if it has not yet; a machine without that
  // answer (the tests' scripted console) lacks nothing.
  using LocalConsoleCheck = std::function<std::string()>;
  void SetLocalConsoleCheck(LocalConsoleCheck check) { consoleCheck_ = std::move(check); }
  std::string LocalConsoleProblem() { return consoleCheck_ ? consoleCheck_() : ""; }

  // The host signal that asks the running program to end, 0 when none:
  // the platform that catches signals says (the real machine). DOS passes
  // it on to a child program it waits for.
  void SetEndingSignalSource(std::function<int()> source) { endingSignal_ = std::move(source); }
  int EndingSignal() const { return endingSignal_ ? endingSignal_() : 0; }

  // Objects that live as long as the machine (the BIOS, DOS, devices).
  template <class T>
  T& Own(std::unique_ptr<T> p) {
    T& ref = *p;
    owned_.push_back(std::shared_ptr<void>(std::move(p)));
    return ref;
  }

 private:
  struct Event {
    uint64_t at;
    uint64_t id;
    std::function<void()> fn;
  };
  struct Watch {
    int fd;
    short events;
    std::function<void(short)> fn;
  };
  struct PortRange {
    uint16_t last;
    PortDevice* dev;
  };

  void DeliverIrqs();
  void RunDueEvents();
  void RunIdleWork();
  void PollFds(int timeoutMs);
  PortDevice* DeviceAt(uint16_t port) const;

  std::unique_ptr<Clock> clock_;
  MachineInfo info_;
  InheritedLineBinder lineBinder_;
  std::function<int()> endingSignal_;
  LocalConsoleCheck consoleCheck_;
  LineDescriber lineDescriber_;
  LineRefusal lineRefused_;
  LogSink logSink_;
  bool callerTextScreen_ = false;
  std::array<FarPtr, 256> vectors_{};
  // Shared, so a call holds its handler cheaply while it runs.
  std::map<uint32_t, std::shared_ptr<const Handler>> handlers_;
  uint16_t nextHandlerSlot_ = 0;  // wraps round: 65536 slots
  struct Block {
    void* p;
    size_t size;
  };
  std::map<uint32_t, Block> blocks_;  // by linear start
  uint16_t nextBlockSeg_ = 0x2000;
  bool if_ = true;
  IrqController* pic_ = nullptr;
  std::map<uint16_t, PortRange> ports_;  // by first port
  std::map<uint64_t, Event> events_;     // by id
  uint64_t nextId_ = 1;
  std::map<uint64_t, Watch> watches_;
  std::map<uint64_t, std::shared_ptr<std::function<void()>>> work_;
  std::map<uint64_t, std::shared_ptr<std::function<void()>>> idleWork_;
  int idleDepth_ = 0;
  std::map<uint64_t, std::shared_ptr<std::function<void()>>> beforeChild_;
  bool inSafePoint_ = false;
  bool idling_ = false;
  uint64_t lastFdPoll_ = 0;
  // Descriptor callbacks run so far, and by the end of the last idle: an
  // idle with one run since (while the program worked, or in its own first
  // safe point) does not wait, as the program may not have looked at it yet.
  uint64_t fdDispatches_ = 0;
  uint64_t fdDispatchesSeen_ = 0;
  // The descriptor list for poll(), kept between calls; a poll from inside
  // a descriptor's callback builds its own.
  std::vector<::pollfd> pollFds_;
  std::vector<uint64_t> pollIds_;
  bool polling_ = false;
  uint32_t lastTicks_ = 0xFFFFFFFF;
  int sameTickReads_ = 0;
  std::map<std::string, std::string> settings_;
  std::vector<std::shared_ptr<void>> owned_;
};

// The machine the running program uses. Library code reaches the PC through
// it; a test or a program's main sets it with a MachineScope.
Machine& M();
bool HasMachine();

class MachineScope {
 public:
  explicit MachineScope(Machine& m);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

// INT n on the current machine.
inline void Intr(uint8_t n, Regs& r) { M().Intr(n, r); }

// Saved and restored interrupt-flag bracket for the main line's ring and
// flag updates.
inline void DisableInterrupts() { M().DisableInterrupts(); }
inline void EnableInterrupts() { M().EnableInterrupts(); }

}  // namespace pc
