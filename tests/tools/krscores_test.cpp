// krscores, the sysop's high-score lister, run as a program on a file laid
// out as the games write it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "doorkit/files/fileshare.h"
#include "doorkit/files/hiscore.h"
#include "tests/support/process.h"

namespace {

using kr::testing::ReadFile;
using kr::testing::Shell;

// An ORBFLIP.HSC with one entry in table 2, place 1.
std::string WriteScores(const std::string& dir) {
  std::string bytes(12 + 129 + 30 * 128, '\0');
  door::RecFileHeader h;
  h.recordSize = 128;
  h.dataOffset = 141;
  door::EncodeRecFileHeader(h, reinterpret_cast<uint8_t*>(bytes.data()));
  for (int r = 0; r < 30; ++r) {
    door::HiScoreEntry e = door::HiScoreEntry::Empty();
    if (r == 10) {
      e = door::HiScoreEntry{};
      e.name = "Ada Lovelace";
      e.date = {26, 12, 21};
      e.time = {9, 30};
      e.gameData[0] = 41;  // pieces at byte 32
    }
    e.Encode(reinterpret_cast<uint8_t*>(bytes.data()) + 141 + r * 128);
  }
  const std::string path = dir + "/ORBFLIP.HSC";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(Krscores, ListsAndEmptiesATable) {
  char tmpl[] = "/tmp/kr-scores-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = WriteScores(dir);
  const std::string tool = "KRPC_CONSOLE=none " + std::string(KR_BIN_DIR) + "/../tools/krscores ";
  std::string out;
  EXPECT_EQ(Shell(tool + file + " 2>&1", &out), 0);
  EXPECT_NE(out.find("Table 2: Intermediate"), std::string::npos) << out;
  EXPECT_NE(out.find("  1. Ada Lovelace"), std::string::npos) << out;
  EXPECT_NE(out.find("41 pieces"), std::string::npos) << out;
  EXPECT_NE(out.find("Table 1: Novice\n     (empty)"), std::string::npos) << out;

  EXPECT_EQ(Shell(tool + "-r 2 " + file + " 2>&1", &out), 0);
  EXPECT_NE(out.find("Table 2 emptied."), std::string::npos) << out;
  EXPECT_EQ(uint8_t(ReadFile(file)[141 + 10 * 128]), 0xFF);
  EXPECT_EQ(Shell(tool + file + " 2>&1", &out), 0);
  EXPECT_EQ(out.find("Ada Lovelace"), std::string::npos) << out;

  EXPECT_EQ(Shell(tool + "-r 4 " + file + " 2>&1", &out), 1);
  EXPECT_NE(out.find("Usage: krscores"), std::string::npos);
  EXPECT_EQ(Shell(tool + dir + "/OTHER.DAT 2>&1", &out), 1);
  std::filesystem::remove_all(dir);
}

// What a package's installation script runs before the first game: a new
// file as the games create it, an existing one left as it is, and a file
// that cannot be made is an error.
TEST(Krscores, CreatesAFileAsTheGamesDoAndKeepsAnExistingOne) {
  char tmpl[] = "/tmp/kr-scores-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string tool = "KRPC_CONSOLE=none " + std::string(KR_BIN_DIR) + "/../tools/krscores ";
  std::string out;
  ASSERT_EQ(Shell(tool + "-c " + dir + "/GBANE.HSC 2>&1", &out), 0) << out;
  const std::string made = ReadFile(dir + "/GBANE.HSC");
  ASSERT_EQ(made.size(), 3981u);
  door::RecFileHeader h = door::DecodeRecFileHeader(reinterpret_cast<const uint8_t*>(made.data()));
  EXPECT_EQ(h.recordSize, 128);
  EXPECT_EQ(h.dataOffset, 141);
  for (int r = 0; r < 30; ++r) EXPECT_EQ(uint8_t(made[size_t(141 + r * 128)]), 0xFF) << "record " << r + 1;
  EXPECT_EQ(Shell(tool + dir + "/GBANE.HSC 2>&1", &out), 0);
  EXPECT_NE(out.find("Table 3: Expert\n     (empty)"), std::string::npos) << out;

  const std::string kept = WriteScores(dir);
  EXPECT_EQ(Shell(tool + "-c " + kept + " 2>&1", &out), 0) << out;
  EXPECT_NE(ReadFile(kept).find("Ada Lovelace"), std::string::npos);

  EXPECT_EQ(Shell(tool + "-c " + dir + "/missing/TWICK.HSC 2>&1", &out), 1);
  EXPECT_NE(out.find("Error creating"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
  std::ofstream(dir + "/TWICK.HSC") << std::string(4000, 'x');  // not a score file
  EXPECT_EQ(Shell(tool + "-c " + dir + "/TWICK.HSC 2>&1", &out), 1);
  EXPECT_NE(out.find("Error opening"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

}  // namespace
