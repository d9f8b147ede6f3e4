// Directories as the installer moves between them: a DOS path with a drive
// letter changes the current drive as well, as a DOS program's ChDir does.
#pragma once
#include <cstdint>
#include <string>

namespace install {

// The current directory of the current drive, as "C:\BBS\" (always ending
// in a backslash).
std::string CurrentDirectory();
// Changes drive and directory; the DOS error code (0 = done).
uint16_t ChangeDirectory(const std::string& path);
// A trailing backslash removed, unless it is a drive's root ("C:\").
std::string WithoutTrailingBackslash(std::string path);
// Whether `path` is an ordinary, read-only or archive file.
bool FileFound(const std::string& path);
// The full form of a directory as DOS would reach it now: drive letter,
// root, every component (relative ones taken from that drive's current
// directory, "." and ".." resolved), letters in capitals, ending in a
// backslash. A path on a drive that is not there comes back as given.
std::string FullDirectory(const std::string& path);
// Changes to `path`, creating it (one level) when it is missing.
bool EnterOrCreateDirectory(const std::string& path);

}  // namespace install
