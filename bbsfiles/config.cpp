/*
 * Keeps one shared in-memory state for the configuration record, this node's record and the three
 * open files, and gives the rest of the program access to it. OpenBbsFiles drives the work: the
 * configuration is located, checked, cached and upgraded first, because the node and chat steps
 * take their directories and node count from it. Both of those files are then grown with zero
 * records until the highest node number has a record. Node and chat records are addressed by byte
 * position, record number times record size.
 */
#include "bbsfiles/config.h"

#include <vector>

#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/profile.h"
#include "pc/dos/dos.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace bbs {

namespace {

// version, thisNode, nodeCount, multinode and chatDirectory are copies taken in OpenConfig; a
// later ReadConfig or WriteConfig does not refresh them.
struct State {
  ConfigRecord config;
  NodeRecord nodeBuffer;
  std::string homeDirectory;
  uint16_t version = 0;
  std::string chatDirectory;
  uint16_t thisNode = 0;
  uint16_t nodeCount = 0;
  bool multinode = false;
  door::RecFile configFile, nodeFile, chatFile;
  bool configRead = false;
};
State g;

// Ordinary, read-only and archive files.
constexpr uint16_t kConfigSearchAttr = pc::dos::kReadOnly | pc::dos::kArchive;
constexpr Set4 kAttributes1To24 = door::SetRange(1, 24);

[[noreturn]] void VersionMismatch() {
  pc::rt::WriteLn("Version mismatch -- Please run CONFIG program");
  CloseBbsFiles();
  pc::rt::Halt(1);
}

bool FindConfig(uint32_t& size) {
  pc::dos::FindData fd;
  if (pc::dos::FindFirst(g.homeDirectory + "CONFIG.KR2", kConfigSearchAttr, fd)) return false;
  size = fd.size;
  return true;
}

// Upgrades of an older record; each step that changes it writes it back.
void UpgradeInstallerSteps(ConfigRecord& c) {
  // Zero marks this step as not done, since it has no flag of its own; storing 10 keeps it from
  // running again.
  if (c.Get(cfg::word6256) == 0) {  // A
    c.Set(cfg::word6256, 10);
    WriteConfig(c);
  }
  if (!c.Get(cfg::stepBDone)) {
    c.Set(cfg::byte6307, 0);
    c.Set(cfg::attributes5996, kAttributes1To24);
    c.Set(cfg::attributes6000, kAttributes1To24);
    c.Set(cfg::stepBDone, true);
    WriteConfig(c);
  }
  if (!c.Get(cfg::stepCDone)) {
    c.Set(cfg::attributes6004, kAttributes1To24);
    c.Set(cfg::attributes6008, kAttributes1To24);
    c.Set(cfg::stepCDone, true);
    WriteConfig(c);
  }
  if (!c.Get(cfg::stepDDone)) {
    // The lowest speed in use, and the class of the highest.
    int32_t lowest = 0;
    // Speeds are walked from slow to fast, so the first set bit fixes lowest and the last one
    // fixes the class. Mask 6 (1200 and 2400) gives 1200 and class 2; a mask with 9600 gives class
    // 3, and an empty mask leaves both at 0.
    uint8_t speedClass = 0;
    uint8_t mask = c.Get(cfg::modemSpeeds);
    for (int k = 1; k <= 6; ++k) {
      if (!(mask & (1 << (k - 1)))) continue;
      if (lowest == 0) lowest = kModemSpeeds[k - 1];
      speedClass = uint8_t(k >= 4 ? 3 : k - 1);
    }
    c.Set(cfg::lowestSpeed, lowest);
    c.Set(cfg::speedClass, speedClass);
    c.Set(cfg::stepDDone, true);
    WriteConfig(c);
  }
}

void UpgradeDoorSteps(ConfigRecord& c) {
  // Entries move up by three from the top down, 12 to 15 first and 1 to 4 last, because going
  // upwards would overwrite entry 4 before it had been copied. A second pass would shift the
  // built-in three along with the rest, which stepEDone prevents.
  if (!c.Get(cfg::stepEDone)) {
    // The built-in protocols go in front of the sysop's.
    for (int k = 12; k >= 1; --k) c.Set(cfg::protocolEntry(k + 3), c.Get(cfg::protocolEntry(k)));
    static constexpr const char* kBuiltIn[3] = {"Xmodem", "Xmodem/CRC", "Xmodem/1K"};
    for (int k = 1; k <= 3; ++k) {
      ProtocolEntry e;
      e.Set(protocol::name, kBuiltIn[k - 1]);
      e.Set(protocol::number, uint8_t(k));
      c.Set(cfg::protocolEntry(k), e);
    }
    c.Set(cfg::stepEDone, true);
    WriteConfig(c);
  }
  if (!c.Get(cfg::stepFDone)) {
    c.Set(cfg::stepFDone, true);
    c.Set(cfg::byte5853, 0);
    c.Set(cfg::byte5800, 0);
    WriteConfig(c);
  }
}

bool OpenConfig() {
  AddTrailingBackslash(g.homeDirectory);
  uint32_t size = 0;
  bool found = FindConfig(size);
  // The KRBBS environment variable counts only when the caller preset no directory and the current
  // directory has no CONFIG.KR2.
  if (!found && g.homeDirectory.empty()) {
    g.homeDirectory = pc::dos::GetEnv("KRBBS").value_or("").substr(0, kHomeDirectoryMax);
    AddTrailingBackslash(g.homeDirectory);
    found = FindConfig(size);
  }
  if (!found) return false;
  // Checked before the open, because ReadConfig ends the program when it gets fewer than
  // kConfigSize bytes.
  if (size != kConfigSize) VersionMismatch();
  door::RecFileAssign(g.configFile, g.homeDirectory + "CONFIG.KR2");
  if (!door::RecFileOpenShared(g.configFile)) {
    if (door::Profile().installerForm) return false;
    // There, but not for this user (the installer ran as another): not the
    // same as no configuration at all.
    pc::rt::WriteLn("Error: Could not open CONFIG.KR2" + door::HostNoteOfSharedOpen(g.configFile.name, "not usable"));
    pc::rt::Halt(1);
  }

  ReadConfig(g.config);
  g.configRead = true;
  const ConfigRecord& c = g.config;
  g.version = c.Get(cfg::version);
  g.chatDirectory = c.Get(cfg::chatDir);
  g.multinode = c.Get(cfg::nodeCount) > 1;
  g.thisNode = c.Get(cfg::thisNode);
  g.nodeCount = c.Get(cfg::nodeCount);
  door::SetMultinode(g.multinode);
  if (!door::Profile().installerForm) {
    for (int i = 1; i <= kPortDefinitions; ++i) {
      PortDefinition p = c.Get(cfg::port(i));
      door::HostSetPortEntry(uint16_t(i), p.Get(portdef::baseAddress), p.Get(portdef::irq), p.Get(portdef::driverKind),
                             p.Get(portdef::int14Port));
    }
    door::SetDelayMethod(c.Get(cfg::delayMethod));
  }
  // Comes before the upgrades, so a record that is too old is not rewritten.
  if (g.version < kMinConfigVersion) VersionMismatch();

  if (door::Profile().installerForm)
    UpgradeInstallerSteps(g.config);
  else
    UpgradeDoorSteps(g.config);
  return true;
}

// Writes zero records from the current count up to and including `last`.
void ExtendWithZeroRecords(door::RecFile& f, size_t recordSize, int32_t count, int32_t last) {
  if (last < count) return;
  // Node numbers index records directly, so nodeCount 4 needs records 0 to 4. With count 2 and
  // last 4 this writes three records, starting at byte 256 for 128-byte nodes.
  std::vector<uint8_t> zeros(recordSize * size_t(last - count + 1), 0);
  door::RecFileWriteAt(f, zeros.data(), int32_t(recordSize) * count, uint32_t(zeros.size()));
}

bool OpenNodes() {
  door::RecFileAssign(g.nodeFile, g.config.Get(cfg::dataDir) + "NODES.KR2");
  if (!door::RecFileOpenShared(g.nodeFile)) {
    door::RecFileAssign(g.nodeFile, g.homeDirectory + "NODES.KR2");
    if (!door::RecFileOpenShared(g.nodeFile)) return false;
  }
  ExtendWithZeroRecords(g.nodeFile, kNodeRecordSize, NodeRecordCount(), g.nodeCount);
  // A node number beyond the node file (a damaged configuration) reads as
  // a blank record rather than past the end.
  g.nodeBuffer.Clear();
  if (g.thisNode < NodeRecordCount()) ReadNodeRecord(g.nodeBuffer, g.thisNode);
  return true;
}

bool OpenChat() {
  std::string dir = g.chatDirectory.empty() ? g.config.Get(cfg::dataDir) : g.chatDirectory;
  door::RecFileAssign(g.chatFile, dir + "CHAT.KR2");
  if (!door::RecFileOpenShared(g.chatFile)) {
    // Created only when it is not there: an existing file that would not
    // open is never truncated.
    if (door::FileExists(g.chatFile.name)) return false;
    uint16_t h = 0;
    // Create only makes the empty file; its handle is closed at once so that the file can be
    // opened in shared mode like the others.
    if (pc::dos::Create(g.chatFile.name, 0, h)) return false;
    pc::dos::Close(h);
    if (!door::RecFileOpenShared(g.chatFile)) return false;
  }
  ExtendWithZeroRecords(g.chatFile, kChatRecordSize, ChatRecordCount(), g.nodeCount);
  return true;
}

}  // namespace

// HomeDirectory is cleared too, so a preset has to come after this call.
void BbsFilesInit() { g = State{}; }

std::string& HomeDirectory() { return g.homeDirectory; }

// Without kConfigFile, the node and chat steps rely on a configuration read by an earlier call; if
// none was read, version is 0, they are skipped and the result is still true.
bool OpenBbsFiles(uint8_t flags) {
  if (g.homeDirectory.size() > kHomeDirectoryMax) g.homeDirectory.resize(kHomeDirectoryMax);
  bool ok = true;
  if (flags & kConfigFile) ok = OpenConfig();
  if (ok && (flags & kNodeFile) && g.version > 0) ok = OpenNodes();
  if (ok && (flags & kChatFile) && g.version > 0) ok = OpenChat();
  if (!ok) CloseBbsFiles();
  return ok;
}

void CloseBbsFiles() {
  door::RecFileClose(g.configFile);
  door::RecFileClose(g.nodeFile);
  door::RecFileClose(g.chatFile);
}

void ReadConfig(ConfigRecord& buf) {
  buf.Clear();
  if (!g.configFile.open) return;
  uint32_t pos = 0;
  uint16_t got = 0;
  uint16_t err = pc::dos::Seek(g.configFile.handle, 0, pc::dos::kFromStart, pos);
  if (!err) err = pc::dos::Read(g.configFile.handle, buf.data(), uint16_t(kConfigSize), got);
  // A short transfer is not an error to DOS, so it is turned into code 100 here to stop a partly
  // filled record from being used.
  if (!err && got < kConfigSize) err = 100;
  if (err) pc::rt::Halt(err);
}

void WriteConfig(const ConfigRecord& buf) {
  if (!g.configFile.open) return;
  uint32_t pos = 0;
  uint16_t put = 0;
  uint16_t err = pc::dos::Seek(g.configFile.handle, 0, pc::dos::kFromStart, pos);
  if (!err) err = pc::dos::Write(g.configFile.handle, buf.data(), uint16_t(kConfigSize), put);
  if (!err && put < kConfigSize) err = 101;
  if (err) pc::rt::Halt(err);
}

ConfigRecord& Config() { return g.config; }
NodeRecord& NodeBuffer() { return g.nodeBuffer; }
uint16_t ConfigVersion() { return g.version; }
uint16_t ThisNode() { return g.thisNode; }
uint16_t NodeCount() { return g.nodeCount; }
bool IsMultinode() { return g.multinode; }
bool ConfigOpen() { return g.configFile.open; }
bool NodeFileOpen() { return g.nodeFile.open; }
bool ChatFileOpen() { return g.chatFile.open; }
door::RecFile& ChatFile() { return g.chatFile; }
// configRead is not reset by CloseBbsFiles, so the answer still follows the configuration after
// the files are closed; before the first read it is false.
bool DayFirstDates() { return g.configRead && g.config.Get(cfg::dateFormat) == 1; }
bool TwentyFourHourClock() { return g.configRead && g.config.Get(cfg::clock24); }

// No range check is made here, so callers have to compare n with NodeRecordCount first, as
// OpenNodes does. Record 2 starts at byte 256.
void ReadNodeRecord(NodeRecord& buf, int n) {
  door::RecFileReadAt(g.nodeFile, buf.data(), int32_t(kNodeRecordSize) * n, kNodeRecordSize);
}
void WriteNodeRecord(const NodeRecord& buf, int n) {
  door::RecFileWriteAt(g.nodeFile, buf.data(), int32_t(kNodeRecordSize) * n, kNodeRecordSize);
}
void ReadChatRecord(ChatRecord& buf, int n) {
  door::RecFileReadAt(g.chatFile, buf.data(), int32_t(kChatRecordSize) * n, kChatRecordSize);
}
void WriteChatRecord(const ChatRecord& buf, int n) {
  door::RecFileWriteAt(g.chatFile, buf.data(), int32_t(kChatRecordSize) * n, kChatRecordSize);
}

// Counts whole records: a length of 300 bytes gives 2, and an extension then starts at byte 256,
// over the partial tail.
int32_t NodeRecordCount() { return door::RecFileLength(g.nodeFile) / int32_t(kNodeRecordSize); }
int32_t ChatRecordCount() { return door::RecFileLength(g.chatFile) / int32_t(kChatRecordSize); }

void AddTrailingBackslash(std::string& path) {
  // A backslash added to an empty path or to "C:" would turn the current directory into the root.
  if (path.empty() || path.back() == ':' || path.back() == '\\') return;
  path += '\\';
}

}  // namespace bbs
