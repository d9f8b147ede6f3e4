// DOS paths over host directories. Every host path the DOS service touches is
// made here: the drive table (KRPC_DRIVES), the current drive and the current
// directory of each drive, name resolution without regard to letter case,
// DOS's 8.3 names and wildcards, and host errors as DOS error codes.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

inline constexpr int kDriveCount = 26;  // A: .. Z:
inline constexpr int kDriveC = 2;

// An open host directory, closed when it goes away.
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// ---- names ----------------------------------------------------------------

// Compares with a-z folded to A-Z; every other byte as it is.
bool SameNameNoCase(std::string_view a, std::string_view b);

// A path component DOS accepts: no control characters and none of
// " * + , : ; < = > ? [ ] | (with `wildcards`, * and ? are allowed).
bool IsValidName(std::string_view name, bool wildcards);

// The name in the 11-character form of a directory entry (name padded to 8,
// extension to 3, letters upper-cased). With `wildcards`, '*' fills the rest
// of its field with '?', as DOS expands a search pattern. False when the
// name does not fit (an empty or longer-than-8 name part, an extension over
// 3, more than one dot). "." and ".." give their directory-entry forms.
bool ToEntryName(std::string_view name, bool wildcards, char out[11]);

// Does an entry name match a pattern (both in entry form)? '?' matches any
// character, the blank padding too, so "FILE?.TXT" finds FILE.TXT.
bool EntryNameMatches(const char pattern[11], const char name[11]);

// The one rule for finding a DOS name among a host directory's entries: the
// exact name if it exists; otherwise, among the entries equal to it without
// regard to case, the smallest in byte order. Nothing when none matches.
std::optional<std::string> FindEntry(const std::string& hostDir, const std::string& name);

// A host error as a DOS error code. ENOENT gives `notFound` (2 for a file,
// 3 for a path); errors DOS has no counterpart for give 5 (access denied).
uint16_t ErrorFromErrno(int err, uint16_t notFound);
// The host error last turned into a DOS code (0: none since forgotten), for
// a message to the sysop that says what the host said.
int LastHostErrno();
void ForgetHostErrno();

// "a" + "/" + "b", without doubling the separator after "/".
std::string JoinHost(const std::string& dir, const std::string& name);

// ---- the drive table --------------------------------------------------------

// Parses a drive table such as "C=/;A=/srv/install-disk": entries separated
// by ';', a letter (either case), '=', a host directory. A later entry for a
// letter replaces an earlier one. Entries of another form are left out and
// listed in `bad`.
std::array<std::string, kDriveCount> ParseDriveTable(const std::string& spec, std::vector<std::string>* bad = nullptr);

// A directory on a drive: the host names of its components below the
// drive's root, and its host path.
struct Location {
  int drive = kDriveC;
  std::vector<std::string> dirs;
  std::string host;
};

// What a DOS path names: its directory (resolved), the last component as
// given, and the host path it stands for (the existing entry found by
// FindEntry, or the name as given for something new).
struct Target {
  Location dir;
  std::string name;  // as given; empty when the path names a directory itself
  std::string host;
  bool exists = false;
  struct stat st {};
};

class HostFiles {
 public:
  // `drives` as for ParseDriveTable (empty: C=/); the current directory is
  // the host directory `hostCwd` on the drive whose root holds it (C when
  // several do), else the root of drive C (or of the first drive mapped).
  HostFiles(const std::string& drives, const std::string& hostCwd);

  bool HasDrive(int drive) const { return drive >= 0 && drive < kDriveCount && !roots_[size_t(drive)].empty(); }
  const std::string& Root(int drive) const { return roots_[size_t(drive)]; }
  int currentDrive() const { return current_; }
  // Ignored for a drive that is not mapped, as DOS does.
  void SetCurrentDrive(int drive);
  // The number of drive letters DOS reports (LASTDRIVE): at least 5.
  int LastDrive() const;
  const std::vector<std::string>& badEntries() const { return bad_; }

  // The current directory of a drive, without drive and leading '\'.
  uint16_t CurrentDir(int drive, std::string& out) const;
  // A DOS path naming a directory; every component must exist and be one.
  // "" is the current directory, "X:" that of drive X. Errors: 15 invalid
  // drive, 3 path not found. `..` at a root stays at the root.
  uint16_t ResolveDir(std::string_view dos, Location& out) const;
  // A DOS path to something that may not exist yet. Errors: 15, 3 (a
  // directory part missing or invalid, or an empty path), 2 (the last
  // component has characters DOS forbids). With `wildcards` the last
  // component may hold * and ? and is not looked up.
  uint16_t ResolveTarget(std::string_view dos, Target& out, bool wildcards = false) const;
  uint16_t ChDir(std::string_view dos);
  // Is this host directory the current directory of some drive?
  bool IsCurrentDir(const std::string& host) const;
  // The DOS path of a host path under the drive table (the drive with the
  // longest root that holds it, C first); nothing when no drive holds it.
  std::optional<std::string> DosPathOf(const std::string& hostPath) const;

 private:
  std::string HostOf(int drive, const std::vector<std::string>& dirs) const;
  std::array<std::string, kDriveCount> roots_;
  std::array<std::vector<std::string>, kDriveCount> cwd_;
  std::vector<std::string> bad_;
  int current_ = kDriveC;
};

}  // namespace pc::dos
