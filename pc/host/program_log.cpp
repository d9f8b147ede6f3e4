#include "pc/host/program_log.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace pc::host {

std::string ProgramLogLine(std::string_view program, long pid, std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " " + std::string(program) + "[" + std::to_string(pid) + "]: ";
  // Nothing from a drop file or a caller may reach the sysop's terminal as
  // a command when the log is read there.
  for (char c : text) {
    const uint8_t b = uint8_t(c);
    line.push_back(c == '\n' || c == '\r' ? ' ' : b < 0x20 || b == 0x7F ? '.' : c);
  }
  line.push_back('\n');
  return line;
}

void InstallProgramLog(Machine& m) {
  const std::optional<std::string> path = m.Setting("KRPC_LOG");
  if (!path || path->empty()) return;
  const std::string program = program_invocation_short_name;
  bool complained = false;
  m.SetLogSink([file = *path, program, complained](std::string_view text) mutable {
    const std::string line = ProgramLogLine(program, long(getpid()), text);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    int err = errno;
    ssize_t n = -1;
    if (fd >= 0) {
      do n = ::write(fd, line.data(), line.size());
      while (n < 0 && errno == EINTR);
      err = n < 0 ? errno : ENOSPC;
      ::close(fd);
    }
    if (n == ssize_t(line.size()) || complained) return;
    // Said once; the program goes on without its log.
    complained = true;
    std::fprintf(stderr, "KRPC_LOG: cannot write %s: %s\n", file.c_str(), std::strerror(err));
  });
}

}  // namespace pc::host
