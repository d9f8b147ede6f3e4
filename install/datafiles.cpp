#include "install/datafiles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "bbsfiles/config.h"
#include "bbsfiles/tree.h"
#include "doorkit/files/fileshare.h"
#include "install/directories.h"
#include "install/screen.h"
#include "pc/dos/dos.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace install {

namespace dos = pc::dos;
using namespace bbs;
using door::RecFile;

namespace {

constexpr const char* kWelcome = "Welcome to Kestrune!";
constexpr int kQuoteRecords = 75;

// ---- CONFIG.KR2, NODES.KR2 and LOG.KR2: an I/O error ends the program ----

[[noreturn]] void IoHalt(uint16_t err) {
  door::NoteIoResult(err);
  pc::rt::Halt(err);
}

uint16_t CreateOrHalt(const std::string& name) {
  uint16_t h = 0;
  if (uint16_t err = dos::Create(name, 0, h)) IoHalt(err);
  return h;
}

void WriteAndClose(uint16_t h, const uint8_t* data, size_t n) {
  uint16_t put = 0;
  uint16_t err = dos::Write(h, data, uint16_t(n), put);
  if (!err && put < n) err = 101;  // disk full, as the run-time reports it
  if (err) IoHalt(err);
  if (uint16_t e = dos::Close(h)) IoHalt(e);
}

AccessProfile Profile(const char* name, door::Set4 attributes, uint16_t w27, uint16_t w29, uint16_t w32, uint16_t w34) {
  AccessProfile p;
  p.Set(access::name, name);
  p.Set(access::attributes, attributes);
  p.Set(access::word27, w27);
  p.Set(access::word29, w29);
  p.Set(access::byte31, 3);
  p.Set(access::word32, w32);
  p.Set(access::word34, w34);
  return p;
}

// ---- the indexed files ----

// A record whose key (offset 17) is `key`, to look it up in a tree.
std::vector<uint8_t> KeyRecord(const RecFile& f, const std::string& key) {
  std::vector<uint8_t> r(f.recordSize, 0);
  door::PutString(r.data(), tree::kKeyOffset, 8, key);
  return r;
}

bool TreeHolds(RecFile& f, const std::string& key) {
  TreeFindResult found = TreeFind(f, KeyRecord(f, key), KeyOrder(8));
  return found.last != 0 && found.order == kEqual;
}

void CreateDirectory(const std::string& dir) { dos::MkDir(WithoutTrailingBackslash(dir)); }

// Whether the name tree of a list can be walked and extended: every link
// inside the file, no record reached twice, every record reached in use.
bool TreeIntact(RecFile& f) {
  const int32_t count = door::RecFileRecordCount(f);
  const int32_t root = ReadTreeHeader(f).Get(tree::root);
  std::vector<bool> seen(size_t(count) + 1, false);
  std::vector<int32_t> pending;
  if (root != 0) pending.push_back(root);
  std::vector<uint8_t> r(f.recordSize, 0);
  while (!pending.empty()) {
    const int32_t n = pending.back();
    pending.pop_back();
    if (n < 1 || n > count || seen[size_t(n)]) return false;
    seen[size_t(n)] = true;
    door::RecFileReadRec(f, n, r.data());
    if (r[tree::status.off] != 0) return false;
    for (const int32_t link : {door::GetLongint(r.data(), tree::left.off), door::GetLongint(r.data(), tree::right.off)})
      if (link != 0) pending.push_back(link);
  }
  return true;
}

// SUBBOARD.KR2 or FILEDIR.KR2 opened, or created when it is not there;
// `created` tells which. The problem when it cannot be used, else "". An
// existing file is never truncated, and one that is not such a list, or
// whose tree is damaged, is closed again untouched.
std::string OpenAreaList(RecFile& f, const std::string& name, const char* listKind, bool& created) {
  created = false;
  door::RecFileAssign(f, name);
  if (!door::RecFileOpen(f)) {
    if (!door::FileExists(name)) {
      created = CreateRecordFile(f, name, kAreaRecordSize, kAreaHeaderArea);
      return created ? "" : "could not be created";
    }
    uint16_t h = 0;
    if (dos::Open(name, dos::kRead, h) != dos::kOk) return "cannot be opened";
    dos::Close(h);
    return std::string("is not a ") + listKind;
  }
  std::string problem;
  if (f.header.tag != door::kRecFileTag || f.recordSize != kAreaRecordSize ||
      f.dataOffset != int32_t(door::kRecFileHeaderSize) + kAreaHeaderArea)
    problem = std::string("is not a ") + listKind;
  else if (!TreeIntact(f))
    problem = "is damaged";
  if (!problem.empty()) door::RecFileClose(f);
  return problem;
}

struct DefaultSubboard {
  const char* stem;
  const char* description;
  uint16_t word0, word73, word77;
  uint8_t byte81, byte107, byte112;
};
constexpr DefaultSubboard kSubboards[] = {
    {"MAIL", "System Mail", 254, 32767, 400, 0, 0, 0},
    {"BULLETIN", "System Bulletins", 254, 15, 100, 1, 0, 0},
    {"GENERAL", "General Messages", 0, 1000, 400, 0, 1, 1},
};

MessageBaseHeader NewMessageBaseHeader(const DefaultSubboard& s) {
  MessageBaseHeader h;
  h.Set(msgbase::word0, s.word0);
  h.Set(msgbase::description, s.description);
  h.Set(msgbase::word73, s.word73);
  h.Set(msgbase::word75, 0);
  h.Set(msgbase::word77, s.word77);
  h.Set(msgbase::byte81, s.byte81);
  h.Set(msgbase::byte82, 1);
  h.Set(msgbase::byte107, s.byte107);
  h.Set(msgbase::byte112, s.byte112);
  return h;
}

// The message base of a default subboard and its entry in the list; what
// kept it out, when something did.
std::optional<Skipped> AddDefaultSubboard(RecFile& list, const DefaultSubboard& s, const std::string& dir) {
  CreateDirectory(dir);
  if (TreeHolds(list, s.stem)) return std::nullopt;
  const std::string missing = std::string("The subboard ") + s.stem + " was not added";
  const std::string base = dir + s.stem;
  RecFile hdr, msg, mbr;
  MessageBaseHeader header;
  door::RecFileAssign(hdr, base + ".HDR");
  if (door::RecFileOpen(hdr)) {
    header = ReadMessageBaseHeader(hdr);
    door::RecFileClose(hdr);
  } else if (door::FileExists(base + ".HDR")) {
    // Something of that name that is no message base: left as it is.
    return Skipped{base + ".HDR", "is not a message base", missing};
  } else {
    std::string failed;
    const bool madeHdr = CreateRecordFile(hdr, base + ".HDR", kHdrRecordSize, kHdrHeaderArea);
    if (!madeHdr)
      failed = base + ".HDR";
    else if (!CreateRecordFile(msg, base + ".MSG", kMsgRecordSize, kMsgHeaderArea))
      failed = base + ".MSG";
    else if (!CreateRecordFile(mbr, base + ".MBR", kMbrRecordSize, kMbrHeaderArea))
      failed = base + ".MBR";
    // A new .HDR gets its header even when the other two could not be made.
    if (madeHdr) {
      header = NewMessageBaseHeader(s);
      door::RecFileWriteAt(hdr, header.data(), int32_t(door::kRecFileHeaderSize), MessageBaseHeader::kSize);
    }
    door::RecFileClose(hdr);
    door::RecFileClose(msg);
    door::RecFileClose(mbr);
    if (!failed.empty()) return Skipped{failed, "could not be created", missing};
  }
  SubboardRecord r;
  r.Set(area::stem, s.stem);
  r.Set(area::directory, dir);
  r.Set(area::description, header.Get(msgbase::description));
  r.Set(area::headerWord, header.Get(msgbase::word0));
  r.Set(area::headerSet, header.Get(msgbase::set2));
  r.Set(subboard::header47, header.Get(msgbase::string47));
  r.Set(subboard::checkFlag, header.Get(msgbase::checkFlag));
  r.Set(subboard::header108, header.Get(msgbase::set108));
  r.Set(subboard::header112, header.Get(msgbase::byte112));
  if (TreeInsert(list, r.bytes, 0, KeyOrder(8)) == 0) return Skipped{list.name, "could not be written", missing};
  return std::nullopt;
}

std::optional<Skipped> AddUploadArea(RecFile& list, const std::string& home) {
  const std::string stem = kUploadStem;
  const std::string dir = (home + stem).substr(0, 40) + "\\";
  const std::string missing = "The upload area " + stem + " was not added";
  const std::string name = dir + stem + ".Kr2";
  CreateDirectory(dir);
  if (TreeHolds(list, stem)) return std::nullopt;
  RecFile data;
  FileAreaHeader header;
  door::RecFileAssign(data, name);
  if (door::RecFileOpen(data)) {
    door::RecFileReadAt(data, header.data(), int32_t(door::kRecFileHeaderSize), FileAreaHeader::kSize);
  } else if (door::FileExists(name)) {
    return Skipped{name, "is not a file area", missing};
  } else if (CreateRecordFile(data, name, kFileAreaDataRecordSize, kFileAreaHeaderArea)) {
    header.Set(fileareahdr::description, "New Uploads");
    header.Set(fileareahdr::directory, dir);
    header.Set(fileareahdr::word136, 100);
    header.Set(fileareahdr::word138, 0);
    header.Set(fileareahdr::word140, 10);
    door::RecFileWriteAt(data, header.data(), int32_t(door::kRecFileHeaderSize), FileAreaHeader::kSize);
  } else {
    return Skipped{name, "could not be created", missing};
  }
  door::RecFileClose(data);
  FileAreaRecord r;
  r.Set(area::stem, stem);
  r.Set(area::directory, dir);
  r.Set(area::description, header.Get(fileareahdr::description));
  r.Set(area::headerWord, header.Get(fileareahdr::byte12));
  r.Set(area::headerSet, header.Get(fileareahdr::set13));
  r.Set(filearea::areaDirectory, header.Get(fileareahdr::directory));
  r.Set(filearea::header134, header.Get(fileareahdr::byte134));
  r.Set(filearea::header135, header.Get(fileareahdr::byte135));
  r.Set(filearea::header136, header.Get(fileareahdr::word136));
  r.Set(filearea::header140, header.Get(fileareahdr::word140));
  r.Set(filearea::header146, header.Get(fileareahdr::byte146));
  if (TreeInsert(list, r.bytes, 0, KeyOrder(8)) == 0) return Skipped{list.name, "could not be written", missing};
  return std::nullopt;
}

UserRecord NewUser(const std::string& name, const door::PackedDate& today) {
  UserRecord u;
  u.Set(user::name, name);
  u.Set(user::nameChecksum, NameChecksum(name.substr(0, kUserNameMax)));
  u.Set(user::firstCall, today);
  u.Set(user::lastCall, today);
  u.Set(user::screenLength, 24);
  u.Set(user::chatHint, true);
  return u;
}

// QUOTES.KR2 and USER.KR2 are always made new; a set without them is no use.
void CreateOrStop(RecFile& f, const std::string& name, uint16_t recordSize, int32_t headerArea) {
  if (CreateRecordFile(f, name, recordSize, headerArea)) return;
  pc::rt::WriteLn("Error creating " + name);
  pc::rt::Halt(2);
}

void WriteQuotes(const door::PackedDate& today, const door::PackedTime& now) {
  RecFile q;
  CreateOrStop(q, "QUOTES.KR2", kQuoteRecordSize, kQuoteHeaderArea);
  const std::vector<uint8_t> zeros(kQuoteRecordSize, 0);
  for (int i = 0; i < kQuoteRecords; ++i) door::RecFileWriteRec(q, door::RecFileAlloc(q), zeros.data());
  QuoteHeader h;
  door::RecFileReadAt(q, h.data(), int32_t(door::kRecFileHeaderSize), QuoteHeader::kSize);
  h.Set(quotehdr::word0, 1);
  h.Set(quotehdr::word2, 0);
  h.Set(quotehdr::word4, uint16_t(kQuoteRecords));
  h.Set(quotehdr::word6, 0);
  door::RecFileWriteAt(q, h.data(), int32_t(door::kRecFileHeaderSize), QuoteHeader::kSize);
  QuoteRecord first;
  first.Set(quote::author, kQuoteAuthor);
  first.Set(quote::text, kWelcome);
  first.Set(quote::time, now);
  first.Set(quote::date, today);
  door::RecFileWriteRec(q, 1, first.data());
  door::RecFileClose(q);
}

}  // namespace

void FillNewConfig(ConfigRecord& c, const DataFileAnswers& a, const std::string& home) {
  const bool fast = a.highSpeedModem;
  c.Set(cfg::bbsName, a.bbsName);
  c.Set(cfg::thisNode, 1);
  c.Set(cfg::nodeCount, 1);
  c.Set(cfg::version, 400);
  c.Set(cfg::systemDir, home);
  c.Set(cfg::dir109, "");
  c.Set(cfg::dataDir, home);
  c.Set(cfg::chatDir, home);
  c.Set(cfg::textDir, home + kTextBelow);
  c.Set(cfg::dir293, "");
  c.Set(cfg::dir339, "");
  c.Set(cfg::activityLog, "ACTIVITY.LOG");
  c.Set(cfg::transferLog, "FILES.LOG");
  c.Set(cfg::systemLog, "KRBBS.LOG");
  c.Set(cfg::userOnLine, 1);
  c.Set(cfg::serialCaller, false);
  c.Set(cfg::hostOutput, false);
  c.Set(cfg::byte693, 1);
  c.Set(cfg::byte697, 1);
  c.Set(cfg::byte702, 1);
  c.Set(cfg::byte707, 2);
  c.Set(cfg::commPort, uint8_t(a.commPort));
  c.Set(cfg::modemSpeeds, uint8_t(fast ? 63 : 7));
  c.Set(cfg::modemInit, fast ? "ATH0M0&C1&D2&K3S0=1!" : "ATH0M0&C1&D2S0=1!");
  c.Set(cfg::modemBusy, "ATH1!");
  c.Set(cfg::word803, 32);
  c.Set(cfg::byte805, 1);
  c.Set(cfg::byte806, 1);
  c.Set(cfg::hardwareFlow, fast);
  c.Set(cfg::lockedRate, uint8_t(fast ? 8 : 0));
  c.Set(cfg::byte809, 0);
  c.Set(cfg::noMultitasker, !a.multitasker);
  c.Set(cfg::dateFormat, 0);
  c.Set(cfg::clock24, false);
  c.Set(cfg::byte813, 1);
  c.Set(cfg::byte814, 0);
  c.Set(cfg::byte815, 0);
  c.Set(cfg::delayMethod, 2);
  c.Set(cfg::byte1160, 0);
  c.Set(cfg::inactivityMinutes, 5);
  c.Set(cfg::callerLoggedOn, false);
  c.Set(cfg::byte1169, 0);
  c.Set(cfg::byte1170, 1);
  c.Set(cfg::byte1171, 0);
  c.Set(cfg::byte5800, 0);
  c.Set(cfg::byte5853, 0);
  c.Set(cfg::menuDir, home + kMenuBelow);
  for (auto s : {cfg::attributes5996, cfg::attributes6000, cfg::attributes6004, cfg::attributes6008}) c.Set(s, 0);
  c.Set(cfg::byte6158, 1);
  c.Set(cfg::byte6163, 0);
  c.Set(cfg::word6256, 0);
  c.Set(cfg::highAsciiInput, false);
  c.Set(cfg::byte6307, 0);
  c.Set(cfg::showAlias, false);
  c.Set(cfg::lowestSpeed, 0);
  c.Set(cfg::connectionBps, 2400);
  c.Set(cfg::speedClass, uint8_t(fast ? 3 : 2));
  c.Set(cfg::stepCDone, false);
  c.Set(cfg::stepDDone, false);
  c.Set(cfg::stepBDone, false);
  c.Set(cfg::stepFDone, true);
  c.Set(cfg::stepEDone, true);

  SetInstallerPalette(c);
  c.Set(cfg::newUserClass, Profile("New User", door::SetOf({1}), 2, 2, 30, 30));
  c.Set(cfg::validatedClass, Profile("Validated User", door::SetOf({1, 2, 3}), 5, 5, 45, 30));
  static constexpr uint16_t kBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  static constexpr uint16_t kIrqs[4] = {4, 3, 4, 3};
  for (int i = 1; i <= kPortDefinitions; ++i) {
    PortDefinition p;
    if (i <= 4) {
      p.Set(portdef::driverKind, 0);
      p.Set(portdef::baseAddress, kBases[i - 1]);
      p.Set(portdef::irq, kIrqs[i - 1]);
      p.Set(portdef::int14Port, uint8_t(i));
    }
    c.Set(cfg::port(i), p);
  }
  static constexpr const char* kProtocols[4] = {"Xmodem", "Xmodem/CRC", "Xmodem/1K", "Zmodem"};
  for (int k = 1; k <= kProtocolEntries; ++k) {
    ProtocolEntry e;
    if (k <= 4) {
      e.Set(protocol::name, kProtocols[k - 1]);
      e.Set(protocol::number, uint8_t(k));
    }
    c.Set(cfg::protocolEntry(k), e);
  }
}

bool DataFilesExist(const std::string& dir) {
  for (const char* name : kDataFileNames)
    if (FileFound(dir + name)) return true;
  return false;
}

size_t LongestDataFilesHome() {
  struct Derived {
    bbs::StringField field;
    std::string below;
  };
  const std::string uploads = std::string(kUploadStem) + "\\";
  const Derived derived[] = {
      {cfg::systemDir, ""},
      {cfg::dataDir, ""},
      {cfg::chatDir, ""},
      {cfg::textDir, kTextBelow},
      {cfg::menuDir, kMenuBelow},
      {area::directory, kSubboardsBelow},
      {area::directory, uploads},
      {filearea::areaDirectory, uploads},
      {fileareahdr::directory, uploads},
  };
  size_t longest = SIZE_MAX;
  for (const Derived& d : derived) longest = std::min(longest, d.field.cap - d.below.size());
  return longest;
}

std::string Skipped::Summary() const {
  const size_t slash = file.rfind('\\');
  return missing + " (" + (slash == std::string::npos ? file : file.substr(slash + 1)) + " " + problem + ").";
}

std::vector<Skipped> WriteDataFiles(const DataFileAnswers& a) {
  const door::PackedDate today = door::Today();
  const door::PackedTime now = door::Now();
  const std::string home = CurrentDirectory();

  const uint16_t config = CreateOrHalt("CONFIG.KR2");
  const uint16_t nodes = CreateOrHalt("NODES.KR2");
  const uint16_t log = CreateOrHalt("LOG.KR2");
  WriteQuotes(today, now);
  RecFile users;
  CreateOrStop(users, "USER.KR2", kUserRecordSize, kUserHeaderArea);

  ConfigRecord& c = Config();
  FillNewConfig(c, a, home);
  WriteAndClose(config, c.data(), kConfigSize);

  NodeRecord node;
  node.Set(node::word4, 1);
  node.Set(node::word6, 0);
  node.Set(node::welcome, kWelcome);
  WriteAndClose(nodes, node.data(), kNodeRecordSize);

  {
    // SYSOP first: record 1 and the root; GUEST record 2, its left child.
    UserRecord sysop = NewUser("SYSOP", today);
    sysop.Set(user::attributes, door::SetRange(1, 24));
    sysop.Set(user::security, 255);
    sysop.Set(user::security2, 255);
    sysop.Set(user::byte210, 0);
    sysop.Set(user::timeAllowance, 1440);
    sysop.Set(user::time2, 1440);
    WriteUserRecord(users, sysop, nullptr);
    UserRecord guest = NewUser("GUEST", today);
    guest.Set(user::city, "Anytown, USA");
    guest.Set(user::computer, "IBM PS/2");
    guest.Set(user::timeAllowance, 30);
    guest.Set(user::time2, 30);
    WriteUserRecord(users, guest, nullptr);
    door::RecFileClose(users);
  }

  LogRecord l;
  l.Set(logrec::word0, 1);
  for (int k = 1; k <= kLogEntries; ++k) {
    LogEntry e;
    e.Set(logentry::word0, 1);
    e.Set(logentry::time, now);
    e.Set(logentry::date, today);
    l.Set(logrec::entry(k), e);
  }
  WriteAndClose(log, l.data(), kLogRecordSize);

  std::vector<Skipped> skipped;
  auto note = [&skipped](std::optional<Skipped> s) {
    if (s) skipped.push_back(std::move(*s));
  };
  RecFile list;
  bool created = false;
  const std::string subboards = home + "SUBBOARD.KR2";
  if (std::string problem = OpenAreaList(list, subboards, "subboard list", created); !problem.empty()) {
    note(Skipped{subboards, problem,
                 problem == "could not be created" ? "The subboards MAIL, BULLETIN and GENERAL were not added"
                                                   : "The subboard list was left as it is"});
  } else {
    if (created) {
      std::string dir = a.subboardDirectory.empty() ? home : a.subboardDirectory;
      AddTrailingBackslash(dir);
      for (const DefaultSubboard& s : kSubboards) note(AddDefaultSubboard(list, s, dir));
    }
    door::RecFileClose(list);
  }
  const std::string areas = home + "FILEDIR.KR2";
  if (std::string problem = OpenAreaList(list, areas, "file-area list", created); !problem.empty()) {
    note(Skipped{areas, problem, std::string("The upload area ") + kUploadStem + " was not added"});
  } else {
    note(AddUploadArea(list, home));
    door::RecFileClose(list);
  }
  return skipped;
}

}  // namespace install
