// A virtual machine whose drive C: is a fresh temporary directory.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/sim/virtual_machine.h"

namespace pc::dos::testing {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krdos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = std::filesystem::canonical(tmpl).string();
    Boot({{"KRPC_DRIVES", "C=" + root_}});
  }

  void TearDown() override {
    vm_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A fresh machine with these settings.
  void Boot(std::map<std::string, std::string> settings, MachineInfo info = {}) {
    vm_.reset();
    sim::SimConfig cfg;
    cfg.settings = std::move(settings);
    cfg.info = info;
    vm_ = std::make_unique<sim::VirtualMachine>(cfg);
  }

  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

  void Put(const std::string& rel, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << content;
  }

  std::string Get(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The names in a host directory, sorted.
  std::vector<std::string> Names(const std::string& rel = "") const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(rel.empty() ? root_ : Host(rel))) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Reads a whole DOS file through the service.
  std::string ReadAll(const std::string& dosPath) {
    uint16_t h = 0;
    EXPECT_EQ(Open(dosPath, kRead | kDenyNone, h), kOk) << dosPath;
    std::string out;
    char buf[256];
    uint16_t n = 0;
    while (Read(h, buf, sizeof buf, n) == kOk && n > 0) out.append(buf, n);
    Close(h);
    return out;
  }

  std::string root_;
  std::unique_ptr<sim::VirtualMachine> vm_;
};

}  // namespace pc::dos::testing
