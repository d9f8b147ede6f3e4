// The program's log on the host: whole lines, appended, from several
// processes at once.
#include "pc/host/program_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pc::host {
namespace {

// "2026-12-21 18:44:53 " at the start of `s`.
bool StartsWithStamp(const std::string& s) {
  const std::string shape = "dddd-dd-dd dd:dd:dd ";
  if (s.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(uint8_t(s[i])) : s[i] != shape[i]) return false;
  return true;
}

TEST(ProgramLog, LineHasTimeProgramAndProcess) {
  const std::string line = ProgramLogLine("gridbane", 4321, "exit 0: quit");
  EXPECT_TRUE(StartsWithStamp(line)) << line;
  EXPECT_EQ(line.substr(20), "gridbane[4321]: exit 0: quit\n");
  // A line end in the text cannot split the line.
  EXPECT_EQ(ProgramLogLine("x", 1, "two\r\nlines").substr(20), "x[1]: two  lines\n");
  // Nor can a drop file's bytes reach the terminal the log is read on.
  EXPECT_EQ(ProgramLogLine("x", 1, "Invalid baud rate \x1b[2J\x07").substr(20), "x[1]: Invalid baud rate .[2J.\n");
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
  int count = 0;
  for (std::string l; std::getline(f, l); ++count) {
    // "<stamp> <program>[<pid>]: line <n> <200 times one letter>"
    ASSERT_TRUE(StartsWithStamp(l)) << l.substr(0, 80);
    const size_t open = l.find('['), close = l.find("]: line ");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << l.substr(0, 80);
    const long pid = std::stol(l.substr(open + 1, close - open - 1));
    std::stringstream rest(l.substr(close + 8));
    int n = -1;
    std::string letters;
    rest >> n >> letters;
    EXPECT_EQ(n, next[pid]++);
    ASSERT_EQ(letters.size(), 200u) << l.substr(0, 80);
    EXPECT_EQ(letters, std::string(200, letters[0]));
  }
  EXPECT_EQ(count, kProcesses * kLines);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc::host
