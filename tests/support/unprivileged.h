// Users for process tests of what a BBS's unprivileged user meets. The
// tests run as root in CI: there they make the users (and groups) they name
// with useradd, once, and start programs as them with setpriv. Run as
// another user, only that user is at hand.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace kr::testing {

struct TestUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline std::optional<TestUser> LookUpUser(const std::string& name) {
  const passwd* p = getpwnam(name.c_str());
  if (!p) return std::nullopt;
  return TestUser{p->pw_name, p->pw_uid, p->pw_gid};
}

// Why no test user can be had here ("" when one can).
inline std::string WhyNoTestUsers() {
  if (getuid() != 0) return "";
  if (Shell("command -v useradd >/dev/null && command -v groupadd >/dev/null && command -v setpriv >/dev/null") != 0)
    return "running as root without useradd, groupadd and setpriv to drop to another user";
  return "";
}

// A user of that name (a system user without a home, in `group` when one
// is given, which is made too), made when missing. Tests of several
// processes may ask at once: one at a time under a lock. As another user
// than root: that user whatever the name, and nothing is made.
inline std::optional<TestUser> EnsureTestUser(const std::string& name, const std::string& group = "") {
  if (getuid() != 0) {
    const passwd* p = getpwuid(getuid());
    return p ? std::optional<TestUser>(TestUser{p->pw_name, p->pw_uid, p->pw_gid}) : std::nullopt;
  }
  if (!WhyNoTestUsers().empty()) return std::nullopt;
  const int lock = open("/tmp/kr-test-users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0) flock(lock, LOCK_EX);
  if (!group.empty() && !getgrnam(group.c_str())) Shell("groupadd --system " + group + " 2>/dev/null");
  if (!LookUpUser(name)) {
    Shell("useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin " +
          (group.empty() ? std::string() : "--groups " + group + " ") + name + " 2>/dev/null");
  } else if (!group.empty()) {
    Shell("usermod -aG " + group + " " + name + " 2>/dev/null");
  }
  if (lock >= 0) close(lock);  // the lock goes with it
  return LookUpUser(name);
}

// A command line that runs `args` as `user`, with the user's groups (the
// process is the program itself: setpriv executes it). As that user
// already: `args` as they are.
inline std::vector<std::string> AsUser(const TestUser& user, std::vector<std::string> args) {
  if (getuid() == user.uid) return args;
  std::vector<std::string> cmd = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
                                  "--regid=" + std::to_string(user.gid), "--init-groups", "--"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

}  // namespace kr::testing
