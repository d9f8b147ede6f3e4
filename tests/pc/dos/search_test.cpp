// Directory search (4Eh/4Fh) through the DTA.
#include "tests/pc/dos/dos_fixture.h"

namespace pc::dos::testing {
namespace {

class SearchTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    Put("plain.txt", "12345");
    Put("RO.TXT", "ro");
    chmod(Host("RO.TXT").c_str(), 0444);
    Put("Sub/inner.dat", "");
    Put("readme", "r");
    Put("a-long-host-name.text", "");  // no 8.3 form: DOS cannot see it
  }

  // Everything a search finds, as "NAME:attr".
  std::vector<std::string> Find(const std::string& pattern, uint16_t mask, uint16_t* err = nullptr) {
    std::vector<std::string> out;
    FindData f;
    uint16_t e = FindFirst(pattern, mask, f);
    if (err) *err = e;
    while (e == kOk) {
      out.push_back(f.name + ":" + std::to_string(f.attr));
      e = FindNext(f);
    }
    EXPECT_TRUE(e == kNoMoreFiles || (err && *err == e)) << pattern << " ended with " << e;
    return out;
  }
};

TEST_F(SearchTest, AttributeMasksChooseWhatIsFound) {
  using V = std::vector<std::string>;
  struct Case {
    uint16_t mask;
    V found;
  } cases[] = {
      {0x00, V{"RO.TXT:1", "plain.txt:0", "readme:0"}},
      {0x27, V{"RO.TXT:1", "plain.txt:0", "readme:0"}},  // hidden, system, archive: still no directories
      {0x10, V{"RO.TXT:1", "Sub:16", "plain.txt:0", "readme:0"}},
      {0x3F, V{"RO.TXT:1", "Sub:16", "plain.txt:0", "readme:0"}},
      {0x08, V{}},  // the volume label alone: there is none
  };
  for (const auto& c : cases) EXPECT_EQ(Find("C:\\*.*", c.mask), c.found) << "mask " << c.mask;
  // Below the root, "." and ".." come first, as DOS lists them.
  EXPECT_EQ(Find("SUB\\*.*", 0x3F), (V{".:16", "..:16", "inner.dat:0"}));
  EXPECT_EQ(Find("sub\\*.*", 0x00), (V{"inner.dat:0"}));
}

TEST_F(SearchTest, WildcardsAndErrors) {
  using V = std::vector<std::string>;
  uint16_t err = 0;
  EXPECT_EQ(Find("*.TXT", 0), (V{"RO.TXT:1", "plain.txt:0"}));
  EXPECT_EQ(Find("P?AIN.*", 0), (V{"plain.txt:0"}));
  EXPECT_EQ(Find("*", 0x3F), (V{"Sub:16", "readme:0"}));  // no extension only
  EXPECT_EQ(Find("PLAIN.TXT", 0x3F), (V{"plain.txt:0"}));
  EXPECT_EQ(Find("NOTHING.*", 0x3F, &err), V{});
  EXPECT_EQ(err, kNoMoreFiles);
  EXPECT_EQ(Find("A-LONG-HOST-NAME.TEXT", 0x3F, &err), V{});
  EXPECT_EQ(err, kNoMoreFiles);
  EXPECT_EQ(Find("NODIR\\*.*", 0x3F, &err), V{});
  EXPECT_EQ(err, kPathNotFound);
  EXPECT_EQ(Find("Q:\\*.*", 0x3F, &err), V{});
  EXPECT_EQ(err, kInvalidDrive);
}

TEST_F(SearchTest, TheDtaHoldsSizeDateTimeAndSurvivesDeletingWhatWasFound) {
  FindData f;
  ASSERT_EQ(FindFirst("PLAIN.TXT", 0, f), kOk);
  EXPECT_EQ(f.size, 5u);
  EXPECT_EQ(f.dta[21], f.attr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.dta + 30)), "plain.txt");
  EXPECT_GE(f.date >> 9, 2020 - 1980);  // written just now
  EXPECT_EQ(FindNext(f), kNoMoreFiles);

  // Deleting each file as it is found (as a clean-up by mask does) still
  // visits every one.
  Put("A._KR", "");
  Put("B._KR", "");
  Put("C._KR", "");
  std::vector<std::string> seen;
  uint16_t e = FindFirst("*._KR", 0x3F, f);
  while (e == kOk) {
    seen.push_back(f.name);
    EXPECT_EQ(Delete(f.name), kOk);
    e = FindNext(f);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A._KR", "B._KR", "C._KR"}));

  // The program's DTA is put back after a search.
  Regs r;
  r.ax = 0x2F00;
  Intr(0x21, r);
  EXPECT_NE(r.buf, static_cast<void*>(f.dta));
}

}  // namespace
}  // namespace pc::dos::testing
