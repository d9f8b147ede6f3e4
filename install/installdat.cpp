/*
 * Turns the text of INSTALL.DAT into a table of entries, reading it line by line through one
 * shared reader. Each pass of the outer loop skips empty lines, then takes the disk number, kind,
 * description, archive and file names in that fixed order. An entry joins the result only once it
 * is complete. The first line that does not fit ends the parse with a result holding just an
 * error.
 */
#include "install/installdat.h"

#include <optional>

#include "pc/runtime/textfile.h"

namespace install {

namespace {

// A number at the start of a line, as a 16-bit integer; the rest of the
// line is not read.
std::optional<int> LeadingInteger(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  // Consumes at most one sign; a second one leaves no digits and the line is refused.
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  long value = 0;
  size_t digits = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (line[i] - '0');
    // Stops before a long run of digits can overflow. 32768 itself passes here so that "-32768"
    // can be read; without the minus it is refused below.
    if (value > 32768) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value > 32767) return std::nullopt;
  return int(value);
}

// Blanks and tabs both count as blanks.
std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // For "  ab " first is 2 and the last character is at 3, so the length is 3 + 1 - 2 = 2.
  return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

bool Blank(const std::string& line) { return Trimmed(line).empty(); }

bool KnownKind(int kind) {
  return kind == kProgramFiles || kind == kMenuFiles || kind == kTextFiles || kind == kUtility;
}

// Starts from a fresh InstallDat, so entries already parsed are dropped and diskCount is 0.
InstallDat Refused(std::string why) {
  InstallDat d;
  d.error = "INSTALL.DAT " + why;
  return d;
}

}  // namespace

InstallDat ParseInstallDat(std::string_view text) {
  pc::rt::TextReader reader = pc::rt::TextReader::FromBytes(std::vector<uint8_t>(text.begin(), text.end()));
  InstallDat dat;
  int lineNo = 0;
  std::string line;
  auto next = [&] {
    if (!reader.ReadLine(line)) return false;
    ++lineNo;
    return true;
  };
  for (;;) {
    bool more = next();
    while (more && Blank(line)) more = next();
    if (!more) break;
    // Checked only after a non-blank line was found, so empty lines after the twentieth entry do
    // no harm.
    if (dat.entries.size() == kMaxEntries)
      return Refused("lists more than " + std::to_string(kMaxEntries) + " entries; the installer takes at most " +
                     std::to_string(kMaxEntries) + ".");
    const std::string entryNo = std::to_string(dat.entries.size() + 1);
    InstallDatEntry e;
    std::optional<int> disk = LeadingInteger(line);
    if (!disk || *disk < 1) return Refused("line " + std::to_string(lineNo) + ": a disk number is expected.");
    e.disk = *disk;
    if (!next()) return Refused("ends inside entry " + entryNo + ".");
    std::optional<int> kind = LeadingInteger(line);
    if (!kind || !KnownKind(*kind))
      return Refused("line " + std::to_string(lineNo) + ": a kind (1, 2, 3 or 9) is expected.");
    e.kind = *kind;
    if (!next()) return Refused("ends inside entry " + entryNo + ".");
    // Cut but not trimmed or checked: a description may be blank.
    e.description = line.substr(0, kDescriptionMax);
    if (!next()) return Refused("ends inside entry " + entryNo + ".");
    // The inner trim keeps leading blanks from using up the 12 characters; the outer one removes a
    // blank left at the cut.
    e.archive = Trimmed(Trimmed(line).substr(0, kFileNameMax));
    if (e.archive.empty()) return Refused("line " + std::to_string(lineNo) + ": an archive name is expected.");
    // The empty line that ends the entry is consumed here.
    while (next() && !Blank(line)) {
      if (e.files.size() == kMaxFileNames)
        return Refused("entry " + entryNo + " names more than " + std::to_string(kMaxFileNames) +
                       " files; the installer takes at most " + std::to_string(kMaxFileNames) + " per entry.");
      e.files.push_back(Trimmed(Trimmed(line).substr(0, kFileNameMax)));
    }
    if (e.files.empty()) return Refused("entry " + entryNo + " names no file.");
    if (e.disk > dat.diskCount) dat.diskCount = e.disk;
    dat.entries.push_back(std::move(e));
  }
  return dat;
}

}  // namespace install
