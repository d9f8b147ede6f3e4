#include "pc/dos/service.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/dos/service_internal.h"
#include "pc/runtime/program.h"

extern char** environ;

namespace pc::dos {

namespace {

// A process may hold this many handles (DOS's largest handle table).
constexpr size_t kMaxHandles = 255;
// The standard devices DOS opens on handles 0-4: CON (in, out, error), AUX, PRN.
constexpr int kStdDevices = 5;
// First DOS function number DOS 6.22 does not have.
constexpr uint8_t kPastLastFunction = 0x6D;
// The segment of the one program's segment prefix (not modelled beyond the
// default DTA in it).
constexpr uint16_t kPspSegment = 0x0800;

std::map<const Machine*, DosService*>& Registry() {
  static std::map<const Machine*, DosService*> r;
  return r;
}

std::string PathArg(const void* p) {
  if (!p) return {};
  const char* s = static_cast<const char*>(p);
  return std::string(s, strnlen(s, kMaxPath));
}

}  // namespace

DosService::DosService(Machine& m, StartEnvironment env)
    : m_(m), files_(m.Setting("KRPC_DRIVES").value_or(""), [] {
        std::vector<char> buf(kMaxPath);
        return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string("/");
      }()) {
  // A drive-table entry that says nothing usable is named, not skipped in
  // silence.
  for (const std::string& bad : files_.badEntries())
    std::fprintf(stderr, "KRPC_DRIVES: entry \"%s\" ignored (use LETTER=DIRECTORY)\n", bad.c_str());
  handles_.resize(kMaxHandles);
  for (int d = 0; d < kStdDevices; ++d) {
    auto f = std::make_shared<OpenFile>();
    f->device = d;
    f->access = d == 4 ? 1 : 2;
    handles_[size_t(d)] = std::move(f);
  }
  if (env == StartEnvironment::kHost) {
    for (char** e = environ; e && *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq) env_[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
  }
  // The default DTA, at offset 80h of the program segment prefix.
  defaultDtaAddr_ = FarPtr{kPspSegment, 0x80};
  dta_ = defaultDta_.data();
  dtaAddr_ = defaultDtaAddr_;
  Registry()[&m] = this;
  hook_ = VectorHook(m, 0x21, [this](Regs& r) { Dispatch(r); });
}

DosService::~DosService() {
  hook_.Reset();
  Registry().erase(&m_);
}

DosService* DosService::Of(Machine& m) {
  auto it = Registry().find(&m);
  return it == Registry().end() ? nullptr : it->second;
}

DosService& InstallDos(Machine& m, StartEnvironment env) { return m.Own(std::make_unique<DosService>(m, env)); }

// ---- the interrupt ------------------------------------------------------------

void DosService::Dispatch(Regs& r) {
  // Sets carry and AX for an error, clears carry otherwise.
  auto done = [&r](uint16_t err) {
    if (err)
      r.Fail(err);
    else
      r.Ok();
    return err == 0;
  };
  switch (r.ah()) {
    case 0x0E:  // select drive
      files_.SetCurrentDrive(r.dl());
      r.set_al(uint8_t(files_.LastDrive()));
      break;
    case 0x19:  // current drive
      r.set_al(uint8_t(files_.currentDrive()));
      break;
    case 0x1A: {  // set DTA
      dtaAddr_ = FarPtr{r.ds, r.dx};
      void* p = r.buf ? r.buf : dtaAddr_ == defaultDtaAddr_ ? defaultDta_.data() : m_.Resolve(dtaAddr_, kDtaSize);
      dta_ = static_cast<uint8_t*>(p);
      break;
    }
    case 0x25:  // set vector
      m_.SetVector(r.al(), FarPtr{r.ds, r.dx});
      break;
    case 0x2A: {  // get date
      DosDate d = m_.clock().Date();
      r.set_al(d.weekday);
      r.cx = d.year;
      r.set_dh(d.month);
      r.set_dl(d.day);
      break;
    }
    case 0x2B: {  // set date: AL 0 done, FFh invalid (also the answer to DESQview's probe)
      DosDate d;
      d.year = r.cx;
      d.month = r.dh();
      d.day = r.dl();
      r.set_al(m_.clock().SetDate(d) ? 0 : 0xFF);
      break;
    }
    case 0x2C: {  // get time
      DosTime t = m_.clock().Time();
      r.set_ch(t.hour);
      r.set_cl(t.minute);
      r.set_dh(t.second);
      r.set_dl(t.hundredths);
      break;
    }
    case 0x2D: {  // set time
      DosTime t{r.ch(), r.cl(), r.dh(), r.dl()};
      r.set_al(m_.clock().SetTime(t) ? 0 : 0xFF);
      break;
    }
    case 0x2F:  // get DTA
      r.es = dtaAddr_.seg;
      r.bx = dtaAddr_.off;
      r.buf = dta_;
      break;
    case 0x30:  // version
      r.set_al(m_.info().dosMajor);
      r.set_ah(m_.info().dosMinor);
      r.bx = 0xFF00;  // OEM: Microsoft
      r.cx = 0;
      break;
    case 0x35: {  // get vector
      FarPtr v = m_.GetVector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      break;
    }
    case 0x39:
      done(MkDir(PathArg(r.buf)));
      break;
    case 0x3A:
      done(RmDir(PathArg(r.buf)));
      break;
    case 0x3B:
      done(files_.ChDir(PathArg(r.buf)));
      break;
    case 0x3C:
    case 0x5B: {
      uint16_t h = 0;
      if (done(Create(PathArg(r.buf), r.cx, r.ah() == 0x5B, h))) r.ax = h;
      break;
    }
    case 0x5A: {
      // DS:DX holds the directory and room for the 13 bytes of a name.
      uint16_t h = 0;
      std::string name;
      std::string dir = PathArg(r.buf);
      if (done(CreateTemp(dir, r.cx, name, h))) {
        std::memcpy(static_cast<char*>(r.buf) + dir.size(), name.c_str(), name.size() + 1);
        r.ax = h;
      }
      break;
    }
    case 0x3D: {
      uint16_t h = 0;
      if (done(Open(PathArg(r.buf), r.al(), h))) r.ax = h;
      break;
    }
    case 0x3E:
      done(Close(r.bx));
      break;
    case 0x3F:
    case 0x40: {
      uint16_t n = 0;
      uint16_t err = r.ah() == 0x3F ? Read(r.bx, r.buf, r.cx, n) : Write(r.bx, r.buf, r.cx, n);
      if (done(err)) r.ax = n;
      break;
    }
    case 0x41:
      done(Delete(PathArg(r.buf)));
      break;
    case 0x42: {
      uint32_t pos = 0;
      if (done(Seek(r.bx, int32_t((uint32_t(r.cx) << 16) | r.dx), r.al(), pos))) {
        r.dx = uint16_t(pos >> 16);
        r.ax = uint16_t(pos);
      }
      break;
    }
    case 0x43: {
      if (r.al() == 0) {
        uint16_t attr = 0;
        if (done(GetAttributes(PathArg(r.buf), attr))) r.cx = attr;
      } else if (r.al() == 1) {
        done(SetAttributes(PathArg(r.buf), r.cx));
      } else {
        r.Fail(kInvalidFunction);
      }
      break;
    }
    case 0x45: {
      uint16_t h = 0;
      if (done(Duplicate(r.bx, h))) r.ax = h;
      break;
    }
    case 0x47: {
      std::string dir;
      int drive = r.dl() == 0 ? files_.currentDrive() : r.dl() - 1;
      if (done(r.buf ? files_.CurrentDir(drive, dir) : uint16_t(kInvalidAccess))) {
        size_t n = std::min(dir.size(), kMaxPath - 1);
        std::memcpy(r.buf, dir.data(), n);
        static_cast<char*>(r.buf)[n] = '\0';
      }
      break;
    }
    case 0x4B:
      if (r.al() != 0) {
        r.Fail(kInvalidFunction);
        break;
      }
      done(Exec(PathArg(r.buf), PathArg(r.buf2)));
      break;
    case 0x4C:
      rt::Halt(r.al());
    case 0x4D:
      r.ax = TakeChildExitCode();
      r.Ok();
      break;
    case 0x4E:
      done(FindFirst(PathArg(r.buf), r.cx, dta_));
      break;
    case 0x4F:
      done(FindNext(dta_));
      break;
    case 0x56:
      done(Rename(PathArg(r.buf), PathArg(r.buf2)));
      break;
    case 0x57: {
      if (r.al() == 0) {
        uint16_t date = 0, time = 0;
        if (done(GetFileDateTime(r.bx, date, time))) {
          r.cx = time;
          r.dx = date;
        }
      } else if (r.al() == 1) {
        done(SetFileDateTime(r.bx, r.dx, r.cx));
      } else {
        r.Fail(kInvalidFunction);
      }
      break;
    }
    case 0x5C: {
      if (r.al() > 1) {
        r.Fail(kInvalidFunction);
        break;
      }
      uint32_t offset = (uint32_t(r.cx) << 16) | r.dx;
      uint32_t length = (uint32_t(r.si) << 16) | r.di;
      done(LockRegion(r.bx, r.al() == 0, offset, length));
      break;
    }
    case 0x68:
      done(Commit(r.bx));
      break;
    default:
      if (r.ah() >= kPastLastFunction) {
        // As DOS answers a function it does not have: AL = 0 (what the
        // DoubleDOS probe, E4h, reads as "not present").
        r.set_al(0);
        r.set_carry(true);
      } else {
        r.Fail(kInvalidFunction);
      }
      break;
  }
}

// ---- environment --------------------------------------------------------------

std::optional<std::string> DosService::GetEnv(const std::string& name) const {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void DosService::SetEnv(const std::string& name, std::optional<std::string> value) {
  if (value) {
    env_[name] = std::move(*value);
  } else {
    env_.erase(name);
  }
}

}  // namespace pc::dos
