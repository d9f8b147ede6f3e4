// INSTALL.DAT, the list of the installation disks' archives: on which disk
// each one is, what kind of files it holds, how to describe it and which
// files it produces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace install {

// Kinds of entry.
inline constexpr int kProgramFiles = 1, kMenuFiles = 2, kTextFiles = 3, kUtility = 9;

// The installer's tables.
inline constexpr size_t kMaxEntries = 20;
inline constexpr size_t kMaxFileNames = 60;
inline constexpr size_t kDescriptionMax = 30;
inline constexpr size_t kFileNameMax = 12;

struct InstallDatEntry {
  int kind = 0;
  std::string description;         // at most 30 characters
  std::string archive;             // at most 12 characters, blanks trimmed
  int disk = 1;                    // from 1
  std::vector<std::string> files;  // at most 12 characters each, blanks trimmed
  friend bool operator==(const InstallDatEntry&, const InstallDatEntry&) = default;
};

struct InstallDat {
  std::vector<InstallDatEntry> entries;
  int diskCount = 0;  // the highest disk number
  std::string error;  // empty when the text could be used
  bool ok() const { return error.empty(); }
};

// The entries of an INSTALL.DAT text. Each entry is a disk number, a kind
// (1, 2, 3 or 9), a description, an archive name and one file name per
// line, ended by an empty line or the end of the text; empty lines before
// an entry are skipped. Blanks and tabs count alike: a line of them is
// empty, and archive and file names lose them at both ends. A text the tables cannot hold, or that is not such a list,
// gives no entries and a one-line error naming INSTALL.DAT.
InstallDat ParseInstallDat(std::string_view text);

}  // namespace install
