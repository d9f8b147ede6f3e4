// The high-score table on the caller's RIP screen and on the local console.
#include <memory>
#include <string>
#include <vector>

#include "doorkit/comm/terminal.h"
#include "doorkit/files/hiscore.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/localdraw.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/runtime/console.h"

namespace door {

namespace {

constexpr uint8_t kRipEntryColour = 14;
constexpr uint8_t kRipHighlightColour = 11;
constexpr int16_t kRipBoxHeight = 154;
constexpr int16_t kRipHeaderRoom = 6;  // pixels between the header's row and the panel
// Widens the box so that the last column stands as far from the panel's
// right edge as the first character from its left (the inset and the
// blank each line starts with).
constexpr int16_t kRipRightMargin = 12;
constexpr int kLocalBoxHeight = 14;

bool IsNewEntry(const HiScore& hs, int table, int place) {
  return hs.lastPlace != 0 && hs.lastPlace == place && hs.lastTable == table;
}

// The table's lines: place and text, empty places left out.
struct Line {
  int place;
  std::string text;
};

std::vector<Line> TableLines(HiScore& hs, int table, const HiScoreFormatLine& formatLine) {
  std::vector<Line> lines;
  for (int place = 1; place <= kHiScorePlaces; ++place) {
    HiScoreEntry e = HiScoreReadEntry(hs, table, place);
    if (e.empty()) continue;
    std::string text;
    formatLine(text, e);
    lines.push_back({place, " " + text});
  }
  return lines;
}

std::unique_ptr<RipDialog> ShowRipTable(const HiScore& hs, int table, const std::vector<Line>& lines,
                                        std::string_view title, std::string_view header) {
  auto dialog =
      std::make_unique<RipDialog>(title, int16_t((header.size() + 1) * 8 + 40 + kRipRightMargin), kRipBoxHeight);
  RipDialog& d = *dialog;
  // The table can be asked for in the middle of a game: keep what it covers,
  // so that closing it gives the caller the board back.
  d.flags |= kDialogSaveArea | kDialogSaveMouseFields;
  d.UseBoxTitle();
  d.Draw();
  // The board's fields are saved, and off while the table covers them, so
  // a click on the table does not play on the board beneath.
  RipKillMouseFields();
  // The list panel starts low enough that the header line above it stays
  // clear of its sunken border; the Ok button keeps its place below.
  d.Shrink(11, 12 + kRipHeaderRoom, 11, 18);
  RipFontStyle(0, 0, 1, 0);
  d.Panel(1);
  d.Shrink(4, 2, 8, 0);
  // The header sits on the dialog's surface above the panel.
  RipColor(0);
  RipTextXY(d.client.x, int16_t(d.client.y - 10 - kRipHeaderRoom), EscapeRipText(" " + std::string(header)));
  RipClientText text(d);
  for (const Line& l : lines) {
    bool mark = IsNewEntry(hs, table, l.place);
    RipColor(mark ? kRipHighlightColour : kRipEntryColour);
    text.Line(EscapeRipText(l.text));
  }
  text.End();
  DrawOkButton(d, 10);
  RipEndScene();
  return dialog;
}

// One entry's line on the local screen, this run's new entry in the
// highlight colour.
void WriteEntry(const HiScore& hs, int table, const Line& l) {
  const uint8_t normal = pc::rt::TextAttr();
  if (IsNewEntry(hs, table, l.place)) pc::rt::TextColor(LocalColours().scoreHighlight);
  pc::rt::Write(l.text);
  pc::rt::SetTextAttr(normal);
}

void WriteLocalTable(const HiScore& hs, int table, const std::vector<Line>& lines, std::string_view header) {
  pc::rt::Write(" " + std::string(header));
  pc::rt::GotoXY(1, 3);
  for (const Line& l : lines) {
    WriteEntry(hs, table, l);
    if (l.place < kHiScorePlaces) pc::rt::Write("\r\n");
  }
}

}  // namespace

void HiScoreShow(HiScore& hs, bool plainLocal, int table, const HiScoreFormatLine& formatLine, std::string_view title,
                 std::string_view header) {
  const std::vector<Line> lines = TableLines(hs, table, formatLine);
  std::unique_ptr<RipDialog> dialog;
  if (CallInfo().ripActive) dialog = ShowRipTable(hs, table, lines, title, header);

  LocalBox box;
  if (!Profile().plainLocalScores) {
    // Drawn with the mirror off and then sent as changed cells, so that a
    // text caller, whose only picture this is, sees the table too.
    LocalDrawScope draw;
    box.Open(int(header.size()) + 4, kLocalBoxHeight, title, LocalColours().scoreWindow);
    WriteLocalTable(hs, table, lines, header);
    pc::rt::Window(1, 1, 80, 24);
  } else if (plainLocal) {
    // A guarded write: a RIP caller under the host must not get these lines
    // as text, while a text caller's only picture is this screen.
    pc::rt::ScreenRows rows;
    ToggleHostVideoHooks();
    pc::rt::Window(1, 1, 80, 24);
    pc::rt::ClrScr();
    pc::rt::WriteLn(title);
    pc::rt::WriteLn(header);
    for (const Line& l : lines) {
      WriteEntry(hs, table, l);
      pc::rt::WriteLn();
    }
    pc::rt::GotoXY(1, 24);
    pc::rt::Write("Press any key to continue...");
    ToggleHostVideoHooks();
  }

  TimeLimit& limit = CallTimeLimit();
  limit.ShowOff();
  GetKey();
  limit.ShowOn();
  {
    LocalDrawScope draw;
    box.Close();
  }
  if (dialog) dialog->Done();
}

}  // namespace door
