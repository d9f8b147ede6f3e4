// The configuration layer: finds CONFIG.KR2, opens it with NODES.KR2 and
// CHAT.KR2, upgrades an older configuration record, and gives node and
// chat records through the retrying file access.
#pragma once
#include <cstdint>
#include <string>

#include "bbsfiles/records.h"
#include "doorkit/files/fileshare.h"

namespace bbs {

// Flags of OpenBbsFiles.
enum BbsFileFlag : uint8_t { kConfigFile = 1, kNodeFile = 2, kChatFile = 4 };
inline constexpr size_t kHomeDirectoryMax = 60;

// Start of the layer: everything closed and cleared, HomeDirectory empty.
void BbsFilesInit();

// May be preset by the caller before OpenBbsFiles (at most 60 characters).
std::string& HomeDirectory();

// Locates and opens the files named by `flags`; on false everything it
// opened is closed again. A CONFIG.KR2 of the wrong size or a version
// below 200 ends the program (code 1).
bool OpenBbsFiles(uint8_t flags);
void CloseBbsFiles();

// Record 0 of CONFIG.KR2; an I/O error ends the program with its code.
void ReadConfig(ConfigRecord& buf);
void WriteConfig(const ConfigRecord& buf);

// The in-memory configuration and this node's record.
ConfigRecord& Config();
NodeRecord& NodeBuffer();
uint16_t ConfigVersion();
uint16_t ThisNode();
uint16_t NodeCount();
bool IsMultinode();
bool ConfigOpen();
bool NodeFileOpen();
bool ChatFileOpen();
// The open CHAT.KR2 (for its one-byte inbox lock).
door::RecFile& ChatFile();
// Date and time texts under the host: dd/mm/yy dates, 24-hour clock.
bool DayFirstDates();
bool TwentyFourHourClock();

void ReadNodeRecord(NodeRecord& buf, int n);
void WriteNodeRecord(const NodeRecord& buf, int n);
void ReadChatRecord(ChatRecord& buf, int n);
void WriteChatRecord(const ChatRecord& buf, int n);
int32_t NodeRecordCount();
int32_t ChatRecordCount();

// Appends "\" unless the path is empty or ends in ":" or "\".
void AddTrailingBackslash(std::string& path);

// Today and now from the system clock.
using door::Now;
using door::Today;

}  // namespace bbs
