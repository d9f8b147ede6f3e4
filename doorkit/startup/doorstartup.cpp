#include "doorkit/startup/doorstartup.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "bbsfiles/config.h"
#include "doorkit/comm/comport.h"
#include "doorkit/comm/comservice.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/cmdline.h"
#include "doorkit/startup/doorlog.h"
#include "doorkit/startup/dropfile.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

namespace rt = pc::rt;

constexpr int32_t kWholeDay = 86400;
constexpr uint8_t kSpeed2400 = 5;
constexpr uint16_t kSysopSecurity = 254;

// The port is being opened and the terminal asked: nothing shown yet.
bool g_lineOpening = false;

// A line, then a key from anywhere, then the end of the program.
[[noreturn]] void PressAnyKeyAndExit(int code) {
  rt::Write("Press any key...");
  GetKey();
  rt::Halt(code);
}

// USER.KR2 lies in the data directory (the home directory when the
// configuration names none).
std::string UserFilePath(const bbs::ConfigRecord& config) {
  std::string dir = config.Get(bbs::cfg::dataDir);
  if (dir.empty()) dir = bbs::HomeDirectory();
  bbs::AddTrailingBackslash(dir);
  return dir + "USER.KR2";
}

// The caller's user record. A record number the file does not hold gives
// the blank record, as when no user is read; a file with another record
// size gives only the bytes the record holds.
bbs::UserRecord ReadCallerRecord(RecFile& users, int32_t number) {
  bbs::UserRecord user = bbs::UserRecord::Blank();
  if (number < 1 || number > RecFileRecordCount(users)) return user;
  user.Clear();
  uint32_t count = std::min<uint32_t>(users.recordSize, bbs::kUserRecordSize);
  RecFileReadAt(users, user.data(), users.dataOffset + (number - 1) * int32_t(users.recordSize), count);
  return user;
}

// Local mode for the sysop at the BBS machine: nobody is logged on.
void SysopAtTheBoard() {
  CallInfoRecord& ci = CallInfo();
  ci.userName = "SYSOP";
  ci.remote = false;
  ci.hostOutput = false;
  ci.ripActive = false;
  CallTimeLimit().Start(kWholeDay);
  ci.unlimitedTime = true;
}

void UnderTheHost() {
  CallInfoRecord& ci = CallInfo();
  ci.underHost = true;
  ci.noCarrierCheck = false;
  // One record of 6858 bytes: kept off the stack.
  auto config = std::make_unique<bbs::ConfigRecord>();
  bbs::ReadConfig(*config);

  RecFile users;
  RecFileAssign(users, UserFilePath(*config));
  if (!RecFileOpen(users)) {
    rt::WriteLn("Error: Could not open USER.KR2" + HostNoteOfSharedOpen(users.name, "not a user file"));
    rt::Halt(1);
  }

  ci.inactivityMinutes = config->Get(bbs::cfg::inactivityMinutes);
  if (!config->Get(bbs::cfg::callerLoggedOn)) {
    RecFileClose(users);
    SysopAtTheBoard();
    return;
  }

  ci.flowControl = config->Get(bbs::cfg::hardwareFlow);
  // The host's own service takes interrupt 7Eh back.
  ComUninstallService();
  bbs::UserRecord user = ReadCallerRecord(users, config->Get(bbs::cfg::userOnLine));
  RecFileClose(users);

  HostCallFacts facts = HostFactsFrom(*config, user, HostServicePresent());
  ci.remote = facts.remote;
  ci.connectSpeed = facts.connectSpeed;
  ci.hostOutput = facts.hostOutput;
  ci.userName = facts.userName;
  ci.ripMajor = facts.ripMajor;
  ci.ripMinor = facts.ripMinor;
  ci.ripVendor = facts.ripVendor;
  SetHostIoOpen(facts.remote);
  SetHostVideoBlock(HostGetInfoBlock());

  ci.ripActive = facts.ripActive;
  // The countdown runs before the settings check below, so that its key
  // wait is bounded by the caller's time and not ended by a limit never set.
  if (facts.remote)
    CallTimeLimit().StartAt(facts.logonHour, facts.logonMinute, facts.seconds);
  else
    CallTimeLimit().Start(facts.seconds);
  ci.unlimitedTime = facts.unlimitedTime;

  if (WrongCommunicationsSupport(*config)) {
    rt::WriteLn("For this program to work properly with Kestrune BBS, you must set");
    rt::WriteLn("Communications Support to Standard in the EDIT COMMAND screen.");
    rt::WriteLn();
    PressAnyKeyAndExit(1);
  }
}

[[noreturn]] void ShowConfigHelp() {
  rt::NormVideo();
  std::vector<std::string> lines = ConfigHelpLines(ProgramCommandLine());
  for (size_t i = 0; i + 1 < lines.size(); ++i) rt::WriteLn(lines[i]);
  rt::Write(lines.back());
  // No countdown runs yet: the wait is for a key (or the inactivity limit),
  // not for a time limit that was never given.
  CallTimeLimit().Start(kWholeDay);
  CallTimeLimit().ShowOff();
  GetKey();
  rt::Halt(1);
}

void FromDropFileOrCommandLine() {
  CallInfoRecord& ci = CallInfo();
  ci.underHost = false;
  // No configuration says how many nodes share the files: there may be
  // several, so the high-score file is locked as on a multinode system
  // (where DOS can lock at all: before 3.3 it runs as before).
  SetMultinode(DosVersionNumber() >= 33);
  ParseCommandLine();
  // DOOR32.SYS only when neither of the others is there.
  uint16_t security = 0;
  if (!ReadDoorSys() && !ReadPcboardSys() && !ReadDoor32Sys(security) && !ci.dropFilePath.empty())
    FatalError("Unable to find DOOR.SYS or PCBOARD.SYS.");

  if (ci.minutesLeft == -255) {
    CallTimeLimit().Start(kWholeDay);
    ci.unlimitedTime = true;
  } else {
    CallTimeLimit().Start(SecondsForMinutes(ci.minutesLeft));
    // The sysop by name, or by the level that makes a sysop under the host.
    ci.unlimitedTime = CompareNoCase(ci.userName, "SYSOP") == 2 || security >= kSysopSecurity;
  }

  if (ci.portSlot == 255) ci.portSlot = 0;
  ci.remote = ci.portSlot != 0;
  if (ci.userName.empty()) FatalError("No user name specified.");
}

// The caller's terminal was not a RIPscrip terminal, and this form of the
// library has no text presentation: both screens are told so.
[[noreturn]] void RefuseTextCaller() {
  const std::string text = std::string(kNoRipRefusal) + "\r\n\r\n" + "Press any key...";
  for (char c : text) RemoteSendChar(uint8_t(c));
  rt::WriteLn(kNoRipRefusal);
  rt::WriteLn();
  PressAnyKeyAndExit(0);
}

void OpenThePort() {
  CallInfoRecord& ci = CallInfo();
  if (!ci.remote) {
    ci.ripActive = false;
    return;
  }
  if (ci.baseAddress + ci.irq + ci.portKind != 0) {
    if (ci.portNumber == 255) FatalError("Com port not specified");
    if (ci.portKind != 0) ci.portSlot = 1;
    ComSetPortEntry(ci.portSlot, ci.baseAddress, ci.irq, ci.portKind, ci.portNumber);
  }
  if (ci.dteSpeed == 0) FatalError("Com port speed not specified");
  // The port table has eight entries: a COM port beyond them would leave the
  // caller on a line nobody drives.
  if (ci.portSlot > kComEntries) FatalError("Com port " + std::to_string(ci.portSlot) + " not available");
  if (ci.connectSpeed == 0) ci.connectSpeed = Profile().connectSpeedIsPortSpeed ? ci.dteSpeed : kSpeed2400;

  g_lineOpening = true;
  ComOpen(ci.portSlot, ci.dteSpeed, ci.outputBuffering, ci.flowControl);
  RipSetOutput(ComWriteBlock);

  ci.ripActive = DetectRipTerminal(ci.ripMajor, ci.ripMinor, ci.ripVendor, 2);
  g_lineOpening = false;
  if (ci.ripActive) return;
  if (Profile().refusesTextCaller) {
    DoorLogTerminal("text, refused (RIPscrip needed)");
    RefuseTextCaller();
  }
  InstallRemoteConsole();
  // What the remote console sends is a text screen: the line may show the
  // PC's glyphs of the control range (a UTF-8 caller's line does).
  pc::M().SetCallerTextScreen(true);
}

// The kind of the caller's RIPscrip terminal, from the sysop's setting; a
// setting the door does not know is named on the operator's screen and
// counts as "auto".
void ChooseTheRipTerminal() {
  CallInfoRecord& ci = CallInfo();
  const std::optional<std::string> setting = pc::M().Setting(std::string(kRipTerminalSetting));
  const RipTerminalChoice choice = ChooseRipTerminal(setting);
  ci.ripTerminal = choice.kind;
  if (choice.known) return;
  ToggleHostVideoHooks();
  rt::WriteLn(std::string(kRipTerminalSetting) + ": unknown value \"" + *setting + "\" (auto, full or compat)");
  ToggleHostVideoHooks();
}

}  // namespace

void CallerLineGone() {
  DoorLogHangUp();
  // Later a hang-up; a line the platform refused was already named.
  if (!g_lineOpening || pc::M().LineRefused(CallCom())) rt::Halt(1);
  g_lineOpening = false;
  FatalError("the caller's line " + CallLineText() + " ended at once, before the door showed anything");
}

HostCallFacts HostFactsFrom(const bbs::ConfigRecord& config, const bbs::UserRecord& user, bool hostPresent) {
  namespace cfg = bbs::cfg;
  HostCallFacts f;
  f.remote = config.Get(cfg::serialCaller) && hostPresent;
  f.connectSpeed = config.Get(cfg::connectSpeedCode);
  f.hostOutput = config.Get(cfg::hostOutput) && hostPresent;
  f.userName = UserNameFrom(user.Get(bbs::user::name));
  f.ripMajor = config.Get(cfg::ripMajor);
  f.ripMinor = config.Get(cfg::ripMinor);
  f.ripVendor = config.Get(cfg::ripVendor);
  f.ripActive = config.Get(cfg::ripTerminal) && f.remote;
  if (f.remote) {
    f.logonHour = config.Get(cfg::logonHour);
    f.logonMinute = config.Get(cfg::logonMinute);
    f.seconds = 60 * int32_t(config.Get(cfg::minutesAllowed));
    f.unlimitedTime = user.Get(bbs::user::security) >= kSysopSecurity || config.Get(cfg::unlimitedTime);
  } else {
    f.seconds = kWholeDay;
    f.unlimitedTime = true;
  }
  return f;
}

bool WrongCommunicationsSupport(const bbs::ConfigRecord& config) {
  uint8_t support = config.Get(bbs::cfg::doorCommSupport);
  return config.Get(bbs::cfg::checkDoorComm) != 0 && support != 1 && support != 2;
}

int32_t SecondsForMinutes(int32_t minutes) {
  int64_t s = int64_t(minutes) * 60;
  return int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string ProgramCommandLine() {
  std::string line = rt::ProgramPath() + " ";
  for (int i = 1; i <= rt::ParamCount(); ++i) line += rt::ParamStr(i) + " ";
  return line;
}

std::vector<std::string> ConfigHelpLines(const std::string& commandLine) {
  return {
      "",
      "Error: Could not open CONFIG.KR2",
      "",
      "To correct this error, do one of the following:",
      "",
      "  1) Modify the directory path in the menu or DEF file, for example:",
      "    Door Command....... " + commandLine,
      "    Directory Path..... .   <-- '.' is the home directory on any node",
      "",
      "  2) Run this program from the BBS home directory, for example:",
      "    CD \\BBS   <-- this should be the directory with CONFIG.KR2",
      "    " + commandLine,
      "",
      "  3) Set the KRBBS environment variable, for example:",
      "    SET KRBBS=C:\\BBS   <-- this should be the directory with CONFIG.KR2",
      "",
      "Press any key...",
  };
}

void RequireLocalConsole(std::string_view purpose) {
  const std::string why = pc::M().LocalConsoleProblem();
  if (!why.empty()) FatalError("No terminal for " + std::string(purpose) + ": " + why);
}

void DoorStartup() {
  g_lineOpening = false;
  // Every local character through the video BIOS, where a mirror sees it.
  rt::TextColor(rt::White);
  rt::TextBackground(rt::Black);
  rt::SetDirectVideo(false);

  if (bbs::OpenBbsFiles(bbs::kConfigFile))
    UnderTheHost();
  else if (HostServicePresent())
    ShowConfigHelp();
  else
    FromDropFileOrCommandLine();

  CallInfoRecord& ci = CallInfo();
  if (!ci.underHost) OpenThePort();
  if (!ci.remote) RequireLocalConsole("local mode");
  if (!ci.underHost) rt::ClrScr();
  if (ci.ripActive) ChooseTheRipTerminal();

  DoorLogTerminal(TerminalKind(ci));
  DoorLogCallKnown();

  if (ci.ripActive) {
    if (Profile().savesCallerTextWindow) RipSaveTextWindow();
    // SyncTERM starts with its border flag off, so filled shapes lose their
    // outline; RIP_RESET_WINDOWS would turn it on, but leaves SyncTERM's
    // newest builds deaf to the caller's keys and clicks. So the flag is
    // set on its own, and the BBS's mouse fields and buttons, which the
    // reset would have cleared, are killed.
    if (RipTerminalForm().bordersOnAtStart) {
      RipSetBorder(1);
      RipKillMouseFields();
    }
    RipTextWindow(0, 0, 0, 0, 0, 0);
  }
  RipFlush();
}

}  // namespace door
