/*
 * Moves bytes between buffers and DOS handles with retries, and builds a file of numbered records
 * with a free chain on top. Record and header accesses end in Transfer, which repeats a whole
 * TransferOnce until it succeeds or the error is final. Header accesses also take the file lock,
 * which nests, so a caller can hold it around a longer sequence. All of this shares one State;
 * FileShareInit resets it, so it has to run before SetMultinode and before locking or committing.
 * Small text, cursor, directory and clock helpers close the file.
 */
#include "doorkit/files/fileshare.h"

#include <algorithm>
#include <vector>

#include "doorkit/comm/multitasker.h"
#include "doorkit/files/fields.h"
#include "doorkit/startup/profile.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

// Until FileShareInit has run the version stands at 0, which LockRegion treats as too old for
// multinode work and RecFileCommit answers with its fallback.
struct State {
  bool multinode = false;
  int dosVersion = 0;
  uint16_t lastIo = 0;
};
State g;

// Lock attempts and the pause between them (about 23 seconds in all).
constexpr int kLockAttempts = 46;
constexpr int kRetryTicks = 9;
// Retries of a read or write through sharing conflicts.
constexpr int kIoRetries = 120;
// Pascal-style I/O errors for a short transfer.
constexpr uint16_t kReadPastEnd = 100;
constexpr uint16_t kShortWrite = 101;
// DOS errors of 5Ch that no retry can cure.
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kShareBufferOverflow = 36;
// DOS moves at most 64K - 1 bytes per call.
constexpr uint32_t kChunk = 0x8000;

// A success overwrites an earlier error with 0, so a conflict cured by a retry leaves nothing to
// report at exit.
void NoteIo(uint16_t err) {
  if (Profile().installerForm) g.lastIo = err;
}

void ErrorLine(const char* kind, uint16_t err, const RecFile& f) {
  pc::rt::WriteLn(std::string(kind) + " Error " + std::to_string(err) + " on file " + f.name);
}

void ReportLastIoError() {
  if (g.lastIo == 0) return;
  pc::rt::WriteLn("I/O Error Code = " + std::to_string(g.lastIo));
  if (g.lastIo == 4) {
    pc::rt::WriteLn("This error may be due to lack of file handles. Increase the FILES= statement");
    pc::rt::WriteLn("in your CONFIG.SYS file, reboot your system and try again.");
  } else if (g.lastIo == kReadPastEnd) {
    pc::rt::WriteLn("This error usually indicates that a data file is corrupt. If the error occurred");
    pc::rt::WriteLn("on a message subboard or file area, use the CONFIG program to repair the area.");
    pc::rt::WriteLn("If it occurred on the User or Alias file, run User/Balance. If you cannot");
    pc::rt::WriteLn("resolve the problem, try restoring the affected files from your last backup.");
  }
  pc::rt::WriteLn("");
  DelayTicks(4);
}

// One attempt: seek, then move all bytes. A short read is error 100, a
// short write 101, as the run-time reports them.
uint16_t TransferOnce(uint16_t handle, uint8_t* rd, const uint8_t* wr, int32_t pos, uint32_t count) {
  uint32_t at = 0;
  uint16_t err = pc::dos::Seek(handle, pos, pc::dos::kFromStart, at);
  if (err) return err;
  uint32_t done = 0;
  while (done < count) {
    // A chunk of 32768 fits the 16-bit count of a DOS call; 70000 bytes go as 32768, 32768 and
    // 4464.
    uint16_t n = uint16_t(std::min(kChunk, count - done)), got = 0;
    if (rd) {
      err = pc::dos::Read(handle, rd + done, n, got);
      if (!err && got < n) err = kReadPastEnd;
    } else {
      err = pc::dos::Write(handle, wr + done, n, got);
      if (!err && got < n) err = kShortWrite;
    }
    if (err) return err;
    done += got;
  }
  return 0;
}

// Measuring leaves the file pointer at the end. That does no harm here, because TransferOnce seeks
// to an absolute position before it moves anything. A failed seek counts as length 0.
int32_t LengthOf(uint16_t handle) {
  uint32_t len = 0;
  if (pc::dos::Seek(handle, 0, pc::dos::kFromEnd, len)) return 0;
  return int32_t(len);
}

// DOS keeps a file's length per handle: a file another node lengthened
// looks shorter through an older handle. Copying the new bytes from a fresh
// handle to the old one brings the old one up to date.
void RefreshLength(RecFile& f) {
  int32_t oldLen = LengthOf(f.handle);
  uint16_t second = 0;
  // Refreshing is best effort: if the second open or a later step fails, the old handle keeps the
  // length it has and the caller meets the error on its next attempt.
  if (pc::dos::Open(f.name, kSharedOpenMode, second)) return;
  int32_t newLen = LengthOf(second);
  std::vector<uint8_t> buf;
  // With an old length of 1000 and a new one of 50000, the first pass copies 32768 bytes at 1000
  // and the second 16232 at 33768. Nothing is written when the file has not grown.
  for (int32_t at = oldLen; at < newLen;) {
    uint32_t n = uint32_t(std::min<int64_t>(kChunk, int64_t(newLen) - at));
    buf.resize(n);
    uint32_t pos = 0;
    uint16_t got = 0;
    if (pc::dos::Seek(second, at, pc::dos::kFromStart, pos) || pc::dos::Read(second, buf.data(), uint16_t(n), got) ||
        got == 0)
      break;
    if (TransferOnce(f.handle, nullptr, buf.data(), at, got)) break;
    // Advancing by the bytes really read, not by those asked for, lets a short read continue
    // without a gap.
    at += got;
  }
  pc::dos::Close(second);
}

// Exactly one of rd and wr is given, and it selects the direction. Each retry starts again at pos,
// which is harmless because the same bytes go to the same place.
void Transfer(RecFile& f, uint8_t* rd, const uint8_t* wr, int32_t pos, uint32_t count) {
  int retries = 0;
  for (int attempt = 0;; ++attempt) {
    uint16_t err = TransferOnce(f.handle, rd, wr, pos, count);
    NoteIo(err);
    if (err == 0) return;
    // Only a short read on the very first attempt triggers the refresh. If the data is still
    // missing afterwards, the error is treated as final, so a truly short file cannot loop.
    if (err == kReadPastEnd && attempt == 0) {
      RefreshLength(f);
    } else if ((err == pc::dos::kAccessDenied || err == pc::dos::kLockViolation) && retries < kIoRetries) {
      ++retries;
      DelayTicks(kRetryTicks);
    } else if (f.noteIoErrors) {
      // The caller gets no return value and its buffer may be partly filled, so it must look at
      // ioError before relying on the result.
      if (f.ioError == 0) f.ioError = err;
      return;
    } else {
      ErrorLine(rd ? "READ" : "WRITE", err, f);
      pc::rt::Halt(2);
    }
  }
}

}  // namespace

// ---- state ----

void FileShareInit() {
  g = State{};
  uint8_t major = 0, minor = 0;
  pc::dos::Version(major, minor);
  g.dosVersion = major * 10 + minor / 10;
  if (Profile().installerForm && pc::rt::ProgramRunning()) pc::rt::AddExitProc(ReportLastIoError);
}

// LockRegion consults this flag for unlocking too, so switching it off while a region is locked
// would leave that region locked in DOS.
void SetMultinode(bool on) { g.multinode = on; }
bool Multinode() { return g.multinode; }
int DosVersionNumber() { return g.dosVersion; }
uint16_t LastIoResult() { return g.lastIo; }
void NoteIoResult(uint16_t err) { NoteIo(err); }

std::string HostNoteOfSharedOpen(const std::string& dosPath, const std::string& unusable) {
  uint16_t handle = 0;
  const uint16_t err = pc::dos::Open(dosPath, kSharedOpenMode, handle);
  if (err == 0) pc::dos::Close(handle);
  std::string note = pc::dos::HostNoteOfError(dosPath, err);
  if (note.empty()) return "";
  // The open succeeded, so the text after the last ": " gives no useful reason; it is replaced,
  // and the path before it is kept.
  if (err == 0) note = note.substr(0, note.rfind(": ")) + ": " + unusable;
  return " (" + note + ")";
}

// ---- the region lock ----

uint16_t LockRegion(bool lock, uint16_t handle, uint32_t pos, uint32_t len) {
  if (!g.multinode) return 0;
  if (g.dosVersion < 33) {
    pc::rt::WriteLn("DOS 3.3 or higher is required for running multinode systems.");
    pc::rt::Halt(2);
  }
  for (int failures = 0;;) {
    uint16_t err = lock ? pc::dos::Lock(handle, pos, len) : pc::dos::Unlock(handle, pos, len);
    if (err == 0) return 0;
    const char* fatal = err == kInvalidFunction          ? "Share not detected.  Load SHARE.EXE or equivalent."
                        : err == pc::dos::kInvalidHandle ? "Invalid file handle"
                        : err == kShareBufferOverflow    ? "SHARE buffer overflow"
                                                         : nullptr;
    if (fatal) {
      pc::rt::WriteLn("");
      pc::rt::WriteLn(fatal);
      pc::rt::Halt(2);
    }
    // The pause comes before the count is tested, so the last failure is also followed by a wait
    // before its error is returned.
    DelayTicks(kRetryTicks);
    if (++failures >= kLockAttempts) return err;
  }
}

// ---- the record file ----

void EncodeRecFileHeader(const RecFileHeader& h, uint8_t* out) {
  // Offsets 0, 2, 4 and 8 fill the 12 header bytes without a gap; DecodeRecFileHeader must use the
  // same ones.
  PutWord(out, 0, h.tag);
  PutWord(out, 2, h.recordSize);
  PutLongint(out, 4, h.dataOffset);
  PutLongint(out, 8, h.freeHead);
}

RecFileHeader DecodeRecFileHeader(const uint8_t* in) {
  RecFileHeader h;
  h.tag = GetWord(in, 0);
  h.recordSize = GetWord(in, 2);
  h.dataOffset = GetLongint(in, 4);
  h.freeHead = GetLongint(in, 8);
  return h;
}

// Everything returns to its default, including recordSize, dataOffset and noteIoErrors, so presets
// for RecFileCreate are made after this call. An open file has to be closed first, since its
// handle is forgotten here.
void RecFileAssign(RecFile& f, const std::string& name) {
  f = RecFile{};
  f.name = name;
}

bool RecFileOpenShared(RecFile& f) {
  f.open = false;
  uint16_t h = 0;
  uint16_t err = pc::dos::Open(f.name, kSharedOpenMode, h);
  NoteIo(err);
  if (err) return false;
  f.handle = h;
  f.open = true;
  f.lockCount = 0;
  return true;
}

bool RecFileOpen(RecFile& f) {
  if (!RecFileOpenShared(f)) return false;
  int32_t len = RecFileLength(f);
  if (len >= int32_t(kRecFileHeaderSize)) {
    // RecFileReadHeader leaves its target alone when the lock cannot be had. Zeroing it first
    // makes that case fail the record size test below.
    f.header = RecFileHeader{0, 0, 0, 0};
    RecFileReadHeader(f, f.header);
    f.recordSize = f.header.recordSize;
    f.dataOffset = f.header.dataOffset;
    if (f.recordSize != 0 && f.dataOffset >= int32_t(kRecFileHeaderSize) && f.dataOffset <= len) return true;
  }
  // Too short for its header, or a header that places no record anywhere
  // sensible: unusable, reported by the caller as a failed open.
  RecFileClose(f);
  return false;
}

bool RecFileCreate(RecFile& f, int32_t records) {
  f.open = false;
  if (f.recordSize == 0 || f.dataOffset < 0) return false;
  uint16_t h = 0;
  uint16_t err = pc::dos::Create(f.name, 0, h);
  NoteIo(err);
  if (err) return false;
  f.handle = h;
  // The field changes meaning here, from user-header size to the absolute position of record 1:
  // 100 becomes 112. A second create needs the preset made again.
  f.dataOffset += int32_t(kRecFileHeaderSize);
  f.header = RecFileHeader{kRecFileTag, f.recordSize, f.dataOffset, 0};
  f.open = true;
  f.lockCount = 0;
  // The header goes first because RecFileGrow reads it back, and the zeros then bring the file up
  // to dataOffset, so it counts 0 records before growing. With noteIoErrors set, a true result
  // does not prove that these writes worked; ioError tells.
  RecFileWriteHeader(f, f.header);
  std::vector<uint8_t> zeros(size_t(f.dataOffset) - kRecFileHeaderSize, 0);
  if (!zeros.empty()) RecFileWriteAt(f, zeros.data(), int32_t(kRecFileHeaderSize), uint32_t(zeros.size()));
  RecFileGrow(f, records < 0 ? kRecFileGrowStep : records);
  return true;
}

void RecFileClose(RecFile& f) {
  if (!f.open) return;
  if (f.lockCount > 0) {
    // However deep the nesting, the count is set to 1 so that a single unlock releases the region
    // while the handle is still open.
    f.lockCount = 1;
    RecFileUnlock(f);
  }
  NoteIo(pc::dos::Close(f.handle));
  f.open = false;
}

// Only the outermost call reaches DOS; inner ones just count. Each successful call needs its own
// RecFileUnlock, and a failed one needs none.
bool RecFileLock(RecFile& f) {
  if (f.lockCount > 0) {
    ++f.lockCount;
    return true;
  }
  uint16_t err = LockRegion(true, f.handle, 0, kRecFileHeaderSize);
  if (err) {
    ErrorLine("LOCK", err, f);
    return false;
  }
  f.lockCount = 1;
  return true;
}

void RecFileUnlock(RecFile& f) {
  if (f.lockCount <= 0) return;
  if (--f.lockCount > 0) return;
  uint16_t err = LockRegion(false, f.handle, 0, kRecFileHeaderSize);
  if (err) ErrorLine("UNLOCK", err, f);
}

void RecFileReadHeader(RecFile& f, RecFileHeader& h) {
  if (!RecFileLock(f)) return;
  uint8_t buf[kRecFileHeaderSize];
  RecFileReadAt(f, buf, 0, kRecFileHeaderSize);
  h = DecodeRecFileHeader(buf);
  RecFileUnlock(f);
}

void RecFileWriteHeader(RecFile& f, const RecFileHeader& h) {
  if (!RecFileLock(f)) return;
  uint8_t buf[kRecFileHeaderSize];
  EncodeRecFileHeader(h, buf);
  RecFileWriteAt(f, buf, 0, kRecFileHeaderSize);
  RecFileUnlock(f);
}

void RecFileReadAt(RecFile& f, void* buf, int32_t pos, uint32_t count) {
  Transfer(f, static_cast<uint8_t*>(buf), nullptr, pos, count);
}

void RecFileWriteAt(RecFile& f, const void* buf, int32_t pos, uint32_t count) {
  Transfer(f, nullptr, static_cast<const uint8_t*>(buf), pos, count);
}

// The number is not checked here; callers keep it within 1 and the record count. With data at 112
// and records of 64 bytes, record 3 starts at 112 + 2 * 64 = 240.
void RecFileReadRec(RecFile& f, int32_t record, void* buf) {
  RecFileReadAt(f, buf, f.dataOffset + (record - 1) * int32_t(f.recordSize), f.recordSize);
}

void RecFileWriteRec(RecFile& f, int32_t record, const void* buf) {
  RecFileWriteAt(f, buf, f.dataOffset + (record - 1) * int32_t(f.recordSize), f.recordSize);
}

int32_t RecFileLength(RecFile& f) { return f.open ? LengthOf(f.handle) : 0; }

int32_t RecFileRecordCount(RecFile& f) {
  if (f.recordSize == 0) return 0;
  int32_t len = RecFileLength(f);
  if (len <= f.dataOffset) return 0;
  // The division drops an incomplete record at the end: length 300, data at 112 and size 64 give
  // 188 / 64 = 2.
  return (len - f.dataOffset) / int32_t(f.recordSize);
}

void RecFileGrow(RecFile& f, int32_t n) {
  if (n <= 0) return;
  // The new records go behind the last one this handle can see. With a stale length they would
  // land on records another node has appended.
  RefreshLength(f);
  RecFileReadHeader(f, f.header);
  int32_t m = RecFileRecordCount(f);
  size_t size = f.recordSize;
  std::vector<uint8_t> recs(size * size_t(n), 0);
  for (int32_t i = 1; i <= n; ++i) {
    uint8_t mark[kFreeMarkSize] = {0xFF, 0x00};
    // The new records are chained in order and the last links to the old head: with m = 16 and n =
    // 16, record 17 points to 18, and 32 to the former head.
    PutLongint(mark, 2, i < n ? m + i + 1 : f.header.freeHead);
    std::copy_n(mark, std::min<size_t>(kFreeMarkSize, size), recs.begin() + ptrdiff_t(size * size_t(i - 1)));
  }
  RecFileWriteAt(f, recs.data(), f.dataOffset + m * int32_t(size), uint32_t(recs.size()));
  // The records are committed before the header names them, so the head does not point at records
  // still waiting to be written.
  RecFileCommit(f);
  f.header.freeHead = m + 1;
  RecFileWriteHeader(f, f.header);
}

int32_t RecFileAlloc(RecFile& f) {
  RecFileReadHeader(f, f.header);
  int32_t r = f.header.freeHead;
  if (r != 0) {
    int32_t count = RecFileRecordCount(f);
    uint8_t mark[kFreeMarkSize] = {};
    // A record shorter than the 6-byte mark cannot hold a whole link, so such a head is not
    // followed.
    bool usable = r > 0 && r <= count && f.recordSize >= kFreeMarkSize;
    if (usable) {
      RecFileReadAt(f, mark, f.dataOffset + (r - 1) * int32_t(f.recordSize), kFreeMarkSize);
      usable = mark[0] == 0xFF && mark[1] == 0x00;
    }
    if (usable) {
      int32_t next = GetLongint(mark, 2);
      // A link that leads outside the file ends the chain here.
      f.header.freeHead = (next > 0 && next <= count) ? next : 0;
    } else {
      // The head names no free record: taking it could overwrite a record
      // in use, so the chain is dropped and a fresh batch is used instead.
      f.header.freeHead = 0;
      r = 0;
    }
    RecFileWriteHeader(f, f.header);
  }
  // This also runs when r took the last free record, so the chain is refilled at once. If record
  // 16 of 16 was the last, 17 to 32 are appended, the head becomes 17 and 16 is returned.
  if (f.header.freeHead == 0) RecFileGrow(f, kRecFileGrowStep);
  if (r == 0) {
    RecFileReadHeader(f, f.header);
    r = f.header.freeHead;
    // The batch just appended is consecutive, so the next free record is simply head + 1 and its
    // mark need not be read: a full file of 16 records yields 17 and leaves 18 as head.
    ++f.header.freeHead;
    RecFileWriteHeader(f, f.header);
  }
  return r;
}

void RecFileCommit(RecFile& f) {
  if (g.dosVersion >= 33) {
    pc::dos::Commit(f.handle);
  } else {
    // Closing a duplicate handle makes DOS update the directory entry while the original handle
    // stays open.
    uint16_t copy = 0;
    if (pc::dos::Duplicate(f.handle, copy) == 0) pc::dos::Close(copy);
  }
}

// ---- small operations ----

bool FileExists(const std::string& name) {
  pc::dos::FindData fd;
  // The attribute mask admits hidden and system files and directories too, so a directory of that
  // name also counts as existing.
  return pc::dos::FindFirst(name, 0x3F, fd) == 0;
}

std::string ProgramDir() {
  std::string path = pc::rt::ParamStr(0);
  size_t slash = path.rfind('\\');
  // The trailing backslash is kept so that a file name can be appended directly.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void TrimSpaces(std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  TrimRight(text);
}

void TrimRight(std::string& text) {
  size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
}

int CompareNoCase(const std::string& a, const std::string& b) {
  auto fold = [](char c) -> int {
    // Bytes from 80h up are negative here and sort before all ASCII characters; only a-z are
    // folded.
    int v = static_cast<signed char>(c);
    return (v >= 'a' && v <= 'z') ? v - 32 : v;
  };
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? 1 : 3;
  }
  if (a.size() == b.size()) return 2;
  return a.size() < b.size() ? 1 : 3;
}

uint16_t ParseHex(std::string text) {
  // Four digit weights; characters before the last four add nothing.
  static constexpr uint16_t kWeights[4] = {0x1, 0x10, 0x100, 0x1000};
  TrimSpaces(text);
  uint16_t sum = 0;
  size_t digits = std::min<size_t>(text.size(), 4);
  for (size_t i = 0; i < digits; ++i) {
    int c = uint8_t(text[text.size() - 1 - i]);
    // Lower-case a-f count as A-F (code - 55 alone would make "2a0" 4A0h).
    if (c >= 'a' && c <= 'f') c = c - 'a' + 'A';
    // Other characters are not rejected: G counts as 16. For "2a0" the sum is 0 + 10 * 16 + 2 *
    // 256 = 672, and an empty text gives 0.
    int v = (c >= '0' && c <= '9') ? c - '0' : c - 55;
    sum = uint16_t(sum + v * kWeights[i]);
  }
  return sum;
}

void CursorOn() {
  pc::Regs r;
  r.ax = 0x0F00;  // video mode in AL
  pc::Intr(0x10, r);
  bool mono = r.al() == 7;
  pc::Regs s;
  s.ax = 0x0100;
  s.cx = mono ? 0x0C0D : 0x0607;
  pc::Intr(0x10, s);
}

void CursorOff() {
  pc::Regs r;
  r.ax = 0x0100;
  // Bit 5 of CH, the start line, hides the cursor.
  r.cx = 0x2020;
  pc::Intr(0x10, r);
}

void UpperCaseText(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
}

std::string HexText(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The loop runs at least once so that 0 gives "0"; other values get no leading zeros.
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value = uint16_t(value >> 4);
  } while (value);
  return out;
}

void DeleteMatching(const std::string& mask) {
  pc::dos::FindData fd;
  for (uint16_t err = pc::dos::FindFirst(mask, 0x3F, fd); err == 0; err = pc::dos::FindNext(fd))
    pc::dos::Delete(fd.name);
}

// ---- the system clock as packed values ----

PackedDate Today() {
  pc::DosDate d = pc::dos::GetDate();
  // The century is lost: 1995 is kept as 95 and 2000 as 0.
  return PackedDate{uint8_t(d.year % 100), d.month, d.day};
}

PackedTime Now() {
  pc::DosTime t = pc::dos::GetTime();
  return PackedTime{t.hour, t.minute};
}

}  // namespace door
