// A record file as another program may have left it: opened, its records
// read, one record allocated and the file closed.
#include <vector>

#include "doorkit/files/fileshare.h"
#include "fuzz/sim_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kr::fuzz::WriteScratch("DATA.DAT", data, size);
  const int code = kr::fuzz::RunDoor({}, [] {
    door::FileShareInit();
    door::RecFile f;
    door::RecFileAssign(f, "D:\\DATA.DAT");
    if (!door::RecFileOpen(f)) return;
    const int32_t count = door::RecFileRecordCount(f);
    std::vector<uint8_t> rec(f.recordSize);
    for (int32_t r = 1; r <= count && r <= 64; ++r) door::RecFileReadRec(f, r, rec.data());
    const int32_t got = door::RecFileAlloc(f);
    kr::fuzz::Require(got >= 1 && got <= door::RecFileRecordCount(f), "an allocated record lies in the file");
    door::RecFileClose(f);
  });
  // Done, or a read or write error (exit code 2).
  kr::fuzz::Require(code == 0 || code == 2, "an exit code of the record file");
  return 0;
}
