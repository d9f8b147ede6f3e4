/*
 * Takes a snapshot of the open descriptor numbers into a file-wide sorted list, and later accepts
 * a number only if it is open now and, once a snapshot exists, was in it.
 */
#include "pc/host/lines/inherited.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pc::host {

namespace {

bool g_noted = false;
std::vector<int> g_inherited;  // sorted

bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) >= 0; }

}  // namespace

void NoteInheritedDescriptors() {
  g_noted = true;
  g_inherited.clear();
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (const dirent* e = readdir(d)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      // Skips "." and ".." (no digits parsed) and the descriptor that opendir itself opened, which
      // is closed again below.
      if (end == e->d_name || *end != '\0' || fd == own) continue;
      g_inherited.push_back(int(fd));
    }
    closedir(d);
  } else {
    // Without /proc: every number up to the limit (or a thousand).
    rlimit lim{};
    const rlim_t top = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 1024 ? lim.rlim_cur : 1024;
    for (int fd = 0; rlim_t(fd) < top; ++fd)
      if (IsOpen(fd)) g_inherited.push_back(fd);
  }
  // The later lookup is a binary search, and readdir promises no order.
  std::sort(g_inherited.begin(), g_inherited.end());
}

std::string InheritedDescriptorProblem(int fd) {
  const std::string name = "descriptor " + std::to_string(fd);
  if (!IsOpen(fd)) return name + " is not open";
  if (g_noted && !std::binary_search(g_inherited.begin(), g_inherited.end(), fd))
    return name + " was not passed to the program";
  return "";
}

}  // namespace pc::host
