// A window closing for a text caller whose line is held up waits for the
// caller; a signal must not end the program there (an exception leaving
// the destructor that closes the window would abort the process). The
// closing holds halts back: no wait inside it is a point where the program
// may be ended, and the next wait after it is.
#include <gtest/gtest.h>

#include "doorkit/rip/localcon.h"
#include "doorkit/rip/localdraw.h"
#include "localcon_fixture.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"
#include "pc/sim/virtual_machine.h"

namespace door {
namespace {

namespace rt = pc::rt;
using testing::Caller;
using testing::MirrorPc;

struct Waits {
  int held = 0, haltable = 0;
};

TEST(LocalWindowHalt, ClosingOverAHeldUpLineHoldsHaltsBackUntilTheScreenIsBack) {
  struct Case {
    const char* name;
    bool byDestructor;  // the window deleted (unwinding, a scope's end) or closed
  } cases[] = {{"closed", false}, {"deleted", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MirrorPc pc(Caller::kText, /*hardwareFlow=*/true);
    Waits during, after;
    pc.Run([&] {
      bool closing = false, closed = false;
      pc::Registration probe = pc::M().AddIdleWork([&] {
        Waits* w = closing ? &during : closed ? &after : nullptr;
        if (w) ++(rt::HaltAllowedHere() ? w->haltable : w->held);
      });
      rt::TextBackground(rt::Blue);
      rt::ClrScr();
      pc.Sent();
      LocalWindow* window = new LocalWindow;
      {
        LocalDrawScope draw;
        window->Open(-1, -1, 70, 20, "Help", 1, WindowColours{15, 1, 14, 1}, 2, 2, true);
      }
      pc.Sent();
      // The caller's side holds the line (CTS down) for a second.
      pc.line.SetCts(false);
      pc::Registration resume =
          pc::M().ScheduleAt(pc::M().Now() + pc::sim::Millis(1000), [&] { pc.line.SetCts(true); });
      closing = true;
      {
        LocalDrawScope draw;
        if (c.byDestructor)
          delete window;
        else
          window->Close();
      }
      closing = false;
      closed = true;
      pc::M().Idle();
    });
    EXPECT_GT(during.held, 0) << "the closing never waited for the line";
    EXPECT_EQ(during.haltable, 0);
    EXPECT_GT(after.haltable, 0);
  }
}

}  // namespace
}  // namespace door
