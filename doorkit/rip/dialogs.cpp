/*
 * Draws framed boxes and button rows on the caller's RIP screen with text counterparts on the
 * local console, and asks a question on both at once. A RipDialog keeps a client rectangle that
 * starts as the whole box and is cut down as parts are drawn, so the order of Draw, Shrink and
 * Panel decides where text and buttons land. Draw saves what the flags ask for and Done gives it
 * back. ChoiceMenu copies its button list first, because drawing empties it, then shows both
 * boxes, waits for a key and closes them.
 */
#include "doorkit/rip/dialogs.h"

#include <algorithm>
#include <memory>

#include "doorkit/comm/mouse.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/localdraw.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"

namespace door {

namespace {

LocalColourSet g_colours;

std::string Cut(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

// The background goes into the high four bits and the text colour into the low four: text 14 on
// background 2 gives 2Eh.
uint8_t Attr(uint8_t fg, uint8_t bg) { return uint8_t((bg << 4) | (fg & 0x0F)); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

// Hands out the one shared set itself, so a change made through the reference holds for later
// boxes until DialogsStart resets it.
LocalColourSet& LocalColours() { return g_colours; }
void DialogsStart() { g_colours = LocalColourSet{}; }

// ---- RipDialog ----

RipDialog::RipDialog(std::string_view t, int16_t x0, int16_t y0, int16_t w, int16_t h)
    : title(Cut(t, kDialogTitleMax)), x(x0), y(y0), width(w), height(h) {
  // A box 342 pixels wide gets x = (639 - 342) / 2 = 148. The value -1 is taken as the request to
  // centre, so it cannot serve as a real position.
  if (x == -1) x = int16_t((639 - width) / 2);
  if (y == -1) y = int16_t((339 - height) / 2);
  client = Rect{x, y, width, height};
}

RipDialog::RipDialog(std::string_view t, int16_t w, int16_t h) : RipDialog(t, -1, -1, w, h) {}

// Frees rectangles that were pushed and not popped; the list holds bare pointers and cannot know
// their type.
RipDialog::~RipDialog() {
  while (void* p = savedRects.Pop()) delete static_cast<Rect*>(p);
}

// Pastes at the corner Draw copied from, so x, y and bevel must not change in between. The picture
// comes from the terminal's clipboard: another RipGetImage after Draw replaces it, and Done would
// then paste the wrong image.
void RipDialog::Done() {
  if (flags & kDialogSaveArea) {
    RipPutImage(x - bevel - 1, y - bevel - 1, 0, 0);
    RipFlush();
  }
  if (flags & kDialogSaveMouseFields) {
    RipRestoreMouseFields();
    RipFlush();
  }
}

bool RipDialog::Run() {
  DrawContents();
  return true;
}

void RipDialog::Draw() {
  // Settled before the copy below, because the bevel widens the saved rectangle. With x 148, width
  // 342 and bevel 4 the copy runs from column 143 to 493.
  if (!(frameStyle & 0x200)) bevel = 0;
  if (flags & kDialogSaveMouseFields) RipSaveMouseFields();
  if (flags & kDialogSaveArea) {
    RipGetImage(x - bevel - 1, y - bevel - 1, x + width + bevel - 1, y + height + bevel - 1, 0);
    RipFlush();
  }
  const auto& c = frameColours;
  RipButtonStyle(0, 0, 2, int32_t(frameStyle), bevel, c[0], c[1], c[2], c[3], c[4], 0, frameFlags2, 0, c[5], 0);
  RipButton(client.x, client.y, client.x + client.width - 1, client.y + client.height - 1, 0, 0, 0, "<>");
  Shrink(1, 1, 1, 1);
  DrawTitle();
  AfterFrame();
}

// With font 0 the bar is 14 pixels high. The client area then moves down 12 and the groove takes 6
// more, so a title costs 18 pixels in all; without a title nothing moves.
void RipDialog::DrawTitle() {
  if (title.empty()) return;
  const int16_t bar = titleFont != 0 ? 20 : 14;
  const auto& c = titleColours;
  RipButtonStyle(0, 0, 2, int32_t(titleStyle), 0, c[0], c[1], c[2], c[3], c[4], 0, titleFlags2, 0, c[5], 0);
  RipFontStyle(titleFont, 0, 1, 0);
  RipButton(client.x, client.y, client.x + client.width - 1, client.y + bar - 1, 0, 0, 0, "<>" + title + "<>");
  RipFontStyle(bodyFont, 0, 1, 0);
  Shrink(0, int16_t(bar - 2), 0, 0);
  if (!(flags & kDialogNoTitleGroove)) Groove(0);
}

// Takes the four distances off the client area's edges; a negative distance moves that edge
// outward, as HelpBox does with its top.
void RipDialog::Shrink(int16_t dl, int16_t dt, int16_t dr, int16_t db) {
  client.x = int16_t(client.x + dl);
  client.y = int16_t(client.y + dt);
  client.width = int16_t(client.width - (dl + dr));
  client.height = int16_t(client.height - (dt + db));
}

void RipDialog::PushClient() { savedRects.Push(new Rect(client)); }

// With nothing saved the client area stays as it is.
void RipDialog::PopClient() {
  if (void* p = savedRects.Pop()) {
    client = *static_cast<Rect*>(p);
    delete static_cast<Rect*>(p);
  }
}

// Costs 13 pixels each way: 4 on every side outside the panel, then 2 at the left and top and 3 at
// the right and bottom within it. The client area ends up inside the panel, ready for text.
void RipDialog::Panel(int32_t surface) {
  Shrink(4, 4, 4, 4);
  const auto& c = frameColours;
  RipButtonStyle(0, 0, 2, 0x8100, 0, c[0], c[1], c[2], c[3], surface, 0, 0, 0, 0, 0);
  RipButton(client.x, client.y, client.x + client.width - 1, client.y + client.height - 1, 0, 0, 0, "<>");
  Shrink(2, 2, 3, 3);
  RipFlush();
}

void RipDialog::Groove(int side) {
  // Two one-pixel lines: the frame's shadow colour, then its highlight one
  // pixel below (or to the right).
  const int32_t shadow = frameColours[3], highlight = frameColours[2];
  RipLineStyle(0, 0, 1);
  auto horizontal = [&](int32_t row) {
    RipColor(shadow);
    RipLine(client.x - 2, row, client.x + client.width, row);
    RipColor(highlight);
    RipLine(client.x - 2, row + 1, client.x + client.width, row + 1);
  };
  auto vertical = [&](int32_t column) {
    RipColor(shadow);
    RipLine(column, client.y - 2, column, client.y + client.height);
    RipColor(highlight);
    RipLine(column + 1, client.y - 2, column + 1, client.y + client.height);
  };
  // Each side gives up six pixels, split around the two lines. At the top the lines stand on rows
  // 2 and 3 of the old area and the new one starts at row 6. Another value of side moves and draws
  // nothing.
  switch (side) {
    case 0:
      Shrink(0, 2, 0, 0);
      horizontal(client.y);
      Shrink(0, 4, 0, 0);
      break;
    case 1:
      Shrink(0, 0, 0, 2);
      horizontal(client.y + client.height - 1);
      Shrink(0, 0, 0, 4);
      break;
    case 2:
      Shrink(2, 0, 0, 0);
      vertical(client.x);
      Shrink(4, 0, 0, 0);
      break;
    case 3:
      Shrink(0, 0, 4, 0);
      vertical(client.x + client.width - 1);
      Shrink(0, 0, 2, 0);
      break;
    default:
      break;
  }
}

// Has to be called before Draw, which is when DrawTitle reads these values.
void RipDialog::UseBoxTitle() {
  titleStyle |= 0x20;
  titleColours[0] = 14;
  titleColours[1] = 0;
}

void RipDialog::BeginText() const {
  RipBeginText(client.x, client.y, client.x + client.width - 1, client.y + client.height - 1, 0);
}

// ---- RipClientText ----

RipClientText::RipClientText(const RipDialog& d)
    : region_(RipTerminalForm().regionText), x_(d.client.x), y_(d.client.y) {
  // The position is copied here, so shrinking the dialog later does not move the text. Where
  // region text is in use it stays open until End, which must therefore follow the last Line.
  if (region_) d.BeginText();
}

void RipClientText::Line(std::string_view text) {
  if (region_) {
    RipRegionText(0, text);
  } else {
    RipTextXY(x_, y_, text);
  }
  y_ += kRipTextRow;
}

void RipClientText::End() {
  if (region_) RipEndText();
}

// ---- ButtonList ----

std::string ButtonEntry::RipText() const {
  if (oneText) return label;
  std::string t = icon;
  // The label's separator is written even for an empty label when a host text follows, or the host
  // text would slip into the label's place: "Ok" with "^M" gives "<>Ok<>^M", and "X" alone gives
  // "<><>X".
  if (!label.empty() || !hostText.empty()) t += "<>" + label;
  if (!hostText.empty()) t += "<>" + hostText;
  return t;
}

ButtonList::~ButtonList() { Done(); }

// The list owns the entry from here on. One-text entries are not measured, because their label
// holds separators and host text as well.
void ButtonList::Take(ButtonEntry* e) {
  if (!e->oneText) maxLabel = std::max<uint8_t>(maxLabel, uint8_t(e->label.size()));
  Append(e);
}

void ButtonList::Add(uint16_t key, uint8_t flags, std::string_view icon, std::string_view label,
                     std::string_view hostText) {
  Take(new ButtonEntry{key, flags, Cut(icon, kButtonIconMax), Cut(label, kButtonLabelMax),
                       Cut(hostText, kButtonHostTextMax), false});
}

void ButtonList::AddText(uint16_t key, uint8_t flags, std::string_view text) {
  Take(new ButtonEntry{key, flags, {}, Cut(text, kButtonTextMax), {}, true});
}

void ButtonList::AddStandard(char letter, char defaultLetter) {
  struct Standard {
    char letter;
    uint16_t key;
    const char* label;
    const char* hostText;
  };
  // Ok is keyed by a blank (32), not by its letter. ChoiceMenu still answers "O", since it turns
  // any key into "O" when that is a choice.
  static constexpr Standard kStandard[] = {
      {'C', 67, "Cancel", "C"}, {'N', 78, "No", "N"},  {'O', 32, "Ok", "^M"},
      {'Q', 81, "Quit", "Q"},   {'Y', 89, "Yes", "Y"},
  };
  for (const Standard& s : kStandard) {
    if (s.letter != letter) continue;
    const uint8_t flags = letter == defaultLetter ? kButtonDefault : 0;
    if (Profile().buttonsAsOneText) {
      AddText(s.key, flags, std::string("<>") + s.label + "<>" + s.hostText);
    } else {
      Add(s.key, flags, "", s.label, s.hostText);
    }
    return;
  }
}

// Makes new entries, so either list can be drawn or emptied without touching the other; they are
// appended to what the list already holds.
void ButtonList::CopyFrom(const ButtonList& other) {
  other.ForEach([this](void* p) { Take(new ButtonEntry(*static_cast<ButtonEntry*>(p))); });
}

void ButtonList::Draw(bool vertical, int32_t x, int32_t y, int32_t length, int32_t buttonWidth, int32_t buttonHeight,
                      int32_t gap) {
  // Counted before the loop below takes the entries out. Two buttons of 80 with a gap of 25 need 2
  // * 105 - 25 = 185 pixels, so in 300 pixels the first starts 57 in.
  const int32_t n = Count();
  if (vertical) {
    y += (length - (n * (buttonHeight + gap) - gap)) / 2;
  } else {
    x += (length - (n * (buttonWidth + gap) - gap)) / 2;
  }
  while (void* p = Pop()) {
    std::unique_ptr<ButtonEntry> e(static_cast<ButtonEntry*>(p));
    const std::string text = e->RipText();
    // An entry without text draws nothing but still uses up its place in the row.
    if (!text.empty()) RipButton(x, y, buttonWidth, buttonHeight, e->key, e->flags, 0, text);
    if (vertical) {
      y += buttonHeight + gap;
    } else {
      x += buttonWidth + gap;
    }
  }
  maxLabel = 0;
}

void ButtonList::Done() {
  while (void* p = Pop()) delete static_cast<ButtonEntry*>(p);
  maxLabel = 0;
}

// Walks the list from its start; an index past the end gives nullptr. The pointer is good only
// until Draw or Done frees the entry.
const ButtonEntry* ButtonList::At(size_t i) const {
  const ButtonEntry* found = nullptr;
  size_t k = 0;
  ForEach([&](void* p) {
    if (k++ == i) found = static_cast<const ButtonEntry*>(p);
  });
  return found;
}

// ---- the choice box ----

void AddStandardButtonsFor(ButtonList& list, std::string_view keys) {
  if (keys.empty()) return;
  // The order on screen is fixed here, and only the default follows `keys`: "NY" still shows Yes
  // before No, with No as the default.
  for (char letter : std::string_view("OYNQ")) {
    if (keys.find(letter) != std::string_view::npos) list.AddStandard(letter, keys[0]);
  }
}

namespace {

// The question on the caller's screen; the dialog stays up until its Done.
std::unique_ptr<RipDialog> DrawChoiceDialog(std::string_view title, std::string_view prompt, ButtonList& buttons) {
  const int32_t m = int32_t(std::max(title.size(), prompt.size()));
  // Wide enough for the longer text at 8 pixels a character or for the row of buttons, plus 50 for
  // the sides. A 20-character prompt with two buttons gives max(160, 185) + 50 = 235.
  const int32_t width = std::max<int32_t>(8 * m, 105 * buttons.Count() - 25) + 50;
  auto d = std::make_unique<RipDialog>(title, int16_t(width), int16_t(95));
  d->bevel = 6;
  d->flags |= Profile().choiceSavesMouseFields ? kDialogSaveArea | kDialogSaveMouseFields : kDialogSaveArea;
  d->UseBoxTitle();
  d->Draw();
  const bool titled = !d->title.empty();
  // The two pairs of distances make up for the 18 pixels a title takes: 18 + 13 + 26 and 23 + 34
  // both come to 57, so the buttons stand at the same height with or without a title.
  d->Shrink(0, titled ? 13 : 23, 0, 0);
  RipColor(0);
  RipFontStyle(0, 0, 1, 0);
  const int32_t plen = int32_t(prompt.size());
  RipTextXY(d->client.x + (d->client.width - 8 * plen) / 2, d->client.y, prompt);
  d->Shrink(0, titled ? 26 : 34, 0, 0);
  // After Draw, which may have saved the fields, and before the buttons, which add their own.
  RipKillMouseFields();
  RipFontStyle(1, 0, 1, 0);
  RipButtonStyle(80, 25, 2, 1810, 3, 0, 8, 15, 8, 7, 0, 2, 1, 7, 0);
  buttons.Draw(false, d->client.x, d->client.y, d->client.width, 80, 25, 25);
  RipFontStyle(0, 0, 1, 0);
  RipEndScene();
  return d;
}

// The local text box: the prompt and a row of buttons, in a window that
// stays open until the caller closes it.
void DrawChoiceBox(LocalBox& box, std::string_view title, std::string_view prompt, const ButtonList& buttons) {
  LocalColourSet& lc = LocalColours();
  // DrawLocalButton reads `button`, so the choice colours are copied there; they stay in force
  // after the menu closes.
  lc.button = lc.choiceButton;
  const int n = buttons.Count();
  const int w = std::max<int>(buttons.maxLabel, 5) + 2;
  // Yes and No give w = 3 or 5, whichever is larger, + 2 = 7 and a total of 2 * 7 + 3 = 17. An
  // empty list is set to 0, as the formula would give -3.
  const int total = n > 0 ? n * w + 3 * (n - 1) : 0;
  const int plen = int(prompt.size());
  const int W = std::max(total + 6, plen + 6);
  box.Open(W, 7, title, lc.choiceWindow);
  pc::rt::GotoXY((W - plen) / 2, 2);
  pc::rt::Write(prompt);
  int x = (W - total) / 2;
  buttons.ForEach([&](void* p) {
    const auto* e = static_cast<const ButtonEntry*>(p);
    const char key = char(e->key);
    DrawLocalButton(x, 4, w, key, key, e->label);
    x += w + 3;
  });
  pc::rt::Window(1, 1, 80, 24);
}

}  // namespace

void WriteStatusRow(std::string_view text) {
  LocalOnlyDrawing local;
  pc::rt::GotoXY(15, 23);
  pc::rt::ClrEol();
  pc::rt::Write(text);
}

char ChoiceMenu(ButtonList* buttons, std::string_view keys, std::string_view title, std::string_view prompt) {
  const bool rip = CallInfo().ripActive;
  const bool localBox = !Profile().choicePromptOnStatusRow;

  // A fresh hot-region list while the menu is up.
  HotRegionList* const savedRegions = CurrentHotRegions();
  HotRegionList menuRegions;
  SetHotRegionList(&menuRegions);

  // Drawing the RIP buttons empties their list, so the local box gets its own copy before anything
  // is drawn.
  ButtonList given, local;
  if (buttons) {
    local.CopyFrom(*buttons);
  } else {
    AddStandardButtonsFor(given, keys);
    local.CopyFrom(given);
    buttons = &given;
  }

  std::unique_ptr<RipDialog> dialog;
  if (rip) dialog = DrawChoiceDialog(title, prompt, *buttons);
  // Empties the list also when no RIP dialog was drawn, so the caller finds it the same either
  // way.
  buttons->Done();

  LocalBox box;
  if (localBox) {
    LocalDrawScope draw;
    DrawChoiceBox(box, title, prompt, local);
  } else {
    WriteStatusRow(prompt);
  }

  char answer = 0;
  for (;;) {
    // The key is raised to a capital before the comparison, so `keys` has to be given in capitals.
    char k = Upper(char(GetKey()));
    if (keys.empty()) {  // nothing to choose from: any key ends the menu
      answer = k;
      break;
    }
    // With "YN", ESC becomes "N" and an "x" is ignored and waited past; with an "O" among the keys
    // the next line overrides whatever was pressed.
    if (k == char(kKeyEsc)) k = keys.back();
    if (keys.find('O') != std::string_view::npos) k = 'O';
    if (keys.find(k) != std::string_view::npos) {
      answer = k;
      break;
    }
  }

  if (dialog) dialog->Done();
  if (localBox) {
    LocalDrawScope draw;
    box.Close();
  }
  local.Done();
  // menuRegions ends with this function, so the earlier list must be back in place before
  // returning.
  SetHotRegionList(savedRegions);
  return answer;
}

void DrawLocalButton(int x, int y, int width, char hotLetter, char key, std::string_view label) {
  const LocalButtonColours& c = LocalColours().button;
  const uint8_t savedAttr = pc::rt::TextAttr();
  pc::rt::GotoXY(x, y);
  HotRegionList* regions = CurrentHotRegions();
  if (regions) BeginHotRegion(*regions, uint8_t(hotLetter), std::string(1, key), label);

  const int len = int(label.size());
  // An odd blank goes to the right: "Ok" in width 7 gets 2 before and 3 after. A label longer than
  // the width gets none and is written in full.
  const int before = std::max(0, (width - len) / 2);
  const int after = std::max(0, width - len - before);
  pc::rt::SetTextAttr(Attr(c.text, c.background));
  pc::rt::Write(std::string(size_t(before), ' '));
  // The first match in either case is highlighted. Ok, keyed by a blank, has no match and shows no
  // highlighted letter.
  const size_t hot = [&] {
    for (size_t i = 0; i < label.size(); ++i)
      if (Upper(label[i]) == Upper(hotLetter)) return i;
    return std::string_view::npos;
  }();
  for (size_t i = 0; i < label.size(); ++i) {
    pc::rt::SetTextAttr(Attr(i == hot ? c.hotLetter : c.text, c.background));
    pc::rt::Write(label[i]);
  }
  pc::rt::SetTextAttr(Attr(c.text, c.background));
  pc::rt::Write(std::string(size_t(after), ' '));
  if (regions) EndHotRegion(*regions);

  // The shadow: a half block right of the button, upper halves under it.
  const uint8_t under = pc::bios::ReadCharAttr().attr;
  // The cursor now stands just right of the button. The background found there is kept and only
  // the text colour is replaced, so the half blocks blend into the window.
  pc::rt::SetTextAttr(uint8_t((under & 0xF0) | (c.shadow & 0x0F)));
  pc::rt::Write(char(220));
  pc::rt::GotoXY(x + 1, y + 1);
  pc::rt::Write(std::string(size_t(std::max(0, width)), char(223)));
  pc::rt::SetTextAttr(savedAttr);
}

void DrawOkButton(const RipDialog& d, int32_t height) {
  RipButtonStyle(60, height, 2, 10034, 3, 14, 0, 15, 8, 7, 0, 2, 15, 7, 0);
  ButtonList ok;
  ok.AddStandard('O', 'O');
  // Nine pixels below the client area, so the caller must have shrunk the dialog's bottom far
  // enough beforehand. AboutBox takes off 24 before its panel for a button 15 high.
  ok.Draw(false, d.client.x, d.client.y + d.client.height + 9, d.client.width, 60, height, 0);
}

}  // namespace door
