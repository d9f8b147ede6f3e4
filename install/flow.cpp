#include "install/flow.h"

#include <string>

#include "bbsfiles/config.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/mouse.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/doorlog.h"
#include "install/archive.h"
#include "install/datafiles.h"
#include "install/directories.h"
#include "install/diskcopy.h"
#include "install/filecreation.h"
#include "install/forms.h"
#include "install/picklist.h"
#include "install/screen.h"
#include "install/state.h"
#include "pc/dos/dos.h"
#include "pc/runtime/program.h"

namespace install {

namespace dos = pc::dos;

namespace {

std::string UpperCased(std::string s) {
  door::UpperCaseText(s);
  return s;
}

// The program's own directory, else the current one.
std::string DefaultSource() {
  std::string dir = pc::rt::ProgramPath();
  while (!dir.empty() && dir.back() != '\\') dir.pop_back();
  if (dir.empty()) dir = CurrentDirectory();
  return dir;
}

// KRBBS, else \KRBBS on the current drive (C: when that is a floppy).
std::string DefaultDestination() {
  std::string dir = dos::GetEnv("KRBBS").value_or("").substr(0, kDirectoryMax);
  if (dir.empty()) {
    uint8_t drive = dos::GetCurrentDrive();
    if (drive < 2) drive = 2;
    dir = std::string(1, char('A' + drive)) + ":\\KRBBS";
  }
  return dir;
}

void MainMenuScreen() {
  ClearRows(25);
  GotoRowCol(3, 1);
  SetColour(8);
  WriteCentredLine("K E S T R U N E   B B S   I N S T A L L A T I O N");
  GotoRowCol(5, 1);
  SetColour(10);
  WriteCentredLine("Version 4.0, May 1994");
  SetColour(1);
  GotoRowCol(15, 1);
  WriteLines({"   Choose \"Install New System\" if you are installing Kestrune for the",
              "   first time, or if you are upgrading from any version older than 2.x. Use",
              "   \"Install Update\" if you currently have any 2.x or 3.x version installed",
              "   (including a demo version). \"File Creation Only\" lets you create the",
              "   Kestrune BBS data files without installing programs. \"Install",
              "   Utilities\" installs one or more of Kestrune's auxiliary programs."});
  GotoRowCol(7, 1);
}

void ClosingScreen() {
  const InstallerState& s = Installer();
  if (s.installState == kNothingInstalled) {
    GotoRowCol(24, 1);
    ClearToEol();
    return;
  }
  ClearRows(24);
  if (s.installState == kNewSystemInstalled) {
    if (s.dataFilesSkipped.empty()) {
      WriteLine("Kestrune BBS is now installed.");
      WriteLine();
    } else {
      // Not all of it: what is missing first, on a screen that still fits
      // (the configuration and modem paragraphs give way to it).
      WriteLines({"Kestrune BBS is installed, but not completely:", ""});
      for (const std::string& line : s.dataFilesSkipped) WriteLine("  " + line);
      WriteLines({"", "\xFE Repair or remove the files named above, then choose \"File Creation Only\"",
                  "  to complete the data files.", ""});
    }
    WriteLines({"\xFE Please take a few moments to read your READ.ME file now. The READ.ME",
                "  file contains important last-minute information which could not be", "  included in your manual.",
                "", "\xFE To start Kestrune and begin waiting for a call, type \"KRBBS\".",
                "  To initiate a local login, type \"KRBBS Local\".", ""});
    if (s.dataFilesSkipped.empty())
      WriteLines({"\xFE Many additional configuration parameters are available. To access more",
                  "  options, type \"CONFIG\". The CONFIG program also allows you to add more",
                  "  message and file areas, edit menus, and perform maintenance functions.", "",
                  "\xFE If you are using a high-speed or nonstandard modem, you will probably",
                  "  want to access the \"Communications Setup\" part of the CONFIG program",
                  "  in order to fine-tune Kestrune for best performance with your modem.",
                  "  See your manual for more information.", ""});
    if (s.answers.commPort > 2) {
      SetColour(8);
      WriteLines({"\xFE You specified a modem port other than COM1 or COM2. Ports other than",
                  "  these often require you to enter specific information about the port",
                  "  (ie. port address, interrupt). See Appendix D in your manual.", ""});
      SetColour(1);
    }
    WriteLine();
    return;
  }
  WriteLines({"Installation Complete", "", "\xFE Your new version of Kestrune is installed. Please read the READ.ME",
              "  file and any additional documentation you have received for information",
              "  about changes in this version.", "",
              "\xFE If you are upgrading from a demo version of Kestrune, you should",
              "  read the installation and configuration chapters in your manual for",
              "  in-depth documentation you will need to configure your system.", "",
              "\xFE If you have additional copies of your EXE, OVR or LNG files in another",
              "  directory (such as a RAM disk or a network drive) be sure to copy the",
              "  updated files to all locations before restarting your BBS.", "",
              "\xFE This version may require more memory than previous versions. If you run",
              "  Kestrune in a limited-memory environment (such as a DESQview window)",
              "  please read the comments in the READ.ME file to determine if you will",
              "  need to adjust your environment before restarting your BBS.", ""});
}

// The menu question of an update that found no STARTUP.MNU.
void OfferMenuFiles(std::string menuDir) {
  InstallerState& s = Installer();
  if (menuDir.empty()) menuDir = s.destinationDirectory + "MENU\\";
  ScreenHeader();
  WriteLines({"The install program did not find any menu files in your system.", "",
              "If you are updating from a version of Kestrune which does not use menu",
              "files (version 2.15 or earlier), you should install the menu files now. If",
              "your current installation includes menu files, you do not need to install", "them again.", "",
              "Note: Menu files are REQUIRED for the software you just installed.", "", ""});
  Write("Do you want to install the menu files? ");
  const bool yes = YesNoChoice() == 'Y';
  WriteLine();
  s.abortFlag = false;
  if (!yes) return;
  ScreenHeader();
  InstallEntries(kMenuFiles, "", menuDir);
  if (s.abortFlag) return;
  if (bbs::ConfigOpen()) {
    bbs::Config().Set(bbs::cfg::menuDir, menuDir);
    bbs::WriteConfig(bbs::Config());
  }
  WriteLines({"", "", "Menus have been installed in directory: " + menuDir, "", "",
              "Be sure to update all of your CONFIG files to reflect the proper menu",
              "directory on the Pathnames Setup screen.", "", ""});
  EnterPause();
}

void ResetForMenu() {
  InstallerState& s = Installer();
  s.sourceDirectory.clear();
  s.destinationDirectory.clear();
  s.diskCount = 0;
  s.installState = kNothingInstalled;
  s.currentDisk = 1;
}

}  // namespace

void WriteLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) WriteLine(l);
}

std::string SpacedTitle(const std::string& title) {
  std::string out;
  for (char c : title) {
    out += c;
    out += ' ';
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void ScreenHeader() {
  ClearRows(24);
  SetColour(6);
  WriteCentredLine(SpacedTitle(Installer().screenTitle));
  SetColour(1);
  WriteLine();
  WriteLine();
}

void ShowRefusal(int row, const std::string& label, size_t longest, const std::string& directory) {
  const size_t length = directory.empty() ? 0 : directory.size() - 1;
  GotoRowCol(row, 1);
  ClearToEol();
  SetColour(8);
  Write("  " + label + " may be at most " + std::to_string(longest - 1) + " characters long; yours has " +
        std::to_string(length) + ".");
  SetColour(1);
}

size_t LongestNewSystemDestination() { return LongestDataFilesHome(); }
size_t LongestUpdateDestination() { return bbs::cfg::menuDir.cap - std::string_view(kMenuBelow).size(); }

void ChooseDirectories(size_t longest) {
  InstallerState& s = Installer();
  if (s.sourceDirectory.empty()) s.sourceDirectory = DefaultSource();
  s.sourceDirectory = UpperCased(s.sourceDirectory);
  bbs::AddTrailingBackslash(s.sourceDirectory);
  if (s.destinationDirectory.empty()) s.destinationDirectory = DefaultDestination();
  s.destinationDirectory = UpperCased(s.destinationDirectory);
  bbs::AddTrailingBackslash(s.destinationDirectory);

  GotoRowCol(8, 1);
  WriteLines({"  Choose the source and target directories for this installation.", "",
              "  \"Source Directory\" is the location of your installation disk. This is",
              "  almost always floppy drive A:\\ or B:\\. \"Destination Directory\" specifies",
              "  the drive and directory where you want to install Kestrune. This must",
              "  be a hard drive or similar mass-storage device with at least 2 megabytes",
              "  of free space available. The destination directory will be created if it", "  does not already exist.",
              "", "  If you currently have any Kestrune 2.x or 3.x program or demo installed",
              "  and you want to upgrade that installation, then be sure to specify the",
              "  directory containing your current installation as the destination."});
  GotoRowCol(22, 1);
  CancelLine();
  const FieldDescriptor fields[2] = {TextField("Source Directory:", 40, true),
                                     TextField("Destination Directory:", 40, true)};
  const FormVariable vars[2] = {&s.sourceDirectory, &s.destinationDirectory};
  constexpr int kDestinationField = 2, kRefusalRow = 6;
  bool cancelled = false;
  for (int first = 1;; first = kDestinationField) {
    GotoRowCol(4, 1);
    Form form;
    LoadForm(form, fields, vars, 2);
    EditForm(form, first);
    StoreForm(form, vars, 2);
    cancelled = LastFormAction() == kActF1;
    bbs::AddTrailingBackslash(s.sourceDirectory);
    bbs::AddTrailingBackslash(s.destinationDirectory);
    if (cancelled) break;
    // Relative names would change their meaning as the installer moves
    // between directories; the full form is also what the files record.
    s.sourceDirectory = FullDirectory(s.sourceDirectory);
    s.destinationDirectory = FullDirectory(s.destinationDirectory);
    ClearRowRange(kRefusalRow, kRefusalRow);
    if (s.destinationDirectory.size() <= longest) break;
    ShowRefusal(kRefusalRow, "Destination Directory", longest, s.destinationDirectory);
  }
  if (cancelled) {
    s.abortFlag = true;
    return;
  }
  s.abortFlag = false;
  LoadInstallDat();
}

void InstallNewSystem() {
  InstallerState& s = Installer();
  s.overwriteWarningPending = true;
  s.screenTitle = "NEW INSTALLATION";
  ScreenHeader();
  ChooseDirectories(LongestNewSystemDestination());
  if (s.abortFlag) return;
  InstallEntries(kProgramFiles, "", s.destinationDirectory);
  if (s.abortFlag) return;
  InstallEntries(kMenuFiles, "", s.destinationDirectory + "MENU");
  if (s.abortFlag) return;
  InstallEntries(kTextFiles, "", s.destinationDirectory + "TEXT");
  if (s.abortFlag) return;
  CreateDataFiles(false);
  if (s.abortFlag) return;
  InstallUtilities(false);
  s.abortFlag = false;
}

void InstallUpdate() {
  InstallerState& s = Installer();
  s.overwriteWarningPending = true;
  s.screenTitle = "UPDATE INSTALLATION";
  ScreenHeader();
  ChooseDirectories(LongestUpdateDestination());
  if (s.abortFlag) return;
  // A cancel here still leaves the menu check below.
  InstallEntries(kProgramFiles, "", s.destinationDirectory);

  // Below "Please Wait": a version mismatch then stands on a line of its own.
  WriteLine();
  bbs::HomeDirectory() = s.destinationDirectory.substr(0, bbs::kHomeDirectoryMax);
  std::string menuDir =
      bbs::OpenBbsFiles(bbs::kConfigFile) ? bbs::Config().Get(bbs::cfg::menuDir) : s.destinationDirectory + "MENU";
  bbs::AddTrailingBackslash(menuDir);
  const bool haveMenus = FileFound(menuDir + "STARTUP.MNU");
  if (!haveMenus) {
    OfferMenuFiles(menuDir);
    if (s.abortFlag) {
      bbs::CloseBbsFiles();
      return;
    }
  }
  InstallUtilities(false);
  bbs::CloseBbsFiles();
}

void InstallerLibraryStart() {
  // The sysop's log: the installer runs at this terminal, for nobody on a
  // line.
  door::DoorLogStart();
  door::CallInfo().portSlot = 0;
  door::DoorLogTerminal("local");
  door::DoorLogCallKnown();
  door::DetectMultitasker();
  door::HostClientStart();
  door::FileShareInit();
  bbs::BbsFilesInit();
  // The installer's palette until a configuration is read.
  SetInstallerPalette(bbs::Config());
  door::MouseStart();
  ScreenStart();
}

void RunInstaller() {
  NoteStartVectors();
  InstallerStateStart();
  InstallerLibraryStart();
  door::DeleteMatching("*._KR");

  InstallerState& s = Installer();
  ResetForMenu();
  PickList menu;
  for (const char* item :
       {"A. Install New System", "B. Install Update", "C. File Creation Only", "D. Install Utilities"})
    menu.Add(item);
  int selection = 1;
  for (;;) {
    MainMenuScreen();
    RunPickList(menu, selection);
    s.abortFlag = false;
    switch (selection) {
      case 1:
        InstallNewSystem();
        if (!s.abortFlag) s.installState = kNewSystemInstalled;
        break;
      case 2:
        InstallUpdate();
        if (!s.abortFlag) s.installState = kUpdateInstalled;
        break;
      case 3:
        CreateDataFiles(true);
        break;
      case 4:
        InstallUtilities(true);
        break;
      default:
        break;
    }
    if (selection == 0) break;
  }
  ClosingScreen();
}

}  // namespace install
