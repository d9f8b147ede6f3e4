#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "pc/dos/service.h"
#include "pc/dos/service_internal.h"

namespace pc::dos {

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

namespace {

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
  if (made && f->regular && !(attr & kReadOnly) && stat(t.dir.host.c_str(), &dirSt) == 0 && (dirSt.st_mode & S_IWGRP) &&
      (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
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

}  // namespace pc::dos
