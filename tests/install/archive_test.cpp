// Installation archives run as host programs through DOS's exec, in the
// target directory, with the start-up vectors in force and the video BIOS
// silenced.
#include "install/archive.h"

#include <gtest/gtest.h>

#include "install/directories.h"
#include "pc/bios/video.h"
#include "pc/machine/machine.h"
#include "tests/install/install_fixture.h"

namespace install {
namespace {

using namespace install::testing;

class ArchiveTest : public InstallTest {};

TEST_F(ArchiveTest, RunsInTheTargetWithStartVectorsAndNoVideo) {
  Put("a", "unpack.run", "#!/bin/sh\necho made > MADE.TXT\n", true);
  pc::Regs screenWrite;
  screenWrite.ax = 0x0E41;  // teletype 'A'
  pc::FarPtr start23{}, during23{}, own23{};
  std::string before, after;
  ASSERT_EQ(RunInstaller("A:\\INSTALL.EXE", {},
                         [&] {
                           start23 = pc::dos::GetVector(0x23);
                           NoteStartVectors();
                           // The installer's own Ctrl-C handler, taken after start.
                           pc::VectorHook own(pc::M(), 0x23, [](pc::Regs&) {});
                           own23 = own.address();
                           // What an archive would do: write on the screen while it runs.
                           pc::VectorHook execWatch(pc::M(), 0x21, [&](pc::Regs& r) {
                             if ((r.ax >> 8) == 0x4B) {
                               during23 = pc::dos::GetVector(0x23);
                               pc::Intr(0x10, screenWrite);
                             }
                             execWatch.Chain(r);
                           });
                           ASSERT_TRUE(EnterOrCreateDirectory("C:\\BBS"));
                           before = vm_.screen().Text(0, 0, 80);
                           EXPECT_EQ(RunArchive("A:\\UNPACK.RUN"), 0);
                           EXPECT_EQ(pc::dos::GetVector(0x23), own23);
                           after = vm_.screen().Text(0, 0, 80);
                           EXPECT_EQ(RunArchive("A:\\MISSING.RUN"), pc::dos::kFileNotFound);
                         }),
            0);
  EXPECT_EQ(during23, start23);
  EXPECT_NE(during23, own23);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(Exists("c", "BBS/MADE.TXT"));
}

}  // namespace
}  // namespace install
