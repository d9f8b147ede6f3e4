// File handles: create, open, read, write, seek, sharing, region locks,
// attributes, rename, delete, duplicate, file times.
#include <fcntl.h>
#include <sys/wait.h>

#include "pc/dos/service.h"
#include "tests/pc/dos/dos_fixture.h"

namespace pc::dos::testing {
namespace {

TEST_F(DosTest, WriteReadSeekAndZeroLengthWriteSetsTheLength) {
  uint16_t h = 0, n = 0;
  uint32_t pos = 0;
  ASSERT_EQ(Create("REC.DAT", 0, h), kOk);
  EXPECT_GE(h, 5);  // 0-4 are the standard devices
  ASSERT_EQ(Write(h, "0123456789", 10, n), kOk);
  EXPECT_EQ(n, 10);
  ASSERT_EQ(Seek(h, -3, kFromEnd, pos), kOk);
  EXPECT_EQ(pos, 7u);
  char buf[16] = {};
  ASSERT_EQ(Read(h, buf, 16, n), kOk);
  EXPECT_EQ(std::string(buf, n), "789");
  ASSERT_EQ(Read(h, buf, 16, n), kOk);
  EXPECT_EQ(n, 0);  // end of file: no error, nothing read
  ASSERT_EQ(Seek(h, 4, kFromStart, pos), kOk);
  ASSERT_EQ(Write(h, "", 0, n), kOk);  // truncates at 4
  EXPECT_EQ(Get("REC.DAT"), "0123");
  ASSERT_EQ(Seek(h, 2, kFromCurrent, pos), kOk);
  EXPECT_EQ(pos, 6u);
  ASSERT_EQ(Write(h, nullptr, 0, n), kOk);  // extends to 6
  EXPECT_EQ(Get("REC.DAT"), std::string("0123\0\0", 6));
  EXPECT_EQ(Seek(h, 0, SeekFrom(3), pos), kInvalidFunction);
  ASSERT_EQ(Close(h), kOk);

  // Create truncates; create-new refuses an existing name in any case.
  ASSERT_EQ(Create("rec.dat", 0, h), kOk);
  Close(h);
  EXPECT_EQ(Get("REC.DAT"), "");
  EXPECT_EQ(CreateNew("Rec.Dat", 0, h), kFileExists);
  ASSERT_EQ(CreateNew("NEW.DAT", 0, h), kOk);
  Close(h);
  EXPECT_EQ(Names(), (std::vector<std::string>{"NEW.DAT", "REC.DAT"}));
}

TEST_F(DosTest, CreateTempMakesANewNameEachTime) {
  uint16_t h = 0;
  std::string first, second;
  ASSERT_EQ(CreateTemp("", 0, first, h), kOk);
  Close(h);
  ASSERT_EQ(CreateTemp(".\\", 0, second, h), kOk);
  Close(h);
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos) << first;
  EXPECT_EQ(second.substr(0, 2), ".\\");
  EXPECT_NE(second.substr(2), first);
  EXPECT_EQ(Names(), (std::vector<std::string>{std::min(first, second.substr(2)), std::max(first, second.substr(2))}));
  EXPECT_EQ(CreateTemp("NOWHERE\\", 0, first, h), kPathNotFound);
  EXPECT_EQ(CreateTemp("NOSLASH", 0, first, h), kPathNotFound);
  EXPECT_EQ(first, "");
}

TEST_F(DosTest, HandlesThatAreNotOpenAndAccessModes) {
  Put("F.TXT", "abc");
  uint16_t h = 0, n = 0;
  uint32_t pos = 0;
  char buf[4];
  for (uint16_t bad : {uint16_t(40), uint16_t(254), uint16_t(255), uint16_t(0xFFFF)}) {
    EXPECT_EQ(Close(bad), kInvalidHandle);
    EXPECT_EQ(Read(bad, buf, 4, n), kInvalidHandle);
    EXPECT_EQ(Write(bad, "x", 1, n), kInvalidHandle);
    EXPECT_EQ(Seek(bad, 0, kFromStart, pos), kInvalidHandle);
    EXPECT_EQ(Lock(bad, 0, 12), kInvalidHandle);
    EXPECT_EQ(Commit(bad), kInvalidHandle);
  }
  ASSERT_EQ(Open("F.TXT", kRead | kDenyNone, h), kOk);
  EXPECT_EQ(Write(h, "x", 1, n), kAccessDenied);
  ASSERT_EQ(Close(h), kOk);
  EXPECT_EQ(Close(h), kInvalidHandle);
  ASSERT_EQ(Open("F.TXT", kWrite | kDenyNone, h), kOk);
  EXPECT_EQ(Read(h, buf, 4, n), kAccessDenied);
  Close(h);
  EXPECT_EQ(Open("F.TXT", 0x03, h), kInvalidAccess);
  EXPECT_EQ(Open("F.TXT", 0x52, h), kInvalidAccess);
  // A null buffer from a caller is refused, not followed.
  Regs r;
  r.ax = 0x3F00;
  ASSERT_EQ(Open("F.TXT", kRead, h), kOk);
  r.bx = h;
  r.cx = 3;
  Intr(0x21, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kInvalidAccess);
}

TEST_F(DosTest, RunningOutOfHandlesAnswersTooManyOpenFiles) {
  Put("F.TXT", "");
  std::vector<uint16_t> open;
  uint16_t h = 0, err = kOk;
  while ((err = Open("F.TXT", kRead | kDenyNone, h)) == kOk) open.push_back(h);
  EXPECT_EQ(err, kTooManyOpenFiles);
  EXPECT_EQ(open.size(), 250u);
  // A create that finds no handle leaves nothing behind, and an existing
  // file as it was.
  Put("KEEP.TXT", "kept");
  for (auto create : {Create, CreateNew}) {
    EXPECT_EQ(create("NEW.TXT", 0, h), kTooManyOpenFiles);
    EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
  }
  EXPECT_EQ(Create("KEEP.TXT", 0, h), kTooManyOpenFiles);
  EXPECT_EQ(Get("KEEP.TXT"), "kept");
  std::string temp;
  EXPECT_EQ(CreateTemp("", 0, temp, h), kTooManyOpenFiles);
  EXPECT_EQ(Names(), (std::vector<std::string>{"F.TXT", "KEEP.TXT"}));
  ASSERT_EQ(Close(open[3]), kOk);
  ASSERT_EQ(Open("F.TXT", kRead, h), kOk);
  EXPECT_EQ(h, open[3]);  // the lowest free handle
}

TEST_F(DosTest, SharingModesConflictAsOnDos) {
  Put("S.DAT", "data");
  struct Case {
    uint8_t first, second;
    bool ok;
  } cases[] = {
      {kReadWrite | kDenyNone, kReadWrite | kDenyNone, true},
      {kReadWrite | kDenyNone, kRead | kDenyWrite, false},  // the first already writes
      {kRead | kDenyNone, kRead | kDenyWrite, true},
      {kRead | kDenyWrite, kRead | kDenyNone, true},
      {kRead | kDenyWrite, kReadWrite | kDenyNone, false},
      {kReadWrite | kDenyAll, kRead | kDenyNone, false},
      {kRead | kDenyRead, kWrite | kDenyNone, true},
      {kRead | kDenyRead, kRead | kDenyNone, false},
      {kReadWrite, kReadWrite | kDenyNone, true},  // compatibility mode denies nothing
  };
  for (const auto& c : cases) {
    uint16_t a = 0, b = 0;
    ASSERT_EQ(Open("S.DAT", c.first, a), kOk);
    uint16_t err = Open("S.DAT", c.second, b);
    EXPECT_EQ(err, c.ok ? kOk : kAccessDenied) << std::hex << int(c.first) << " " << int(c.second);
    if (err == kOk) Close(b);
    Close(a);
    // Once the first is closed, the second always opens.
    ASSERT_EQ(Open("S.DAT", c.second, b), kOk);
    Close(b);
  }
  uint16_t a = 0, b = 0;
  ASSERT_EQ(Open("S.DAT", kRead | kDenyWrite, a), kOk);
  EXPECT_EQ(Create("S.DAT", 0, b), kAccessDenied);  // nor may create truncate it
  Close(a);
  EXPECT_EQ(Get("S.DAT"), "data");
}

TEST_F(DosTest, RegionLocksBelongToEachHandleOfOneProcess) {
  Put("HI.HSC", std::string(64, 'x'));
  uint16_t first = 0, second = 0, third = 0, dup = 0;
  ASSERT_EQ(Open("HI.HSC", kReadWrite | kDenyNone, first), kOk);
  ASSERT_EQ(Open("HI.HSC", kReadWrite | kDenyNone, second), kOk);
  ASSERT_EQ(Lock(first, 0, 12), kOk);
  EXPECT_EQ(Lock(second, 11, 4), kLockViolation);  // overlaps: refused at once
  EXPECT_EQ(Lock(second, 12, 4), kOk);
  EXPECT_EQ(Lock(first, 0, 1), kLockViolation);      // a handle's own overlap too
  EXPECT_EQ(Unlock(first, 0, 11), kLockViolation);   // only the region as locked
  EXPECT_EQ(Unlock(second, 0, 12), kLockViolation);  // nor another handle's

  ASSERT_EQ(Close(second), kOk);  // releases only the second's lock
  ASSERT_EQ(Open("HI.HSC", kReadWrite | kDenyNone, third), kOk);
  EXPECT_EQ(Lock(third, 0, 12), kLockViolation);
  EXPECT_EQ(Lock(third, 12, 4), kOk);
  ASSERT_EQ(Unlock(third, 12, 4), kOk);

  // A duplicate shares the open file: closing it keeps the lock.
  ASSERT_EQ(Duplicate(first, dup), kOk);
  ASSERT_EQ(Close(dup), kOk);
  EXPECT_EQ(Lock(third, 0, 12), kLockViolation);
  ASSERT_EQ(Unlock(first, 0, 12), kOk);
  EXPECT_EQ(Lock(third, 0, 12), kOk);
  ASSERT_EQ(Lock(first, 40, 4), kOk);
  ASSERT_EQ(Close(first), kOk);  // closing releases what it held
  EXPECT_EQ(Lock(third, 40, 4), kOk);
  Close(third);
}

TEST_F(DosTest, AHandleOfAReadOnlyFileStillLocksAgainstAnotherProcess) {
  Put("R.DAT", std::string(16, 'r'));
  uint16_t h = 0;
  ASSERT_EQ(Open("R.DAT", kRead | kDenyNone, h), kOk);
  ASSERT_EQ(Lock(h, 0, 12), kOk);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(Host("R.DAT").c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 4;
    fl.l_len = 1;
    _exit(fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process got the locked bytes";
  Close(h);
}

TEST_F(DosTest, DuplicateSharesThePositionAndCommitAndTimesWork) {
  uint16_t h = 0, d = 0, n = 0;
  uint32_t pos = 0;
  ASSERT_EQ(Create("T.DAT", 0, h), kOk);
  ASSERT_EQ(Duplicate(h, d), kOk);
  ASSERT_EQ(Write(h, "abcd", 4, n), kOk);
  ASSERT_EQ(Seek(d, 0, kFromCurrent, pos), kOk);
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(Commit(d), kOk);
  ASSERT_EQ(Close(d), kOk);
  uint16_t date = (uint16_t(2024 - 1980) << 9) | (2 << 5) | 29, time = (13 << 11) | (45 << 5) | 15;
  ASSERT_EQ(SetFileDateTime(h, date, time), kOk);
  uint16_t gd = 0, gt = 0;
  ASSERT_EQ(GetFileDateTime(h, gd, gt), kOk);
  EXPECT_EQ(gd, date);
  EXPECT_EQ(gt, time);
  Close(h);
}

TEST_F(DosTest, AttributesRenameAndDelete) {
  Put("A.TXT", "a");
  Put("B.TXT", "b");
  Put("DIR/x", "");
  uint16_t attr = 0xFFFF, h = 0;
  ASSERT_EQ(GetAttributes("a.txt", attr), kOk);
  EXPECT_EQ(attr, 0);
  ASSERT_EQ(GetAttributes("DIR", attr), kOk);
  EXPECT_EQ(attr, kDirectory);
  EXPECT_EQ(GetAttributes("NONE.TXT", attr), kFileNotFound);
  ASSERT_EQ(SetAttributes("A.TXT", kReadOnly | kArchive), kOk);
  ASSERT_EQ(GetAttributes("A.TXT", attr), kOk);
  EXPECT_EQ(attr, kReadOnly);
  EXPECT_EQ(SetAttributes("A.TXT", kDirectory), kAccessDenied);
  // Read-only holds whoever runs us, root included.
  EXPECT_EQ(Open("A.TXT", kReadWrite | kDenyNone, h), kAccessDenied);
  EXPECT_EQ(Create("A.TXT", 0, h), kAccessDenied);
  EXPECT_EQ(Delete("A.TXT"), kAccessDenied);
  ASSERT_EQ(Open("A.TXT", kRead | kDenyNone, h), kOk);
  Close(h);
  ASSERT_EQ(SetAttributes("A.TXT", 0), kOk);
  ASSERT_EQ(Open("A.TXT", kReadWrite | kDenyNone, h), kOk);
  Close(h);

  EXPECT_EQ(Rename("A.TXT", "b.txt"), kAccessDenied);  // never over another file
  EXPECT_EQ(Rename("NONE.TXT", "C.TXT"), kFileNotFound);
  EXPECT_EQ(Rename("A.TXT", "NODIR\\C.TXT"), kPathNotFound);
  ASSERT_EQ(Rename("a.txt", "DIR\\Moved.Txt"), kOk);
  ASSERT_EQ(Rename("DIR\\MOVED.TXT", "DIR\\MOVED.TXT"), kOk);  // a case change of one file
  EXPECT_EQ(Names("DIR"), (std::vector<std::string>{"MOVED.TXT", "x"}));
  EXPECT_EQ(Get("DIR/MOVED.TXT"), "a");

  EXPECT_EQ(Delete("DIR"), kAccessDenied);
  EXPECT_EQ(Delete("NONE.TXT"), kFileNotFound);
  EXPECT_EQ(Delete("*.TXT"), kFileNotFound);  // no wildcards here
  ASSERT_EQ(Delete("b.TXT"), kOk);
  EXPECT_EQ(Names(), (std::vector<std::string>{"DIR"}));
}

TEST_F(DosTest, DirectoriesMakeChangeAndRemove) {
  ASSERT_EQ(MkDir("BBS"), kOk);
  EXPECT_EQ(MkDir("bbs"), kAccessDenied);
  ASSERT_EQ(MkDir("C:\\BBS\\Menu"), kOk);
  EXPECT_EQ(MkDir("NOPE\\SUB"), kPathNotFound);
  EXPECT_EQ(Names("BBS"), (std::vector<std::string>{"Menu"}));
  ASSERT_EQ(ChDir("\\bbs\\MENU"), kOk);
  EXPECT_EQ(ChDir("NOPE"), kPathNotFound);
  std::string dir;
  ASSERT_EQ(GetCurrentDir(0, dir), kOk);
  EXPECT_EQ(dir, "BBS\\Menu");
  EXPECT_EQ(RmDir("C:\\BBS\\MENU"), kCurrentDirectory);
  EXPECT_EQ(RmDir("C:\\BBS"), kAccessDenied);  // not empty
  EXPECT_EQ(RmDir("\\"), kAccessDenied);
  EXPECT_EQ(RmDir("\\NOPE"), kPathNotFound);
  ASSERT_EQ(ChDir(".."), kOk);
  ASSERT_EQ(RmDir("MENU"), kOk);
  EXPECT_EQ(Names("BBS"), std::vector<std::string>{});
}

}  // namespace
}  // namespace pc::dos::testing
