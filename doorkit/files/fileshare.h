// Shared file access: every data file is opened read-write deny-none, a
// 12-byte region lock at the start of a file serialises read-modify-write
// sequences between nodes, reads and writes retry through sharing
// conflicts, and a file another node lengthened is noticed. The record file
// sits on top: a 12-byte header, a header area, fixed-size records from 1
// and a chain of free records.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace door {

// The first 12 bytes of a record file.
struct RecFileHeader {
  uint16_t tag = 10;
  uint16_t recordSize = 0;
  int32_t dataOffset = 0;
  int32_t freeHead = 0;
};
inline constexpr uint16_t kRecFileTag = 10;
inline constexpr uint32_t kRecFileHeaderSize = 12;
// A free record starts with FFh, 00h and the longint number of the next.
inline constexpr uint32_t kFreeMarkSize = 6;
// Records appended when an allocation empties the free chain.
inline constexpr int32_t kRecFileGrowStep = 16;

// The record-file variable: a DOS file used at byte positions, with the
// record-file fields.
struct RecFile {
  std::string name;  // as assigned; used in error lines
  uint16_t handle = 0;
  bool open = false;
  int16_t lockCount = 0;  // nesting depth of this program's file lock
  uint16_t recordSize = 0;
  int32_t dataOffset = 0;  // before RecFileCreate: the user-header size
  RecFileHeader header;
  // Set for a file being built that may still be thrown away: a read or
  // write that fails is noted in ioError (the first one) and skipped
  // instead of ending the program.
  bool noteIoErrors = false;
  uint16_t ioError = 0;
};

// ---- the layer's state ----

// Start of the file-sharing layer: reads the DOS version (30h) once,
// clears the multinode flag and the last I/O result, and in the installer's
// form registers the I/O error report at exit.
void FileShareInit();
// Locking is used only when the configuration lists more than one node.
void SetMultinode(bool on);
bool Multinode();
// major x 10 + minor / 10: DOS 3.30 is 33, 6.22 is 62.
int DosVersionNumber();
// The installer's form: the result of the last file operation (0 = none
// failed since).
uint16_t LastIoResult();
// The installer's own file operations outside the record files note their
// result here too.
void NoteIoResult(uint16_t err);

// The access mode of every open of existing data: read-write, deny none.
inline constexpr uint8_t kSharedOpenMode = 0x42;

// For the sysop, after a shared file could not be used: " (HOST PATH:
// REASON)", the reason being the host's for an open that fails, or
// `unusable` when the file opens (its contents are at fault). Empty on a
// machine without host files.
std::string HostNoteOfSharedOpen(const std::string& dosPath, const std::string& unusable);

// ---- the region lock ----

// Locks (or unlocks) len bytes at pos with DOS 5Ch; nothing at all when
// not multinode. Ends the program (code 2) on DOS before 3.3, a missing
// SHARE, a bad handle or a full SHARE table; retries other failures 46
// times 9 ticks apart and then returns the last error (0 = done).
uint16_t LockRegion(bool lock, uint16_t handle, uint32_t pos, uint32_t len);

// ---- the record file ----

void RecFileAssign(RecFile& f, const std::string& name);
// Opens an existing file (mode 42h) without looking at its contents.
bool RecFileOpenShared(RecFile& f);
// Opens, reads the header and takes record size and data offset from it.
// A file shorter than its header, a record size of 0 or a data offset
// outside 12..length cannot be used and gives false like a failed open.
bool RecFileOpen(RecFile& f);
// f.recordSize and f.dataOffset (= user-header size) preset; a negative
// count creates 16 records.
bool RecFileCreate(RecFile& f, int32_t records);
void RecFileClose(RecFile& f);
bool RecFileLock(RecFile& f);
void RecFileUnlock(RecFile& f);
// Each takes and releases the lock around its I/O; when the lock cannot be
// had there is no I/O.
void RecFileReadHeader(RecFile& f, RecFileHeader& h);
void RecFileWriteHeader(RecFile& f, const RecFileHeader& h);
// Retrying byte I/O; a failure that persists ends the program (code 2).
void RecFileReadAt(RecFile& f, void* buf, int32_t pos, uint32_t count);
void RecFileWriteAt(RecFile& f, const void* buf, int32_t pos, uint32_t count);
void RecFileReadRec(RecFile& f, int32_t record, void* buf);
void RecFileWriteRec(RecFile& f, int32_t record, const void* buf);
int32_t RecFileRecordCount(RecFile& f);
void RecFileGrow(RecFile& f, int32_t n);
// Takes a record from the free chain (the caller holds the lock and writes
// the record).
int32_t RecFileAlloc(RecFile& f);
void RecFileCommit(RecFile& f);
// The length of the file as this handle sees it.
int32_t RecFileLength(RecFile& f);

// 12-byte header codec.
void EncodeRecFileHeader(const RecFileHeader& h, uint8_t* out);
RecFileHeader DecodeRecFileHeader(const uint8_t* in);

// ---- small operations ----

bool FileExists(const std::string& name);
std::string ProgramDir();
void TrimSpaces(std::string& text);
// 1 when a < b, 2 when equal, 3 when a > b.
int CompareNoCase(const std::string& a, const std::string& b);
uint16_t ParseHex(std::string text);
inline int MinInt(int a, int b) { return a < b ? a : b; }
inline int MaxInt(int a, int b) { return a > b ? a : b; }
void CursorOn();
void CursorOff();

// The installer's four.
void UpperCaseText(std::string& text);
void TrimRight(std::string& text);
std::string HexText(uint16_t value);
void DeleteMatching(const std::string& mask);

}  // namespace door
