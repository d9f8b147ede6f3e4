// The DOS kernel of the machine: interrupt 21h over host files, directories
// and processes. The handler on the vector is a thin switch that decodes the
// registers and calls the typed functions below; programs reach them through
// the vector (the wrappers of dos.h), so hooks on 21h see every call.
//
// Register conventions where DOS passes a buffer: Regs::buf stands for DS:DX
// (a path as a NUL-terminated string, a read/write buffer, the DTA of 1Ah)
// and DS:SI (47h: a buffer of kMaxPath bytes); Regs::buf2 for ES:DI (56h:
// the new name) and, for 4Bh, the command tail of the parameter block at
// ES:BX as a NUL-terminated string.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/host_files.h"
#include "pc/machine/machine.h"

namespace pc::dos {

// The environment DOS starts with: the host's (the real machine), or an
// empty one that a test fills (the virtual machine).
enum class StartEnvironment { kHost, kEmpty };

class DosService {
 public:
  // Installs itself on vector 21h; the previous vector comes back when it
  // goes away. Settings: KRPC_DRIVES (the drive table), KRPC_EXEC_LOG (a
  // host file that collects the output of child programs; else discarded).
  DosService(Machine& m, StartEnvironment env);
  ~DosService();
  DosService(const DosService&) = delete;
  DosService& operator=(const DosService&) = delete;

  // The service installed on a machine, or nullptr.
  static DosService* Of(Machine& m);

  void Dispatch(Regs& r);

  // ---- typed functions (straight to the service, no hooks) ----
  uint16_t Create(const std::string& path, uint16_t attr, bool onlyNew, uint16_t& handle);
  // 5Ah: a new file of an unused name in `dir`; `name` gets the name alone.
  uint16_t CreateTemp(const std::string& dir, uint16_t attr, std::string& name, uint16_t& handle);
  uint16_t Open(const std::string& path, uint8_t mode, uint16_t& handle);
  uint16_t Close(uint16_t handle);
  uint16_t Read(uint16_t handle, void* buf, uint16_t n, uint16_t& count);
  uint16_t Write(uint16_t handle, const void* buf, uint16_t n, uint16_t& count);
  uint16_t Seek(uint16_t handle, int32_t offset, uint8_t from, uint32_t& pos);
  uint16_t Delete(const std::string& path);
  uint16_t Rename(const std::string& from, const std::string& to);
  uint16_t Duplicate(uint16_t handle, uint16_t& copy);
  uint16_t Commit(uint16_t handle);
  uint16_t GetFileDateTime(uint16_t handle, uint16_t& date, uint16_t& time);
  uint16_t SetFileDateTime(uint16_t handle, uint16_t date, uint16_t time);
  uint16_t GetAttributes(const std::string& path, uint16_t& attr);
  uint16_t SetAttributes(const std::string& path, uint16_t attr);
  uint16_t LockRegion(uint16_t handle, bool lock, uint32_t offset, uint32_t length);
  uint16_t FindFirst(const std::string& pattern, uint16_t attrMask, uint8_t* dta);
  uint16_t FindNext(uint8_t* dta);
  uint16_t MkDir(const std::string& path);
  uint16_t RmDir(const std::string& path);
  uint16_t Exec(const std::string& program, const std::string& tail);
  // AH = how the child ended (0 normally, 1 by a signal), AL = its code (or
  // the signal); DOS gives it once, then 0.
  uint16_t TakeChildExitCode();

  HostFiles& files() { return files_; }

  std::optional<std::string> GetEnv(const std::string& name) const;
  void SetEnv(const std::string& name, std::optional<std::string> value);
  const std::map<std::string, std::string>& environment() const { return env_; }

 private:
  struct OpenFile;
  struct Search;
  std::shared_ptr<OpenFile>* Slot(uint16_t handle);
  uint16_t NewHandle(std::shared_ptr<OpenFile> f, uint16_t& handle);
  void FillDta(uint8_t* dta, const Search& s, size_t index, uint32_t id);
  uint16_t WriteDevice(int device, const uint8_t* p, uint16_t n);
  uint16_t Spawn(const std::string& program, const std::string& dir, int out, std::vector<char*>& argv,
                 std::vector<char*>& envp);
  bool WaitForChild(int& status);

  Machine& m_;
  HostFiles files_;
  std::vector<std::shared_ptr<OpenFile>> handles_;
  std::map<uint32_t, Search> searches_;
  uint32_t nextSearch_ = 1;
  uint8_t* dta_ = nullptr;
  FarPtr dtaAddr_{};
  std::array<uint8_t, 128> defaultDta_{};
  FarPtr defaultDtaAddr_{};
  uint16_t childExit_ = 0;
  int child_ = -1;  // a pid, between Spawn and WaitForChild
  std::map<std::string, std::string> env_;
  VectorHook hook_;
};

// Puts the DOS service on a machine (owned by it, on vector 21h).
DosService& InstallDos(Machine& m, StartEnvironment env = StartEnvironment::kHost);

}  // namespace pc::dos
