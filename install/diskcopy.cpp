#include "install/diskcopy.h"

#include <vector>

#include "bbsfiles/config.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/files/fileshare.h"
#include "install/archive.h"
#include "install/directories.h"
#include "install/flow.h"
#include "install/picklist.h"
#include "install/screen.h"
#include "install/state.h"
#include "pc/dos/dos.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace install {

namespace dos = pc::dos;

namespace {

// Far more than 20 entries of 60 names can fill: a bigger file is no list.
constexpr size_t kInstallDatMaxBytes = 1024 * 1024;
// "No Additional Programs Available" stays for 2.5 seconds.
constexpr int kNothingToOfferTicks = 46;

// Asked once per choice, before the first existing file is deleted.
void AskOverwrite() {
  InstallerState& s = Installer();
  WriteLines({"One or more of the files you are about to install already exists on your",
              "target disk. Be aware that if you choose to continue with the installation",
              "you will overwrite the existing files.", ""});
  Write("Do you wish to continue? ");
  s.abortFlag = YesNoChoice() == 'N';
  WriteLine();
  s.overwriteWarningPending = false;
}

// An archive that could not be started is named on the screen; the
// installation goes on with the next one.
void ReportArchiveNotRun(const std::string& program, uint16_t err) {
  const std::string why = err == dos::kFileNotFound || err == dos::kPathNotFound ? "it is not on the disk"
                          : err == dos::kAccessDenied                            ? "it is not a program"
                                                                                 : "DOS error " + std::to_string(err);
  WriteLine();
  WriteLine();
  const std::string message = "Could not run " + program + ": " + why + ".";
  pc::rt::NoteMessage(message);
  WriteLine(message);
  WriteLine();
  EnterPause();
}

// One name a line while they fit below the title, else in columns (read
// down), so the title stays on the screen with up to 60 names.
void ShowInstalledFiles(const std::vector<std::string>& files) {
  constexpr size_t kRows = 16;  // rows 6 to 21; the pause on row 23
  constexpr size_t kColumnWidth = 16;
  ScreenHeader();
  WriteLine("The following files were installed:");
  WriteLine();
  const size_t columns = (files.size() + kRows - 1) / kRows;
  const size_t rows = columns <= 1 ? files.size() : (files.size() + columns - 1) / columns;
  for (size_t r = 0; r < rows; ++r) {
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
      const size_t i = c * rows + r;
      if (i >= files.size()) break;
      std::string f = files[i];
      door::UpperCaseText(f);
      line.resize(c * kColumnWidth, ' ');
      line += "  " + f;
    }
    WriteLine(line);
  }
  WriteLine();
  EnterPause();
}

void InstallEntry(const InstallDatEntry& e, const std::string& t) {
  InstallerState& s = Installer();
  for (const std::string& f : e.files) {
    if (s.abortFlag) break;
    if (!FileFound(t + f)) continue;
    if (s.overwriteWarningPending) AskOverwrite();
    if (!s.abortFlag) dos::Delete(t + f);
  }
  if (s.abortFlag) return;
  ScreenHeader();
  if (e.disk != s.currentDisk) DiskPrompt(e.disk);
  WriteCentredLine("Installing " + e.description);
  WriteLine();
  WriteCentred("Please Wait");
  const std::string program = s.sourceDirectory + e.archive;
  if (uint16_t err = RunArchive(program)) ReportArchiveNotRun(program, err);
}

}  // namespace

void LoadInstallDat() {
  InstallerState& s = Installer();
  const std::string path = s.sourceDirectory + "INSTALL.DAT";
  uint16_t h = 0;
  if (dos::Open(path, dos::kRead, h) != dos::kOk) {
    pc::rt::NoteMessage("Error: Could not open INSTALL.DAT file " + path);
    // On a screen of its own, not over the directory screen's text.
    ScreenHeader();
    WriteLines({"Error: Could not open INSTALL.DAT file", "",
                "Check that your installation disk is loaded into the proper drive and",
                "that the above file exists on it. If you are missing this file please",
                "contact your dealer or Kestrune Software for assistance."});
    pc::rt::Halt(1);
  }
  std::string text;
  uint8_t buf[4096];
  for (uint16_t got = 0;
       text.size() <= kInstallDatMaxBytes && dos::Read(h, buf, sizeof buf, got) == dos::kOk && got > 0;)
    text.append(reinterpret_cast<const char*>(buf), got);
  dos::Close(h);
  InstallDat dat;
  if (text.size() > kInstallDatMaxBytes)
    dat.error = "INSTALL.DAT is larger than " + std::to_string(kInstallDatMaxBytes / 1024) + " KB.";
  else
    dat = ParseInstallDat(text);
  if (!dat.ok()) {
    pc::rt::NoteMessage("Error: " + dat.error);
    ScreenHeader();
    WriteLines({"Error: " + dat.error, "", "The installation disk cannot be used. Please contact your dealer or",
                "Kestrune Software for assistance."});
    pc::rt::Halt(1);
  }
  s.entries = std::move(dat.entries);
  if (dat.diskCount > s.diskCount) s.diskCount = dat.diskCount;
}

void DestinationDirectoryError() {
  pc::rt::NoteMessage("Destination Directory Error: " + Installer().destinationDirectory);
  WriteLines({"Destination Directory Error", "",
              "The destination directory you specified could not be located or created.",
              "Check your system, or try the installation again with a new directory.", ""});
  EnterPause();
  Installer().abortFlag = true;
}

void InstallEntries(int kind, const std::string& filter, const std::string& target) {
  InstallerState& s = Installer();
  ScreenHeader();
  if (s.diskCount == 0) LoadInstallDat();
  if (!EnterOrCreateDirectory(target)) {
    DestinationDirectoryError();
    return;
  }
  std::string t = target;
  bbs::AddTrailingBackslash(t);
  for (const InstallDatEntry& e : s.entries) {
    if (s.abortFlag) break;
    if (e.kind != kind || (!filter.empty() && e.archive != filter)) continue;
    InstallEntry(e, t);
  }
  // The default RIP style goes in only where there is none.
  if (!s.abortFlag && kind == kProgramFiles) {
    uint16_t h = 0;
    if (dos::Open(t + "RIPSTYLE.KR2", dos::kRead, h) == dos::kOk)
      dos::Close(h);
    else
      dos::Rename(t + "RIPSTYLE.BAK", t + "RIPSTYLE.KR2");
  }
  ChangeDirectory(WithoutTrailingBackslash(s.destinationDirectory));
}

void DiskPrompt(int n) {
  InstallerState& s = Installer();
  WriteLine();
  WriteLine("Please place installation disk " + std::to_string(n) + " in drive " + s.sourceDirectory);
  WriteLine("Press any key when ready.");
  NextKey();
  ScreenHeader();
  s.currentDisk = n;
}

void InstallUtilities(bool withDirectoryScreen) {
  InstallerState& s = Installer();
  s.screenTitle = "INSTALL UTILITIES";
  ScreenHeader();
  if (withDirectoryScreen) ChooseDirectories(kDirectoryMax);
  if (s.abortFlag) return;

  std::vector<std::string> items;
  // Copies: installing an entry may read INSTALL.DAT again.
  std::vector<InstallDatEntry> offered;
  for (const InstallDatEntry& e : s.entries) {
    if (e.kind != kUtility || offered.size() == kMaxUtilities) continue;
    items.push_back(std::string(1, char('A' + offered.size())) + ". " + e.description);
    offered.push_back(e);
  }
  if (offered.empty()) {
    ScreenHeader();
    WriteLine();
    WriteCentredLine("No Additional Programs Available");
    door::DelayTicks(kNothingToOfferTicks);
    return;
  }
  PickList list;
  for (const std::string& item : items) list.Add(item);
  int selection = 1;
  for (;;) {
    ScreenHeader();
    GotoRowCol(4, 1);
    SetColour(10);
    WriteCentredLine("The Following Additional Files Are Available:");
    SetColour(1);
    GotoRowCol(20, 1);
    WriteCentredLine("These are optional Kestrune components.");
    WriteCentred("Select those you would like to install.");
    GotoRowCol(6, 1);
    int chosen = selection;
    RunPickList(list, chosen);
    if (chosen == 0) break;
    selection = chosen;
    const InstallDatEntry& e = offered[size_t(chosen - 1)];
    s.abortFlag = false;
    s.overwriteWarningPending = true;
    InstallEntries(kUtility, e.archive, s.destinationDirectory);
    if (s.abortFlag) continue;
    ShowInstalledFiles(e.files);
  }
  s.abortFlag = false;
}

}  // namespace install
