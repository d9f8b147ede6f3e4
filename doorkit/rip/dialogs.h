// Dialogs on the caller's RIPscrip screen, lists of buttons, the modal
// choice box (RIP dialog for the caller, text box for the local console),
// and the local text button with its mouse hot region.
//
// Coordinates of RipDialog are RIP pixels (640 x 350, 0-based); those of
// the local console are text cells of the current text window (1-based).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/rip/localcon.h"
#include "doorkit/startup/ptrlist.h"

namespace door {

// ---- local colours (settable by the games) ----

struct LocalButtonColours {
  uint8_t background, text, hotLetter, shadow;
};
struct LocalColourSet {
  LocalButtonColours button{6, 14, 15, 0};       // used by DrawLocalButton
  WindowColours choiceWindow{0, 7, 15, 7};       // choice box and about box
  LocalButtonColours choiceButton{2, 0, 14, 0};  // what ChoiceMenu makes `button`
  WindowColours helpWindow{0, 3, 15, 3};         // help box
  WindowColours scoreWindow{15, 1, 15, 1};       // high-score table
  uint8_t scoreHighlight = 14;                   // this run's new entry
};

LocalColourSet& LocalColours();

// Unit start: the colours as above.
void DialogsStart();

// ---- RipDialog ----

// Flags of RipDialog.
enum RipDialogFlag : uint32_t {
  kDialogSaveArea = 1,         // keep the screen under the dialog; Done puts it back
  kDialogNoTitleGroove = 2,    // no groove line under the title
  kDialogSaveMouseFields = 8,  // "$SMF$" when drawn, "$RMF$" when done
};

inline constexpr size_t kDialogTitleMax = 80;
inline constexpr int32_t kRipTextRow = 8;  // font 0 at size 1: a row of text, in pixels

class RipDialog {
 public:
  struct Rect {
    int16_t x = 0, y = 0, width = 0, height = 0;
  };

  // Init: x = -1 centres across the screen, y = -1 down it.
  RipDialog(std::string_view title, int16_t x, int16_t y, int16_t width, int16_t height);
  // InitCentred.
  RipDialog(std::string_view title, int16_t width, int16_t height);
  RipDialog(const RipDialog&) = delete;
  RipDialog& operator=(const RipDialog&) = delete;
  // Frees the saved rectangles; draws nothing (that is Done's job).
  virtual ~RipDialog();

  // Slot order of the original object: Done, Run, DrawContents, AfterFrame,
  // DrawTitle, Draw.
  // Takes the dialog off the caller's screen as far as the flags say.
  virtual void Done();
  // DrawContents, then true.
  virtual bool Run();
  virtual void DrawContents() {}
  // Called by Draw after the frame and the title.
  virtual void AfterFrame() {}
  virtual void DrawTitle();
  virtual void Draw();

  // The title of the library's boxes (choice, help, about, high scores):
  // title style bit 20h, a yellow label with a black shadow.
  void UseBoxTitle();
  void Shrink(int16_t dl, int16_t dt, int16_t dr, int16_t db);
  void PushClient();
  void PopClient();
  // An inset panel of `surface` colour over the client area.
  void Panel(int32_t surface);
  // 0 top, 1 bottom, 2 left, 3 right.
  void Groove(int side);
  // RIP_BEGIN_TEXT over the client rectangle.
  void BeginText() const;
  int16_t ColumnX(int n) const { return int16_t(client.x + 8 * (n - 1)); }
  int16_t RowY(int n) const { return int16_t(client.y + 8 * (n - 1)); }

  std::string title;
  uint32_t flags = 0;
  int32_t bevel = 4;
  uint32_t titleStyle = 0x2100;
  uint16_t titleFlags2 = 0;
  uint32_t frameStyle = 0x300;
  uint16_t frameFlags2 = 4;
  // Label, label shadow, highlight, shadow, surface, corner.
  std::array<uint16_t, 6> titleColours{0, 8, 15, 8, 7, 7};
  std::array<uint16_t, 6> frameColours{0, 8, 15, 8, 7, 7};
  uint16_t titleFont = 0;
  uint16_t bodyFont = 0;
  int16_t x = 0, y = 0, width = 0, height = 0;
  Rect client;
  PtrList savedRects;
};

// Lines of text down a dialog's client area from its top, one row of the
// body font (8 pixels) each: as region text where the caller's terminal
// has it, else each line placed with RIP_TEXT_XY (the same picture). The
// caller may change the colour between lines.
class RipClientText {
 public:
  explicit RipClientText(const RipDialog& d);
  void Line(std::string_view text);
  void End();

 private:
  bool region_;
  int32_t x_, y_;
};

// ---- ButtonList ----

inline constexpr size_t kButtonIconMax = 8;
inline constexpr size_t kButtonLabelMax = 40;
inline constexpr size_t kButtonHostTextMax = 10;
inline constexpr size_t kButtonTextMax = 40;  // one-text form

// One 64-byte entry: key (word), flags (byte), icon string[8], label
// string[40], host text string[10]. The puzzle game's form keeps the whole
// RIP button text in one string[40] instead (`oneText`).
struct ButtonEntry {
  uint16_t key = 0;
  uint8_t flags = 0;  // RIP_BUTTON flags; 2 = the default button
  std::string icon;
  std::string label;
  std::string hostText;
  bool oneText = false;  // `label` holds the whole RIP button text

  // The RIP_BUTTON text: icon, then "<>" label when a label or a host text
  // is there, then "<>" host text when one is there.
  std::string RipText() const;
};

inline constexpr uint8_t kButtonDefault = 2;

class ButtonList : public PtrList {
 public:
  ButtonList() = default;
  // Done: frees every entry.
  ~ButtonList() override;

  void Add(uint16_t key, uint8_t flags, std::string_view icon, std::string_view label, std::string_view hostText);
  // The one-text form: `text` is the whole RIP button text.
  void AddText(uint16_t key, uint8_t flags, std::string_view text);
  // C, N, O, Q or Y; flags 2 when `letter` equals `defaultLetter`. Other
  // letters add nothing.
  void AddStandard(char letter, char defaultLetter);
  // A copy of every entry, in order.
  void CopyFrom(const ButtonList& other);
  // Draws and frees every entry: RIP buttons side by side (or one under the
  // other), centred over `length` pixels. The caller sets the button style.
  void Draw(bool vertical, int32_t x, int32_t y, int32_t length, int32_t buttonWidth, int32_t buttonHeight,
            int32_t gap);
  // Frees every entry.
  void Done();

  const ButtonEntry* At(size_t i) const;

  uint8_t maxLabel = 0;  // the longest label added

 private:
  void Take(ButtonEntry* e);
};

// The Ok button of a box: 60 pixels wide, `height` high, centred under
// the dialog's client area.
void DrawOkButton(const RipDialog& d, int32_t height);

// ---- the choice box ----

// The standard buttons made from `keys`: each of O, Y, N, Q that occurs in
// `keys`, in that order, with the first key as the default.
void AddStandardButtonsFor(ButtonList& list, std::string_view keys);

// Asks the question on both screens and returns the key chosen (one of
// `keys`): ESC answers the last key, and any key answers "O" when `keys`
// holds an "O". Empties `buttons` (nullptr: standard buttons from `keys`).
char ChoiceMenu(ButtonList* buttons, std::string_view keys, std::string_view title, std::string_view prompt);

// The local status row of the puzzle game's form: `text` on row 23 from
// column 15, the rest of the row cleared, kept off a RIP caller's screen.
void WriteStatusRow(std::string_view text);

// A local text button at (x, y) of the current text window in the local
// button colours, with a hot region of code `hotLetter` standing for the
// key `key`, and a shadow below and to the right.
void DrawLocalButton(int x, int y, int width, char hotLetter, char key, std::string_view label);

}  // namespace door
