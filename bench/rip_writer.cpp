// Encodes and packs the Reversi game screen's command mix (backdrop, dialog,
// buttons, grid, 64 pieces, scores: about 300 commands) into RIPscrip lines,
// and reports commands per second and sink calls per screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"

namespace {

using namespace door;

// The calls follow painting order: later shapes cover earlier ones, so the backdrop comes first
// and the pieces last. Everything from the dialog on is placed from x0, y0, w and h, so moving the
// frame moves its contents with it.
void DrawScreen() {
  // Backdrop.
  RipKillMouseFields();
  RipTextWindow(0, 0, 0, 0, 0, 0);
  RipViewport(0, 0, 639, 349);
  RipWriteMode(0);
  RipFillPattern(96, 148, 132, 100, 20, 148, 100, 7, 8);
  RipCurtainWipe(0, 334, 16);
  // Dialog frame, title bar and panel.
  const int x0 = 71, y0 = 37, w = 497, h = 275;
  RipFillStyle(1, 7);
  RipBar(x0, y0, x0 + w, y0 + h);
  // Each pass draws one ring of the bevel a pixel further in: the top edge runs from 71 to 568 at
  // i = 0 and from 73 to 566 at i = 2.
  for (int i = 0; i < 3; ++i) {
    RipColor(15);
    RipLine(x0 + i, y0 + i, x0 + w - i, y0 + i);
    RipLine(x0 + i, y0 + i, x0 + i, y0 + h - i);
    RipColor(8);
    RipLine(x0 + i, y0 + h - i, x0 + w - i, y0 + h - i);
    RipLine(x0 + w - i, y0 + i, x0 + w - i, y0 + h - i);
  }
  RipFontStyle(7, 0, 1, 0);
  RipButtonStyle(w - 8, 16, 2, 33024 + 32, 0, 15, 0, 15, 8, 4, 0, 0, 0, 0, 0);
  RipButton(x0 + 4, y0 + 4, 0, 0, 0, 0, 0, "<>Kestrune Orbflip");
  RipFillStyle(1, 2);
  RipBar(x0 + 64, y0 + 26, x0 + w - 116, y0 + h - 4);
  RipFontStyle(0, 0, 1, 0);
  RipButtonStyle(w + 4, 12, 2, 33024, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  RipButton(x0 - 2, y0 + h + 12, 0, 0, 0, 0, 0, "<>Initializing the Game");
  // Score boxes.
  RipButtonStyle(48, 60, 2, 33024, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  RipButton(x0 + 8, y0 + 40, 0, 0, 0, 0, 0, "");
  RipButton(x0 + 8, y0 + 140, 0, 0, 0, 0, 0, "");
  RipColor(0);
  RipFillStyle(1, 15);
  RipFilledOval(x0 + 32, y0 + 58, 17, 11);
  RipColor(15);
  RipFillStyle(1, 0);
  RipFilledOval(x0 + 32, y0 + 158, 17, 11);
  // Command buttons.
  static const char* const kButtons[] = {"<>About<>A",   "<>Help<>H",       "<>New<>N", "<>High Scores<>S",
                                         "<>Hinting<>I", "<>Redraw ^W<>^W", "<>Quit<>Q"};
  RipFontStyle(0, 0, 1, 0);
  RipButtonStyle(100, 14, 2, 10034, 3, 15, 0, 15, 8, 7, 0, 2, 14, 7, 0);
  int by = y0 + 26;
  for (const char* b : kButtons) {
    // b[2] is the first letter after the leading "<>", so a label needs at least three characters.
    // The seven buttons step down 31 pixels each, from y 63 to 249.
    RipButton(x0 + w - 104, by, 0, 0, b[2], 0, 0, b);
    by += 31;
  }
  // Grid.
  const int left = x0 + 66, top = y0 + 28;
  RipLineStyle(0, 0, 1);
  RipColor(8);
  // Only the seven inner lines are drawn each way. With left 137 and top 65 the cells of 39 by 27
  // cover x 137 to 448 and y 65 to 280.
  for (int i = 1; i < 8; ++i) RipLine(left, top + i * 27, left + 8 * 39 - 1, top + i * 27);
  for (int i = 1; i < 8; ++i) RipLine(left + i * 39, top, left + i * 39, top + 8 * 27 - 1);
  // Time button and the board's mouse field.
  RipFontStyle(0, 0, 1, 0);
  RipButtonStyle(100, 12, 2, 0x8100, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  RipButton(x0 + w + 12, y0 + h + 12, 0, 0, 0, 0, 0, "<>28 min");
  RipFlush();
  // The field covers exactly the 8 by 8 cells. The hex escape ends at '$', which is no hex digit,
  // so the text starts with the single byte 0Bh.
  RipMouse(0, left, top, left + 8 * 39 - 1, top + 8 * 27 - 1, 0, 0, 0, "\x0b$XY$");
  // Scores.
  RipFontStyle(0, 0, 2, 0);
  for (int k = 0; k < 2; ++k) {
    RipFillStyle(1, 7);
    // The box is filled before the number goes on top; k moves it 100 pixels down, from y 113 to y
    // 213.
    RipBar(x0 + 17, y0 + 76 + k * 100, x0 + 52, y0 + 94 + k * 100);
    RipColor(k == 0 ? 15 : 0);
    RipTextXY(x0 + 17, y0 + 76 + k * 100, k == 0 ? "32" : "32");
  }
  RipFlush();
  // A full board of pieces.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool white = (x + y) % 2 == 0;
      RipColor(white ? 0 : 15);
      RipFillStyle(1, white ? 15 : 0);
      // The centre is the middle of the cell: 156, 78 for the first piece and 429, 267 for the
      // last. Radii of 17 and 11 keep it inside the grid lines.
      RipFilledOval(left + x * 39 + 19, top + y * 27 + 13, 17, 11);
    }
  RipEndScene();
}

struct Totals {
  uint64_t bytes = 0, calls = 0, commands = 0;
};

void BM_OrbflipScreen(benchmark::State& state) {
  // One screen counted first: every command starts with "|", no text here
  // holds one.
  Totals once;
  RipWriterStart([&once](uint16_t n, const uint8_t* p) {
    once.bytes += n;
    ++once.calls;
    for (uint16_t i = 0; i < n; ++i) once.commands += p[i] == '|';
  });
  DrawScreen();

  Totals t;
  // A second start gives the timed loop a cheaper sink, without the byte scan, and leaves the
  // counts in once at exactly one screen.
  RipWriterStart([&t](uint16_t n, const uint8_t* p) {
    t.bytes += n;
    ++t.calls;
    benchmark::DoNotOptimize(p);
  });
  for (auto _ : state) DrawScreen();
  // The timed sink refers to the local t, so the writer is started afresh before this function
  // returns.
  RipWriterStart();

  // Commands are not counted while timing; every iteration draws the same screen, so 1000
  // iterations of 300 commands make 300000 items.
  state.SetItemsProcessed(int64_t(state.iterations() * once.commands));
  state.SetBytesProcessed(int64_t(t.bytes));
  state.counters["commands/screen"] = double(once.commands);
  state.counters["lines/screen"] = double(once.calls);
  state.counters["bytes/screen"] = double(once.bytes);
  state.counters["commands/s"] =
      benchmark::Counter(double(state.iterations() * once.commands), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrbflipScreen);

}  // namespace

BENCHMARK_MAIN();
