// The built installation disk and installer in a real terminal: a new
// installation into a fresh directory, a game started there, then an
// update of the same directory.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace install {
namespace {

namespace fs = std::filesystem;
using kr::testing::ReadFile;
using kr::testing::Shell;
using kr::testing::Tmux;

// Every file below dir, by its path inside it.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) m[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
  return m;
}

std::string Pane(Tmux& t) {
  std::string s;
  for (const std::string& l : t.Lines()) s += l + "\n";
  return s;
}

std::string DosPath(const std::string& host) {
  std::string p = "C:" + host;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

TEST(InstallProcess, NewSystemFromTheBuiltDiskThenAGameThenAnUpdate) {
  if (!kr::testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string disk = std::string(KR_BIN_DIR) + "/../disk";
  ASSERT_TRUE(fs::exists(disk + "/INSTALL.DAT")) << "the install_disk target writes " << disk;

  char tmpl[] = "/tmp/kr-disk-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  ASSERT_EQ(Shell("cp -r " + disk + " " + root + "/disk"), 0);
  // Not there yet: the installer makes it, in capitals as DOS names it. As
  // C:\TMP\KR-DISK-XXXXXX\BBSHOME, 29 characters: the longest a new system
  // takes, so every directory the data files name is just whole.
  const std::string dest = root + "/BBSHOME";
  ASSERT_EQ(DosPath(dest).size(), 29u);
  const std::string run = "KRBBS=\"" + DosPath(root + "/bbshome") + "\" " + root + "/disk/install";
  {
    Tmux t(run, root);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.WaitFor("A. Install New System")) << Pane(t);
    t.SendKeys("A");
    ASSERT_TRUE(t.WaitFor("Destination Directory:")) << Pane(t);
    t.SendKeys("Escape");
    // The five questions, with their defaults.
    ASSERT_TRUE(t.WaitFor("BBS Name:", std::chrono::milliseconds(30000))) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("The Following Additional Files Are Available:", std::chrono::milliseconds(30000)))
        << Pane(t);
    t.SendKeys("A");
    ASSERT_TRUE(t.WaitFor("The following files were installed:", std::chrono::milliseconds(30000))) << Pane(t);
    ASSERT_TRUE(t.WaitFor("KRSCORES")) << Pane(t);
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("The Following Additional Files Are Available:")) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("A. Install New System")) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("Kestrune BBS is now installed.")) << Pane(t);
  }
  for (const char* f :
       {"orbflip", "RIPSTYLE.KR2", "MENU/STARTUP.MNU", "TEXT/READ.ME", "CONFIG.KR2", "NODES.KR2", "LOG.KR2",
        "QUOTES.KR2", "USER.KR2", "SUBBOARD.KR2", "FILEDIR.KR2", "SUBS/MAIL.HDR", "UPLOADS/UPLOADS.Kr2", "krscores"})
    EXPECT_TRUE(fs::exists(dest + "/" + f)) << f;
  EXPECT_NE(ReadFile(dest + "/MENU/STARTUP.MNU").find("orbflip"), std::string::npos);
  EXPECT_NE(ReadFile(dest + "/TEXT/READ.ME").find("./orbflip"), std::string::npos);
  EXPECT_EQ(ReadFile(dest + "/CONFIG.KR2").size(), 6858u);

  // The game runs from there under the new configuration: the sysop at the
  // board, straight to the skill menu.
  {
    Tmux t("./orbflip", dest);
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(t.WaitFor("Novice", std::chrono::milliseconds(30000))) << Pane(t);
  }
  const auto before = Tree(dest);

  {
    Tmux t(run, root);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.WaitFor("B. Install Update")) << Pane(t);
    t.SendKeys("B");
    ASSERT_TRUE(t.WaitFor("Destination Directory:")) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("Do you wish to continue?", std::chrono::milliseconds(30000))) << Pane(t);
    t.SendKeys("Y");
    ASSERT_TRUE(t.WaitFor("The Following Additional Files Are Available:", std::chrono::milliseconds(30000)))
        << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("A. Install New System")) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("Installation Complete")) << Pane(t);
  }
  const auto after = Tree(dest);
  for (const auto& [name, bytes] : before) {
    if (name == "CONFIG.KR2" || name == "orbflip" || name == "RIPSTYLE.BAK") continue;
    EXPECT_EQ(after.count(name), 1u) << name;
    if (after.count(name)) {
      EXPECT_TRUE(after.at(name) == bytes) << name;
    }
  }
  // The configuration keeps everything but what opening it upgrades.
  const std::string a = before.at("CONFIG.KR2"), b = after.at("CONFIG.KR2");
  ASSERT_EQ(b.size(), 6858u);
  for (size_t i = 0; i < a.size(); ++i) {
    const bool upgraded = (i >= 6256 && i < 6258) || (i >= 5996 && i < 6012) || (i >= 6312 && i < 6316) || i == 6320 ||
                          (i >= 6853 && i <= 6855);
    if (!upgraded) {
      EXPECT_EQ(a[i], b[i]) << "CONFIG.KR2 byte " << i;
    }
  }
  EXPECT_EQ(uint8_t(b[6854]), 1);
  fs::remove_all(root);
}

// The screen a sysop looks at while an archive unpacks: "Installing" and
// "Please Wait" are on the terminal for as long as the archive runs, not the
// directory form that came before it.
TEST(InstallProcess, TheInstallingScreenShowsWhileAnArchiveRuns) {
  if (!kr::testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  char tmpl[] = "/tmp/kr-slow-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string disk = root + "/disk";
  fs::create_directories(disk);
  fs::copy_file(std::string(KR_BIN_DIR) + "/install", disk + "/install");
  // One program archive that takes its time, and tells when it started and
  // when it is done.
  {
    std::ofstream(disk + "/INSTALL.DAT") << "1\r\n1\r\nSlow Door Programs\r\nSLOW.RUN\r\nSLOW.TXT\r\n";
    std::ofstream(disk + "/SLOW.RUN") << "#!/bin/sh\ntouch " << root
                                      << "/started\nsleep 4\necho done > SLOW.TXT\ntouch " << root << "/done\n";
    fs::permissions(disk + "/SLOW.RUN", fs::perms::owner_all);
  }
  Tmux t("KRBBS=\"" + DosPath(root + "/bbs") + "\" " + disk + "/install", root);
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("A. Install New System")) << Pane(t);
  t.SendKeys("A");
  ASSERT_TRUE(t.WaitFor("Destination Directory:")) << Pane(t);
  t.SendKeys("Escape");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(root + "/started") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(root + "/started")) << Pane(t);
  // Well before the archive's four seconds are up.
  EXPECT_TRUE(t.WaitFor("Installing Slow Door Programs", std::chrono::milliseconds(2500))) << Pane(t);
  const std::string seen = Pane(t);
  EXPECT_FALSE(fs::exists(root + "/done")) << "the screen came only after the archive";
  EXPECT_NE(seen.find("Please Wait"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Destination Directory:"), std::string::npos) << seen;
  // Then on to the questions, as before.
  EXPECT_TRUE(t.WaitFor("BBS Name:", std::chrono::milliseconds(30000))) << Pane(t);
  EXPECT_TRUE(fs::exists(root + "/BBS/SLOW.TXT"));
  fs::remove_all(root);
}

TEST(InstallProcess, APasteLongerThanTheKeyboardBufferArrivesWhole) {
  if (!kr::testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string disk = std::string(KR_BIN_DIR) + "/../disk";
  ASSERT_TRUE(fs::exists(disk + "/INSTALL.DAT")) << "the install_disk target writes " << disk;
  char tmpl[] = "/tmp/kr-paste-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  // Both directories in one paste, Enter between them: a source of the
  // field's full 40 characters, Enter, and the longest destination a new
  // system takes (29 characters).
  std::string source = DosPath(root) + "\\";
  source += std::string("THE-INSTALLATION-DISK-COPY").substr(0, 39 - source.size());
  std::string dest = DosPath(root) + "\\";
  dest += std::string("PASTED-DESTINATION").substr(0, 29 - dest.size());
  for (std::string* s : {&source, &dest})
    for (char& c : *s) c = char(std::toupper(uint8_t(c)));
  const std::string sourceHost = root + "/" + source.substr(source.rfind('\\') + 1);
  source += "\\";
  ASSERT_EQ(Shell("cp -r " + disk + " " + sourceHost), 0);
  const std::string run = "KRBBS=\"" + DosPath(root + "/bbs") + "\" " + sourceHost + "/install";
  const std::string paste = source + "\n" + dest;
  ASSERT_EQ(source.size(), 40u);
  ASSERT_EQ(dest.size(), 29u);
  ASSERT_GE(paste.size(), 60u);
  {
    Tmux t(run, root);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.WaitFor("A. Install New System")) << Pane(t);
    t.SendKeys("A");
    ASSERT_TRUE(t.WaitFor("Press ESC or Right Button when Done")) << Pane(t);
    // tmux writes a buffer to the terminal at once, as a paste does (its
    // line feed as Enter).
    t.Run("set-buffer -b paste '" + paste + "'");
    t.Run("paste-buffer -b paste -d");
    ASSERT_TRUE(t.WaitFor(dest)) << Pane(t);
    ASSERT_TRUE(t.WaitFor(source)) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("BBS Name:", std::chrono::milliseconds(30000))) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("The Following Additional Files Are Available:", std::chrono::milliseconds(30000)))
        << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("A. Install New System")) << Pane(t);
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("Kestrune BBS is now installed.")) << Pane(t);
  }
  // Installed where the paste said, not in the default directory.
  const std::string host = root + "/" + dest.substr(dest.rfind('\\') + 1);
  EXPECT_TRUE(fs::exists(host + "/CONFIG.KR2")) << host;
  EXPECT_TRUE(fs::exists(host + "/orbflip")) << host;
  EXPECT_FALSE(fs::exists(root + "/BBS"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace install
