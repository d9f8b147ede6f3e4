#include "install/directories.h"

#include <vector>

#include "bbsfiles/config.h"
#include "doorkit/files/fileshare.h"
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

std::string FullDirectory(const std::string& path) {
  uint8_t drive = dos::GetCurrentDrive();
  std::string rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = char(path[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return path;
    drive = uint8_t(letter - 'A');
    rest = path.substr(2);
  }
  std::vector<std::string> parts;
  auto add = [&parts](const std::string& text) {
    std::string part;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\\' && text[i] != '/') {
        part += text[i];
        continue;
      }
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    }
  };
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
    std::string current;
    if (dos::GetCurrentDir(uint8_t(drive + 1), current) != dos::kOk) return path;
    add(current);
  }
  add(rest);
  std::string full = std::string(1, char('A' + drive)) + ":\\";
  for (const std::string& part : parts) full += part + "\\";
  door::UpperCaseText(full);
  return full;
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
