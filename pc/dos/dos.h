// DOS services on interrupt 21h: thin wrappers that build the registers and
// call the vector (so hooks on 21h see every call). Each returns the DOS
// error code (0 = success) as DOS gives it with the carry flag.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "pc/machine/clock.h"
#include "pc/machine/regs.h"

namespace pc::dos {

// DOS error codes.
enum Error : uint16_t {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccess = 12,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // removing a current directory
  kNotSameDevice = 17,     // renaming across drives or host file systems
  kNoMoreFiles = 18,
  kLockViolation = 33,
  kSharingBufferExceeded = 36,  // the host has no lock left
  kFileExists = 80,
};

// Open modes (AL of 3Dh): access in bits 0-2, sharing in bits 4-6.
enum OpenMode : uint8_t {
  kRead = 0x00,
  kWrite = 0x01,
  kReadWrite = 0x02,
  kDenyAll = 0x10,
  kDenyWrite = 0x20,
  kDenyRead = 0x30,
  kDenyNone = 0x40,
};

// File attributes.
enum Attr : uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolume = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

enum SeekFrom : uint8_t { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

// Paths may be as long as the host allows, not only DOS's 127 characters;
// the buffer of 47h (GetCurrentDir) holds this many bytes.
inline constexpr size_t kMaxPath = 4096;

// Files (handle in `handle`, counts in `count`).
uint16_t Create(const std::string& path, uint16_t attr, uint16_t& handle);     // 3Ch
uint16_t CreateNew(const std::string& path, uint16_t attr, uint16_t& handle);  // 5Bh
// A new file of a name no other file has, in the directory `dir` (empty or
// ending in a backslash); `path` gets the directory and the new name.
uint16_t CreateTemp(const std::string& dir, uint16_t attr, std::string& path, uint16_t& handle);  // 5Ah
uint16_t Open(const std::string& path, uint8_t mode, uint16_t& handle);                           // 3Dh
uint16_t Close(uint16_t handle);                                                                  // 3Eh
uint16_t Read(uint16_t handle, void* buf, uint16_t n, uint16_t& count);                           // 3Fh
uint16_t Write(uint16_t handle, const void* buf, uint16_t n, uint16_t& count);  // 40h (n = 0 truncates/extends)
uint16_t Seek(uint16_t handle, int32_t offset, SeekFrom from, uint32_t& pos);   // 42h
uint16_t Delete(const std::string& path);                                       // 41h
uint16_t Rename(const std::string& from, const std::string& to);                // 56h
uint16_t Duplicate(uint16_t handle, uint16_t& copy);                            // 45h
uint16_t Commit(uint16_t handle);                                               // 68h
uint16_t GetFileDateTime(uint16_t handle, uint16_t& date, uint16_t& time);      // 57h/00h
uint16_t SetFileDateTime(uint16_t handle, uint16_t date, uint16_t time);        // 57h/01h
uint16_t GetAttributes(const std::string& path, uint16_t& attr);                // 43h/00h
uint16_t SetAttributes(const std::string& path, uint16_t attr);                 // 43h/01h
uint16_t Lock(uint16_t handle, uint32_t offset, uint32_t length);               // 5Ch/00h
uint16_t Unlock(uint16_t handle, uint32_t offset, uint32_t length);             // 5Ch/01h

// Directory search through the DTA (1Ah sets it, 2Fh reads it).
inline constexpr size_t kDtaSize = 43;
struct FindData {
  uint8_t dta[kDtaSize] = {};  // the DTA as DOS fills it; fields below decoded from it
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
  std::string name;  // 8.3 form as DOS reports it
};
uint16_t FindFirst(const std::string& pattern, uint16_t attrMask, FindData& f);  // 1Ah + 4Eh
uint16_t FindNext(FindData& f);                                                  // 1Ah + 4Fh

// Drives and directories. Drives are 0 = A, 1 = B, 2 = C ... for 19h/0Eh;
// 0 = current, 1 = A ... for 47h.
uint8_t GetCurrentDrive();                                // 19h
uint8_t SetCurrentDrive(uint8_t drive);                   // 0Eh, returns the number of drives
uint16_t GetCurrentDir(uint8_t drive, std::string& dir);  // 47h, without drive and leading '\'
uint16_t ChDir(const std::string& path);                  // 3Bh
uint16_t MkDir(const std::string& path);                  // 39h
uint16_t RmDir(const std::string& path);                  // 3Ah

// Date and time.
DosDate GetDate();               // 2Ah
DosTime GetTime();               // 2Ch
bool SetDate(const DosDate& d);  // 2Bh
bool SetTime(const DosTime& t);  // 2Dh

// Vectors and version.
FarPtr GetVector(uint8_t n);                   // 35h
void SetVector(uint8_t n, FarPtr p);           // 25h
void Version(uint8_t& major, uint8_t& minor);  // 30h
[[noreturn]] void Terminate(uint8_t code);     // 4Ch

// Child programs: runs `program` (a DOS path) with a command tail in the
// current directory and waits for it. ExitCodeOfChild gives its code (4Dh).
uint16_t Exec(const std::string& program, const std::string& tail);  // 4Bh/00h
uint16_t ExitCodeOfChild();                                          // 4Dh

// The environment, read by name (no interrupt: DOS keeps it in memory).
// On the real machine it is the host's; the virtual machine starts with an
// empty one that a test fills with SetEnv (nothing = remove).
std::optional<std::string> GetEnv(const std::string& name);
void SetEnv(const std::string& name, std::optional<std::string> value);

// A host path as a DOS path under the drive table of the current machine
// ("C:\usr\bin\orbflip" for /usr/bin/orbflip with C=/). A path no drive
// holds is given as if C were the host root.
std::string DosPathOfHost(const std::string& hostPath);

// For a sysop's message about a file call that failed with `err`: the host
// path the DOS path stands for and the host's reason ("/srv/bbs/doors/
// ORBFLIP.HSC: Permission denied"); empty on a machine without host files.
std::string HostNoteOfError(const std::string& dosPath, uint16_t err);

}  // namespace pc::dos
