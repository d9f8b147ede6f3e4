/*
 * Shows the help box and the about box on the caller's RIP screen and the local console, each
 * waiting on one key stream for both. The about box slides its text in, draws a logo from a table
 * of strokes and hides an animation behind its slogan button. The animation moves two pictures by
 * copying and pasting through the terminal's clipboard, the same place the dialog keeps the screen
 * beneath it. After an animation the dialog therefore cannot restore that screen, and AboutBox
 * tells its caller so.
 */
#include "doorkit/rip/helpabout.h"

#include <algorithm>
#include <array>
#include <memory>

#include "doorkit/comm/terminal.h"
#include "doorkit/rip/localdraw.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/runtime/console.h"

namespace door {

namespace {

constexpr uint8_t kSlowestFastLine = 6;  // speed codes from 6 up are faster than 2400 bps
constexpr int32_t kAboutPanelColour = 14;

bool FastLine() { return CallInfo().connectSpeed >= kSlowestFastLine; }

// Writes `text` centred on row `row` of the current text window.
void WriteCentred(int innerWidth, int row, std::string_view text) {
  // Columns count from 1: 11 characters in a width of 31 start at column 11. Text wider than the
  // window starts at column 1.
  pc::rt::GotoXY(std::max(1, (innerWidth - int(text.size())) / 2 + 1), row);
  pc::rt::Write(text);
}

// ---- the logo ----

// The logo as drawing steps relative to its top-left corner: a four-point
// star with a swept tail over the word KESTRUNE. The top-left 83 x 23
// pixels stay empty (the animation clears them), and so do the outer rows
// and columns, so the logo moves as a sprite without leaving a trail.
enum class Op : uint8_t { kLine, kBezier, kFill, kThick, kThin };
// How much of `p` counts depends on the step: a line reads two points, a curve four, a fill one,
// and the two thickness steps none.
struct Step {
  Op op;
  std::array<int16_t, 8> p;
};

// Narrows the numbers in one place, so the table can be written with plain integers; coordinates
// left out become 0.
constexpr std::array<int16_t, 8> P(int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0, int g = 0,
                                   int h = 0) {
  return {int16_t(a), int16_t(b), int16_t(c), int16_t(d), int16_t(e), int16_t(f), int16_t(g), int16_t(h)};
}

// Letters are drawn in cells 13 pixels wide and 13 high with a gap of 4,
// from (12, 46); W() takes y values relative to the letters' top row.
constexpr int kLetterTop = 46;
constexpr int Cell(int i) { return 12 + 17 * i; }
constexpr Step W(Op op, std::array<int16_t, 8> p) {
  // The odd positions are the y values. Unused ones are shifted too, which does no harm because
  // DrawMakerLogo does not read them for that step.
  for (size_t i = 1; i < p.size(); i += 2) p[i] = int16_t(p[i] + kLetterTop);
  return {op, p};
}
constexpr Op L = Op::kLine, B = Op::kBezier;

// The order matters: an outline has to be closed before its fill, which would otherwise run out
// over the panel. The last step brings back thin lines for whatever is drawn next.
constexpr Step kLogo[] = {
    // The star: eight edges, then filled.
    {Op::kThin, P()},
    {L, P(98, 1, 101, 7)},
    {L, P(101, 7, 112, 10)},
    {L, P(112, 10, 101, 13)},
    {L, P(101, 13, 98, 20)},
    {L, P(98, 20, 95, 13)},
    {L, P(95, 13, 84, 10)},
    {L, P(84, 10, 95, 7)},
    {L, P(95, 7, 98, 1)},
    {Op::kFill, P(98, 10)},
    // The tail sweeping up from the left into the star, filled.
    {B, P(4, 40, 40, 39, 76, 34, 93, 16)},
    {B, P(4, 40, 40, 47, 80, 42, 97, 19)},
    {L, P(93, 16, 97, 19)},
    {Op::kFill, P(57, 38)},
    // A small star to the right.
    {L, P(131, 22, 131, 32)},
    {L, P(126, 27, 136, 27)},
    {L, P(128, 24, 134, 30)},
    {L, P(128, 30, 134, 24)},
    // KESTRUNE in strokes three pixels wide.
    {Op::kThick, P()},
    // K
    W(L, P(Cell(0) + 1, 0, Cell(0) + 1, 12)),
    W(L, P(Cell(0) + 11, 0, Cell(0) + 2, 6)),
    W(L, P(Cell(0) + 2, 6, Cell(0) + 11, 12)),
    // E
    W(L, P(Cell(1) + 1, 0, Cell(1) + 1, 12)),
    W(L, P(Cell(1) + 1, 0, Cell(1) + 11, 0)),
    W(L, P(Cell(1) + 1, 6, Cell(1) + 9, 6)),
    W(L, P(Cell(1) + 1, 12, Cell(1) + 11, 12)),
    // S
    W(B, P(Cell(2) + 11, 1, Cell(2) + 5, -2, Cell(2) - 1, 4, Cell(2) + 6, 6)),
    W(B, P(Cell(2) + 6, 6, Cell(2) + 13, 8, Cell(2) + 7, 14, Cell(2) + 1, 11)),
    // T
    W(L, P(Cell(3), 0, Cell(3) + 12, 0)),
    W(L, P(Cell(3) + 6, 0, Cell(3) + 6, 12)),
    // R
    W(L, P(Cell(4) + 1, 0, Cell(4) + 1, 12)),
    W(L, P(Cell(4) + 1, 0, Cell(4) + 7, 0)),
    W(B, P(Cell(4) + 7, 0, Cell(4) + 13, 0, Cell(4) + 13, 6, Cell(4) + 7, 6)),
    W(L, P(Cell(4) + 1, 6, Cell(4) + 7, 6)),
    W(L, P(Cell(4) + 6, 6, Cell(4) + 11, 12)),
    // U
    W(L, P(Cell(5) + 1, 0, Cell(5) + 1, 8)),
    W(L, P(Cell(5) + 11, 0, Cell(5) + 11, 8)),
    W(B, P(Cell(5) + 1, 8, Cell(5) + 1, 13, Cell(5) + 11, 13, Cell(5) + 11, 8)),
    // N
    W(L, P(Cell(6) + 1, 0, Cell(6) + 1, 12)),
    W(L, P(Cell(6) + 11, 0, Cell(6) + 11, 12)),
    W(L, P(Cell(6) + 1, 0, Cell(6) + 11, 12)),
    // E
    W(L, P(Cell(7) + 1, 0, Cell(7) + 1, 12)),
    W(L, P(Cell(7) + 1, 0, Cell(7) + 11, 0)),
    W(L, P(Cell(7) + 1, 6, Cell(7) + 9, 6)),
    W(L, P(Cell(7) + 1, 12, Cell(7) + 11, 12)),
    {Op::kThin, P()},
};

// ---- the about text ----

void AboutText(const RipDialog& d, bool scrolling, std::string_view name, std::string_view version,
               std::string_view credit) {
  // The lines go in from top to bottom. A slide by copying moves everything from its target row
  // down, so it leaves finished lines above alone but would carry along anything already below.
  // That is why the fixed line and the slogan come last.
  const int32_t px = d.client.x, py = d.client.y;
  RipKillMouseFields();
  RipColor(1);
  ScrollInText(d, scrolling, px, py + 1, std::string(name) + " " + std::string(version));
  ScrollInText(d, scrolling, px, py + 13, credit);
  ScrollInText(d, scrolling, px, py + 42, kMakerContact1);
  ScrollInText(d, scrolling, px, py + 53, kMakerContact2);
  RipTextXY(px, py + 77, kMakerFixedLine);
  // The slogan is a button that sends "@"; "!" is special in RIP text.
  std::string slogan;
  for (char c : kMakerSlogan) {
    if (c == '!') slogan += '\\';
    slogan += c;
  }
  // The style carries the button's size, so the call below passes zeros for the second corner.
  RipButtonStyle(d.client.width, 10, 2, 1312, 3, 4, 1, 15, 8, 14, 0, 0, 15, 7, 0);
  RipButton(px, py + 64, 0, 0, 0, 0, 0, "<>\"" + slogan + "\"<>@");
}

// Needed after each AboutText, which removes the mouse fields and the earlier Ok button's with
// them.
void AboutOkButton(const RipDialog& d) {
  RipFontStyle(0, 0, 1, 0);
  DrawOkButton(d, 15);
  RipEndScene();
}

// ---- the hidden animation ----

struct Sprite {
  // Where the picture stands now on the caller's screen, and its size; Move keeps the position up
  // to date.
  int32_t x, y, w, h;
};

// One run of the animation on the about box's panel. It overwrites the terminal's clipboard, and
// with it the dialog's saved screen. The dialog is held by reference and must outlive it.
class Animation {
 public:
  explicit Animation(RipDialog& d)
      : d_(d),
        px_(d.client.x),
        py_(d.client.y),
        pw_(d.client.width),
        ph_(d.client.height),
        homeY_(py_ + ph_ - 70),
        icon_{px_ + 2, homeY_, 134, 70},
        logo_{px_ + 156, py_ + 1, 156, 63} {}

  void Run(std::string_view name, std::string_view version, std::string_view credit) {
    // Wipes the text but leaves the logo standing, since the logo is the sprite that moves first.
    ClearPanel();
    RipLoadIcon(icon_.x, icon_.y, 1, 0, 36, kMakerIcon);
    RipFlush();

    while (logo_.y + logo_.h < py_ + ph_) Move(logo_, logo_.x, logo_.y + 1);
    Sparkle();
    Jiggle();

    while (icon_.y > py_) MoveIcon(icon_.x + 3, icon_.y - 2);
    Sparkle();
    Jiggle();
    while (icon_.x > px_) MoveIcon(icon_.x - 2, icon_.y);
    Sparkle();
    Jiggle();
    // Two bounces. From the top the icon drops by 3 until MoveIcon stops it one pixel below home,
    // then rises by 4 until it is stopped at the panel's edge, so both loops end although the
    // steps do not divide the distance.
    for (int i = 0; i < 2; ++i) {
      while (icon_.y < homeY_) MoveIcon(icon_.x, icon_.y + 3);
      while (icon_.y > py_) MoveIcon(icon_.x, icon_.y - 4);
    }
    Sparkle();

    Phaser();
    ColourWave();
    Wipe();

    RipColor(0);
    Sparkle();
    // The icon moved last, so the clipboard does not hold the logo. The next Move of the logo
    // copies it afresh and picks up this clean drawing.
    RestoreLogo();
    while (logo_.y > py_ + 1) Move(logo_, logo_.x, logo_.y - 1);
    ClearPanel();
    // Written in place this time, without sliding: the logo is already back, and a copy across the
    // panel would drag it along.
    AboutText(d_, false, name, version, credit);
    AboutOkButton(d_);
  }

 private:
  // Three bars cover the panel around the logo at its home place, 156 pixels in. The first may
  // reach column 238 because the logo's top-left 83 pixels are empty: 156 + 83 - 1 = 238. Called
  // with the logo elsewhere, it would cut into it.
  void ClearPanel() {
    RipFillStyle(1, 14);
    RipBar(px_, py_, px_ + 238, py_ + 22);
    RipBar(px_, py_, px_ + 155, py_ + ph_ - 1);
    RipBar(px_, py_ + 61, px_ + pw_ - 1, py_ + ph_ - 1);
  }

  // A sprite moves by a copy to the clipboard (when the clipboard holds the
  // other one) and a paste at its new place.
  void Move(Sprite& s, int32_t x, int32_t y) {
    // The picture is taken off the screen, so whatever was drawn over the sprite comes along, but
    // only when the other sprite moved in between. Otherwise the older copy is pasted again.
    if (clipboard_ != &s) {
      RipGetImage(s.x, s.y, s.x + s.w - 1, s.y + s.h - 1, 0);
      clipboard_ = &s;
    }
    // The old place is not cleared; the paste itself has to cover it, which works for the logo's
    // one-pixel steps because its border is empty.
    RipPutImage(x, y, 0, 0);
    s.x = x;
    s.y = y;
  }

  // The icon stays within the panel's top and left edges and one pixel
  // below its home.
  void MoveIcon(int32_t x, int32_t y) { Move(icon_, std::max(x, px_), std::clamp(y, py_, homeY_ + 1)); }

  // Each round ends where it began, so the loops in Run can count on the icon's position.
  void Jiggle() {
    for (int i = 0; i < 6; ++i) {
      const int32_t x = icon_.x, y = icon_.y;
      MoveIcon(x + 1, y);
      MoveIcon(x + 1, y + 1);
      MoveIcon(x, y);
      RipBlip();
    }
    RipFlush();
  }

  // Nine strokes through the logo's star in the current colour; they follow the logo to wherever
  // it stands.
  void Star() {
    static constexpr int16_t kStar[9][4] = {
        {98, 20, 98, 0},  {83, 9, 113, 9},  {93, 5, 103, 14}, {93, 13, 103, 6}, {95, 4, 101, 15},
        {95, 15, 100, 5}, {91, 8, 104, 11}, {90, 12, 105, 7}, {96, 9, 98, 9},
    };
    for (const auto& l : kStar) RipLine(logo_.x + l[0], logo_.y + l[1], logo_.x + l[2], logo_.y + l[3]);
  }

  // Every sparkle ends in colour 12, which would leave the logo's star
  // light red: the logo is put back as it was drawn, on a clean panel.
  void RestoreLogo() {
    RipFillStyle(1, kAboutPanelColour);
    RipBar(logo_.x, logo_.y, logo_.x + logo_.w - 1, logo_.y + logo_.h - 1);
    DrawMakerLogo(logo_.x, logo_.y);
    RipFlush();
  }

  void Sparkle() {
    const bool fast = FastLine();
    // A round is nine lines per colour, so a fast line gets 7 * 3 * 9 = 189 lines and a slow one 2
    // * 2 * 9 = 36.
    for (int i = 0; i < (fast ? 7 : 2); ++i) {
      if (fast) {
        RipColor(6);
        Star();
      }
      RipColor(4);
      Star();
      RipColor(12);
      Star();
    }
    RipFlush();
  }

  void Beam() {
    static constexpr int16_t kBeams[4][8] = {
        {418, 156, 529, 8, 288, 29, 221, 164},
        {416, 157, 0, 163, 121, 65, 220, 165},
        {411, 159, 558, 270, 0, 311, 220, 166},
        {411, 157, 350, 138, 288, 186, 222, 166},
    };
    // Takes the next curve on each call and starts over after four. Phaser calls this four times,
    // so each curve is seen once. The points are screen positions, not relative to the panel.
    const auto& b = kBeams[beam_++ % 4];
    // Relies on the XOR mode Phaser has set; in the normal mode the second drawing would leave the
    // curve standing.
    RipBezier(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], 127);
    if (RipRevisionAtLeast(1, 53)) {
      RipPhaser();
    } else {
      RipMusic();
    }
    RipBezier(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], 127);  // XOR: drawn again, gone
    RipFlush();
  }

  void Phaser() {
    RipWriteMode(1);
    RipLineStyle(0, 0, 3);
    struct Series {
      int repeats, pairs, amplitude;
    };
    // The shaking grows from series to series: 1 * 2 * 3 = 6 swings of one pixel, then 18 of two,
    // then 36 of four.
    for (Series s : {Series{1, 2, 1}, Series{2, 3, 2}, Series{3, 4, 4}}) {
      Beam();
      for (int r = 0; r < s.repeats; ++r) {
        for (int pair = 1; pair <= s.pairs; ++pair) {
          for (int k = 0; k < 3; ++k) {
            const int32_t x = icon_.x, y = icon_.y;
            MoveIcon(x + s.amplitude, y);
            MoveIcon(x, y);
          }
          if (pair % 2 == 0) RipBlip();
        }
      }
      RipFlush();
    }
    Beam();
    // Back to plain drawing and thin lines, or the later fills, text and logo would be combined
    // with what is on the screen.
    RipWriteMode(0);
    RipLineStyle(0, 0, 1);
  }

  void ColourWave() {
    static constexpr uint8_t kColours[5] = {6, 4, 9, 10, 12};
    static constexpr int16_t kPoints[5][2] = {{66, 55}, {107, 57}, {44, 32}, {113, 49}, {28, 53}};
    for (int step = 1; step <= 17; ++step) {
      for (int i = 1; i <= 5; ++i) {
        // Colour i is active for the five steps from 3i - 2 to 3i + 2 and visits one point in
        // each. In step 4 the first colour is at its fourth point while the second begins at the
        // first, so the colours chase each other through the icon.
        if (step < 3 * i - 2 || step > 3 * i + 2) continue;
        const auto& pt = kPoints[(step - (3 * i - 2)) % 5];
        RipFillStyle(1, kColours[i - 1]);
        // The points are relative to the panel's corner, which fits because Run has brought the
        // icon there by now. The fill stops at colour 14, the panel's own.
        RipFloodFill(px_ + pt[0], py_ + pt[1], 14);
      }
      RipBlip();
      RipFlush();
    }
  }

  void Wipe() {
    RipColor(14);
    for (int pass = 0; pass < 5; ++pass) {
      // Each pass paints every fifth row in the panel's colour, starting one row lower than the
      // pass before; after five passes all 70 rows are gone.
      for (int r = pass; r < icon_.h; r += 5) RipLine(icon_.x, icon_.y + r, icon_.x + 134, icon_.y + r);
      if (FastLine()) RipBlip();
      RipFlush();
    }
    if (RipRevisionAtLeast(1, 53)) {
      RipAlarm();
    } else {
      RipBlip();
    }
    RipFlush();
  }

  RipDialog& d_;
  const int32_t px_, py_, pw_, ph_;
  // Must stay declared before icon_, whose starting position is computed from it.
  const int32_t homeY_;
  Sprite icon_, logo_;
  const Sprite* clipboard_ = nullptr;
  int beam_ = 0;
};

}  // namespace

// Slides a line up from near the panel's bottom to targetY, or writes it there at once when
// `scrolling` is off.
void ScrollInText(const RipDialog& panel, bool scrolling, int32_t x, int32_t targetY, std::string_view text) {
  if (!scrolling) {
    RipTextXY(x, targetY, text);
    return;
  }
  const RipDialog::Rect& p = panel.client;
  int32_t step = CallInfo().connectSpeed < kSlowestFastLine ? 4 : 1;
  // A slow line moves in steps of 4 to send fewer commands. For a target 42 below the panel's top
  // it starts at 73 and has 31 to go; a target lower than the start is written in place.
  int32_t y = std::max(p.y + 77 - step, targetY);
  RipTextXY(x, y, text);
  const bool copies = RipTerminalForm().copiesRegions;
  if (!copies && y > targetY) RipFillStyle(1, kAboutPanelColour);
  while (y > targetY) {
    // The last step is cut to what is left, so the text lands exactly on its row: 31 pixels are
    // seven steps of 4 and one of 3.
    step = std::min(step, y - targetY);
    if (copies) {
      // The whole width below the target moves up, not just this line, so nothing that should stay
      // put may be there yet.
      RipCopyRegion(p.x, targetY + step, p.x + p.width, p.y + p.height, 0, targetY);
    } else {
      // The same slide without copying: the line is wiped off the panel
      // and written one step higher, both on one line of output, so that
      // the terminal never shows the panel without it; it ends where the
      // copies leave it.
      RipBeginOneLine();
      RipBar(x, y, x + 8 * int32_t(text.size()) - 1, y + kRipTextRow - 1);
      RipTextXY(x, y - step, text);
      RipEndOneLine();
    }
    y -= step;
  }
}

void DrawMakerLogo(int32_t x, int32_t y) {
  RipColor(0);
  // Fill, lines and the border of the flood fills all use colour 0; an outline in another colour
  // would not hold the fill in.
  RipFillStyle(1, 0);
  for (const Step& s : kLogo) {
    const auto& p = s.p;
    switch (s.op) {
      case Op::kLine:
        RipLine(x + p[0], y + p[1], x + p[2], y + p[3]);
        break;
      case Op::kBezier:
        RipBezier(x + p[0], y + p[1], x + p[2], y + p[3], x + p[4], y + p[5], x + p[6], y + p[7], 24);
        break;
      case Op::kFill:
        RipFloodFill(x + p[0], y + p[1], 0);
        break;
      case Op::kThick:
        RipLineStyle(0, 0, 3);
        break;
      case Op::kThin:
        RipLineStyle(0, 0, 1);
        break;
    }
  }
}

void HelpBox(std::string_view title, int count, int width, const std::vector<std::string>& lines) {
  TimeLimit& limit = CallTimeLimit();
  limit.ShowOff();
  // Keeps the loops within `lines` whatever count is passed: 10 with seven lines shows seven, and
  // a negative count shows none.
  const int n = std::clamp(count, 0, int(lines.size()));
  std::unique_ptr<RipDialog> dialog;
  if (CallInfo().ripActive) {
    RipKillMouseFields();
    // Of the 56 extra pixels the frame, the panel and the insets below use 49, so `width`
    // characters of 8 pixels fit with 7 to spare.
    dialog = std::make_unique<RipDialog>(title, int16_t(8 * width + 56), int16_t(12 * n + 31));
    RipDialog& d = *dialog;
    d.flags |= kDialogSaveMouseFields;
    d.UseBoxTitle();
    d.Draw();
    d.Shrink(11, -2, 11, 18);
    RipFontStyle(0, 0, 1, 0);
    d.Panel(1);
    d.Shrink(4, 2, 8, 0);
    RipClientText text(d);
    RipColor(14);
    for (int i = 0; i < n; ++i) text.Line(lines[size_t(i)]);
    text.End();
    DrawOkButton(d, 10);
    RipEndScene();
  }

  LocalBox box;
  {
    LocalDrawScope draw;
    box.Open(width + 4, n + 2, title, LocalColours().helpWindow);
    for (int i = 0; i < n; ++i) {
      // The line break goes before each line but the first. One after the last line would scroll
      // the window, which is just as high as the text.
      if (i > 0) pc::rt::Write("\r\n");
      pc::rt::Write(" " + lines[size_t(i)]);
    }
    pc::rt::Window(1, 1, 80, 24);
  }
  GetKey();
  {
    LocalDrawScope draw;
    box.Close();
  }
  limit.ShowOn();
  if (dialog) dialog->Done();
}

// Returns true when the caller's screen needs no redrawing on account of the animation, and false
// when the animation ran and the box was left standing.
bool AboutBox(std::string_view name, std::string_view version, std::string_view credit) {
  const bool rip = CallInfo().ripActive;
  const bool localWindow = !Profile().aboutOnStatusRow;
  const std::string title = "About " + std::string(name);
  std::unique_ptr<RipDialog> dialog;
  if (rip) {
    // The animation and the logo count on this size: after the title, the shrinking and the panel,
    // 313 by 86 pixels remain, which holds the logo at 156 with its width of 156.
    dialog = std::make_unique<RipDialog>(title, int16_t(342), int16_t(143));
    RipDialog& d = *dialog;
    // The puzzle game saves the caller's mouse fields in its own loop.
    d.flags |= localWindow ? kDialogSaveArea | kDialogSaveMouseFields : kDialogSaveArea;
    d.UseBoxTitle();
    d.Draw();
    d.Shrink(6, 0, 6, 24);
    RipFontStyle(0, 0, 1, 0);
    d.Panel(14);
    d.Shrink(2, 0, 0, 0);
    AboutText(d, true, name, version, credit);
    // Drawn after the text has slid in, because a slide by copying would carry the logo up with
    // it.
    DrawMakerLogo(d.client.x + 156, d.client.y + 1);
    AboutOkButton(d);
  }

  LocalBox box;
  if (!localWindow) {
    WriteStatusRow(title);
  } else {
    LocalDrawScope draw;
    const WindowColours& c = LocalColours().choiceWindow;
    box.Open(int(name.size()) + 23, 13, title, c);
    const int inner = box.InnerWidth();
    WriteCentred(inner, 2, std::string(name) + " " + std::string(version));
    WriteCentred(inner, 4, credit);
    WriteCentred(inner, 6, kMakerContact1);
    WriteCentred(inner, 7, kMakerContact2);
    // Only the slogan's row changes colour. ClrEol fills the full row with the new background
    // before the text is centred on it, and the attribute is put back for the line below.
    const uint8_t inside = pc::rt::TextAttr();
    pc::rt::SetTextAttr(uint8_t((pc::rt::Blue << 4) | pc::rt::Yellow));
    pc::rt::GotoXY(1, 9);
    pc::rt::ClrEol();
    WriteCentred(inner, 9, "\"" + std::string(kMakerSlogan) + "\"");
    pc::rt::SetTextAttr(inside);
    WriteCentred(inner, 11, kMakerFixedLine);
    pc::rt::Window(1, 1, 80, 24);
  }

  TimeLimit& limit = CallTimeLimit();
  bool animated = false;
  uint8_t key = 0;
  // "@" comes from the slogan button or the keyboard and does not close the box; any other key
  // does. Without a RIP screen it is simply ignored.
  do {
    limit.ShowOff();
    key = GetKey();
    if (key == '@' && rip) {
      RipFileQuery(0, 0, kMakerIconFile);
      RipFlush();
      // The terminal's reply to the file query arrives as a key. Only "1" starts the animation, so
      // a caller without the icon file just stays in the box.
      if (GetKey() == '1') {
        Animation(*dialog).Run(name, version, credit);
        animated = true;
      }
    }
    limit.ShowOn();
  } while (key == '@');

  // After an animation the clipboard holds a sprite instead of the saved screen, and Done would
  // paste that over the caller's picture.
  if (dialog && !animated) dialog->Done();
  if (localWindow) {
    LocalDrawScope draw;
    box.Close();
  }
  return !animated;
}

}  // namespace door
