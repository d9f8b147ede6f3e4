// DOS paths over the drive table: letter case, "..", drives, bad names.
#include "pc/dos/host_files.h"
#include "tests/pc/dos/dos_fixture.h"

namespace pc::dos::testing {
namespace {

TEST_F(DosTest, NamesResolveWithoutRegardToCaseAndNewNamesKeepTheirCase) {
  Put("door.sys", "COM1:\r\n");
  Put("Nodes/Node1/DOOR.SYS", "node1");
  EXPECT_EQ(ReadAll("DOOR.SYS"), "COM1:\r\n");
  EXPECT_EQ(ReadAll("c:\\NODES\\node1\\door.sys"), "node1");
  EXPECT_EQ(ReadAll("/nodes/NODE1/Door.Sys"), "node1");  // forward slashes too

  uint16_t h = 0;
  ASSERT_EQ(Create("C:\\NODES\\NODE1\\ORBFLIP.HSC", 0, h), kOk);
  Close(h);
  // ORBFLIP.HSC keeps the capitals given to Create, while the directories it was reached through
  // keep their host spelling, Nodes and Node1.
  EXPECT_EQ(Names("Nodes/Node1"), (std::vector<std::string>{"DOOR.SYS", "ORBFLIP.HSC"}));
  // Creating over a name that exists in another case truncates that file.
  ASSERT_EQ(Create("Door.Sys", 0, h), kOk);
  Close(h);
  // Had Create made a second file, Door.Sys would be listed too. One entry under the old spelling,
  // with empty content, shows that the existing file was reused and cut to zero length.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Nodes", "door.sys"}));
  EXPECT_EQ(Get("door.sys"), "");
}

// The three names can only exist side by side on a host file system that tells case apart. An
// exact spelling is taken as it stands. "dATA.TXT" equals none of them, so byte order decides: 'A'
// (41h) sorts before 'a' (61h), which puts "DATA.TXT" first.
TEST_F(DosTest, ExactNameWinsThenTheSmallestInByteOrder) {
  Put("data.txt", "lower");
  Put("DATA.TXT", "upper");
  Put("Data.txt", "mixed");
  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"data.txt", "lower"},
      {"DATA.TXT", "upper"},
      {"Data.txt", "mixed"},
      {"dATA.TXT", "upper"},  // "DATA.TXT" < "Data.txt" < "data.txt"
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.path), c.content) << c.path;
}

TEST_F(DosTest, DotDotStaysInsideTheDrive) {
  Put("sub/inner.txt", "in");
  // A file beside the drive's root on the host must stay out of reach.
  std::ofstream(root_ + "-outside.txt") << "secret";
  uint16_t h = 0;
  // ".." at the root stays at the root, so both steps fall away and the name is looked for inside
  // the drive, where no such file exists.
  EXPECT_EQ(Open("C:\\..\\..\\" + std::filesystem::path(root_ + "-outside.txt").filename().string(), kRead, h),
            kFileNotFound);
  ASSERT_EQ(ChDir("SUB"), kOk);
  std::string dir;
  ASSERT_EQ(GetCurrentDir(0, dir), kOk);
  // The answer carries neither drive letter nor leading backslash, and it has the host's spelling
  // "sub", not the "SUB" passed to ChDir.
  EXPECT_EQ(dir, "sub");
  EXPECT_EQ(ReadAll("inner.txt"), "in");
  // Four steps up from a directory one level deep still succeed and end in the root, which
  // GetCurrentDir reports as an empty string.
  EXPECT_EQ(ChDir("..\\..\\..\\.."), kOk);
  ASSERT_EQ(GetCurrentDir(3, dir), kOk);  // 3 = C:
  EXPECT_EQ(dir, "");
  EXPECT_EQ(ReadAll("..\\SUB\\.\\INNER.TXT"), "in");
  // The file lies beside root_, not under it, so the test removes it itself.
  std::filesystem::remove(root_ + "-outside.txt");
}

TEST_F(DosTest, BadDrivesNamesAndPathsGiveDosErrors) {
  Put("dir/file.txt", "x");
  struct Case {
    const char* path;
    uint16_t open;
  } cases[] = {
      {"Q:\\FILE.TXT", kInvalidDrive},
      {"1:\\FILE.TXT", kPathNotFound},  // ':' where DOS forbids it
      {"DIR\\NOFILE.TXT", kFileNotFound},
      {"NODIR\\FILE.TXT", kPathNotFound},
      {"DIR\\FILE.TXT\\X", kPathNotFound},  // a file used as a directory
      {"DIR\\FI*E.TXT", kFileNotFound},
      {"DIR\\F<I.TXT", kFileNotFound},
      {"D|R\\FILE.TXT", kPathNotFound},
      {"", kPathNotFound},
      {"DIR", kAccessDenied},  // a directory is not a file
  };
  for (const auto& c : cases) {
    uint16_t h = 0;
    EXPECT_EQ(Open(c.path, kReadWrite | kDenyNone, h), c.open) << c.path;
    // The added "?" makes the last name illegal. Without it "DIR\\NOFILE.TXT" would be a valid new
    // file and Create would succeed. "DIR" goes unchanged because the existing directory is itself
    // the reason to refuse.
    EXPECT_NE(Create(std::string(c.path) + (c.open == kAccessDenied ? "" : "?"), 0, h), kOk) << c.path;
  }
  // A refused Create must leave nothing on the host, so both listings still show just what Put
  // made.
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir"}));
  EXPECT_EQ(Names("dir"), (std::vector<std::string>{"file.txt"}));
  EXPECT_EQ(ChDir("Q:\\"), kInvalidDrive);
  std::string dir;
  // Drives count from 1 = A here, so 17 is Q, the same unmapped letter as above.
  EXPECT_EQ(GetCurrentDir(17, dir), kInvalidDrive);
}

TEST_F(DosTest, PathsLongerThanDosAllowsWork) {
  std::string rel, dos = "C:";
  for (int i = 0; i < 6; ++i) {
    std::string comp = "directory-with-a-long-name-" + std::to_string(i);
    rel += comp + "/";
    dos += "\\" + comp;
  }
  Put(rel + "file.dat", "deep");
  // Each component is 28 characters plus a backslash, so the path is 2 + 6 * 29 = 176 characters
  // long.
  ASSERT_GT(dos.size(), 127u);
  EXPECT_EQ(ReadAll(dos + "\\FILE.DAT"), "deep");
  ASSERT_EQ(ChDir(dos), kOk);
  std::string cur;
  ASSERT_EQ(GetCurrentDir(0, cur), kOk);
  EXPECT_EQ("C:\\" + cur, dos.substr(0, 2) + "\\" + dos.substr(3));
}

TEST_F(DosTest, DriveTableMapsLettersAndDrivesAreSeparate) {
  Put("c/bin/orbflip", "");
  Put("a/install.dat", "disk1");
  // Entries are split at ';'. A small letter, a space before the entry and a slash or space after
  // the path are all accepted, and the two malformed entries do not stop the good ones from being
  // mapped.
  Boot({{"KRPC_DRIVES", "c=" + Host("c") + "; A=" + Host("a") + "/ ;junk;9=/x"}});
  EXPECT_EQ(GetCurrentDrive(), 2);
  EXPECT_EQ(ReadAll("A:\\INSTALL.DAT"), "disk1");
  // Drives count from 0 = A here, unlike in GetCurrentDir. The result is the number of drives, not
  // the drive selected.
  EXPECT_EQ(SetCurrentDrive(0), 5);  // LASTDRIVE is at least E
  EXPECT_EQ(GetCurrentDrive(), 0);
  EXPECT_EQ(ReadAll("install.dat"), "disk1");
  SetCurrentDrive(1);  // B: is not mapped: nothing changes
  EXPECT_EQ(GetCurrentDrive(), 0);
  EXPECT_EQ(Rename("A:\\INSTALL.DAT", "C:\\INSTALL.DAT"), kNotSameDevice);
  EXPECT_EQ(ChDir("C:\\BIN"), kOk);  // C's directory, A stays current
  std::string dir;
  EXPECT_EQ(GetCurrentDir(0, dir), kOk);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(GetCurrentDir(3, dir), kOk);
  EXPECT_EQ(dir, "bin");

  EXPECT_EQ(DosPathOfHost(Host("c/bin/orbflip")), "C:\\bin\\orbflip");
  EXPECT_EQ(DosPathOfHost(Host("a")), "A:\\");
  EXPECT_EQ(DosPathOfHost("/usr/bin/x"), "C:\\usr\\bin\\x");  // held by no drive

  std::vector<std::string> bad;
  // The table is indexed by letter from 0 = A, so C is roots[2]. Rejected entries are reported
  // whole and in their order; "D=" is among them because it has no path.
  auto roots = ParseDriveTable("C=/;junk;9=/x;D=", &bad);
  EXPECT_EQ(roots[2], "/");
  EXPECT_EQ(bad, (std::vector<std::string>{"junk", "9=/x", "D="}));
}

TEST_F(DosTest, CurrentDirectoryStartsAtTheHostsWorkingDirectory) {
  Put("work/here.txt", "h");
  auto saved = std::filesystem::current_path();
  // Boot takes the starting directory from the process, so it must run between this change and the
  // restore below. Restoring afterwards does not move the DOS directory.
  std::filesystem::current_path(Host("work"));
  Boot({{"KRPC_DRIVES", "D=" + Host("") + ";C=/"}});
  std::filesystem::current_path(saved);
  // C (the host root) holds the working directory, so C is current.
  EXPECT_EQ(GetCurrentDrive(), 2);
  EXPECT_EQ(ReadAll("HERE.TXT"), "h");
  std::string dir;
  ASSERT_EQ(GetCurrentDir(0, dir), kOk);
  // C's root is "/", so the DOS directory is the whole host path without its first slash and with
  // backslashes for the rest.
  std::string want = Host("work").substr(1);
  std::replace(want.begin(), want.end(), '/', '\\');
  EXPECT_EQ(dir, want);
}

TEST(DosNames, EntryFormsAndWildcardsMatchAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "DOOR.SYS", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "DOOR.SYS", false},
      {"*.SYS", "door.sys", true},
      {"D?OR.SYS", "DOOR.SYS", true},
      {"DOOR?.SYS", "DOOR.SYS", true},  // '?' also matches the padding
      {"D*R.SYS", "DX.SYS", true},      // what follows '*' in a field is ignored
      {"?.*", "AB.C", false},
      {"*.?", "A.BC", false},
      {"*.*", ".", true},
      {"ORB*.HS?", "ORBFLIP.HSC", true},
      {"*._KR", "X._KR", true},
      {"*._KR", "X.KR2", false},
  };
  for (const auto& c : cases) {
    char p[11], n[11];
    ASSERT_TRUE(ToEntryName(c.pattern, true, p)) << c.pattern;
    ASSERT_TRUE(ToEntryName(c.name, false, n)) << c.name;
    EXPECT_EQ(EntryNameMatches(p, n), c.match) << c.pattern << " " << c.name;
  }
  char e[11];
  // Names that do not fit are refused, not shortened: 11 characters before the dot, 4 after it,
  // two dots, nothing before the dot, nothing at all.
  for (const char* bad : {"TOOLONGNAME.TXT", "A.LONG", "A.B.C", ".profile", ""}) {
    EXPECT_FALSE(ToEntryName(bad, false, e)) << bad;
  }
}

}  // namespace
}  // namespace pc::dos::testing
