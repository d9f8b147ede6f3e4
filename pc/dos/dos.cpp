/*
 * Turns C++ calls into DOS register calls and the results back into C++ values. A wrapper fills a
 * Regs, Call raises 21h, and ErrorOf or AxInto reads carry and AX from the copy that comes back.
 * AxInto leaves its output alone on failure; Read and Write clear the byte count beforehand. A
 * directory search keeps its state in FindData, so FindFirst has to come before FindNext on the
 * same object. The environment and host path helpers ask the machine's DosService directly and
 * have a fallback when there is none.
 */
#include "pc/dos/dos.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/dos/service.h"
#include "pc/machine/machine.h"
#include "pc/runtime/program.h"

namespace pc::dos {

namespace {

// Every wrapper calls DOS through the vector, so hooks on 21h see it.
// Carry starts set: if nothing answered, the call reads as failed.
Regs Call(uint16_t ax, Regs r = {}) {
  r.ax = ax;
  r.flags = uint16_t(r.flags | kCarry);
  Intr(0x21, r);
  return r;
}

// Regs takes a pointer to writable memory, hence the cast. It points into the caller's string,
// which has to outlive the call; nothing is copied here.
void* PathBuf(const std::string& path) { return const_cast<char*>(path.c_str()); }

Regs WithPath(const std::string& path) {
  Regs r;
  r.buf = PathBuf(path);
  return r;
}

// Carry with AX = 0 would read as kOk, so it becomes kInvalidFunction. Without carry, AX is a
// result and not an error.
uint16_t ErrorOf(const Regs& r) { return r.carry() ? (r.ax ? r.ax : uint16_t(kInvalidFunction)) : uint16_t(kOk); }

// AX of a call that succeeded into `out`; the error code otherwise.
uint16_t AxInto(const Regs& r, uint16_t& out) {
  uint16_t err = ErrorOf(r);
  if (!err) out = r.ax;
  return err;
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The bytes before offset 21 belong to DOS, which continues the search from them. The name is the
// last 13 bytes (30 + 13 = kDtaSize); strnlen stops there if no NUL is found.
void Decode(FindData& f) {
  f.attr = f.dta[21];
  f.time = Get16(f.dta + 22);
  f.date = Get16(f.dta + 24);
  f.size = uint32_t(Get16(f.dta + 26)) | uint32_t(Get16(f.dta + 28)) << 16;
  f.name.assign(reinterpret_cast<const char*>(f.dta + 30), strnlen(reinterpret_cast<const char*>(f.dta + 30), 13));
}

// Runs a search call with the DTA at f.dta, then puts the program's DTA back
// (so nothing keeps pointing at `f`).
uint16_t Search(uint16_t ax, Regs r, FindData& f) {
  // 2Fh gives the DTA in ES:BX but 1Ah takes it in DS:DX, so the pair changes registers on the way
  // back. It is restored before the result is looked at, so also after a failed search.
  Regs saved = Call(0x2F00);
  Regs set;
  set.buf = f.dta;
  Call(0x1A00, set);
  Regs res = Call(ax, r);
  Regs back;
  back.ds = saved.es;
  back.dx = saved.bx;
  back.buf = saved.buf;
  Call(0x1A00, back);
  uint16_t err = ErrorOf(res);
  if (!err) Decode(f);
  return err;
}

}  // namespace

uint16_t Create(const std::string& path, uint16_t attr, uint16_t& handle) {
  Regs r = WithPath(path);
  r.cx = attr;
  return AxInto(Call(0x3C00, r), handle);
}

uint16_t CreateNew(const std::string& path, uint16_t attr, uint16_t& handle) {
  Regs r = WithPath(path);
  r.cx = attr;
  return AxInto(Call(0x5B00, r), handle);
}

uint16_t CreateTemp(const std::string& dir, uint16_t attr, std::string& path, uint16_t& handle) {
  // DOS appends the name to the caller's path: 13 bytes more are needed.
  std::vector<char> buf(dir.size() + 14, '\0');
  // The buffer is zero-filled, so the copied directory is already terminated. "C:\TMP\" gets 7 +
  // 14 = 21 bytes, enough for an 8.3 name of 12 characters and its NUL.
  std::memcpy(buf.data(), dir.data(), dir.size());
  Regs r;
  r.buf = buf.data();
  r.cx = attr;
  uint16_t err = AxInto(Call(0x5A00, r), handle);
  path = err ? std::string() : std::string(buf.data(), strnlen(buf.data(), buf.size()));
  return err;
}

uint16_t Open(const std::string& path, uint8_t mode, uint16_t& handle) {
  return AxInto(Call(uint16_t(0x3D00 | mode), WithPath(path)), handle);
}

uint16_t Close(uint16_t handle) {
  Regs r;
  r.bx = handle;
  return ErrorOf(Call(0x3E00, r));
}

uint16_t Read(uint16_t handle, void* buf, uint16_t n, uint16_t& count) {
  Regs r;
  r.bx = handle;
  r.cx = n;
  r.buf = buf;
  // Cleared first so that a failed read reports 0 bytes. Success with a count of 0 is DOS's end of
  // file.
  count = 0;
  return AxInto(Call(0x3F00, r), count);
}

// A full disk is no error to DOS: the call succeeds with count below n, so callers have to compare
// the two.
uint16_t Write(uint16_t handle, const void* buf, uint16_t n, uint16_t& count) {
  Regs r;
  r.bx = handle;
  r.cx = n;
  r.buf = const_cast<void*>(buf);
  count = 0;
  return AxInto(Call(0x4000, r), count);
}

// The signed offset travels as two's complement in CX:DX, so -1 becomes FFFFh:FFFFh. The new
// position comes back in DX:AX, which is why AxInto doesn't fit here.
uint16_t Seek(uint16_t handle, int32_t offset, SeekFrom from, uint32_t& pos) {
  Regs r;
  r.bx = handle;
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  r = Call(uint16_t(0x4200 | from), r);
  uint16_t err = ErrorOf(r);
  if (!err) pos = (uint32_t(r.dx) << 16) | r.ax;
  return err;
}

uint16_t Delete(const std::string& path) { return ErrorOf(Call(0x4100, WithPath(path))); }

uint16_t Rename(const std::string& from, const std::string& to) {
  Regs r = WithPath(from);
  r.buf2 = PathBuf(to);
  return ErrorOf(Call(0x5600, r));
}

uint16_t Duplicate(uint16_t handle, uint16_t& copy) {
  Regs r;
  r.bx = handle;
  return AxInto(Call(0x4500, r), copy);
}

uint16_t Commit(uint16_t handle) {
  Regs r;
  r.bx = handle;
  return ErrorOf(Call(0x6800, r));
}

uint16_t GetFileDateTime(uint16_t handle, uint16_t& date, uint16_t& time) {
  Regs r;
  r.bx = handle;
  r = Call(0x5700, r);
  uint16_t err = ErrorOf(r);
  if (!err) {
    date = r.dx;
    time = r.cx;
  }
  return err;
}

uint16_t SetFileDateTime(uint16_t handle, uint16_t date, uint16_t time) {
  Regs r;
  r.bx = handle;
  r.cx = time;
  r.dx = date;
  return ErrorOf(Call(0x5701, r));
}

uint16_t GetAttributes(const std::string& path, uint16_t& attr) {
  Regs r = Call(0x4300, WithPath(path));
  uint16_t err = ErrorOf(r);
  if (!err) attr = r.cx;
  return err;
}

uint16_t SetAttributes(const std::string& path, uint16_t attr) {
  Regs r = WithPath(path);
  r.cx = attr;
  return ErrorOf(Call(0x4301, r));
}

namespace {
// Offset goes in CX:DX and length in SI:DI, high word first: offset 12345h is CX = 1, DX = 2345h.
uint16_t LockCall(uint8_t al, uint16_t handle, uint32_t offset, uint32_t length) {
  Regs r;
  r.bx = handle;
  r.cx = uint16_t(offset >> 16);
  r.dx = uint16_t(offset);
  r.si = uint16_t(length >> 16);
  r.di = uint16_t(length);
  return ErrorOf(Call(uint16_t(0x5C00 | al), r));
}
}  // namespace

uint16_t Lock(uint16_t handle, uint32_t offset, uint32_t length) { return LockCall(0, handle, offset, length); }
uint16_t Unlock(uint16_t handle, uint32_t offset, uint32_t length) { return LockCall(1, handle, offset, length); }

uint16_t FindFirst(const std::string& pattern, uint16_t attrMask, FindData& f) {
  Regs r = WithPath(pattern);
  r.cx = attrMask;
  return Search(0x4E00, r, f);
}

// No pattern is passed: DOS goes on from the search state in f.dta, so f must still hold what the
// previous FindFirst or FindNext left there.
uint16_t FindNext(FindData& f) { return Search(0x4F00, Regs{}, f); }

uint8_t GetCurrentDrive() { return Call(0x1900).al(); }

// The drive count comes back whether or not the drive was accepted; GetCurrentDrive tells whether
// the change took place.
uint8_t SetCurrentDrive(uint8_t drive) {
  Regs r;
  r.dx = drive;
  return Call(0x0E00, r).al();
}

uint16_t GetCurrentDir(uint8_t drive, std::string& dir) {
  std::string buf(kMaxPath, '\0');
  Regs r;
  r.dx = drive;
  r.buf = buf.data();
  uint16_t err = ErrorOf(Call(0x4700, r));
  if (!err) dir.assign(buf.c_str());
  return err;
}

uint16_t ChDir(const std::string& path) { return ErrorOf(Call(0x3B00, WithPath(path))); }
uint16_t MkDir(const std::string& path) { return ErrorOf(Call(0x3900, WithPath(path))); }
uint16_t RmDir(const std::string& path) { return ErrorOf(Call(0x3A00, WithPath(path))); }

DosDate GetDate() {
  Regs r = Call(0x2A00);
  DosDate d;
  d.year = r.cx;
  d.month = r.dh();
  d.day = r.dl();
  d.weekday = r.al();
  return d;
}

DosTime GetTime() {
  Regs r = Call(0x2C00);
  return DosTime{r.ch(), r.cl(), r.dh(), r.dl()};
}

// DOS reports a refused date in AL and not through carry, so ErrorOf is no use here. The weekday
// is not sent.
bool SetDate(const DosDate& d) {
  Regs r;
  r.cx = d.year;
  r.set_dh(d.month);
  r.set_dl(d.day);
  return Call(0x2B00, r).al() == 0;
}

bool SetTime(const DosTime& t) {
  Regs r;
  r.set_ch(t.hour);
  r.set_cl(t.minute);
  r.set_dh(t.second);
  r.set_dl(t.hundredths);
  return Call(0x2D00, r).al() == 0;
}

FarPtr GetVector(uint8_t n) {
  Regs r = Call(uint16_t(0x3500 | n));
  return FarPtr{r.es, r.bx};
}

void SetVector(uint8_t n, FarPtr p) {
  Regs r;
  r.ds = p.seg;
  r.dx = p.off;
  Call(uint16_t(0x2500 | n), r);
}

void Version(uint8_t& major, uint8_t& minor) {
  Regs r = Call(0x3000);
  major = r.al();
  minor = r.ah();
}

void Terminate(uint8_t code) {
  Call(uint16_t(0x4C00 | code));
  rt::Halt(code);  // only when nothing on 21h ended the program
}

// The tail goes as a plain string in buf2 instead of a DOS parameter block. The result covers the
// call itself; the program's exit code comes from ExitCodeOfChild.
uint16_t Exec(const std::string& program, const std::string& tail) {
  Regs r = WithPath(program);
  r.buf2 = PathBuf(tail);
  return ErrorOf(Call(0x4B00, r));
}

uint16_t ExitCodeOfChild() { return Call(0x4D00).ax; }

std::optional<std::string> GetEnv(const std::string& name) {
  DosService* dos = HasMachine() ? DosService::Of(M()) : nullptr;
  return dos ? dos->GetEnv(name) : std::nullopt;
}

void SetEnv(const std::string& name, std::optional<std::string> value) {
  if (DosService* dos = HasMachine() ? DosService::Of(M()) : nullptr) dos->SetEnv(name, std::move(value));
}

std::string DosPathOfHost(const std::string& hostPath) {
  DosService* dos = HasMachine() ? DosService::Of(M()) : nullptr;
  if (dos) {
    if (auto p = dos->files().DosPathOf(hostPath)) return *p;
  }
  std::string out = "C:";
  if (hostPath.empty() || hostPath[0] != '/') out.push_back('\\');
  for (char c : hostPath) out.push_back(c == '/' ? '\\' : c);
  return out;
}

// Has to follow the failed call directly, since the next host error that is mapped replaces the
// errno read here.
std::string HostNoteOfError(const std::string& dosPath, uint16_t err) {
  DosService* dos = HasMachine() ? DosService::Of(M()) : nullptr;
  if (!dos) return "";
  Target t;
  std::string host;
  if (dos->files().ResolveTarget(dosPath, t) == kOk) {
    host = t.host;
  } else {
    // A directory on the way is missing: the path as the drive table maps it.
    HostFiles& files = dos->files();
    int drive = files.currentDrive();
    size_t at = 0;
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
      drive = (dosPath[0] & ~0x20) - 'A';
      at = 2;
    }
    std::string rest = dosPath.substr(at);
    for (char& c : rest)
      if (c == '\\') c = '/';
    // An absolute path hangs below the drive's root, a relative one below that drive's current
    // directory, which ResolveDir returns for a bare "X:" or an empty string.
    Location cwd;
    if (!rest.empty() && rest[0] == '/')
      host = JoinHost(files.HasDrive(drive) ? files.Root(drive) : "/", rest.substr(1));
    else if (files.ResolveDir(dosPath.substr(0, at), cwd) == kOk)
      host = JoinHost(cwd.host, rest);
    else
      host = rest;
  }
  // The stored errno may stem from an earlier failure, so it is used only if it maps to the same
  // DOS code: EACCES gives kAccessDenied and can't explain kTooManyOpenFiles. ENOENT maps to err
  // itself and so fits any code.
  const int e = LastHostErrno();
  std::string why;
  if (err == kAccessDenied && t.exists && S_ISDIR(t.st.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (e != 0 && ErrorFromErrno(e, err) == err) {
    why = std::strerror(e);
  } else {
    switch (err) {
      case kFileNotFound:
        why = "No such file";
        break;
      case kPathNotFound:
        why = "No such directory";
        break;
      case kTooManyOpenFiles:
        why = "Too many open files";
        break;
      case kAccessDenied:
        why = "Access denied";
        break;
      default:
        why = "DOS error " + std::to_string(err);
        break;
    }
  }
  return host + ": " + why;
}

}  // namespace pc::dos
