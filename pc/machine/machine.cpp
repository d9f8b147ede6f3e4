#include "pc/machine/machine.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>

namespace pc {

namespace {

Machine* g_current = nullptr;

// A wait that only reads an unchanged tick count this often idles instead.
// Anything else the program does in between (a port, a service other than
// the clock's) is work, not a busy wait: a program taking a flood of keys
// that draw nothing reads the clock for each of them.
constexpr int kBusyTickReads = 32;
constexpr uint8_t kClockService = 0x1A;
// Real machine: host descriptors are polled at safe points at most this often.
constexpr uint64_t kFdPollUnits = kPitHz / 1000;

// Sets a flag for a scope; what it was comes back at the end, however the
// scope is left.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag = true; }
  ~FlagScope() { flag_ = was_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

constexpr uint32_t kBdaTicks = 0x46C;
constexpr uint32_t kBdaMidnight = 0x470;

}  // namespace

// ---- registrations ---------------------------------------------------------

HandlerRef& HandlerRef::operator=(HandlerRef&& o) noexcept {
  if (this != &o) {
    Reset();
    m_ = o.m_;
    addr_ = o.addr_;
    o.m_ = nullptr;
  }
  return *this;
}

void HandlerRef::Reset() {
  if (m_) m_->RemoveHandler(addr_);
  m_ = nullptr;
}

VectorHook::VectorHook(Machine& m, uint8_t vector, Handler h)
    : m_(&m), vector_(vector), previous_(m.GetVector(vector)), handler_(m.InstallHandler(std::move(h))) {
  m.SetVector(vector, handler_.address());
}

VectorHook::VectorHook(VectorHook&& o) noexcept
    : m_(o.m_), vector_(o.vector_), previous_(o.previous_), handler_(std::move(o.handler_)) {
  o.m_ = nullptr;
}

VectorHook& VectorHook::operator=(VectorHook&& o) noexcept {
  if (this != &o) {
    Reset();
    m_ = o.m_;
    vector_ = o.vector_;
    previous_ = o.previous_;
    handler_ = std::move(o.handler_);
    o.m_ = nullptr;
  }
  return *this;
}

void VectorHook::Reset() {
  if (m_) {
    m_->SetVector(vector_, previous_);
    handler_.Reset();
  }
  m_ = nullptr;
}

void VectorHook::Chain(Regs& r) {
  if (m_) m_->CallFar(previous_, r);
}

PortClaim& PortClaim::operator=(PortClaim&& o) noexcept {
  if (this != &o) {
    Reset();
    m_ = o.m_;
    first_ = o.first_;
    o.m_ = nullptr;
  }
  return *this;
}

void PortClaim::Reset() {
  if (m_) m_->ReleasePorts(first_);
  m_ = nullptr;
}

Registration& Registration::operator=(Registration&& o) noexcept {
  if (this != &o) {
    Reset();
    undo_ = std::move(o.undo_);
    o.undo_ = nullptr;
  }
  return *this;
}

void Registration::Reset() {
  if (undo_) {
    auto undo = std::move(undo_);
    undo_ = nullptr;
    undo();
  }
}

// ---- machine ---------------------------------------------------------------

Machine::Machine(std::unique_ptr<Clock> clock, MachineInfo info) : clock_(std::move(clock)), info_(info) {}

Machine::~Machine() {
  // Owned objects may hold registrations on this machine; drop them first,
  // newest first.
  while (!owned_.empty()) owned_.pop_back();
  if (g_current == this) g_current = nullptr;
}

HandlerRef Machine::InstallHandler(Handler h) {
  // Handlers live in a region no program data uses, 65536 four-byte slots
  // handed out in turn. Each gets an address no live handler has: a slot
  // comes round again only after all the others, and one still in use is
  // passed over.
  const auto slotAddress = [](uint16_t n) {
    return FarPtr{uint16_t(0xC800 + (n / 16384) * 0x1000), uint16_t((n % 16384) * 4)};
  };
  if (handlers_.size() > 0xFFFF) throw std::length_error("every interrupt handler address is in use");
  FarPtr addr = slotAddress(nextHandlerSlot_++);
  while (handlers_.count(addr.Linear())) addr = slotAddress(nextHandlerSlot_++);
  handlers_[addr.Linear()] = std::make_shared<const Handler>(std::move(h));
  return HandlerRef(this, addr);
}

void Machine::RemoveHandler(FarPtr addr) { handlers_.erase(addr.Linear()); }

void Machine::Intr(uint8_t n, Regs& r) {
  if (n != kClockService) sameTickReads_ = 0;
  SafePoint();
  CallFar(vectors_[n], r);
}

void Machine::CallFar(FarPtr addr, Regs& r) {
  auto it = handlers_.find(addr.Linear());
  if (it == handlers_.end()) return;
  // Held: the handler may remove itself while it runs.
  std::shared_ptr<const Handler> h = it->second;
  (*h)(r);
}

FarPtr Machine::Publish(void* block, size_t size) {
  FarPtr addr{nextBlockSeg_, 0};
  size_t paras = (size + 15) / 16 + 1;
  nextBlockSeg_ = uint16_t(nextBlockSeg_ + std::min<size_t>(paras, 0x1000));
  blocks_[addr.Linear()] = Block{block, size};
  return addr;
}

void Machine::Unpublish(FarPtr addr) { blocks_.erase(addr.Linear()); }

void* Machine::Resolve(FarPtr addr, size_t size) const {
  uint32_t lin = addr.Linear();
  auto it = blocks_.upper_bound(lin);
  if (it == blocks_.begin()) return nullptr;
  --it;
  uint32_t start = it->first;
  const Block& b = it->second;
  if (lin + size > start + b.size) return nullptr;
  return static_cast<uint8_t*>(b.p) + (lin - start);
}

uint8_t Machine::PeekByte(FarPtr addr) {
  uint32_t lin = addr.Linear();
  if (lin >= kBdaTicks && lin < kBdaTicks + 4) {
    uint32_t t = ReadTicks();
    return uint8_t(t >> (8 * (lin - kBdaTicks)));
  }
  if (lin == kBdaMidnight) return clock_->MidnightFlag() ? 1 : 0;
  if (auto* p = static_cast<uint8_t*>(Resolve(addr, 1))) return *p;
  return 0;
}

uint16_t Machine::PeekWord(FarPtr addr) {
  uint32_t lin = addr.Linear();
  if (lin == kBdaTicks || lin == kBdaTicks + 2) {
    uint32_t t = ReadTicks();
    return uint16_t(lin == kBdaTicks ? t : t >> 16);
  }
  if (auto* p = static_cast<uint8_t*>(Resolve(addr, 2))) return uint16_t(p[0] | (p[1] << 8));
  return uint16_t(PeekByte(addr) | (PeekByte(FarPtr{addr.seg, uint16_t(addr.off + 1)}) << 8));
}

void Machine::EnableInterrupts() {
  if_ = true;
  SafePoint();
}

void Machine::RaiseIrq(int irq) {
  if (pic_) pic_->SetLine(irq, true);
}

void Machine::LowerIrq(int irq) {
  if (pic_) pic_->SetLine(irq, false);
}

void Machine::DeliverIrqs() {
  static thread_local int depth = 0;
  if (!pic_ || depth > 16) return;
  for (int guard = 0; if_ && guard < 256; ++guard) {
    int irq = pic_->Pending();
    if (irq < 0) break;
    uint8_t vec = pic_->Acknowledge(irq);
    // The CPU clears IF on entry; IRET restores it.
    if_ = false;
    ++depth;
    struct Iret {
      Machine* m;
      ~Iret() {
        m->if_ = true;
        --depth;
      }
    } iret{this};
    Regs r;
    CallFar(vectors_[vec], r);
  }
}

PortClaim Machine::ClaimPorts(uint16_t first, uint16_t last, PortDevice* dev) {
  ports_[first] = PortRange{last, dev};
  return PortClaim(this, first);
}

void Machine::ReleasePorts(uint16_t first) { ports_.erase(first); }

PortDevice* Machine::DeviceAt(uint16_t port) const {
  auto it = ports_.upper_bound(port);
  if (it == ports_.begin()) return nullptr;
  --it;
  return port <= it->second.last ? it->second.dev : nullptr;
}

uint8_t Machine::In(uint16_t port) {
  sameTickReads_ = 0;
  SafePoint();
  PortDevice* dev = DeviceAt(port);
  uint8_t v = dev ? dev->In(port) : 0xFF;
  DeliverIrqs();
  return v;
}

void Machine::Out(uint16_t port, uint8_t value) {
  sameTickReads_ = 0;
  SafePoint();
  if (PortDevice* dev = DeviceAt(port)) dev->Out(port, value);
  DeliverIrqs();
}

uint32_t Machine::ReadTicks() {
  SafePoint();
  uint32_t t = clock_->Ticks();
  if (t == lastTicks_) {
    if (++sameTickReads_ >= kBusyTickReads) {
      Idle();
      t = clock_->Ticks();
    }
  } else {
    sameTickReads_ = 0;
  }
  lastTicks_ = t;
  return t;
}

uint64_t Machine::Now() {
  SafePoint();
  return clock_->Now();
}

Registration Machine::ScheduleAt(uint64_t at, std::function<void()> fn) {
  uint64_t id = nextId_++;
  events_[id] = Event{at, id, std::move(fn)};
  return Registration([this, id] { events_.erase(id); });
}

Registration Machine::WatchFd(int fd, short events, std::function<void(short)> fn) {
  uint64_t id = nextId_++;
  watches_[id] = Watch{fd, events, std::move(fn)};
  return Registration([this, id] { watches_.erase(id); });
}

Registration Machine::AddSafePointWork(std::function<void()> fn) {
  uint64_t id = nextId_++;
  work_[id] = std::make_shared<std::function<void()>>(std::move(fn));
  return Registration([this, id] { work_.erase(id); });
}

Registration Machine::AddIdleWork(std::function<void()> fn) {
  uint64_t id = nextId_++;
  idleWork_[id] = std::make_shared<std::function<void()>>(std::move(fn));
  return Registration([this, id] { idleWork_.erase(id); });
}

void Machine::RunIdleWork() {
  if (idleDepth_ != 1) return;
  for (uint64_t next = 0;;) {
    auto it = idleWork_.lower_bound(next);
    if (it == idleWork_.end()) break;
    next = it->first + 1;
    std::shared_ptr<std::function<void()>> fn = it->second;
    (*fn)();
  }
}

Registration Machine::AddBeforeChildWork(std::function<void()> fn) {
  uint64_t id = nextId_++;
  beforeChild_[id] = std::make_shared<std::function<void()>>(std::move(fn));
  return Registration([this, id] { beforeChild_.erase(id); });
}

void Machine::BeforeChild() {
  // A copy of each entry: the work may add or remove registrations.
  std::vector<std::shared_ptr<std::function<void()>>> work;
  for (const auto& [id, fn] : beforeChild_) work.push_back(fn);
  for (const auto& fn : work) (*fn)();
}

void Machine::RunDueEvents() {
  uint64_t now = clock_->Now();
  for (;;) {
    // The earliest due event, in order of time and then of scheduling.
    auto best = events_.end();
    for (auto it = events_.begin(); it != events_.end(); ++it)
      if (it->second.at <= now && (best == events_.end() || it->second.at < best->second.at)) best = it;
    if (best == events_.end()) break;
    auto fn = std::move(best->second.fn);
    events_.erase(best);
    fn();
  }
}

void Machine::PollFds(int timeoutMs) {
  std::vector<pollfd> nestedFds;
  std::vector<uint64_t> nestedIds;
  std::vector<pollfd>& fds = polling_ ? nestedFds : pollFds_;
  std::vector<uint64_t>& ids = polling_ ? nestedIds : pollIds_;
  FlagScope busy(polling_);
  fds.clear();
  ids.clear();
  for (auto& [id, w] : watches_) {
    fds.push_back(pollfd{w.fd, w.events, 0});
    ids.push_back(id);
  }
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  lastFdPoll_ = clock_->Now();
  if (n <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    auto it = watches_.find(ids[i]);
    if (it == watches_.end()) continue;
    auto fn = it->second.fn;
    ++fdDispatches_;
    fn(fds[i].revents);
  }
}

void Machine::SafePoint() {
  if (!inSafePoint_) {
    inSafePoint_ = true;
    struct Leave {
      bool* flag;
      ~Leave() { *flag = false; }
    } leave{&inSafePoint_};
    // Work may register or remove work while it runs: walk by id, holding
    // each item while it runs.
    for (uint64_t next = 0;;) {
      auto it = work_.lower_bound(next);
      if (it == work_.end()) break;
      next = it->first + 1;
      std::shared_ptr<std::function<void()>> fn = it->second;
      (*fn)();
    }
    if (!events_.empty()) RunDueEvents();
    if (!watches_.empty() && (clock_->IsVirtual() || clock_->Now() - lastFdPoll_ >= kFdPollUnits)) PollFds(0);
  }
  DeliverIrqs();
}

void Machine::Idle(uint32_t ticks) {
  FlagScope idling(idling_);
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{++idleDepth_};
  SafePoint();
  RunIdleWork();
  // Input, an end of file or a hang-up taken in just now: the program looks
  // at it before it waits (a long wait would hide a caller who is gone).
  const bool woken = fdDispatches_ != fdDispatchesSeen_;
  uint64_t now = clock_->Now();
  uint64_t target = now + clock_->UnitsToNextTick();
  if (!clock_->IsVirtual() && ticks > 1) target += uint64_t(ticks - 1) * kUnitsPerTick;
  for (auto& [id, e] : events_) target = std::min(target, std::max(e.at, now));
  if (clock_->IsVirtual()) {
    if (target > now) clock_->Advance(target - now);
    if (!watches_.empty()) PollFds(0);
  } else {
    uint64_t units = target > now && !woken ? target - now : 0;
    int ms = int((units * 1000 + kPitHz - 1) / kPitHz);
    if (watches_.empty()) {
      if (ms > 0) ::poll(nullptr, 0, ms);
    } else {
      PollFds(ms);
    }
  }
  sameTickReads_ = 0;
  SafePoint();
  RunIdleWork();
  fdDispatchesSeen_ = fdDispatches_;
}

void Machine::IdleUntil(uint64_t at) {
  while (clock_->Now() < at) {
    if (clock_->IsVirtual()) {
      // Jump straight there unless an event or a tick comes first.
      uint64_t now = clock_->Now();
      uint64_t step = std::min<uint64_t>(at - now, clock_->UnitsToNextTick());
      for (auto& [id, e] : events_) step = std::min(step, e.at > now ? e.at - now : 0);
      clock_->Advance(step);
      SafePoint();
    } else {
      Idle();
    }
  }
}

std::optional<std::string> Machine::Setting(const std::string& name) const {
  auto it = settings_.find(name);
  if (it == settings_.end()) return std::nullopt;
  return it->second;
}

Machine& M() {
  if (!g_current) throw std::logic_error("no machine in scope");
  return *g_current;
}

bool HasMachine() { return g_current != nullptr; }

MachineScope::MachineScope(Machine& m) : previous_(g_current) { g_current = &m; }
MachineScope::~MachineScope() { g_current = previous_; }

}  // namespace pc
