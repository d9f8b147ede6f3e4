// formdemo: the installer's form editor and pick list on this terminal, for
// trying them out and for the process tests. A three-field form (a
// directory, a port 0-4, a No/Yes choice), then a pick list; the answers
// are shown on one line and an Enter pause ends it (exit code 0).
#include <string>

#include "bbsfiles/config.h"
#include "doorkit/comm/mouse.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/profile.h"
#include "install/forms.h"
#include "install/picklist.h"
#include "install/screen.h"
#include "pc/host/real_machine.h"

namespace {

using namespace install;

void Demo() {
  door::DetectMultitasker();
  bbs::BbsFilesInit();
  SetInstallerPalette(bbs::Config());
  door::MouseStart();
  ScreenStart();

  std::string directory = "C:\\KRBBS\\";
  int port = 1;
  bool multitasker = false;
  const FieldDescriptor fields[] = {TextField("Source Directory:", 40, true),
                                    NumberField("Communications Port:", kIntegerField, 0, 4),
                                    ChoiceField("Multitasker?", "No/Yes")};
  const FormVariable vars[] = {&directory, &port, &multitasker};
  Form form;
  LoadForm(form, fields, vars, 3);

  ClearRows(25);
  PushColour(6);
  WriteCentredLine("F O R M   D E M O");
  PopColour();
  GotoRowCol(22, 1);
  CancelLine();
  GotoRowCol(4, 1);
  EditForm(form);
  const int formAction = LastFormAction();
  StoreForm(form, vars, 3);

  ClearRows(24);
  GotoRowCol(3, 1);
  WriteCentredLine("Choose one:");
  PickList menu;
  for (const char* item :
       {"A. Install New System", "B. Install Update", "C. File Creation Only", "D. Install Utilities"})
    menu.Add(item);
  int selection = 1;
  GotoRowCol(7, 1);
  RunPickList(menu, selection);

  ClearRows(25);
  WriteLine("Result: " + directory + "|" + std::to_string(port) + "|" + (multitasker ? "Yes" : "No") + "|" +
            std::to_string(selection) + "|" + std::to_string(formAction));
  EnterPause();
}

}  // namespace

int main(int argc, char** argv) {
  door::SetProfile(door::InstallerProfile());
  return pc::host::RunMain(argc, argv, Demo);
}
