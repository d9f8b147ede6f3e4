#include "install/directories.h"

#include "bbsfiles/config.h"
#include "pc/dos/dos.h"

namespace install {

namespace dos = pc::dos;

std::string CurrentDirectory() {
  std::string dir;
  dos::GetCurrentDir(0, dir);
  std::string path = std::string(1, char('A' + dos::GetCurrentDrive())) + ":\\" + dir;
  bbs::AddTrailingBackslash(path);
  return path;
}

uint16_t ChangeDirectory(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = char(path[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return dos::kInvalidDrive;
    const uint8_t drive = uint8_t(letter - 'A');
    const uint8_t before = dos::GetCurrentDrive();
    dos::SetCurrentDrive(drive);
    if (dos::GetCurrentDrive() != drive) return dos::kInvalidDrive;
    if (path.size() == 2) return dos::kOk;
    if (uint16_t err = dos::ChDir(path)) {
      dos::SetCurrentDrive(before);
      return err;
    }
    return dos::kOk;
  }
  return dos::ChDir(path);
}

std::string WithoutTrailingBackslash(std::string path) {
  if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
  return path;
}

bool FileFound(const std::string& path) {
  dos::FindData fd;
  return dos::FindFirst(path, dos::kReadOnly | dos::kArchive, fd) == dos::kOk;
}

bool EnterOrCreateDirectory(const std::string& path) {
  const std::string dir = WithoutTrailingBackslash(path);
  if (ChangeDirectory(dir) == dos::kOk) return true;
  dos::MkDir(dir);
  return ChangeDirectory(dir) == dos::kOk;
}

}  // namespace install
