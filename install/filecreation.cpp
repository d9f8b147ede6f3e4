#include "install/filecreation.h"

#include "bbsfiles/config.h"
#include "install/datafiles.h"
#include "install/directories.h"
#include "install/diskcopy.h"
#include "install/flow.h"
#include "install/forms.h"
#include "install/screen.h"
#include "install/state.h"

namespace install {

namespace {

// The five questions; false when left with F1. A subboard directory that
// would not fit the subboard list's field is refused, and asked again.
bool AskQuestions() {
  InstallerState& s = Installer();
  DataFileAnswers& a = s.answers;
  GotoRowCol(9, 1);
  WriteLines({"  These inputs will help the install program create your data files.",
              "  Many additional options are available later by running the CONFIG program.", "",
              "  Line 1 - Choose a name for your bulletin board.", "",
              "  Line 2 - Enter the number of the port to which your modem is connected.", "",
              "  Line 3 - If you are using a multitasker or \"virtual\" environment such as",
              "           DESQview or OS/2, answer \"Yes\" here.", "",
              "  Line 4 - Enter \"Yes\" if you are using a high speed modem (over 2400 baud).", "",
              "  Line 5 - Enter the name of the directory where you would like the install",
              "           program to place the files for the default subboards."});
  // Row 23: the form's own hints take row 24.
  GotoRowCol(23, 1);
  CancelLine();
  a.subboardDirectory = (s.destinationDirectory + kSubboardsBelow).substr(0, 40);
  const FieldDescriptor fields[5] = {TextField("BBS Name:", 30),
                                     NumberField("Communications Port:", kIntegerField, 0, 4),
                                     ChoiceField("Multitasker?", "No/Yes"), ChoiceField("High Speed Modem?", "No/Yes"),
                                     TextField("Subboard Directory:", 40, true)};
  const FormVariable vars[5] = {&a.bbsName, &a.commPort, &a.multitasker, &a.highSpeedModem, &a.subboardDirectory};
  constexpr int kSubboardField = 5, kRefusalRow = 8;
  for (int first = 1;; first = kSubboardField) {
    GotoRowCol(3, 1);
    Form form;
    LoadForm(form, fields, vars, 5);
    EditForm(form, first);
    StoreForm(form, vars, 5);
    bbs::AddTrailingBackslash(a.subboardDirectory);
    if (LastFormAction() == kActF1) return false;
    ClearRowRange(kRefusalRow, kRefusalRow);
    if (a.subboardDirectory.size() <= bbs::area::directory.cap) return true;
    ShowRefusal(kRefusalRow, "Subboard Directory", bbs::area::directory.cap, a.subboardDirectory);
  }
}

// False when the user would rather keep the existing files.
bool WarnOfExistingFiles() {
  WriteLines({"File Creation Warning", "", "One or more of the Kestrune data files already exists in the",
              "destination directory. We recommend you abort the file creation process.",
              "If you choose to continue, you will OVERWRITE existing data files and",
              "lose any data they may contain.", ""});
  Write("Do you wish to continue? ");
  const bool yes = NoYesChoice() == 'Y';
  WriteLine();
  WriteLine();
  return yes;
}

void Create() {
  InstallerState& s = Installer();
  ScreenHeader();
  if (s.abortFlag) return;
  // "File Creation Only" into a directory that does not exist yet makes it.
  if (!EnterOrCreateDirectory(s.destinationDirectory)) {
    DestinationDirectoryError();
    return;
  }
  if (!AskQuestions()) {
    s.abortFlag = true;
    return;
  }
  ScreenHeader();
  if (DataFilesExist(s.destinationDirectory)) {
    s.abortFlag = !WarnOfExistingFiles();
    if (s.abortFlag) return;
    ScreenHeader();
  }
  WriteCentredLine("Creating Data Files");
  WriteLine();
  WriteCentred("Please Wait");
  // A message of the file layer starts a line of its own.
  WriteLine();
  // What the closing screen says follows the last set of files written.
  s.dataFilesSkipped.clear();
  const std::vector<Skipped> skipped = WriteDataFiles(s.answers);
  for (const Skipped& k : skipped) s.dataFilesSkipped.push_back(k.Summary());
  if (skipped.empty()) return;
  WriteLines({"", "Some of the data files could not be completed:", ""});
  for (const Skipped& k : skipped) WriteLines({"  " + k.file + " " + k.problem + ".", "  " + k.missing + ".", ""});
  WriteLine("Repair or remove the files named, then choose \"File Creation Only\" again.");
  WriteLine();
  EnterPause();
}

}  // namespace

void CreateDataFiles(bool withDirectoryScreen) {
  InstallerState& s = Installer();
  const std::string savedTitle = s.screenTitle;
  s.screenTitle = "FILE CREATION";
  ScreenHeader();
  if (withDirectoryScreen) ChooseDirectories(LongestNewSystemDestination());
  Create();
  s.screenTitle = savedTitle;
}

}  // namespace install
