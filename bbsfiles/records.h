// The record layouts of the host BBS's data files, field by field.
#pragma once
#include <cstdint>
#include <string>

#include "bbsfiles/fields.h"

namespace bbs {

// ---- user classes, ports, protocols (parts of the configuration) ----

struct AccessProfile : RecordImage<39> {};
namespace access {
// A string of capacity 20 takes 21 bytes, a length byte and 20 characters, which is why word21
// follows at once.
inline constexpr StringField name{0, 20};
inline constexpr WordField word21{21};
inline constexpr Set4Field attributes{23};
inline constexpr WordField word27{27};
inline constexpr WordField word29{29};
inline constexpr ByteField byte31{31};
inline constexpr WordField word32{32};
inline constexpr WordField word34{34};
}  // namespace access

struct PortDefinition : RecordImage<14> {};
namespace portdef {
inline constexpr ByteField driverKind{0};  // 0 UART, 1 FOSSIL, 2 Digiboard
inline constexpr WordField baseAddress{1};
inline constexpr WordField irq{3};
inline constexpr ByteField int14Port{5};
}  // namespace portdef

// Only two fields are named; the other bytes travel along when UpgradeDoorSteps moves an entry as
// a whole.
struct ProtocolEntry : RecordImage<208> {};
namespace protocol {
inline constexpr StringField name{0, 40};
inline constexpr ByteField number{187};
}  // namespace protocol

// ---- CONFIG.KR2 ----

inline constexpr size_t kConfigSize = 6858;
inline constexpr uint16_t kMinConfigVersion = 200;
// Also the upper bound of cfg::port: eight entries of 14 bytes end at offset 2270, where the
// protocol entries begin.
inline constexpr int kPortDefinitions = 8;
inline constexpr int kProtocolEntries = 15;
inline constexpr int kColours = 11;

// The file must be exactly this long, so a new field has to name bytes already inside the record
// and must not change kConfigSize.
struct ConfigRecord : RecordImage<kConfigSize> {};
namespace cfg {
inline constexpr StringField bbsName{0, 30};
// Doubles as the record number of this node in NODES.KR2.
inline constexpr WordField thisNode{57};
inline constexpr WordField nodeCount{59};
inline constexpr WordField version{61};
inline constexpr StringField systemDir{63, 45};
inline constexpr StringField dir109{109, 45};
// Put in front of NODES.KR2 as stored, with no separator added, so it must already end in one.
// CHAT.KR2 uses it too when chatDir is empty.
inline constexpr StringField dataDir{155, 45};
inline constexpr StringField chatDir{201, 45};
inline constexpr StringField textDir{247, 45};
inline constexpr StringField dir293{293, 45};
inline constexpr StringField dir339{339, 45};
inline constexpr StringField activityLog{385, 45};
inline constexpr StringField transferLog{431, 45};
inline constexpr StringField systemLog{477, 45};
inline constexpr LongintField userOnLine{616};
inline constexpr ByteField logonHour{684};
inline constexpr ByteField logonMinute{685};
inline constexpr BoolField serialCaller{689};
inline constexpr BoolField hostOutput{690};
inline constexpr ByteField connectSpeedCode{691};
inline constexpr ByteField byte693{693};
inline constexpr WordField minutesAllowed{695};
inline constexpr ByteField byte697{697};
inline constexpr BoolField macroCFlag{698};
inline constexpr BoolField unlimitedTime{701};
inline constexpr ByteField byte702{702};
inline constexpr ByteField byte707{707};
inline constexpr ByteField commPort{709};
inline constexpr ByteField modemSpeeds{710};  // bit k: 300, 1200, 2400, 4800, 9600, 19200
inline constexpr StringField modemInit{711, 45};
inline constexpr StringField modemBusy{757, 45};
inline constexpr WordField word803{803};
inline constexpr ByteField byte805{805};
inline constexpr ByteField byte806{806};
inline constexpr BoolField hardwareFlow{807};
inline constexpr ByteField lockedRate{808};  // index into the rate list; 0 = not locked
inline constexpr ByteField byte809{809};
inline constexpr BoolField noMultitasker{810};
inline constexpr ByteField dateFormat{811};  // 0 mm-dd-yy, 1 dd/mm/yy
inline constexpr BoolField clock24{812};
inline constexpr ByteField byte813{813};
inline constexpr ByteField byte814{814};
inline constexpr ByteField byte815{815};
inline constexpr ByteField delayMethod{816};
inline constexpr ByteField doorCommSupport{1073};
inline constexpr ByteField checkDoorComm{1159};
inline constexpr ByteField byte1160{1160};
inline constexpr ByteField inactivityMinutes{1167};
inline constexpr BoolField callerLoggedOn{1168};
inline constexpr ByteField byte1169{1169};
inline constexpr ByteField byte1170{1170};
inline constexpr ByteField byte1171{1171};
inline constexpr SubRecordField<AccessProfile> newUserClass{1172};
inline constexpr SubRecordField<AccessProfile> validatedClass{1211};
inline constexpr ByteField byte5800{5800};
inline constexpr ByteField byte5853{5853};
inline constexpr StringField menuDir{5930, 45};
inline constexpr Set4Field attributes5996{5996};
inline constexpr Set4Field attributes6000{6000};
inline constexpr Set4Field attributes6004{6004};
inline constexpr Set4Field attributes6008{6008};
inline constexpr ByteField byte6158{6158};
inline constexpr BoolField ripTerminal{6159};
inline constexpr ByteField ripMajor{6160};
inline constexpr ByteField ripMinor{6161};
inline constexpr ByteField ripVendor{6162};
inline constexpr ByteField byte6163{6163};
// Zero means that upgrade step A has not run; the step stores 10.
inline constexpr WordField word6256{6256};
inline constexpr BoolField highAsciiInput{6258};
inline constexpr ByteField byte6307{6307};
inline constexpr BoolField showAlias{6309};
// Derived from modemSpeeds by step D, and 0 when no speed bit is set. Once stepDDone is set,
// UpgradeInstallerSteps does not recompute it after a change of modemSpeeds.
inline constexpr LongintField lowestSpeed{6312};
inline constexpr LongintField connectionBps{6316};
// 0, 1 and 2 stand for a top speed of 300, 1200 and 2400; 3 covers 4800 and above. No speed at all
// also gives 0.
inline constexpr ByteField speedClass{6320};
// The five step flags fill the last five bytes of the record, and not in the order in which the
// steps run.
inline constexpr BoolField stepCDone{6853};
inline constexpr BoolField stepDDone{6854};
inline constexpr BoolField stepBDone{6855};
inline constexpr BoolField stepFDone{6856};
// Guards the one step that must not be repeated, the shift of the protocol entries.
inline constexpr BoolField stepEDone{6857};

// Colour c (1..11), port i (1..8), protocol k (1..15).
constexpr ByteField colour(int c) { return ByteField{size_t(2146 + c)}; }
// i counts from 1: port 1 lies at 2158, right after colour 11 at 2157, and port 8 at 2256.
constexpr SubRecordField<PortDefinition> port(int i) { return {size_t(2144 + 14 * i)}; }
// k counts from 1: entry 1 is at 2270 and entry 15 at 5182, ending at 5390. No range is checked,
// so k must stay within 1 to kProtocolEntries.
constexpr SubRecordField<ProtocolEntry> protocolEntry(int k) { return {size_t(2062 + 208 * k)}; }
}  // namespace cfg

// The locked-rate list of offset 808 (index 1..11) and the speed list of
// the bits of offset 710.
inline constexpr const char* kLockedRates[] = {"",     " 300",  " 600",  "1200",  "2400",   "4800",
                                               "9600", "19200", "38400", "57600", "115200", "230400"};
// Indexed by bit number, slowest first. UpgradeInstallerSteps depends on that order to find the
// lowest speed.
inline constexpr int32_t kModemSpeeds[6] = {300, 1200, 2400, 4800, 9600, 19200};

// ---- NODES.KR2, CHAT.KR2, LOG.KR2 ----

inline constexpr size_t kNodeRecordSize = 128;
struct NodeRecord : RecordImage<kNodeRecordSize> {};
namespace node {
inline constexpr WordField word4{4};
inline constexpr WordField word6{6};
inline constexpr StringField welcome{8, 72};
inline constexpr ByteField activity{111};
}  // namespace node

// 2 bytes of line, 26 of sender and 74 of text make up the 102 bytes.
struct ChatEntry : RecordImage<102> {};
namespace chat {
inline constexpr WordField line{0};
inline constexpr StringField sender{2, 25};
inline constexpr StringField text{28, 73};
}  // namespace chat

// Two position bytes and five entries of 102 bytes: 2 + 510 = 512.
inline constexpr size_t kChatRecordSize = 512;
// Positions run from 0 to 4 and wrap there. As equal positions mean an empty ring, at most four
// messages can wait at a time.
inline constexpr int kChatSlots = 5;
struct ChatRecord : RecordImage<kChatRecordSize> {};
namespace chat {
// Slot after the newest message; ReadChatInbox stops here and does not change it.
inline constexpr ByteField writePos{0};
// Next slot to read. Equal to writePos when nothing is unread.
inline constexpr ByteField readPos{1};
// j counts from 0, unlike the one-based helpers in cfg and logrec: slot 4 starts at 410 and ends
// with the record at 512.
constexpr SubRecordField<ChatEntry> slot(int j) { return {size_t(2 + 102 * j)}; }
}  // namespace chat

struct LogEntry : RecordImage<11> {};
namespace logentry {
inline constexpr WordField word0{0};
inline constexpr WordField word2{2};
inline constexpr WordField word4{4};
inline constexpr TimeField time{6};
inline constexpr DateField date{8};
}  // namespace logentry

inline constexpr size_t kLogRecordSize = 827;
inline constexpr int kLogEntries = 75;
struct LogRecord : RecordImage<kLogRecordSize> {};
namespace logrec {
inline constexpr WordField word0{0};
// k counts from 1: entry 1 is at 2 and entry 75 at 816, ending with the record at 827.
constexpr SubRecordField<LogEntry> entry(int k) { return {size_t(2 + 11 * (k - 1))}; }
}  // namespace logrec

// ---- the indexed files ----

// The first 12 bytes of a name tree's header area.
struct TreeHeader : RecordImage<12> {};
namespace tree {
// Record number of the top of the tree; 0 means an empty tree, so usable record numbers start at
// 1.
inline constexpr LongintField root{0};
inline constexpr LongintField reserved{4};
// Raised by one on each TreeInsert that adds a record.
inline constexpr LongintField count{8};
// Every tree record.
inline constexpr ByteField status{0};
// Record number of the subtree with smaller keys, 0 for none.
inline constexpr LongintField left{1};
inline constexpr LongintField right{5};
// Place of the key's length byte in a tree record; user::name and area::stem sit there.
inline constexpr size_t kKeyOffset = 17;
}  // namespace tree

inline constexpr uint16_t kUserRecordSize = 256;
inline constexpr int32_t kUserHeaderArea = 128;
// Capacity of both name and alias, so the two can be compared with each other in WriteUserRecord.
inline constexpr size_t kUserNameMax = 25;
struct UserRecord : RecordImage<kUserRecordSize> {
  // The record the BBS core and the doors use when no user is read.
  static UserRecord Blank();
};
namespace user {
inline constexpr ByteField status{0};
inline constexpr LongintField left{1};
inline constexpr LongintField right{5};
inline constexpr StringField name{17, 25};
inline constexpr StringField alias{43, 25};
inline constexpr WordField nameChecksum{72};
inline constexpr DateField firstCall{74};
inline constexpr DateField lastCall{77};
inline constexpr StringField city{86, 20};
inline constexpr StringField computer{107, 15};
inline constexpr ByteField screenLength{199};
inline constexpr BoolField chatHint{200};
inline constexpr ByteField terminalLevel{201};
inline constexpr Set4Field attributes{202};
inline constexpr WordField security{206};
inline constexpr WordField security2{208};
inline constexpr ByteField byte210{210};
inline constexpr WordField timeAllowance{211};
inline constexpr WordField time2{213};
}  // namespace user

inline constexpr uint16_t kQuoteRecordSize = 128;
inline constexpr int32_t kQuoteHeaderArea = 16;
struct QuoteHeader : RecordImage<kQuoteHeaderArea> {};
namespace quotehdr {
inline constexpr WordField word0{0};
inline constexpr WordField word2{2};
inline constexpr WordField word4{4};
inline constexpr WordField word6{6};
}  // namespace quotehdr
struct QuoteRecord : RecordImage<kQuoteRecordSize> {};
namespace quote {
inline constexpr ByteField status{0};
inline constexpr StringField author{1, 25};
inline constexpr StringField text{27, 72};
inline constexpr TimeField time{100};
inline constexpr DateField date{102};
}  // namespace quote

// SUBBOARD.KR2 and FILEDIR.KR2 share their first 114 bytes.
inline constexpr uint16_t kAreaRecordSize = 160;
inline constexpr int32_t kAreaHeaderArea = 129;
namespace area {
// status, left and right repeat the offsets of the tree namespace, so the tree code can follow the
// links of these records.
inline constexpr ByteField status{0};
inline constexpr LongintField left{1};
inline constexpr LongintField right{5};
inline constexpr StringField stem{17, 8};
inline constexpr StringField directory{26, 40};
inline constexpr StringField description{67, 40};
inline constexpr WordField headerWord{108};
inline constexpr Set4Field headerSet{110};
}  // namespace area
// Its own fields start at 114, after the shared part that ends with headerSet at 110 to 113.
struct SubboardRecord : RecordImage<kAreaRecordSize> {};
namespace subboard {
inline constexpr StringField header47{114, 25};
inline constexpr ByteField checkFlag{140};
inline constexpr Set4Field header108{141};
inline constexpr ByteField header112{145};
}  // namespace subboard
struct FileAreaRecord : RecordImage<kAreaRecordSize> {};
namespace filearea {
// Takes 39 bytes and ends at 153, where header134 begins.
inline constexpr StringField areaDirectory{114, 38};
inline constexpr ByteField header134{153};
inline constexpr ByteField header135{154};
inline constexpr WordField header136{155};
inline constexpr WordField header140{157};
inline constexpr ByteField header146{159};
}  // namespace filearea

// Message base of a subboard: stem.HDR, stem.MSG, stem.MBR.
inline constexpr uint16_t kHdrRecordSize = 256, kMsgRecordSize = 256, kMbrRecordSize = 128;
inline constexpr int32_t kHdrHeaderArea = 8320, kMsgHeaderArea = 128, kMbrHeaderArea = 129;
struct MessageBaseHeader : RecordImage<128> {
  // Offset 80 from the check triple at 99, 101, 103.
  void RecomputeCheckFlag();
};
namespace msgbase {
inline constexpr WordField word0{0};
inline constexpr Set4Field set2{2};
inline constexpr StringField description{6, 40};
inline constexpr StringField string47{47, 25};
inline constexpr WordField word73{73};
inline constexpr WordField word75{75};
inline constexpr WordField word77{77};
// Derived from the three check words. ReadMessageBaseHeader recomputes it after each read, so the
// stored value is not relied on there.
inline constexpr ByteField checkFlag{80};
inline constexpr ByteField byte81{81};
inline constexpr ByteField byte82{82};
// A change to this triple has to be followed by RecomputeCheckFlag; 0, 5, 0 gives flag 1 and three
// zeros give 0.
inline constexpr WordField check99{99};
inline constexpr WordField check101{101};
inline constexpr WordField check103{103};
inline constexpr ByteField byte107{107};
inline constexpr Set4Field set108{108};
inline constexpr ByteField byte112{112};
}  // namespace msgbase

// Data file of a file area (stem.Kr2): its whole header area.
inline constexpr uint16_t kFileAreaDataRecordSize = 256;
inline constexpr int32_t kFileAreaHeaderArea = 256;
struct FileAreaHeader : RecordImage<kFileAreaHeaderArea> {};
namespace fileareahdr {
inline constexpr ByteField byte12{12};
inline constexpr Set4Field set13{13};
inline constexpr StringField description{17, 40};
inline constexpr StringField directory{85, 45};
inline constexpr ByteField byte134{134};
inline constexpr ByteField byte135{135};
inline constexpr WordField word136{136};
inline constexpr WordField word138{138};
inline constexpr WordField word140{140};
inline constexpr ByteField byte146{146};
}  // namespace fileareahdr

// Sum of the character codes of at most the first 85 characters.
uint16_t NameChecksum(const std::string& name);

}  // namespace bbs
