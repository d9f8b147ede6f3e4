#include "games/common/game_screen.h"

#include <string>

#include "doorkit/comm/mouse.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/timers.h"
#include "pc/runtime/console.h"

namespace games {

uint16_t VersionTitleFont() { return door::RipRevisionAtLeast(1, 53) ? 7 : 1; }

BoardClient DrawGameDialog(const GameDialogSpec& spec) {
  door::RipDialog d(spec.title, spec.width, spec.height);
  d.titleColours[0] = 15;  // label
  d.titleColours[1] = 0;   // label shadow
  d.titleColours[4] = 4;   // surface
  d.titleStyle |= 32;
  d.titleFont = spec.titleFont;
  d.Draw();
  d.Shrink(spec.shrinkLeft, spec.shrinkTop, spec.shrinkRight, spec.shrinkBottom);
  d.Panel(spec.panelColour);
  return BoardClient{d.client.x, d.client.y, d.client.width, d.client.height};
}

void SendMessageBar(const BoardClient& c, std::string_view label) {
  door::RipFontStyle(0, 0, 1, 0);
  door::RipButtonStyle(c.width + 4, 12, 2, 33024, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  door::RipButton(c.x0 - 2, c.y0 + c.height + 12, 0, 0, 0, 0, 0, "<>" + std::string(label));
}

void DrawSideButtons(std::span<const ButtonSpec> buttons, int32_t x, int32_t y, int32_t length, int32_t height,
                     int32_t gap, int32_t labelColour, int32_t underlineColour) {
  door::ButtonList list;
  for (const ButtonSpec& b : buttons) AddButton(list, b, 0);
  door::RipFontStyle(0, 0, 1, 0);
  door::RipButtonStyle(100, height, 2, 10034, 3, labelColour, 0, 15, 8, 7, 0, 2, underlineColour, 7, 0);
  list.Draw(true, x, y, length, 100, height, gap);
}

void PlaceTimeLeft(int32_t x, int32_t y) {
  door::TimeLimit& limit = door::CallTimeLimit();
  limit.Place(int16_t(x), int16_t(y), 100, 12);
  limit.Refresh();
}

std::optional<PixelPoint> ReadPointerReport(const std::function<uint8_t()>& next) {
  auto number = [&](int& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = next();
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  PixelPoint p;
  if (!number(p.x) || next() != ':' || !number(p.y)) return std::nullopt;
  return p;
}

std::optional<Step> CursorKeyStep(uint8_t key) {
  switch (key) {
    case 200:
    case 5:
      return Step{0, -1};
    case 208:
    case 24:
      return Step{0, +1};
    case 203:
    case 19:
      return Step{-1, 0};
    case 205:
    case 4:
      return Step{+1, 0};
    default:
      return std::nullopt;
  }
}

void PutText(int column, int row, uint8_t attr, std::string_view text) {
  const uint8_t saved = pc::rt::TextAttr();
  pc::rt::GotoXY(column, row);
  pc::rt::SetTextAttr(attr);
  pc::rt::Write(text);
  pc::rt::SetTextAttr(saved);
}

void DrawLevelName(std::string_view name) { PutText(58 + (19 - int(name.size())) / 2, 3, Attr(15, 0), name); }

void DrawLocalButtons(const door::LocalButtonColours& colours, std::span<const LocalButtonSpec> buttons) {
  if (door::HotRegionList* regions = door::CurrentHotRegions()) door::ClearHotRegions(*regions);
  door::LocalColours().button = colours;
  for (const LocalButtonSpec& b : buttons) door::DrawLocalButton(60, b.row, 13, b.hot, b.key, b.label);
}

namespace {
int g_hooksDepth = 0;
}  // namespace

VideoHooksToggled::VideoHooksToggled() {
  if (g_hooksDepth++ == 0) door::ToggleHostVideoHooks();
}
VideoHooksToggled::~VideoHooksToggled() {
  if (--g_hooksDepth == 0) door::ToggleHostVideoHooks();
}

void MirrorOff::Swap() {
  const door::CallInfoRecord& ci = door::CallInfo();
  if (!ci.remote || ci.ripActive) return;
  if (ci.underHost) {
    door::SwapHostVideoHooks();
  } else if (door::RemoteConsoleInstalled()) {
    door::SwapRemoteConsoleVectors();
  }
}

}  // namespace games
