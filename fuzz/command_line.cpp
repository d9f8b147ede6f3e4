// The door's command line: the input split at NUL bytes into arguments.
#include "doorkit/startup/cmdline.h"
#include "fuzz/sim_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 32; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += char(data[i]);
  }
  const int code = kr::fuzz::RunDoor(args, [] {
    door::ParseCommandLine();
    kr::fuzz::CheckCallInfo();
    const std::string& path = door::CallInfo().dropFilePath;
    // A path cut at its 255 characters may lose the backslash, as any text
    // longer than its field is cut.
    kr::fuzz::Require(path.empty() || path.back() == '\\' || path.size() == door::kDropPathMax,
                      "a drop-file path ends in a backslash");
  });
  kr::fuzz::Require(code == 0 || code == 1, "parsed, or the usage");
  return 0;
}
