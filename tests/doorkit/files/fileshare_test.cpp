/*
 * Drives the record file functions on a simulated DOS machine and checks the bytes they leave on
 * disk, the DOS calls they make and how a failure ends the program. A record file is a 12-byte
 * header, an optional user header and then fixed-size records numbered from 1, with the free ones
 * linked into a chain that starts at freeHead. Code that may end the program runs inside Run,
 * which hands back the exit code; Lines() then gives the screen text and Calls(n) the number of
 * DOS calls of function n. A test can set intercept_ to answer a DOS call itself by returning
 * true.
 */
#include "doorkit/files/fileshare.h"

#include <gtest/gtest.h>

#include "doorkit/files/fields.h"
#include "files_fixture.h"

namespace door::testing {
namespace {

class RecFileTest : public FilesTest {
 protected:
  // The minor number counts hundredths: 3 and 10 mean version 3.10, which DosVersionNumber() gives
  // as 31.
  void SetDos(uint8_t major, uint8_t minor) {
    vm_.machine().info().dosMajor = major;
    vm_.machine().info().dosMinor = minor;
  }
  // A record file of `records` records of 128 bytes after a 129-byte user
  // header.
  void Create(RecFile& f, const std::string& name, int32_t records, uint16_t size = 128, int32_t user = 129) {
    // `user` is the length of the user header alone; RecFileCreate adds the 12 header bytes, so
    // 129 becomes a dataOffset of 141. The ASSERT below leaves just this helper, so the calling
    // test goes on even after a failed create.
    RecFileAssign(f, dir_.Dos(name));
    f.recordSize = size;
    f.dataOffset = user;
    ASSERT_TRUE(RecFileCreate(f, records));
  }
  // Checks that a record carries the free mark, 0xFF 0x00, and returns the link behind it: the
  // number of the next free record, or 0 at the end of the chain. Records count from 1, so with
  // dataOffset 141 and size 128 record 3 starts at 141 + 2 * 128 = 397.
  int32_t LinkOf(const std::vector<uint8_t>& file, int32_t dataOffset, int32_t rec, int32_t size = 128) {
    const uint8_t* p = file.data() + dataOffset + (rec - 1) * size;
    EXPECT_EQ(p[0], 0xFF) << "record " << rec;
    EXPECT_EQ(p[1], 0x00) << "record " << rec;
    return GetLongint(p, 2);
  }
};

TEST_F(RecFileTest, CreateThirtyRecordsGivesChainedFileOf3981Bytes) {
  RecFile f;
  Create(f, "T.DAT", 30);
  EXPECT_EQ(f.dataOffset, 141);
  RecFileClose(f);
  auto bytes = ReadHostFile(dir_.Host("T.DAT"));
  // 141 bytes of headers and 30 records of 128 bytes make 3981.
  ASSERT_EQ(bytes.size(), 3981u);
  RecFileHeader h = DecodeRecFileHeader(bytes.data());
  EXPECT_EQ(h.tag, 10);
  EXPECT_EQ(h.recordSize, 128);
  EXPECT_EQ(h.dataOffset, 141);
  EXPECT_EQ(h.freeHead, 1);
  for (size_t i = 12; i < 141; ++i) ASSERT_EQ(bytes[i], 0) << "user header byte " << i;
  // A new file has all its records free and chained in ascending order, 1 to 2 up to 29 to 30; the
  // last one holds 0.
  for (int32_t k = 1; k < 30; ++k) EXPECT_EQ(LinkOf(bytes, 141, k), k + 1);
  EXPECT_EQ(LinkOf(bytes, 141, 30), 0);
}

TEST_F(RecFileTest, NegativeCountCreatesSixteenAndGrowPutsNewRecordsBeforeOldChain) {
  RecFile f;
  // A negative count asks for the default batch of 16 records, while the 0 given to RecFileGrow
  // below adds nothing.
  Create(f, "G.DAT", -1, 64, 0);
  EXPECT_EQ(RecFileRecordCount(f), 16);
  RecFileGrow(f, 0);
  EXPECT_EQ(RecFileRecordCount(f), 16);
  RecFileGrow(f, 3);
  EXPECT_EQ(RecFileRecordCount(f), 19);
  RecFileClose(f);
  auto bytes = ReadHostFile(dir_.Host("G.DAT"));
  // The three new records 17 to 19 go in front of the chain: freeHead names 17, and the last new
  // record takes over the old head, 1. No existing record has to be rewritten for that.
  EXPECT_EQ(DecodeRecFileHeader(bytes.data()).freeHead, 17);
  EXPECT_EQ(LinkOf(bytes, 12, 17, 64), 18);
  EXPECT_EQ(LinkOf(bytes, 12, 18, 64), 19);
  EXPECT_EQ(LinkOf(bytes, 12, 19, 64), 1);  // the old head
}

TEST_F(RecFileTest, AllocatingTheSixteenthRecordAppendsSeventeenToThirtyTwo) {
  RecFile f;
  Create(f, "A.DAT", -1, 160, 129);
  for (int32_t k = 1; k <= 15; ++k) ASSERT_EQ(RecFileAlloc(f), k);
  EXPECT_EQ(RecFileRecordCount(f), 16);
  // Record 16 is the last of the chain, with link 0. Taking it would leave no free record, so the
  // same call appends 16 more; the count goes from 16 to 32 and freeHead to 17.
  EXPECT_EQ(RecFileAlloc(f), 16);
  EXPECT_EQ(RecFileRecordCount(f), 32);
  // f.header is a copy in memory, so it is read again from the file before freeHead is checked.
  RecFileReadHeader(f, f.header);
  EXPECT_EQ(f.header.freeHead, 17);
  EXPECT_EQ(RecFileAlloc(f), 17);
  RecFileClose(f);
  auto bytes = ReadHostFile(dir_.Host("A.DAT"));
  EXPECT_EQ(LinkOf(bytes, 141, 31, 160), 32);
  EXPECT_EQ(LinkOf(bytes, 141, 32, 160), 0);
}

TEST_F(RecFileTest, AllocFromEmptyChainTakesFirstOfFreshBatch) {
  RecFile f;
  Create(f, "E.DAT", 2, 32, 0);
  // Empties the chain by hand while both records still carry their free marks. With freeHead 0
  // those marks don't count: the allocation appends 16 records, hands out 3, the first of them,
  // and leaves 4 as the head.
  f.header.freeHead = 0;
  RecFileWriteHeader(f, f.header);
  EXPECT_EQ(RecFileAlloc(f), 3);
  EXPECT_EQ(RecFileRecordCount(f), 18);
  RecFileReadHeader(f, f.header);
  EXPECT_EQ(f.header.freeHead, 4);
}

TEST_F(RecFileTest, AllocNeverHandsOutARecordThatIsNotFree) {
  RecFile f;
  Create(f, "B.DAT", 4, 32, 0);
  // Record 1 in use, but the damaged header still names it as free.
  std::vector<uint8_t> used(32, 0x41);
  // The first byte tells a used record from a free one. With 0 in place of 0xFF the allocator must
  // refuse record 1, although freeHead names it, and go on to a fresh batch after record 4.
  used[0] = 0;
  RecFileWriteRec(f, 1, used.data());
  EXPECT_EQ(RecFileAlloc(f), 5);
  std::vector<uint8_t> back(32);
  RecFileReadRec(f, 1, back.data());
  EXPECT_EQ(back, used);
  // A link that leads beyond the file ends the chain.
  Create(f, "C.DAT", 2, 32, 0);
  uint8_t mark[6] = {0xFF, 0x00};
  // Record 1 keeps a valid free mark but links to record 999 of a file of two. The record itself
  // can still be handed out; only its link is dropped, so freeHead moves to 3, the first record of
  // the new batch, and record 2 is no longer reachable through the chain.
  PutLongint(mark, 2, 999);
  RecFileWriteAt(f, mark, f.dataOffset, 6);
  EXPECT_EQ(RecFileAlloc(f), 1);
  RecFileReadHeader(f, f.header);
  EXPECT_EQ(f.header.freeHead, 3);  // chain dropped, fresh batch appended
}

TEST_F(RecFileTest, SingleNodeMakesNoLockCallEvenOnDos30) {
  // Version 3.0 would end the program at the first lock of a multinode system. On a single node
  // the lock functions report success without asking DOS, so the version doesn't matter.
  SetDos(3, 0);
  int code = Run([&] {
    RecFile f;
    Create(f, "S.DAT", 5);
    ASSERT_TRUE(RecFileLock(f));
    ASSERT_TRUE(RecFileLock(f));
    RecFileUnlock(f);
    RecFileUnlock(f);
    RecFileAlloc(f);
    RecFileClose(f);
    ASSERT_TRUE(RecFileOpen(f));
    RecFileClose(f);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Calls(0x5C), 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RecFileTest, MultinodeOnDos310EndsAtFirstLock) {
  SetDos(3, 10);
  RecFile f;
  // The file is made while the system is still single node, because creating one takes the lock
  // too and would end the program before the lock under test.
  Create(f, "M.DAT", 1);
  int code = Run([&] {
    EXPECT_EQ(DosVersionNumber(), 31);
    SetMultinode(true);
    RecFileLock(f);
    ADD_FAILURE() << "lock returned";
  });
  EXPECT_EQ(code, 2);
  // The version is checked before DOS is asked for anything, so no lock call is counted.
  EXPECT_EQ(Calls(0x5C), 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{"DOS 3.3 or higher is required for running multinode systems."});
}

TEST_F(RecFileTest, ShareErrorsEndTheProgramWithTheirMessage) {
  struct Case {
    uint16_t err;
    const char* text;
  };
  for (const Case& c : {Case{1, "Share not detected.  Load SHARE.EXE or equivalent."}, Case{6, "Invalid file handle"},
                        Case{36, "SHARE buffer overflow"}}) {
    screen_.clear();
    calls_.clear();
    // Fails just the lock function, 0x5C, with the code of the case; other calls go on to the
    // simulated DOS.
    intercept_ = [&](pc::Regs& r) {
      if (r.ah() != 0x5C) return false;
      r.Fail(c.err);
      return true;
    };
    int code = Run([&] {
      SetMultinode(true);
      RecFile f;
      // The create itself asks for the lock, so the program ends here. These three codes are not
      // retried, which is why exactly one lock call is counted below.
      Create(f, "X.DAT", 1);
    });
    EXPECT_EQ(code, 2) << c.err;
    EXPECT_EQ(Calls(0x5C), 1) << c.err;
    EXPECT_EQ(Lines(), (std::vector<std::string>{"", c.text})) << c.err;
  }
}

TEST_F(RecFileTest, LockHeldByAnotherHandleFailsAfter46AttemptsNineTicksApart) {
  int code = Run([&] {
    SetMultinode(true);
    RecFile a, b;
    Create(a, "L.DAT", 1);
    RecFileAssign(b, a.name);
    ASSERT_TRUE(RecFileOpen(b));
    ASSERT_TRUE(RecFileLock(a));
    // Drops the calls made so far, so that only the attempts through b are counted.
    calls_.clear();
    uint32_t start = vm_.machine().ReadTicks();
    EXPECT_FALSE(RecFileLock(b));
    uint32_t spent = vm_.machine().ReadTicks() - start;
    EXPECT_EQ(Calls(0x5C), 46);
    // 46 attempts have 45 waits of 9 ticks between them, so at least 405 ticks pass. The upper
    // bound, 461, leaves one tick of slack for each attempt and one for the clock reading.
    EXPECT_GE(spent, 45u * 9u);
    EXPECT_LE(spent, 46u * 10u + 1);
    EXPECT_EQ(b.lockCount, 0);
    // The operations that want the lock do no I/O without it.
    calls_.clear();
    RecFileHeader h;
    // 7 is a marker: the header must come back untouched when the lock can't be had. This call
    // goes through the whole series of lock attempts again before it gives up.
    h.recordSize = 7;
    RecFileReadHeader(b, h);
    EXPECT_EQ(h.recordSize, 7);
    EXPECT_EQ(Calls(0x3F), 0);
    RecFileUnlock(a);
    EXPECT_TRUE(RecFileLock(b));
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0], "LOCK Error 33 on file " + dir_.Dos("L.DAT"));
}

TEST_F(RecFileTest, NestedLocksAreCountedAndCloseReleasesWhateverTheCount) {
  int code = Run([&] {
    SetMultinode(true);
    RecFile a;
    Create(a, "N.DAT", 1);
    // A second handle on the same file probes from outside whether the 12 header bytes are locked,
    // since lockCount alone would not show what DOS holds.
    uint16_t other = 0;
    ASSERT_EQ(pc::dos::Open(a.name, kSharedOpenMode, other), 0);
    calls_.clear();
    ASSERT_TRUE(RecFileLock(a));
    ASSERT_TRUE(RecFileLock(a));
    // Only the first lock reaches DOS; the second just raises the count. In the same way the first
    // unlock lowers it to 1 and the region stays locked for `other`.
    EXPECT_EQ(Calls(0x5C), 1);
    RecFileUnlock(a);
    EXPECT_EQ(a.lockCount, 1);
    EXPECT_EQ(pc::dos::Lock(other, 0, 12), pc::dos::kLockViolation);
    RecFileUnlock(a);
    EXPECT_EQ(pc::dos::Lock(other, 0, 12), 0);
    EXPECT_EQ(pc::dos::Unlock(other, 0, 12), 0);
    RecFileUnlock(a);  // without a lock: nothing
    EXPECT_EQ(a.lockCount, 0);
    ASSERT_TRUE(RecFileLock(a));
    ASSERT_TRUE(RecFileLock(a));
    ASSERT_TRUE(RecFileLock(a));
    RecFileClose(a);
    EXPECT_FALSE(a.open);
    // Three locks were open at the close. If the close undid just one level, this probe would meet
    // a lock violation.
    EXPECT_EQ(pc::dos::Lock(other, 0, 12), 0);
    pc::dos::Close(other);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Lines().empty());
}

// DOS keeps a file's length per handle. This fake gives one handle the view
// of an older DOS: reads stop at the length it knows, which grows only by
// its own writes.
class StaleHandleTest : public RecFileTest {
 protected:
  // Call this after the file has its starting size and before another handle makes it longer. The
  // length is taken with a real seek while intercept_ isn't yet replaced, and known_ stays at that
  // value until this handle writes. Calls on other handles pass through untouched.
  void MakeStale(uint16_t handle) {
    stale_ = handle;
    uint32_t end = 0;
    pc::dos::Seek(handle, 0, pc::dos::kFromEnd, end);
    known_ = end;
    intercept_ = [this](pc::Regs& r) {
      if (r.bx != stale_) return false;
      if (r.ah() == 0x42 && r.al() == 2) {
        // CX:DX holds a signed offset, so a seek from the end may go backwards. The target is
        // counted from known_, not from the real end.
        int32_t off = int32_t(uint32_t(r.cx) << 16 | r.dx);
        uint32_t pos = uint32_t(int32_t(known_) + off);
        counter_.Chain(r);  // keeps the handle's own position in step
        // Moves the real handle to the position the stale view gives, through a register set of
        // its own, so that r can carry the answer in DX:AX.
        pc::Regs set;
        set.ax = 0x4200;
        set.bx = stale_;
        set.cx = uint16_t(pos >> 16);
        set.dx = uint16_t(pos);
        counter_.Chain(set);
        r.ax = uint16_t(pos);
        r.dx = uint16_t(pos >> 16);
        return true;
      }
      if (r.ah() == 0x3F || r.ah() == 0x40) {
        pc::Regs cur;
        // Function 0x42 with AL 1 and offset 0 moves nothing and returns the current position.
        cur.ax = 0x4201;
        cur.bx = stale_;
        counter_.Chain(cur);
        uint32_t pos = uint32_t(cur.dx) << 16 | cur.ax;
        if (r.ah() == 0x3F) {
          uint32_t room = pos >= known_ ? 0 : known_ - pos;
          if (r.cx > room) {
            // Cuts the request at the known length. With known_ 76, a read of 32 bytes at 76 has
            // no room and becomes a read of 0 bytes, which succeeds but is short.
            r.cx = uint16_t(room);
            ++shortReads_;
          }
          counter_.Chain(r);
        } else {
          counter_.Chain(r);
          // Counts from the position before the write and the bytes really written; a write inside
          // the known length leaves known_ as it is.
          if (!r.carry()) known_ = std::max<uint32_t>(known_, pos + r.ax);
        }
        return true;
      }
      return false;
    };
  }
  uint16_t stale_ = 0;
  uint32_t known_ = 0;
  int shortReads_ = 0;
};

TEST_F(StaleHandleTest, ReadOfRecordAnotherNodeAppendedRefreshesLengthOnce) {
  int code = Run([&] {
    RecFile mine, theirs;
    Create(mine, "R.DAT", 2, 32, 0);
    RecFileAssign(theirs, mine.name);
    ASSERT_TRUE(RecFileOpen(theirs));
    // `mine` now knows 12 + 2 * 32 = 76 bytes. Record 3, written through `theirs`, fills bytes 76
    // to 107, all of them beyond that.
    MakeStale(mine.handle);
    std::vector<uint8_t> rec(32, 0x5A);
    rec[0] = 0;
    RecFileWriteRec(theirs, 3, rec.data());
    std::vector<uint8_t> got(32);
    RecFileReadRec(mine, 3, got.data());
    EXPECT_EQ(got, rec);
    EXPECT_EQ(shortReads_, 1);
    // After MakeStale only a write through this handle raises known_, so 108 shows that the read
    // refreshed the length that way. The single short read above shows that the second try got the
    // whole record.
    EXPECT_EQ(known_, 12u + 3 * 32);
    RecFileClose(theirs);
    RecFileClose(mine);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RecFileTest, ReadPastTheRealEndIsAReadErrorEndingTheProgram) {
  RecFile f;
  int code = Run([&] {
    Create(f, "P.DAT", 1, 32, 0);
    std::vector<uint8_t> got(32);
    RecFileReadRec(f, 2, got.data());
    ADD_FAILURE() << "read returned";
  });
  // The missing bytes are reported as I/O error 100, and the program ends with code 2 instead of
  // giving back a partly filled buffer.
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Lines(), std::vector<std::string>{"READ Error 100 on file " + dir_.Dos("P.DAT")});
}

TEST_F(RecFileTest, SharingConflictsAreRetried120TimesThenReported) {
  struct Case {
    uint8_t fn;
    uint16_t err;
    int failures;
    int code;
  };
  // A sharing conflict, code 5 or 33, is retried up to 120 times: 120 failures are followed by a
  // try that succeeds, and the 121st failure is final. The last case checks that a short conflict
  // on a write passes unnoticed.
  for (const Case& c : {Case{0x3F, 33, 120, 0}, Case{0x3F, 5, 121, 2}, Case{0x40, 33, 121, 2}, Case{0x40, 5, 3, 0}}) {
    screen_.clear();
    RecFile f;
    int left = 0;
    intercept_ = [&](pc::Regs& r) {
      // `left` stays 0 during the create, so its own reads and writes go through; the failures
      // start only when the test sets the count.
      if (r.ah() != c.fn || r.bx != f.handle || left == 0) return false;
      --left;
      r.Fail(c.err);
      return true;
    };
    int code = Run([&] {
      Create(f, "C.DAT", 1, 32, 0);
      std::vector<uint8_t> buf(32, 0);
      left = c.failures;
      uint32_t start = vm_.machine().ReadTicks();
      if (c.fn == 0x3F)
        RecFileReadRec(f, 1, buf.data());
      else
        RecFileWriteRec(f, 1, buf.data());
      // Each failed try costs a wait of 9 ticks, so 120 failures take at least 1080. In the cases
      // that end the program this line isn't reached.
      EXPECT_GE(vm_.machine().ReadTicks() - start, uint32_t(9 * c.failures));
      RecFileClose(f);
    });
    EXPECT_EQ(code, c.code) << int(c.fn) << " " << c.failures;
    if (c.code == 2) {
      std::string kind = c.fn == 0x3F ? "READ" : "WRITE";
      EXPECT_EQ(Lines(),
                std::vector<std::string>{kind + " Error " + std::to_string(c.err) + " on file " + dir_.Dos("C.DAT")});
    } else {
      EXPECT_TRUE(Lines().empty());
    }
  }
}

TEST_F(RecFileTest, CommitUsesFunction68FromDos33AndDuplicateCloseBefore) {
  struct Case {
    uint8_t major, minor;
    int commits, dups;
  };
  for (const Case& c : {Case{3, 30, 1, 0}, Case{3, 20, 0, 1}, Case{6, 22, 1, 0}}) {
    SetDos(c.major, c.minor);
    Run([&] {
      RecFile f;
      Create(f, "K.DAT", 0);
      // The create makes DOS calls of its own, so the count starts after it.
      calls_.clear();
      RecFileCommit(f);
      EXPECT_EQ(Calls(0x68), c.commits);
      // Below 3.30 the commit duplicates the handle and closes the duplicate, so one 0x45 goes
      // with one 0x3E. The file's own handle stays open until RecFileClose.
      EXPECT_EQ(Calls(0x45), c.dups);
      EXPECT_EQ(Calls(0x3E), c.dups);
      RecFileClose(f);
    });
  }
}

TEST_F(RecFileTest, UnusableHeadersOpenAsFailures) {
  auto header = [](uint16_t tag, uint16_t size, int32_t off, size_t fileSize) {
    std::vector<uint8_t> b(fileSize, 0);
    // Buffers too short for a header stay zeros, because the encoder writes 12 bytes.
    if (fileSize >= 12) EncodeRecFileHeader(RecFileHeader{tag, size, off, 0}, b.data());
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
  };
  // The record size must not be 0, and the data offset must lie between 12 and the file size. An
  // offset equal to the file size is a file without records, and the tag isn't checked when
  // opening.
  std::vector<Case> cases = {
      {"empty file", {}, false},
      {"shorter than a header", std::vector<uint8_t>(11, 0), false},
      {"record size 0", header(10, 0, 12, 100), false},
      {"data offset inside the header", header(10, 16, 4, 100), false},
      {"data offset beyond the file", header(10, 16, 200, 100), false},
      {"negative data offset", header(10, 16, -5, 100), false},
      {"wrong tag, sizes sound", header(77, 16, 20, 100), true},
      {"no records yet", header(10, 16, 20, 20), true},
  };
  for (const Case& c : cases) {
    WriteHostFile(dir_.Host("H.DAT"), c.bytes);
    RecFile f;
    RecFileAssign(f, dir_.Dos("H.DAT"));
    EXPECT_EQ(RecFileOpen(f), c.opens) << c.what;
    EXPECT_EQ(f.open, c.opens) << c.what;
    // Runs for the failed opens as well; closing a file that isn't open must print nothing.
    RecFileClose(f);
  }
  RecFile missing;
  RecFileAssign(missing, dir_.Dos("NONE.DAT"));
  EXPECT_FALSE(RecFileOpen(missing));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RecFileTest, InstallerReportsTheLastIoErrorAtExit) {
  struct Case {
    bool installer;
    bool fail;
    std::vector<std::string> lines;
  };
  // Only the installer profile adds the explanation at exit, and only when an I/O error was
  // recorded. The standard profile ends with the one READ line.
  std::vector<Case> cases = {
      {true,
       true,
       {"READ Error 100 on file " + dir_.Dos("I.DAT"), "I/O Error Code = 100",
        "This error usually indicates that a data file is corrupt. If the error occurred",
        "on a message subboard or file area, use the CONFIG program to repair the area.",
        "If it occurred on the User or Alias file, run User/Balance. If you cannot",
        "resolve the problem, try restoring the affected files from your last backup.", ""}},
      {true, false, {}},
      {false, true, {"READ Error 100 on file " + dir_.Dos("I.DAT")}},
  };
  for (const Case& c : cases) {
    screen_.clear();
    SetProfile(c.installer ? InstallerProfile() : StandardDoorProfile());
    int code = Run([&] {
      RecFile f;
      Create(f, "I.DAT", 1, 32, 0);
      std::vector<uint8_t> buf(32);
      // Record 5 of a one-record file lies past the end and gives error 100.
      RecFileReadRec(f, c.fail ? 5 : 1, buf.data());
      RecFileClose(f);
    });
    EXPECT_EQ(code, c.fail ? 2 : 0);
    EXPECT_EQ(Lines(), c.lines) << c.installer << c.fail;
  }
  // Code 4 has its own hint; a failed open is remembered too.
  screen_.clear();
  SetProfile(InstallerProfile());
  intercept_ = [](pc::Regs& r) {
    if (r.ah() != 0x3D) return false;
    r.Fail(4);
    return true;
  };
  // The failed open doesn't end the program. The code is remembered, and the hint comes out when
  // the run finishes normally.
  Run([&] {
    RecFile f;
    RecFileAssign(f, dir_.Dos("I.DAT"));
    EXPECT_FALSE(RecFileOpen(f));
    EXPECT_EQ(LastIoResult(), 4);
  });
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"I/O Error Code = 4",
                                      "This error may be due to lack of file handles. Increase the FILES= statement",
                                      "in your CONFIG.SYS file, reboot your system and try again.", ""}));
  SetProfile(StandardDoorProfile());
}

}  // namespace
}  // namespace door::testing
