#include "pc/dos/service.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pc/runtime/program.h"

extern char** environ;

namespace pc::dos {

namespace {

// A process may hold this many handles (DOS's largest handle table).
constexpr size_t kMaxHandles = 255;
// The standard devices DOS opens on handles 0-4: CON (in, out, error), AUX, PRN.
constexpr int kStdDevices = 5;
// Directory searches kept for FindNext; a program never ends a search, so
// the oldest is dropped beyond this.
constexpr size_t kMaxSearches = 64;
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

bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

uint8_t AttrOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return kDirectory;
  return IsReadOnly(st) ? kReadOnly : 0;
}

// ---- host file times as DOS packs them ----

void PackTime(time_t t, uint16_t& date, uint16_t& time) {
  struct tm tm {};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    date = (1 << 5) | 1;  // DOS cannot say earlier than 1980-01-01
    time = 0;
    return;
  }
  if (year > 2107) year = 2107;
  date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

time_t UnpackTime(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// ---- sharing modes ----
//
// DOS's sharing modes across handles and processes are kept as shared
// open-file-description locks on single bytes far beyond any DOS file
// position (DOS positions are 32-bit): one byte each for "reads", "writes",
// "denies reading", "denies writing". An open conflicts when another open
// file holds the byte that forbids it; the check and the taking are two
// steps, so two processes opening at the same instant may both succeed.

constexpr off_t kShareBase = off_t(1) << 62;
enum ShareByte { kShareReads, kShareWrites, kShareDeniesRead, kShareDeniesWrite };

bool OthersHold(int fd, ShareByte b) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + b;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;  // no locks on this file system
  return fl.l_type != F_UNLCK;
}

// False only when another holds the byte against us; a file system without
// locks holds nothing and refuses nothing.
bool Hold(int fd, ShareByte b) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + b;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 || (errno != EAGAIN && errno != EACCES);
}

// access: 0 read, 1 write, 2 both; sharing: the bits 4-6 of the open mode.
// Compatibility mode (0) denies nothing: a host has no such notion, and files
// made with the plain create call must stay open to the other nodes.
bool TakeSharing(int fd, bool fdReadable, uint8_t access, uint8_t sharing) {
  bool reads = access != 1, writes = access != 0;
  bool deniesRead = sharing == 1 || sharing == 3;
  bool deniesWrite = sharing == 1 || sharing == 2;
  if ((reads && OthersHold(fd, kShareDeniesRead)) || (writes && OthersHold(fd, kShareDeniesWrite)) ||
      (deniesRead && OthersHold(fd, kShareReads)) || (deniesWrite && OthersHold(fd, kShareWrites))) {
    return false;
  }
  // Shared locks need a descriptor open for reading; a write-only one is
  // checked but cannot be seen by later opens.
  // (A lock that another took meanwhile refuses the open; those taken go
  // with the descriptor.)
  if (fdReadable) {
    if (reads && !Hold(fd, kShareReads)) return false;
    if (writes && !Hold(fd, kShareWrites)) return false;
    if (deniesRead && !Hold(fd, kShareDeniesRead)) return false;
    if (deniesWrite && !Hold(fd, kShareDeniesWrite)) return false;
  }
  return true;
}

}  // namespace

// One open file, shared by the handles 45h made of it (DOS's system file
// table entry): position, sharing and region locks belong to it.
struct DosService::OpenFile {
  int fd = -1;
  int device = -1;          // 0-4: a standard device, no host file
  uint8_t access = 2;       // 0 read, 1 write, 2 both (what DOS allows)
  bool hostWritable = false;
  bool regular = false;
  std::vector<std::pair<uint32_t, uint32_t>> locks;  // offset, length
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

struct DosService::Search {
  struct Entry {
    std::string name;
    uint8_t attr;
    uint16_t date, time;
    uint32_t size;
  };
  uint8_t drive = 0;
  char pattern[11] = {};
  uint8_t mask = 0;
  std::vector<Entry> entries;
};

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

DosService& InstallDos(Machine& m, StartEnvironment env) {
  return m.Own(std::make_unique<DosService>(m, env));
}

// ---- the interrupt ------------------------------------------------------------

void DosService::Dispatch(Regs& r) {
  // Sets carry and AX for an error, clears carry otherwise.
  auto done = [&r](uint16_t err) {
    if (err) r.Fail(err); else r.Ok();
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
    case 0x39: done(MkDir(PathArg(r.buf))); break;
    case 0x3A: done(RmDir(PathArg(r.buf))); break;
    case 0x3B: done(files_.ChDir(PathArg(r.buf))); break;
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
    case 0x3E: done(Close(r.bx)); break;
    case 0x3F:
    case 0x40: {
      uint16_t n = 0;
      uint16_t err = r.ah() == 0x3F ? Read(r.bx, r.buf, r.cx, n) : Write(r.bx, r.buf, r.cx, n);
      if (done(err)) r.ax = n;
      break;
    }
    case 0x41: done(Delete(PathArg(r.buf))); break;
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
    case 0x4C: rt::Halt(r.al());
    case 0x4D: r.ax = TakeChildExitCode(); r.Ok(); break;
    case 0x4E: done(FindFirst(PathArg(r.buf), r.cx, dta_)); break;
    case 0x4F: done(FindNext(dta_)); break;
    case 0x56: done(Rename(PathArg(r.buf), PathArg(r.buf2))); break;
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
    case 0x68: done(Commit(r.bx)); break;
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

// ---- handles -------------------------------------------------------------

std::shared_ptr<DosService::OpenFile>* DosService::Slot(uint16_t handle) {
  if (handle >= handles_.size() || !handles_[handle]) return nullptr;
  return &handles_[handle];
}

uint16_t DosService::NewHandle(std::shared_ptr<OpenFile> f, uint16_t& handle) {
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (!handles_[i]) {
      handles_[i] = std::move(f);
      handle = uint16_t(i);
      return kOk;
    }
  }
  return kTooManyOpenFiles;
}

namespace {

// Opens read-write where the host lets us (so that region locks can be
// exclusive whatever DOS access the program asked for), else as asked.
// O_NONBLOCK off again (it is there only so that opening a FIFO cannot
// hang); false with errno set when the descriptor refuses.
bool Blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return (flags & O_NONBLOCK) == 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int OpenHost(const std::string& host, uint8_t access, int extra, bool& writable) {
  const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra;
  int fd = open(host.c_str(), O_RDWR | common, 0666);
  writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EPERM) && access != 2) {
    fd = open(host.c_str(), (access == 0 ? O_RDONLY : O_WRONLY) | common, 0666);
    writable = access == 1;
  }
  if (fd >= 0 && !Blocking(fd)) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

uint16_t DosService::Create(const std::string& path, uint16_t attr, bool onlyNew, uint16_t& handle) {
  ForgetHostErrno();
  if (attr & (kVolume | kDirectory)) return kAccessDenied;
  Target t;
  if (uint16_t err = files_.ResolveTarget(path, t)) return err;
  if (t.name.empty()) return kAccessDenied;  // a directory
  if (t.exists) {
    if (onlyNew) return kFileExists;
    if (S_ISDIR(t.st.st_mode) || IsReadOnly(t.st)) return kAccessDenied;
  }
  // A file made here is removed again when the create fails after all,
  // unless another process has opened it meanwhile (it holds sharing bytes:
  // the file is theirs too). One that another process made is left alone
  // (no O_EXCL open made it).
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const mode_t mode = (attr & kReadOnly) ? 0444 : 0666;
  bool made = !t.exists;
  int fd = made ? open(t.host.c_str(), flags | O_EXCL, mode) : -1;
  if (fd < 0 && made && errno == EEXIST && !onlyNew) made = false;
  if (fd < 0 && !made) fd = open(t.host.c_str(), flags | (onlyNew ? O_EXCL : 0), mode);
  if (fd < 0) return ErrorFromErrno(errno, kPathNotFound);
  auto f = std::make_shared<OpenFile>();
  f->fd = fd;  // f closes it
  f->hostWritable = true;
  const auto fail = [&](uint16_t err) {
    const bool othersHaveIt = OthersHold(fd, kShareReads) || OthersHold(fd, kShareWrites) ||
                              OthersHold(fd, kShareDeniesRead) || OthersHold(fd, kShareDeniesWrite);
    if (made && !othersHaveIt) unlink(t.host.c_str());
    return err;
  };
  if (!Blocking(fd)) return fail(ErrorFromErrno(errno, kAccessDenied));
  struct stat st;
  f->regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // DOS files have no owners: a new file in a directory its group may write
  // (the door directory of nodes that run as several users of one group)
  // is the group's to write too, whatever the umask.
  struct stat dirSt;
  if (made && f->regular && !(attr & kReadOnly) && stat(t.dir.host.c_str(), &dirSt) == 0 &&
      (dirSt.st_mode & S_IWGRP) && (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
    fchmod(fd, (st.st_mode & 07777) | S_IRGRP | S_IWGRP);
  if (!TakeSharing(fd, true, 2, 0)) return fail(kAccessDenied);
  // A handle first: an existing file loses its contents only to a create
  // that succeeds.
  if (uint16_t err = NewHandle(f, handle)) return fail(err);
  if (f->regular && !made && ftruncate(fd, 0) != 0) {
    const uint16_t err = ErrorFromErrno(errno, kAccessDenied);
    handles_[handle].reset();
    return err;
  }
  return kOk;
}

uint16_t DosService::CreateTemp(const std::string& dir, uint16_t attr, std::string& name, uint16_t& handle) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') return kPathNotFound;
  // Eight hex digits, as DOS makes them; other processes may pick the same
  // one at the same moment, which create-new refuses, so the next is tried.
  static uint32_t serial = 0;
  uint32_t seed = uint32_t(getpid()) * 2654435761u ^ uint32_t(m_.clock().Now());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", seed + 0x9E3779B9u * ++serial);
    uint16_t err = Create(dir + text, attr, true, handle);
    if (err != kFileExists) {
      if (!err) name = text;
      return err;
    }
  }
  return kAccessDenied;
}

uint16_t DosService::Open(const std::string& path, uint8_t mode, uint16_t& handle) {
  ForgetHostErrno();
  uint8_t access = mode & 7, sharing = (mode >> 4) & 7;
  if (access > 2 || sharing > 4) return kInvalidAccess;
  Target t;
  if (uint16_t err = files_.ResolveTarget(path, t)) return err;
  if (!t.exists) return kFileNotFound;
  if (S_ISDIR(t.st.st_mode)) return kAccessDenied;
  if (access != 0 && IsReadOnly(t.st)) return kAccessDenied;
  auto f = std::make_shared<OpenFile>();
  f->fd = OpenHost(t.host, access, 0, f->hostWritable);
  if (f->fd < 0) return ErrorFromErrno(errno, kFileNotFound);
  f->access = access;
  f->regular = S_ISREG(t.st.st_mode);
  bool readable = f->hostWritable ? true : access == 0;
  if (!TakeSharing(f->fd, readable, access, sharing)) return kAccessDenied;
  return NewHandle(std::move(f), handle);
}

uint16_t DosService::Close(uint16_t handle) {
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  slot->reset();  // the host file closes with its last handle
  return kOk;
}

uint16_t DosService::Read(uint16_t handle, void* buf, uint16_t n, uint16_t& count) {
  count = 0;
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  OpenFile& f = **slot;
  if (f.access == 1) return kAccessDenied;
  if (f.device >= 0 || n == 0) return kOk;  // the devices have no input here
  if (!buf) return kInvalidAccess;
  auto* p = static_cast<uint8_t*>(buf);
  size_t total = 0;
  while (total < n) {
    ssize_t got = read(f.fd, p + total, n - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (total == 0) return ErrorFromErrno(errno, kAccessDenied);
      break;
    }
    if (got == 0) break;
    total += size_t(got);
    if (!f.regular) break;  // a pipe or device gives what it has
  }
  count = uint16_t(total);
  return kOk;
}

uint16_t DosService::WriteDevice(int device, const uint8_t* p, uint16_t n) {
  if (device <= 2) {
    // CON: through the video BIOS teletype, as DOS's console driver does.
    for (uint16_t i = 0; i < n; ++i) {
      Regs v;
      v.ax = uint16_t(0x0E00 | p[i]);
      m_.Intr(0x10, v);
    }
  }
  return n;  // AUX and PRN have nothing behind them
}

uint16_t DosService::Write(uint16_t handle, const void* buf, uint16_t n, uint16_t& count) {
  count = 0;
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  OpenFile& f = **slot;
  if (f.access == 0) return kAccessDenied;
  if (n && !buf) return kInvalidAccess;
  const auto* p = static_cast<const uint8_t*>(buf);
  if (f.device >= 0) {
    count = WriteDevice(f.device, p, n);
    return kOk;
  }
  if (n == 0) {
    // A write of nothing sets the file's length to the position.
    off_t pos = lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f.fd, pos) != 0) return ErrorFromErrno(errno, kAccessDenied);
    return kOk;
  }
  size_t total = 0;
  while (total < n) {
    ssize_t put = write(f.fd, p + total, n - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short count, as on DOS; other errors are errors
      // unless some bytes went out.
      if (errno == ENOSPC || errno == EDQUOT || total > 0) break;
      return ErrorFromErrno(errno, kAccessDenied);
    }
    total += size_t(put);
  }
  count = uint16_t(total);
  return kOk;
}

uint16_t DosService::Seek(uint16_t handle, int32_t offset, uint8_t from, uint32_t& pos) {
  pos = 0;
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  if (from > kFromEnd) return kInvalidFunction;
  OpenFile& f = **slot;
  if (f.device >= 0) return kOk;
  // DOS positions are 32-bit: from the start CX:DX is unsigned; from the
  // current position or the end it is signed, and the sum wraps as on DOS.
  int64_t base = 0;
  if (from == kFromCurrent) {
    base = lseek(f.fd, 0, SEEK_CUR);
  } else if (from == kFromEnd) {
    struct stat st;
    base = fstat(f.fd, &st) == 0 ? int64_t(st.st_size) : -1;
  }
  if (base < 0) return ErrorFromErrno(errno, kAccessDenied);
  uint32_t target = from == kFromStart ? uint32_t(offset) : uint32_t(base + offset);
  if (lseek(f.fd, off_t(target), SEEK_SET) < 0) return ErrorFromErrno(errno, kAccessDenied);
  pos = target;
  return kOk;
}

uint16_t DosService::Delete(const std::string& path) {
  Target t;
  if (uint16_t err = files_.ResolveTarget(path, t)) return err;
  if (t.name.empty()) return kAccessDenied;
  if (!t.exists) return kFileNotFound;
  if (S_ISDIR(t.st.st_mode) || IsReadOnly(t.st)) return kAccessDenied;
  if (unlink(t.host.c_str()) != 0) return ErrorFromErrno(errno, kFileNotFound);
  return kOk;
}

uint16_t DosService::Rename(const std::string& from, const std::string& to) {
  Target a, b;
  if (uint16_t err = files_.ResolveTarget(from, a)) return err;
  if (a.name.empty()) return kAccessDenied;
  if (!a.exists) return kFileNotFound;
  if (uint16_t err = files_.ResolveTarget(to, b)) return err == kFileNotFound ? uint16_t(kAccessDenied) : err;
  if (b.name.empty()) return kAccessDenied;
  if (b.dir.drive != a.dir.drive) return kNotSameDevice;
  // DOS never renames over another file; a change of letter case alone is
  // a rename of the file onto itself.
  bool same = b.exists && b.st.st_dev == a.st.st_dev && b.st.st_ino == a.st.st_ino;
  if (b.exists && !same) return kAccessDenied;
  std::string newHost = JoinHost(b.dir.host, b.name);
  if (newHost == a.host) return kOk;
  if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, newHost.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL || rename(a.host.c_str(), newHost.c_str()) != 0) {
      return ErrorFromErrno(errno, kPathNotFound);
    }
  }
  return kOk;
}

uint16_t DosService::Duplicate(uint16_t handle, uint16_t& copy) {
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  return NewHandle(*slot, copy);
}

uint16_t DosService::Commit(uint16_t handle) {
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  OpenFile& f = **slot;
  if (f.device >= 0 || !f.regular) return kOk;
  if (fsync(f.fd) != 0 && errno != EINVAL) return ErrorFromErrno(errno, kAccessDenied);
  return kOk;
}

uint16_t DosService::GetFileDateTime(uint16_t handle, uint16_t& date, uint16_t& time) {
  date = time = 0;
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  OpenFile& f = **slot;
  if (f.device >= 0) return kOk;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return ErrorFromErrno(errno, kAccessDenied);
  PackTime(st.st_mtime, date, time);
  return kOk;
}

uint16_t DosService::SetFileDateTime(uint16_t handle, uint16_t date, uint16_t time) {
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  OpenFile& f = **slot;
  if (f.device >= 0) return kOk;
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = UnpackTime(date, time);
  ts[1].tv_nsec = 0;
  if (futimens(f.fd, ts) != 0) return ErrorFromErrno(errno, kAccessDenied);
  return kOk;
}

uint16_t DosService::GetAttributes(const std::string& path, uint16_t& attr) {
  attr = 0;
  Target t;
  if (uint16_t err = files_.ResolveTarget(path, t)) return err;
  if (!t.exists) return kFileNotFound;
  attr = AttrOf(t.st);
  return kOk;
}

uint16_t DosService::SetAttributes(const std::string& path, uint16_t attr) {
  Target t;
  if (uint16_t err = files_.ResolveTarget(path, t)) return err;
  if (!t.exists) return kFileNotFound;
  if (attr & (kVolume | kDirectory)) return kAccessDenied;
  // Only read-only has a host counterpart (no write permission); hidden,
  // system and archive are accepted and not kept.
  if (!S_ISREG(t.st.st_mode)) return kOk;
  mode_t mode = t.st.st_mode & 07777;
  if (attr & kReadOnly) {
    mode &= mode_t(~0222);
  } else if (IsReadOnly(t.st)) {
    mode |= S_IWUSR;
  }
  if (mode != (t.st.st_mode & 07777) && chmod(t.host.c_str(), mode) != 0) return ErrorFromErrno(errno, kFileNotFound);
  return kOk;
}

uint16_t DosService::LockRegion(uint16_t handle, bool lock, uint32_t offset, uint32_t length) {
  auto* slot = Slot(handle);
  if (!slot) return kInvalidHandle;
  OpenFile& f = **slot;
  if (f.device >= 0) return kAccessDenied;
  if (length == 0) return kOk;
  uint64_t end = uint64_t(offset) + length;
  auto it = std::find_if(f.locks.begin(), f.locks.end(), [&](const auto& l) {
    return lock ? (offset < uint64_t(l.first) + l.second && l.first < end)  // overlaps
                : (l.first == offset && l.second == length);                // the very region
  });
  // DOS refuses a lock that overlaps one of the same file's own, and an
  // unlock of anything but a region locked as such.
  if (lock == (it != f.locks.end())) return kLockViolation;
  struct flock fl {};
  // A read-only host descriptor can only hold a shared lock.
  fl.l_type = short(!lock ? F_UNLCK : f.hostWritable ? F_WRLCK : F_RDLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = off_t(length);
  // Open-file-description locks: another handle's open of the same file
  // conflicts as another DOS handle does, and closing one handle releases
  // only its own locks. F_OFD_SETLK never waits.
  if (fcntl(f.fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EAGAIN || errno == EACCES) return kLockViolation;
    return ErrorFromErrno(errno, kAccessDenied);
  }
  if (lock) {
    f.locks.emplace_back(offset, length);
  } else {
    f.locks.erase(it);
  }
  return kOk;
}

// ---- directory search --------------------------------------------------------

namespace {

// The DTA as DOS fills it: bytes 0-20 are DOS's own (here: drive, pattern,
// mask, search number, entry index), then attribute, time, date, size, name.
constexpr size_t kDtaDrive = 0, kDtaPattern = 1, kDtaMask = 12, kDtaSearch = 13, kDtaIndex = 17;
constexpr size_t kDtaAttr = 21, kDtaTime = 22, kDtaDate = 24, kDtaFileSize = 26, kDtaName = 30;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A host name a DOS directory entry can hold: 8.3, nothing DOS forbids, no
// blanks, no trailing dot.
bool FitsDos(const std::string& name) {
  char entry[11];
  if (name == "." || name == "..") return true;
  return IsValidName(name, false) && name.find(' ') == std::string::npos && name.back() != '.' &&
         ToEntryName(name, false, entry);
}

}  // namespace

void DosService::FillDta(uint8_t* dta, const Search& s, size_t index, uint32_t id) {
  const Search::Entry& e = s.entries[index];
  std::memset(dta, 0, kDtaSize);
  dta[kDtaDrive] = s.drive;
  std::memcpy(dta + kDtaPattern, s.pattern, 11);
  dta[kDtaMask] = s.mask;
  Put32(dta + kDtaSearch, id);
  Put32(dta + kDtaIndex, uint32_t(index));
  dta[kDtaAttr] = e.attr;
  Put16(dta + kDtaTime, e.time);
  Put16(dta + kDtaDate, e.date);
  Put32(dta + kDtaFileSize, e.size);
  std::memcpy(dta + kDtaName, e.name.data(), std::min<size_t>(e.name.size(), 12));
}

uint16_t DosService::FindFirst(const std::string& pattern, uint16_t attrMask, uint8_t* dta) {
  if (!dta) return kInvalidAccess;
  Target t;
  if (uint16_t err = files_.ResolveTarget(pattern, t, true)) return err;
  if (t.name.empty()) return kFileNotFound;
  Search s;
  s.drive = uint8_t(t.dir.drive + 1);
  s.mask = uint8_t(attrMask);
  // A pattern no 8.3 name can match finds nothing.
  if (!ToEntryName(t.name, true, s.pattern)) return kNoMoreFiles;
  DirHandle dir(opendir(t.dir.host.c_str()));
  if (!dir) return ErrorFromErrno(errno, kPathNotFound);
  // Without volume labels, a search for the label alone finds nothing.
  bool labelOnly = s.mask == kVolume;
  bool atRoot = t.dir.dirs.empty();
  while (dirent* d = labelOnly ? nullptr : readdir(dir.get())) {
    std::string name = d->d_name;
    if ((name == "." || name == "..") && atRoot) continue;  // a root has no such entries on DOS
    char entry[11];
    if (!FitsDos(name) || !ToEntryName(name, false, entry) || !EntryNameMatches(s.pattern, entry)) continue;
    struct stat st;
    if (stat(JoinHost(t.dir.host, name).c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    uint8_t attr = AttrOf(st);
    // Hidden, system and directory entries only when the mask asks for them.
    if (attr & (kHidden | kSystem | kDirectory) & ~s.mask) continue;
    Search::Entry e{name, attr, 0, 0, uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF))};
    if (S_ISDIR(st.st_mode)) e.size = 0;
    PackTime(st.st_mtime, e.date, e.time);
    s.entries.push_back(std::move(e));
  }
  if (s.entries.empty()) return kNoMoreFiles;
  // Host directories have no order of their own: "." and ".." first as on
  // DOS, then by name, so that every run lists the same way.
  std::sort(s.entries.begin(), s.entries.end(), [](const auto& a, const auto& b) {
    bool da = a.name == "." || a.name == "..", db = b.name == "." || b.name == "..";
    if (da != db) return da;
    return a.name < b.name;
  });
  uint32_t id = nextSearch_++;
  if (nextSearch_ == 0) nextSearch_ = 1;
  FillDta(dta, s, 0, id);
  if (s.entries.size() > 1) {
    searches_[id] = std::move(s);
    while (searches_.size() > kMaxSearches) searches_.erase(searches_.begin());
  }
  return kOk;
}

uint16_t DosService::FindNext(uint8_t* dta) {
  if (!dta) return kInvalidAccess;
  auto it = searches_.find(Get32(dta + kDtaSearch));
  if (it == searches_.end()) return kNoMoreFiles;
  size_t index = size_t(Get32(dta + kDtaIndex)) + 1;
  if (index >= it->second.entries.size()) {
    searches_.erase(it);
    return kNoMoreFiles;
  }
  FillDta(dta, it->second, index, it->first);
  if (index + 1 == it->second.entries.size()) searches_.erase(it);
  return kOk;
}

// ---- directories -----------------------------------------------------------

uint16_t DosService::MkDir(const std::string& path) {
  Target t;
  if (uint16_t err = files_.ResolveTarget(path, t)) return err == kFileNotFound ? uint16_t(kPathNotFound) : err;
  if (t.name.empty() || t.exists) return kAccessDenied;
  if (mkdir(t.host.c_str(), 0777) != 0) return ErrorFromErrno(errno, kPathNotFound);
  return kOk;
}

uint16_t DosService::RmDir(const std::string& path) {
  Target t;
  if (uint16_t err = files_.ResolveTarget(path, t)) return err == kFileNotFound ? uint16_t(kPathNotFound) : err;
  if (!t.exists || !S_ISDIR(t.st.st_mode)) return kPathNotFound;
  if (t.name.empty() && t.dir.dirs.empty()) return kAccessDenied;  // a drive's root
  if (files_.IsCurrentDir(t.host)) return kCurrentDirectory;
  if (rmdir(t.host.c_str()) != 0) return ErrorFromErrno(errno, kPathNotFound);
  return kOk;
}

// ---- child programs -----------------------------------------------------------

uint16_t DosService::Exec(const std::string& program, const std::string& tail) {
  Target t;
  if (uint16_t err = files_.ResolveTarget(program, t)) return err;
  if (!t.exists) return kFileNotFound;
  if (!S_ISREG(t.st.st_mode) || access(t.host.c_str(), X_OK) != 0) return kAccessDenied;
  Location cwd;
  if (uint16_t err = files_.ResolveDir("", cwd)) return err;

  // The command tail as arguments, split at blanks.
  std::vector<std::string> args{t.host};
  for (size_t i = 0; i < tail.size();) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    size_t j = i;
    while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
    if (j > i) args.push_back(tail.substr(i, j - i));
    i = j;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env_) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child's output goes to the exec log, or nowhere: never to our
  // screen or the caller's line.
  auto log = m_.Setting("KRPC_EXEC_LOG");
  int out = -1;
  if (log && !log->empty()) {
    out = open(log->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) {
      std::string head = "exec " + t.host + (tail.empty() ? "" : " " + tail) + " (in " + cwd.host + ")\n";
      (void)!write(out, head.data(), head.size());
    }
  }
  if (out < 0) out = open("/dev/null", O_WRONLY | O_CLOEXEC);

  // What the program wrote is on the sysop's screen before it waits.
  m_.BeforeChild();
  const uint16_t spawned = Spawn(t.host, cwd.host, out, argv, envp);
  if (out >= 0) close(out);
  if (spawned) return spawned;
  int status = 0;
  if (!WaitForChild(status)) return kAccessDenied;
  if (WIFEXITED(status)) {
    childExit_ = uint16_t(WEXITSTATUS(status));
  } else {
    childExit_ = uint16_t(0x0100 | (WIFSIGNALED(status) ? WTERMSIG(status) & 0xFF : 0));
  }
  return kOk;
}

// The child in a session of its own: no controlling terminal, so it cannot
// write to ours or take its keys and signals; default signal handling; its
// standard input empty, its output to `out` (or closed).
uint16_t DosService::Spawn(const std::string& program, const std::string& dir, int out, std::vector<char*>& argv,
                           std::vector<char*>& envp) {
  posix_spawn_file_actions_t fa;
  if (int err = posix_spawn_file_actions_init(&fa)) return ErrorFromErrno(err, kAccessDenied);
  int err = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!err && out >= 0) err = posix_spawn_file_actions_adddup2(&fa, out, 1);
  if (!err && out >= 0) err = posix_spawn_file_actions_adddup2(&fa, out, 2);
  if (!err) err = posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (!err) err = posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawnattr_t attr;
  const bool attrMade = !err && (err = posix_spawnattr_init(&attr)) == 0;
  if (attrMade) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    err = posix_spawnattr_setsigmask(&attr, &none);
    if (!err) err = posix_spawnattr_setsigdefault(&attr, &all);
    if (!err) err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  if (!err) err = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  if (attrMade) posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  child_ = err == 0 ? int(pid) : -1;
  if (err == 0) return kOk;
  if (err == ENOENT) return kFileNotFound;
  return err == ENOTDIR ? uint16_t(kPathNotFound) : ErrorFromErrno(err, kAccessDenied);
}

// Waits for the child. A signal that asks us to end meanwhile (a BBS ending
// the door, the sysop's Ctrl-C) is passed on to the child's session, which
// has no terminal to get it from; the program then ends as that signal says
// once the child is gone.
bool DosService::WaitForChild(int& status) {
  const pid_t pid = child_;
  child_ = -1;
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  int passedOn = 0;
  bool ended = false;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (const int sig = m_.EndingSignal(); sig != 0 && sig != passedOn) {
      kill(-pid, sig);  // the session's process group has the child's number
      passedOn = sig;
    }
    // Until the child ends or a signal comes; a signal that came just before
    // the poll is seen at the latest on the next round.
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, pidfd >= 0 ? 1 : 0, 100);
  }
  if (pidfd >= 0) close(pidfd);
  return ended;
}

uint16_t DosService::TakeChildExitCode() {
  uint16_t code = childExit_;
  childExit_ = 0;
  return code;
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
