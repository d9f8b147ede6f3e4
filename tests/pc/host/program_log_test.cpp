// The program's log on the host: whole lines, appended, from several
// processes at once.
#include "pc/host/program_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace pc::host {
namespace {

TEST(ProgramLog, LineHasTimeProgramAndProcess) {
  const std::string line = ProgramLogLine("gridbane", 4321, "exit 0: quit");
  EXPECT_TRUE(std::regex_match(line, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d gridbane\\[4321\\]: exit 0: quit\n")))
      << line;
  // A line end in the text cannot split the line.
  EXPECT_EQ(ProgramLogLine("x", 1, "two\r\nlines").substr(20), "x[1]: two  lines\n");
}

TEST(ProgramLog, WithoutTheSettingThereIsNoLog) {
  Machine m(std::make_unique<RealClock>());
  InstallProgramLog(m);
  EXPECT_FALSE(m.logging());
}

// Four processes append 300 lines each to one file at once: every line
// arrives whole, and each process's lines in their order.
TEST(ProgramLog, ProcessesAppendingAtOnceKeepTheirLinesWhole) {
  char tmpl[] = "/tmp/kr-log-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/doors.log";
  constexpr int kProcesses = 4, kLines = 300;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      Machine m(std::make_unique<RealClock>());
      m.SetSetting("KRPC_LOG", file);
      InstallProgramLog(m);
      for (int i = 0; i < kLines; ++i) m.Log("line " + std::to_string(i) + " " + std::string(200, 'a' + char(p)));
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  std::ifstream f(file);
  std::map<long, int> next;
  const std::regex shape(".*\\[(\\d+)\\]: line (\\d+) ([a-d])\\3{199}");
  int count = 0;
  for (std::string l; std::getline(f, l); ++count) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, shape)) << l.substr(0, 80);
    const long pid = std::stol(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[pid]++);
  }
  EXPECT_EQ(count, kProcesses * kLines);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc::host
