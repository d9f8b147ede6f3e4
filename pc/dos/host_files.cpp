/*
 * Maps DOS drives, paths and names onto host directories. A drive has a canonical host root and a
 * list of current directory names, and HostOf builds a host path from the two. ResolveDir walks a
 * path one component at a time, matching names without regard to case; ResolveTarget uses it for
 * the directory part and adds the last name, which may not exist yet. DosPathOf goes the other way
 * by the longest matching root. ErrorFromErrno turns host errors into DOS codes and keeps the last
 * errno for messages.
 */
#include "pc/dos/host_files.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pc/dos/dos.h"

namespace pc::dos {

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "X:" at the start of a DOS path: the drive index, else -1.
int DrivePrefix(std::string_view dos) {
  if (dos.size() < 2 || dos[1] != ':') return -1;
  char c = Fold(dos[0]);
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

std::vector<std::string> SplitHost(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// A host directory as given in the drive table, made absolute and without a
// trailing '/'; symbolic links resolved when it exists, so that it compares
// with getcwd().
std::string CanonicalRoot(const std::string& dir) {
  std::string abs = dir;
  if (abs.empty() || abs[0] != '/') {
    std::vector<char> buf(PATH_MAX);
    if (getcwd(buf.data(), buf.size())) abs = JoinHost(buf.data(), abs);
  }
  // realpath fails for a directory that doesn't exist; the absolute path then stays as written.
  // Its result comes from malloc, hence the free deleter.
  if (std::unique_ptr<char, decltype(&std::free)> real(realpath(abs.c_str(), nullptr), &std::free); real) {
    abs = real.get();
  }
  while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  return abs;
}

}  // namespace

// ---- names ----------------------------------------------------------------

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool IsValidName(std::string_view name, bool wildcards) {
  if (name.empty()) return false;
  for (char c : name) {
    // The cast keeps bytes from 80h up, such as those of UTF-8 letters, from counting as negative
    // and being refused as control characters.
    if (uint8_t(c) < 0x20) return false;
    if (wildcards && (c == '*' || c == '?')) continue;
    if (std::strchr("\"*+,:;<=>?[]|", c) && c != '\0') return false;
  }
  return true;
}

// Makes the blank-padded 8 + 3 form without dot or NUL: "readme.md" becomes "README  MD ". On
// false, out may be partly filled.
bool ToEntryName(std::string_view name, bool wildcards, char out[11]) {
  std::memset(out, ' ', 11);
  if (name == "." || name == "..") {
    std::memcpy(out, name.data(), name.size());
    return true;
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  if (base.empty() && !(wildcards && dot == std::string_view::npos)) return false;
  auto fill = [&](std::string_view part, char* field, size_t width) {
    for (size_t i = 0; i < part.size(); ++i) {
      if (wildcards && part[i] == '*') {
        std::memset(field + i, '?', width - i);
        return true;  // DOS ignores what follows '*' in the same field
      }
      if (i >= width) return false;
      field[i] = Fold(part[i]);
    }
    return true;
  };
  return fill(base, out, 8) && fill(ext, out + 8, 3);
}

// '?' matches the padding blanks too, so "A*" finds plain "A" and "*.*" finds names without an
// extension. Letters compare exactly, so both sides need the folded form that ToEntryName makes.
bool EntryNameMatches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::optional<std::string> FindEntry(const std::string& hostDir, const std::string& name) {
  struct stat st;
  // The exact spelling wins without reading the directory. lstat lets a symbolic link with a
  // missing target count as an entry.
  if (lstat(JoinHost(hostDir, name).c_str(), &st) == 0) return name;
  DirHandle dir(opendir(hostDir.c_str()));
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(dir.get())) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // Several entries may differ only in case; the lowest in byte order is taken, so "README"
    // beats "Readme" whatever order readdir uses.
    if (SameNameNoCase(n, name) && (!best || n < *best)) best = std::string(n);
  }
  return best;
}

namespace {
int g_lastErrno = 0;
}  // namespace

int LastHostErrno() { return g_lastErrno; }
void ForgetHostErrno() { g_lastErrno = 0; }

uint16_t ErrorFromErrno(int err, uint16_t notFound) {
  // Recorded even if the caller drops the result. ENOENT doesn't say whether a file or a directory
  // is missing, so the caller supplies the code for it.
  g_lastErrno = err;
  switch (err) {
    case ENOENT:
      return notFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case EEXIST:
      return kFileExists;
    case EXDEV:
      return kNotSameDevice;
    case ENOLCK:
      return kSharingBufferExceeded;
    default:
      return kAccessDenied;
  }
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// ---- the drive table --------------------------------------------------------

std::array<std::string, kDriveCount> ParseDriveTable(const std::string& spec, std::vector<std::string>* bad) {
  std::array<std::string, kDriveCount> roots;
  size_t i = 0;
  while (i <= spec.size()) {
    size_t j = spec.find(';', i);
    if (j == std::string::npos) j = spec.size();
    std::string entry = spec.substr(i, j - i);
    i = j + 1;
    // Blanks around an entry are not part of it.
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.erase(0, 1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
    if (entry.empty()) continue;
    char letter = Fold(entry[0]);
    if (entry.size() < 3 || letter < 'A' || letter > 'Z' || entry[1] != '=') {
      if (bad) bad->push_back(entry);
      continue;
    }
    roots[size_t(letter - 'A')] = CanonicalRoot(entry.substr(2));
  }
  return roots;
}

HostFiles::HostFiles(const std::string& drives, const std::string& hostCwd) {
  roots_ = ParseDriveTable(drives.empty() ? "C=/" : drives, &bad_);
  bool any = false;
  for (auto& r : roots_) any = any || !r.empty();
  // At least one drive has to exist, or the loop below that looks for the first drive would not
  // end.
  if (!any) roots_[kDriveC] = "/";
  current_ = HasDrive(kDriveC) ? kDriveC : 0;
  while (!HasDrive(current_)) ++current_;

  // The drive whose root holds the host's working directory (C first, then
  // the longest root).
  std::string cwd = CanonicalRoot(hostCwd.empty() ? "/" : hostCwd);
  int best = -1;
  size_t bestLen = 0;
  for (int d = 0; d < kDriveCount; ++d) {
    const std::string& r = roots_[size_t(d)];
    if (r.empty()) continue;
    // The '/' test keeps a root /srv/dos from holding /srv/dosbox.
    bool holds =
        r == "/" || cwd == r || (cwd.size() > r.size() && cwd.compare(0, r.size(), r) == 0 && cwd[r.size()] == '/');
    if (!holds) continue;
    size_t len = r == "/" ? 0 : r.size();
    // C wins as soon as it holds the directory: with C=/ and D=/srv, a start in /srv/x gives drive
    // C in \srv\x. DosPathOf would choose D there.
    if (best != kDriveC && (best < 0 || d == kDriveC || len > bestLen)) {
      best = d;
      bestLen = len;
    }
  }
  if (best >= 0) {
    current_ = best;
    cwd_[size_t(best)] = SplitHost(cwd.substr(bestLen));
  }
}

void HostFiles::SetCurrentDrive(int drive) {
  if (HasDrive(drive)) current_ = drive;
}

int HostFiles::LastDrive() const {
  // Counts from 1, so 5 is E:, DOS's default LASTDRIVE; a drive G: raises it to 7.
  int last = 5;
  for (int d = 0; d < kDriveCount; ++d) {
    if (HasDrive(d) && d + 1 > last) last = d + 1;
  }
  return last;
}

std::string HostFiles::HostOf(int drive, const std::vector<std::string>& dirs) const {
  std::string host = roots_[size_t(drive)];
  for (const auto& d : dirs) host = JoinHost(host, d);
  return host;
}

uint16_t HostFiles::CurrentDir(int drive, std::string& out) const {
  if (!HasDrive(drive)) return kInvalidDrive;
  out.clear();
  for (const auto& d : cwd_[size_t(drive)]) {
    if (!out.empty()) out.push_back('\\');
    out += d;
  }
  return kOk;
}

uint16_t HostFiles::ResolveDir(std::string_view dos, Location& out) const {
  int drive = DrivePrefix(dos);
  if (drive >= 0) {
    dos.remove_prefix(2);
    if (!HasDrive(drive)) return kInvalidDrive;
  } else {
    drive = current_;
  }
  out.drive = drive;
  // "C:SUB" starts from C's current directory, "C:\SUB" from its root.
  out.dirs = (!dos.empty() && IsSeparator(dos[0])) ? std::vector<std::string>{} : cwd_[size_t(drive)];
  out.host = HostOf(drive, out.dirs);
  size_t i = 0;
  while (i < dos.size()) {
    size_t j = i;
    while (j < dos.size() && !IsSeparator(dos[j])) ++j;
    std::string comp(dos.substr(i, j - i));
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      // At a root ".." stays there: nothing above a drive's root is reachable.
      if (!out.dirs.empty()) {
        // The path is rebuilt from the names, so after a symbolic link ".." leads back to the
        // directory that holds the link and not to the parent of its target.
        out.dirs.pop_back();
        out.host = HostOf(drive, out.dirs);
      }
      continue;
    }
    if (!IsValidName(comp, false)) return kPathNotFound;
    auto entry = FindEntry(out.host, comp);
    if (!entry) return kPathNotFound;
    std::string host = JoinHost(out.host, *entry);
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    out.dirs.push_back(*entry);
    out.host = std::move(host);
  }
  return kOk;
}

// kOk doesn't mean the target exists: for a missing last name out.exists is false and out.host is
// the path a new file would get. With wildcards, a last name such as *.TXT goes to out.name and
// out.host stays empty.
uint16_t HostFiles::ResolveTarget(std::string_view dos, Target& out, bool wildcards) const {
  out = Target{};
  if (dos.empty()) return kPathNotFound;
  // Starting behind the drive prefix makes "D:A.TXT" split into "D:" and "A.TXT".
  size_t leafStart = DrivePrefix(dos) >= 0 ? 2 : 0;
  for (size_t i = leafStart; i < dos.size(); ++i) {
    if (IsSeparator(dos[i])) leafStart = i + 1;
  }
  std::string_view leaf = dos.substr(leafStart);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    // The path names a directory itself.
    if (uint16_t err = ResolveDir(dos, out.dir)) return err;
    out.host = out.dir.host;
    out.exists = stat(out.host.c_str(), &out.st) == 0;
    return out.exists ? kOk : kPathNotFound;
  }
  if (uint16_t err = ResolveDir(dos.substr(0, leafStart), out.dir)) return err;
  out.name = std::string(leaf);
  if (!IsValidName(out.name, wildcards)) return kFileNotFound;
  if (wildcards) return kOk;
  auto entry = FindEntry(out.dir.host, out.name);
  out.host = JoinHost(out.dir.host, entry ? *entry : out.name);
  out.exists = entry && stat(out.host.c_str(), &out.st) == 0;
  return kOk;
}

// Changes the directory of the drive named in the path and leaves the current drive alone, as DOS
// does. If resolving fails, the old directory stays.
uint16_t HostFiles::ChDir(std::string_view dos) {
  if (dos.empty()) return kPathNotFound;
  Location loc;
  if (uint16_t err = ResolveDir(dos, loc)) return err;
  cwd_[size_t(loc.drive)] = std::move(loc.dirs);
  return kOk;
}

// Looks at the current directory of all drives, not just the current drive's. The comparison is by
// text, so host has to be spelled as HostOf builds it.
bool HostFiles::IsCurrentDir(const std::string& host) const {
  for (int d = 0; d < kDriveCount; ++d) {
    if (HasDrive(d) && HostOf(d, cwd_[size_t(d)]) == host) return true;
  }
  return false;
}

// Works on the text alone: links and ".." are not resolved, and the path need not exist.
std::optional<std::string> HostFiles::DosPathOf(const std::string& hostPath) const {
  int best = -1;
  size_t bestLen = 0;
  for (int d = 0; d < kDriveCount; ++d) {
    const std::string& r = roots_[size_t(d)];
    if (r.empty()) continue;
    size_t len = r == "/" ? 0 : r.size();
    bool holds =
        r == "/" ? !hostPath.empty() && hostPath[0] == '/'
                 : hostPath.compare(0, r.size(), r) == 0 && (hostPath.size() == r.size() || hostPath[r.size()] == '/');
    if (!holds) continue;
    // The longest root wins; of two equal roots C is taken, otherwise the first letter.
    if (best < 0 || len > bestLen || (len == bestLen && d == kDriveC)) {
      best = d;
      bestLen = len;
    }
  }
  if (best < 0) return std::nullopt;
  std::string out;
  out.push_back(char('A' + best));
  out += ":\\";
  bool first = true;
  for (const auto& c : SplitHost(hostPath.substr(bestLen))) {
    if (!first) out.push_back('\\');
    out += c;
    first = false;
  }
  return out;
}

}  // namespace pc::dos
