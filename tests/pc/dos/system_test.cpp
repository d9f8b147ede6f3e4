// Date and time, vectors, version, terminate, exec, environment, and what
// DOS answers for functions it does not have.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>

#include "pc/dos/service.h"
#include "pc/runtime/program.h"
#include "tests/pc/dos/dos_fixture.h"

namespace pc::dos::testing {
namespace {

TEST_F(DosTest, SetDateMovesOnlyThisMachinesClock) {
  DosDate d = GetDate();
  EXPECT_EQ(d, (DosDate{2026, 12, 21, 1}));
  EXPECT_TRUE(SetDate(DosDate{2030, 2, 28, 0}));
  EXPECT_EQ(GetDate(), (DosDate{2030, 2, 28, 4}));
  EXPECT_FALSE(SetDate(DosDate{2030, 2, 29, 0}));
  EXPECT_TRUE(SetTime(DosTime{23, 59, 58, 50}));
  DosTime t = GetTime();  // to the tick the BIOS counts in
  int centis = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  EXPECT_NEAR(centis, ((23 * 60 + 59) * 60 + 58) * 100 + 50, 6);
  EXPECT_FALSE(SetTime(DosTime{24, 0, 0, 0}));
  sim::VirtualMachine other;
  EXPECT_EQ(GetDate(), (DosDate{2026, 12, 21, 1}));  // `other` is current now

  // On the host's clock: an offset of this machine only.
  Machine real(std::make_unique<RealClock>());
  InstallDos(real);
  MachineScope scope(real);
  time_t before = time(nullptr);
  ASSERT_TRUE(SetDate(DosDate{1999, 12, 31, 0}));
  DosDate got = GetDate();
  EXPECT_EQ(got.year, 1999);
  EXPECT_EQ(got.month, 12);
  time_t after = time(nullptr);
  EXPECT_LT(after - before, 5);
  struct tm tm {};
  localtime_r(&after, &tm);
  EXPECT_GE(tm.tm_year + 1900, 2024);
}

TEST_F(DosTest, MultitaskerProbesFindNothing) {
  Regs r;
  r.ax = 0x2B01;  // DESQview: set date with CX:DX = 'DESQ'
  r.cx = 0x4445;
  r.dx = 0x5351;
  Intr(0x21, r);
  EXPECT_EQ(r.al(), 0xFF);
  r = Regs{};
  r.ax = 0xE400;  // DoubleDOS
  Intr(0x21, r);
  EXPECT_EQ(r.al(), 0);
  r = Regs{};
  r.ax = 0x6000;  // a function of DOS not modelled here
  Intr(0x21, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kInvalidFunction);
}

TEST_F(DosTest, VectorsVersionAndTerminate) {
  SetVector(0x7E, FarPtr{0x1234, 0x5678});
  EXPECT_EQ(GetVector(0x7E), (FarPtr{0x1234, 0x5678}));
  EXPECT_EQ(vm_->machine().GetVector(0x7E), (FarPtr{0x1234, 0x5678}));
  uint8_t major = 0, minor = 0;
  Version(major, minor);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 22);
  Boot({}, MachineInfo{3, 10});
  Version(major, minor);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 10);

  bool exitProcRan = false;
  int code = vm_->Run({}, [&] {
    rt::AddExitProc([&] { exitProcRan = true; });
    Terminate(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(exitProcRan);
}

TEST_F(DosTest, EnvironmentIsReadByName) {
  EXPECT_EQ(GetEnv("KRBBS"), std::nullopt);  // the virtual machine starts empty
  SetEnv("KRBBS", "C:\\KRBBS");
  EXPECT_EQ(GetEnv("KRBBS"), "C:\\KRBBS");
  SetEnv("KRBBS", std::nullopt);
  EXPECT_EQ(GetEnv("KRBBS"), std::nullopt);

  setenv("KRDOS_TEST_VAR", "from host", 1);
  Machine real(std::make_unique<RealClock>());
  InstallDos(real);
  MachineScope scope(real);
  EXPECT_EQ(GetEnv("KRDOS_TEST_VAR"), "from host");
  unsetenv("KRDOS_TEST_VAR");
}

// Runs `fn` with our standard output and error going to a file; returns
// what reached them.
template <class Fn>
std::string Captured(const std::string& file, Fn fn) {
  fflush(stdout);
  fflush(stderr);
  int saved1 = dup(1), saved2 = dup(2);
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  dup2(fd, 2);
  close(fd);
  fn();
  fflush(stdout);
  fflush(stderr);
  dup2(saved1, 1);
  dup2(saved2, 2);
  close(saved1);
  close(saved2);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ExecTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    Put("disk/setup.sh",
        "#!/bin/sh\n"
        "echo to-stdout\n"
        "echo to-stderr >&2\n"
        "pwd > where.txt\n"
        "echo \"$#:$1:$2:$KRBBS\" > args.txt\n"
        "exit 3\n");
    chmod(Host("disk/setup.sh").c_str(), 0755);
    Put("disk/notexec.sh", "#!/bin/sh\nexit 0\n");
    Put("target/keep", "");
  }
};

TEST_F(ExecTest, RunsInTheCurrentDirectoryAndGivesItsExitCode) {
  SetEnv("KRBBS", "C:\\BBS");
  ASSERT_EQ(ChDir("TARGET"), kOk);
  uint16_t err = 0xFFFF;
  std::string seen = Captured(Host("screen.out"), [&] { err = Exec("C:\\DISK\\SETUP.SH", "one  two"); });
  ASSERT_EQ(err, kOk);
  EXPECT_EQ(seen, "");  // nothing reached our terminal
  EXPECT_EQ(ExitCodeOfChild(), 3);
  EXPECT_EQ(ExitCodeOfChild(), 0);  // DOS gives it once
  EXPECT_EQ(Get("target/where.txt"), Host("target") + "\n");
  EXPECT_EQ(Get("target/args.txt"), "2:one:two:C:\\BBS\n");

  EXPECT_EQ(Exec("C:\\DISK\\NOTEXEC.SH", ""), kAccessDenied);
  EXPECT_EQ(Exec("C:\\DISK\\MISSING.EXE", ""), kFileNotFound);
  EXPECT_EQ(Exec("C:\\NODIR\\SETUP.SH", ""), kPathNotFound);
  EXPECT_EQ(Exec("C:\\DISK", ""), kAccessDenied);
}

// A BBS ends the program while a child runs (an archive unpacking): the
// signal reaches the child, whose session has no terminal to get it from,
// and the wait ends with the child.
TEST_F(ExecTest, SignalThatEndsTheProgramIsPassedOnToTheChild) {
  Put("disk/slow.sh",
      "#!/bin/sh\n"
      "trap 'echo terminated > ended.txt; exit 7' TERM\n"
      "echo started > started.txt\n"
      "sleep 60 & wait\n"
      "echo finished > ended.txt\n");
  chmod(Host("disk/slow.sh").c_str(), 0755);
  ASSERT_EQ(ChDir("TARGET"), kOk);
  const std::string started = Host("target/started.txt");
  vm_->machine().SetEndingSignalSource([&started] { return std::filesystem::exists(started) ? SIGTERM : 0; });
  ASSERT_EQ(Exec("C:\\DISK\\SLOW.SH", ""), kOk);
  EXPECT_EQ(Get("target/ended.txt"), "terminated\n");
  EXPECT_EQ(ExitCodeOfChild(), 7);
}

// What must be finished before the program waits on a child (the sysop's
// screen drawn) runs once per child that starts, before it starts.
TEST_F(ExecTest, WorkBeforeAChildRunsFirstOnlyForAChildThatStarts) {
  ASSERT_EQ(ChDir("C:\\TARGET"), kOk);
  int calls = 0;
  bool childHadRun = false;
  Registration work = vm_->machine().AddBeforeChildWork([&] {
    ++calls;
    childHadRun = std::filesystem::exists(Host("target/where.txt"));
  });
  Captured(Host("screen.out"), [&] { EXPECT_EQ(Exec("C:\\DISK\\SETUP.SH", ""), kOk); });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(childHadRun);
  EXPECT_TRUE(std::filesystem::exists(Host("target/where.txt")));
  EXPECT_EQ(Exec("C:\\DISK\\MISSING.EXE", ""), kFileNotFound);
  EXPECT_EQ(Exec("C:\\DISK\\NOTEXEC.SH", ""), kAccessDenied);
  EXPECT_EQ(calls, 1);
  work.Reset();
  Captured(Host("screen.out"), [&] { EXPECT_EQ(Exec("C:\\DISK\\SETUP.SH", ""), kOk); });
  EXPECT_EQ(calls, 1);
}

TEST_F(ExecTest, OutputGoesToTheExecLogWhenOneIsSet) {
  Boot({{"KRPC_DRIVES", "C=" + root_}, {"KRPC_EXEC_LOG", Host("exec.log")}});
  ASSERT_EQ(ChDir("C:\\TARGET"), kOk);
  std::string seen = Captured(Host("screen.out"), [&] { EXPECT_EQ(Exec("\\disk\\setup.sh", ""), kOk); });
  EXPECT_EQ(seen, "");
  EXPECT_EQ(ExitCodeOfChild(), 3);
  std::string log = Get("exec.log");
  EXPECT_NE(log.find("to-stdout\n"), std::string::npos) << log;
  EXPECT_NE(log.find("to-stderr\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("exec " + Host("disk/setup.sh")), 0u) << log;
}

}  // namespace
}  // namespace pc::dos::testing
