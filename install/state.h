// The installer's state for one run: the directories chosen, the disk in
// the drive, the loaded INSTALL.DAT, the answers of the data-file form and
// what the run has installed so far.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "install/installdat.h"

namespace install {

// The five answers of the data-file form; they persist for the run.
struct DataFileAnswers {
  std::string bbsName = "Kestrune";  // at most 30 characters
  int16_t commPort = 1;              // 0..4
  bool multitasker = false;
  bool highSpeedModem = false;
  std::string subboardDirectory;  // at most 40 characters
};

// What the run installed: the closing screen follows the last of these.
enum InstallStateValue : int { kNothingInstalled = 0, kNewSystemInstalled = 1, kUpdateInstalled = 2 };

struct InstallerState {
  std::string sourceDirectory;       // ends in a backslash once chosen
  std::string destinationDirectory;  // likewise
  std::string screenTitle;
  int currentDisk = 1;
  int diskCount = 0;  // 0: INSTALL.DAT not loaded yet
  bool abortFlag = false;
  bool overwriteWarningPending = false;
  int installState = kNothingInstalled;
  std::vector<InstallDatEntry> entries;
  DataFileAnswers answers;
  // What the last creation of the data files had to leave out, one line
  // each for the closing screen.
  std::vector<std::string> dataFilesSkipped;
};

InstallerState& Installer();
// A fresh state for a run.
void InstallerStateStart();

inline constexpr size_t kDirectoryMax = 80;

}  // namespace install
