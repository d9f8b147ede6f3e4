// INSTALL.DAT as it lies on an installation disk.
#include <string_view>

#include "fuzz/sim_door.h"
#include "install/installdat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const install::InstallDat dat = install::ParseInstallDat(std::string_view(reinterpret_cast<const char*>(data), size));
  kr::fuzz::Require(dat.ok() || dat.entries.empty(), "an error gives no entries");
  kr::fuzz::Require(dat.entries.size() <= install::kMaxEntries, "the table holds the entries");
  for (const install::InstallDatEntry& e : dat.entries) {
    kr::fuzz::Require(e.description.size() <= install::kDescriptionMax, "a description within 30 characters");
    kr::fuzz::Require(e.archive.size() <= install::kFileNameMax, "an archive name within 12 characters");
    for (const std::string& f : e.files) kr::fuzz::Require(f.size() <= install::kFileNameMax, "a file name within 12");
  }
  return 0;
}
