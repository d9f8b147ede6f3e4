// The initial data files of a new BBS: configuration, node file, log,
// quotes, the two users, the subboard list with three message bases and the
// file-area list with the upload area.
#pragma once
#include <string>
#include <vector>

#include "bbsfiles/records.h"
#include "install/state.h"

namespace install {

// The seven files whose old contents the file creation replaces or keeps.
inline constexpr const char* kDataFileNames[] = {"CONFIG.KR2", "NODES.KR2",    "LOG.KR2",    "QUOTES.KR2",
                                                 "USER.KR2",   "SUBBOARD.KR2", "FILEDIR.KR2"};

// The directories the data files name below the home directory.
inline constexpr const char* kTextBelow = "TEXT\\";
inline constexpr const char* kMenuBelow = "MENU\\";
inline constexpr const char* kSubboardsBelow = "SUBS\\";
inline constexpr const char* kUploadStem = "UPLOADS";

// The longest home directory, its closing backslash included, for which
// every directory the data files name (the configuration's, the default
// subboards', the upload area's and its copies in FILEDIR.KR2) fits its
// field uncut.
size_t LongestDataFilesHome();

// Something the file creation had to leave out: the file that could not be
// used or made, why, and what is missing because of it.
struct Skipped {
  std::string file;     // as the installer named it, e.g. C:\BBS\FILEDIR.KR2
  std::string problem;  // "is not a file-area list"
  std::string missing;  // "The upload area UPLOADS was not added"
  // One line for the closing screen: what is missing, and the file's name.
  std::string Summary() const;
};

// The installer's values of a new configuration for these answers, with
// `home` (ending in a backslash) as the system, data and chat directory.
// Bytes the installer does not set keep what the buffer held.
void FillNewConfig(bbs::ConfigRecord& c, const DataFileAnswers& a, const std::string& home);

// Whether any of the seven files is in `dir` (ending in a backslash).
bool DataFilesExist(const std::string& dir);

// Writes the data files into the current directory from the answers and
// the in-memory configuration. CONFIG.KR2, NODES.KR2, LOG.KR2, QUOTES.KR2
// and USER.KR2 are created new; SUBBOARD.KR2, FILEDIR.KR2, the message
// bases and the upload area are kept when they exist and only completed.
// What could not be done is returned, not shown: an existing list that
// cannot be used is left untouched.
std::vector<Skipped> WriteDataFiles(const DataFileAnswers& a);

// The author line of the default quote.
inline constexpr const char* kQuoteAuthor = "Kestrune Install";

}  // namespace install
