// The form editor and the pick list in a real terminal: the formdemo tool
// under tmux, driven by typed keys, cursor keys and one xterm mouse report,
// showing the palette's colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/process.h"

namespace {

using kr::testing::HaveTmux;
using kr::testing::Tmux;

const std::string kDemo = std::string(KR_BIN_DIR) + "/../tools/formdemo";

// Bytes as tmux send-keys -H takes them.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    out += buf;
  }
  return out;
}

// The pane's line that holds `text`, with its colour escapes.
std::string LineWith(Tmux& t, const std::string& text) {
  for (const std::string& l : t.Lines(true))
    if (l.find(text) != std::string::npos) return l;
  return {};
}

TEST(FormDemoProcess, KeysAndAMouseClickEditTheFormAndChooseAnItem) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(kDemo.c_str(), X_OK), 0) << kDemo << " is not built";
  Tmux t(kDemo + "; echo exit=$?");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Multitasker?"));
  // The field being edited: white on blue (colour 2 on colour 3); the
  // numbers in magenta (colour 10), the labels in cyan (colour 1).
  const std::string first = LineWith(t, "Source Directory:");
  EXPECT_NE(first.find("\x1b[97m\x1b[44m C:\\KRBBS\\"), std::string::npos) << first;
  EXPECT_NE(first.find("\x1b[35m 1. \x1b[36mSource Directory:"), std::string::npos) << first;

  t.SendKeys("x");  // the first key replaces the directory
  t.SendKeys("Down");
  ASSERT_TRUE(t.WaitFor("(0-4)"));
  t.SendKeys("3");
  // A left click on row 6 (the choice field), pressed and released.
  t.Run("send-keys -H " + Hex("\x1b[<0;10;6M"));
  t.Run("send-keys -H " + Hex("\x1b[<0;10;6m"));
  ASSERT_TRUE(t.WaitFor("Multitasker? .................. No  \u2191\u2502\u2193"));
  t.SendKeys("Space");
  ASSERT_TRUE(t.WaitFor("Yes \u2191\u2502\u2193"));
  t.SendKeys("Enter");  // on the last field: done

  ASSERT_TRUE(t.WaitFor("A. Install New System"));
  t.SendKeys("Down");
  t.SendKeys("Down");
  bool lit = false;
  for (int i = 0; i < 100 && !lit; ++i) {
    lit = LineWith(t, "C. File Creation Only").find("\x1b[97m\x1b[44m  C. File Creation Only") != std::string::npos;
    if (!lit) usleep(20000);
  }
  EXPECT_TRUE(lit) << LineWith(t, "C. File Creation Only");
  t.SendKeys("Enter");

  ASSERT_TRUE(t.WaitFor("Result:"));
  EXPECT_TRUE(t.WaitFor("Result: X|3|Yes|3|40")) << t.Lines()[0];
  t.SendKeys("Enter");
  EXPECT_TRUE(t.WaitFor("exit=0"));
}

// A paste far past the PC's 15-key buffer, and past what the host holds
// before it stops reading the terminal for a while: every key arrives, in
// order. Ten letters and ten Backspaces, again and again, then DONE: a key
// lost or out of place would leave letters in the field.
TEST(FormDemoProcess, APasteOfThousandsOfKeysArrivesWholeAndInOrder) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(kDemo.c_str(), X_OK), 0) << kDemo << " is not built";
  Tmux t(kDemo + "; echo exit=$?");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.WaitFor("Multitasker?"));
  std::string paste;
  for (int i = 0; i < 300; ++i) paste += "ABCDEFGHIJ" + std::string(10, '\b');
  paste += "DONE";
  ASSERT_GT(paste.size(), 6000u);
  const std::string file = t.dir() + "/paste.txt";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(paste.data(), 1, paste.size(), f);
    std::fclose(f);
  }
  t.Run("load-buffer -b big " + file);
  t.Run("paste-buffer -b big -d");
  ASSERT_TRUE(t.WaitFor("Source Directory: ............. DONE", std::chrono::milliseconds(60000)))
      << LineWith(t, "Source Directory:");
  for (const std::string& l : t.Lines()) {
    if (l.find("Source Directory:") == std::string::npos) continue;
    EXPECT_EQ(l.find_first_not_of(' ', l.find("DONE") + 4), std::string::npos) << l;
  }
  t.SendKeys("Enter");
  t.SendKeys("Enter");
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("A. Install New System"));
  t.SendKeys("Enter");
  EXPECT_TRUE(t.WaitFor("Result: DONE|")) << t.Lines()[0];
  t.SendKeys("Enter");
  EXPECT_TRUE(t.WaitFor("exit=0"));
}

}  // namespace
