#include "doorkit/startup/status.h"

#include <string>

#include "doorkit/comm/terminal.h"
#include "pc/runtime/console.h"

namespace door {

namespace {
LocalStatusPlace g_field;
}

LocalStatusPlace& LocalStatusField() { return g_field; }
void StatusStart() { g_field = LocalStatusPlace{}; }

// The host's video hooks are swapped out for a RIP caller only: a caller
// without RIPscrip sees the local screen through them, status line and all.
void ShowLocalStatus(std::string_view text) {
  ToggleHostVideoHooks();
  pc::rt::GotoXY(g_field.column, g_field.row);
  pc::rt::ClrEol();
  const int blanks = (int(g_field.width) - int(text.size())) / 2;
  if (blanks > 0) pc::rt::Write(std::string(size_t(blanks), ' '));
  pc::rt::Write(text);
  ToggleHostVideoHooks();
}

}  // namespace door
