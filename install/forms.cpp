#include "install/forms.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bbsfiles/config.h"
#include "doorkit/comm/mouse.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/startup/status.h"
#include "install/screen.h"

namespace install {

namespace {

constexpr int kNumberColumn = 37;  // values start here, after a blank at 36
constexpr int kLabelWidth = 32;
constexpr int kNumberMarksColumn = 44;
constexpr int kRangeColumn = 48;
constexpr int kBadDateColumn = 50;
constexpr int kLastEditRow = 23;
constexpr uint8_t kUpArrow = 0x18, kBar = 0xB3, kDownArrow = 0x19;

bool IsNumberType(uint8_t t) { return t >= kIntegerField && t <= kHexWordField; }
bool IsTextType(uint8_t t) { return t == kTextField || t == kPromptTextField; }
bool IsSubFormType(uint8_t t) { return t == kSubFormField || t == kSubFormEndField; }

std::string Trimmed(std::string s) {
  door::TrimRight(s);
  return s;
}

std::vector<std::string> ChoiceItems(const char* choices) {
  std::vector<std::string> items;
  std::string_view rest = choices ? choices : "";
  while (int(items.size()) < kMaxChoices) {
    const size_t slash = rest.find('/');
    items.emplace_back(rest.substr(0, std::min(slash, kChoiceItemMax)));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return items;
}

int ChoiceWidth(const std::vector<std::string>& items) {
  size_t w = 0;
  for (const std::string& s : items) w = std::max(w, s.size());
  return int(w);
}

bool DayFirst() { return bbs::Config().Get(bbs::cfg::dateFormat) == 1; }

std::string DateString(const door::PackedDate& d) {
  char buf[16];
  if (DayFirst())
    std::snprintf(buf, sizeof buf, "%02u/%02u/%02u", d.day % 100u, d.month % 100u, d.year % 100u);
  else
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", d.month % 100u, d.day % 100u, d.year % 100u);
  return buf;
}

std::string NumberString(const FormField& f) {
  if (f.type == kHexWordField) return door::HexText(uint16_t(f.value));
  return std::to_string(f.value);
}

// The value as the form shows it from column 37.
std::string ValueText(const FormField& f) {
  if (IsTextType(f.type)) return f.text.substr(0, 40);
  if (IsNumberType(f.type)) {
    std::string s = NumberString(f);
    return std::string(s.size() < 6 ? 6 - s.size() : 0, ' ') + s;
  }
  if (f.type == kChoiceField) {
    const std::vector<std::string> items = ChoiceItems(f.choices);
    return f.choiceIndex < items.size() ? items[f.choiceIndex] : "";
  }
  if (f.type == kDateField) return DateString(f.date);
  return {};
}

// The label in its 32 columns: cut, or followed by " ... " up to them.
std::string LabelText(const FormField& f) {
  std::string label = std::string(f.label ? f.label : "").substr(0, kLabelWidth);
  if (IsSubFormType(f.type)) return label + " [...]";
  const size_t filler = kLabelWidth - label.size();
  if (filler <= 2) return label + std::string(filler, ' ');
  return label + " " + std::string(filler - 2, '.') + " ";
}

void WriteValue(const FormField& f, int row) {
  GotoRowCol(row, kNumberColumn - 1);
  ClearToEol();
  if (!IsSubFormType(f.type)) Write(" " + ValueText(f));
}

void DrawRow(const FormField& f, int i, int row, door::HotRegionList& zones) {
  GotoRowCol(row, 1);
  char num[8];
  std::snprintf(num, sizeof num, "%2d. ", i);
  PushColour(10);
  Write(num);
  PopColour();
  Write(LabelText(f));
  WriteValue(f, row);
  door::AddHotRegionRect(zones, uint16_t(i), uint16_t(row), 1, uint16_t(row), 80, "", "");
}

void DrawForm(const FormField* form, int n, int top, door::HotRegionList& zones) {
  StoppableDrawing drawing;
  for (int i = 1; i <= n; ++i) DrawRow(form[i - 1], i, top + i - 1, zones);
  GotoRowCol(top + n, 1);
  WriteLine();
  if (!Modes().fullScreen) return;
  static constexpr std::string_view kDone = " Press ESC or Right Button when Done ";
  static constexpr std::string_view kRestore = "  Press F2 or ^U to Restore Old Value  ";
  const int left = (80 - int(kDone.size() + 1 + kRestore.size())) / 2 + 1;
  const int restoreLeft = left + int(kDone.size()) + 1;
  GotoRowCol(24, left);
  PushColour(2);
  Write(kDone);
  PopColour();
  Write(" ");
  PushColour(2);
  Write(kRestore);
  PopColour();
  door::AddHotRegionRect(zones, kZoneDone, 24, uint16_t(left), 24, uint16_t(left + kDone.size() - 1), "",
                         "Press ESC when Done");
  door::AddHotRegionRect(zones, kZoneRestore, 24, uint16_t(restoreLeft), 24,
                         uint16_t(restoreLeft + kRestore.size() - 1), "", "Press ^U to Restore Value");
}

// The up arrow, bar and down arrow at `col` in colour 2; the value area up
// to the arrow is zone 50, the bar and the down arrow zone 51.
void DrawMarks(int row, int col, door::HotRegionList& zones) {
  if (!door::Mouse().present) return;
  GotoRowCol(row, col);
  PushColour(2);
  WriteChar(char(kUpArrow));
  WriteChar(char(kBar));
  WriteChar(char(kDownArrow));
  PopColour();
  door::AddHotRegionRect(zones, kZoneNext, uint16_t(row), kNumberColumn, uint16_t(row), uint16_t(col), "", "");
  door::AddHotRegionRect(zones, kZonePrevious, uint16_t(row), uint16_t(col + 1), uint16_t(row), uint16_t(col + 2), "",
                         "");
}

bool EndsTextEdit(uint8_t code) {
  switch (code) {
    case kActEnter:
    case kActDone:
    case kActUp:
    case kActDown:
    case kActPgUp:
    case kActPgDn:
    case kActCtrlY:
    case kActCtrlN:
    case kActCtrlB:
    case kActCtrlW:
    case kActCtrlPgUp:
    case kActCtrlPgDn:
    case kActCtrlKP:
    case kActCtrlKU:
    case kActCtrlKQ:
      return true;
    default:
      return code >= kActF1 && code <= kActF6;
  }
}

// The line editor of text fields (and of numbers and dates as text).
struct LineEditor {
  int row = 0;
  int textCol = kNumberColumn;  // first character
  size_t maxLength = 0;
  bool upperCase = false;
  bool clickMovesCursor = true;

  void Show(const std::string& s) const {
    GotoRowCol(row, textCol - 1);
    PushColour(2);
    Write(" " + s + std::string(maxLength + 1 - std::min(s.size(), maxLength + 1), ' '));
    PopColour();
  }

  bool InField(const door::MouseClick& c) const {
    return c.row == row && int(c.column) >= textCol && int(c.column) <= textCol + int(maxLength);
  }

  Action Run(std::string& s) const {
    const std::string original = s;
    size_t p = 0;
    bool first = true;
    // Every ending drops the trailing blanks.
    auto finish = [&s](Action a) {
      door::TrimRight(s);
      return a;
    };
    Show(s);
    for (;;) {
      GotoRowCol(row, textCol + int(p));
      Action a = ReadAction();
      const bool wasFirst = first;
      first = false;
      if (a.code == kActClick) {
        if (a.rightButton()) {
          a.code = kActDone;
          return finish(a);
        }
        if (clickMovesCursor && InField(a.mouse)) {
          p = std::min(s.size(), size_t(int(a.mouse.column) - textCol));
          continue;
        }
        if (a.zone == 0) continue;
        return finish(a);
      }
      if (EndsTextEdit(a.code)) return finish(a);
      switch (a.code) {
        case kActChar: {
          if (wasFirst) {
            s.clear();
            p = 0;
          }
          char ch = char(a.ch);
          if (upperCase && ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
          if (InsertMode() || p >= s.size()) {
            if (s.size() >= maxLength) break;
            s.insert(p, 1, ch);
          } else {
            s[p] = ch;
          }
          ++p;
          break;
        }
        case kActLeft:
          if (p == 0) return finish(a);
          --p;
          continue;
        case kActRight:
          if (p >= s.size()) return finish(a);
          ++p;
          continue;
        case kActHome:
          p = 0;
          continue;
        case kActEnd:
          p = s.size();
          continue;
        case kActWordLeft:
          while (p > 0 && s[p - 1] == ' ') --p;
          while (p > 0 && s[p - 1] != ' ') --p;
          continue;
        case kActWordRight:
          while (p < s.size() && s[p] != ' ') ++p;
          while (p < s.size() && s[p] == ' ') ++p;
          continue;
        case kActBackspace:
          if (p == 0) continue;
          s.erase(--p, 1);
          break;
        case kActDelete:
          if (p < s.size()) s.erase(p, 1);
          break;
        case kActDeleteWord: {
          size_t e = p;
          while (e < s.size() && s[e] != ' ') ++e;
          while (e < s.size() && s[e] == ' ') ++e;
          s.erase(p, e - p);
          break;
        }
        case kActDeleteToEnd:
          s.erase(p);
          break;
        case kActRestoreLine:
          s = original;
          p = std::min(p, s.size());
          break;
        case kActRedraw:
          break;
        case kActCentre: {
          std::string t = Trimmed(s);
          t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
          s = std::string((maxLength - std::min(maxLength, t.size())) / 2, ' ') + t;
          p = std::min(p, s.size());
          break;
        }
        case kActInsertMode:
          SetInsertMode(!InsertMode());
          continue;
        default:
          continue;  // the second editor mode and invalid keys
      }
      Show(s);
    }
  }
};

// Texts: from column 36, or further left when the field would reach
// column 80 (the row is then redrawn by the form).
Action EditText(FormField& f, int row) {
  LineEditor ed;
  ed.row = row;
  ed.maxLength = std::min<size_t>(f.maxLength, kFieldTextMax);
  ed.upperCase = f.upperCase;
  if (kNumberColumn + int(ed.maxLength) >= 80) {
    GotoRowCol(row, 1);
    ClearToEol();
    ed.textCol = 79 - int(ed.maxLength);
  }
  std::string s = f.text;
  Action a = ed.Run(s);
  f.text = s.substr(0, kFieldTextMax);
  return a;
}

// The first run of digits (hexadecimal ones for a hex field); false when
// there is none.
bool ReadDigits(const std::string& s, bool hex, int32_t& out) {
  auto isDigit = [hex](char c) { return hex ? std::isxdigit(uint8_t(c)) != 0 : std::isdigit(uint8_t(c)) != 0; };
  size_t i = 0;
  while (i < s.size() && !isDigit(s[i])) ++i;
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    const int d = std::isdigit(uint8_t(s[i])) ? s[i] - '0' : std::toupper(uint8_t(s[i])) - 'A' + 10;
    v = std::min<int64_t>(v * (hex ? 16 : 10) + d, INT32_MAX);
  }
  out = int32_t(v);
  return true;
}

// A rejected entry is taken back off the screen one character at a time.
void EraseEntry(const LineEditor& ed, const std::string& s) {
  PushColour(2);
  for (size_t i = s.size(); i-- > 0;) {
    GotoRowCol(ed.row, ed.textCol + int(i));
    WriteChar(' ');
  }
  PopColour();
}

Action EditNumber(FormField& f, int row, int index) {
  ZoneScope scope;
  DrawMarks(row, kNumberMarksColumn, scope.zones());
  if (!(f.minimum <= 0 && f.maximum >= 32767)) {
    GotoRowCol(row, kRangeColumn);
    Write("(" + std::to_string(f.minimum) + "-" + std::to_string(f.maximum) + ")");
  }
  LineEditor ed;
  ed.row = row;
  ed.maxLength = 6;
  ed.upperCase = f.type == kHexWordField;
  ed.clickMovesCursor = false;
  for (;;) {
    std::string s = NumberString(f);
    Action a = ed.Run(s);
    if (a.code == kActClick && a.zone == kZoneNext) {
      if (f.value < f.maximum) ++f.value;
      continue;
    }
    if (a.code == kActClick && a.zone == kZonePrevious) {
      if (f.value > f.minimum) --f.value;
      continue;
    }
    if (a.code == kActClick && a.zone == index) continue;
    int32_t v = 0;
    if (s.empty() || !ReadDigits(s, f.type == kHexWordField, v)) return a;
    if (v < f.minimum || v > f.maximum) {
      EraseEntry(ed, s);
      continue;
    }
    f.value = v;
    return a;
  }
}

Action EditChoice(FormField& f, int row, int index) {
  ZoneScope scope;
  const std::vector<std::string> items = ChoiceItems(f.choices);
  const int n = int(items.size());
  const int width = ChoiceWidth(items);
  DrawMarks(row, 38 + width, scope.zones());
  int cur = std::min<int>(f.choiceIndex, n - 1);
  for (;;) {
    GotoRowCol(row, kNumberColumn - 1);
    PushColour(2);
    Write(" " + items[size_t(cur)] + std::string(size_t(width) - items[size_t(cur)].size(), ' '));
    PopColour();
    GotoRowCol(row, kNumberColumn);
    Action a = ReadAction();
    if (a.code == kActChar) {
      const uint8_t key = uint8_t(std::toupper(a.ch));
      int next = (cur + 1) % n;
      if (std::isalnum(key)) {
        for (int k = 1; k <= n; ++k) {
          const int j = (cur + k) % n;
          if (!items[size_t(j)].empty() && std::toupper(uint8_t(items[size_t(j)][0])) == key) {
            next = j;
            break;
          }
        }
      }
      cur = next;
    } else if (a.code == kActBackspace) {
      cur = (cur + n - 1) % n;
    } else if (a.code == kActClick && !a.rightButton() && (a.zone == kZoneNext || a.zone == kZonePrevious)) {
      cur = a.zone == kZoneNext ? (cur + 1) % n : (cur + n - 1) % n;
    } else if (a.code == kActClick && a.zone == index && !a.rightButton()) {
      continue;
    } else if (a.code != kActInvalid) {
      f.choiceIndex = uint8_t(cur);
      if (a.rightButton())
        a.code = kActDone;
      else if (a.code == kActClick && a.zone == kZoneCancel)
        a.code = kActF1;
      else if (a.code == kActClick && a.zone == kZoneRestore)
        a.code = kActF2;
      else if (a.code == kActClick && a.zone == kZoneDone)
        a.code = kActDone;
      return a;
    }
    f.choiceIndex = uint8_t(cur);
  }
}

// Days since 1 January 1900 of a packed date (year 0..99 as 1900..1999)
// and back.
int DayNumber(const door::PackedDate& d) {
  using namespace std::chrono;
  const sys_days t = year_month_day{year(1900 + d.year), month(d.month), day(d.day)};
  return int((t - sys_days{year(1900) / January / 1}).count());
}
door::PackedDate FromDayNumber(int n) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{year(1900) / January / 1} + days(n)};
  return door::PackedDate{uint8_t(int(ymd.year()) % 100), uint8_t(unsigned(ymd.month())), uint8_t(unsigned(ymd.day()))};
}

// A typed date: month and day (day and month when day-first), and an
// optional year, split at anything but digits.
bool ParseDate(const std::string& s, door::PackedDate& out) {
  std::vector<int> parts;
  for (size_t i = 0; i < s.size();) {
    if (!std::isdigit(uint8_t(s[i]))) {
      ++i;
      continue;
    }
    int v = 0;
    for (; i < s.size() && std::isdigit(uint8_t(s[i])); ++i) v = std::min(v * 10 + (s[i] - '0'), 1000);
    parts.push_back(v);
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  const int month = DayFirst() ? parts[1] : parts[0];
  const int dayOfMonth = DayFirst() ? parts[0] : parts[1];
  const int year = parts.size() == 3 ? parts[2] : door::Today().year % 100;
  if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31 || year > 100) return false;
  out = door::PackedDate{uint8_t(year % 100), uint8_t(month), uint8_t(dayOfMonth)};
  return true;
}

Action EditDate(FormField& f, int row, int index) {
  ZoneScope scope;
  DrawMarks(row, 38 + 8, scope.zones());
  LineEditor ed;
  ed.row = row;
  ed.maxLength = 8;
  ed.clickMovesCursor = false;
  for (;;) {
    std::string s = DateString(f.date);
    Action a = ed.Run(s);
    if (a.code == kActClick && (a.zone == kZoneNext || a.zone == kZonePrevious)) {
      const door::PackedDate d = door::NormalisedDate(f.date);
      const int n = DayNumber(d) + (a.zone == kZoneNext ? 1 : -1);
      if (n >= 0) f.date = FromDayNumber(n);
      continue;
    }
    if (a.code == kActClick && a.zone == index) continue;
    door::PackedDate d;
    if (!ParseDate(s, d)) {
      GotoRowCol(row, kBadDateColumn);
      Write("Bad Date Format");
      WriteChar('\a');
      continue;
    }
    f.date = d;
    return a;
  }
}

Action EditSubFormRow(const FormField& f, int row) {
  GotoRowCol(row, 4);
  PushColour(2);
  Write(" " + std::string(f.label ? f.label : "") + " [...] ");
  PopColour();
  GotoRowCol(row, 5);
  Action a = ReadAction();
  if (a.rightButton()) a.code = kActDone;
  return a;
}

void RestoreValue(FormField& f, const FormField& start) {
  f.text = start.text;
  f.value = start.value;
  f.choiceIndex = start.choiceIndex;
  f.date = start.date;
}

}  // namespace

FieldDescriptor TextField(const char* label, uint16_t maxLength, bool upperCase) {
  return {.label = label, .type = kTextField, .maxLength = maxLength, .upperCase = upperCase};
}

FieldDescriptor NumberField(const char* label, uint8_t type, int32_t minimum, int32_t maximum) {
  return {.label = label, .type = type, .minimum = minimum, .maximum = maximum};
}

FieldDescriptor ChoiceField(const char* label, const char* choices) {
  return {.label = label, .type = kChoiceField, .choices = choices};
}

FieldDescriptor DateField(const char* label) { return {.label = label, .type = kDateField}; }

FieldDescriptor SubFormField(const char* label, FormField* subForm, bool endsForm) {
  return {.label = label, .type = endsForm ? uint8_t(kSubFormEndField) : uint8_t(kSubFormField), .subForm = subForm};
}

namespace {

// A variable's value widened to a longint, and stored back cut to its
// width (its low bytes kept, as a narrowing assignment keeps them).
struct Widen {
  int32_t operator()(std::monostate) const { return 0; }
  int32_t operator()(std::string*) const { return 0; }
  int32_t operator()(door::PackedDate*) const { return 0; }
  int32_t operator()(bool* p) const { return *p ? 1 : 0; }
  template <class T>
  int32_t operator()(T* p) const {
    return int32_t(*p);
  }
};
struct Cut {
  int32_t v;
  void operator()(std::monostate) const {}
  void operator()(std::string*) const {}
  void operator()(door::PackedDate*) const {}
  void operator()(bool* p) const { *p = (v & 0xFF) != 0; }
  template <class T>
  void operator()(T* p) const {
    *p = T(uint32_t(v));
  }
};

}  // namespace

void LoadForm(FormField* form, const FieldDescriptor* descriptors, const FormVariable* variables, int count) {
  count = std::clamp(count, 0, kMaxFormFields);
  for (int i = 0; i < count; ++i) {
    const FieldDescriptor& d = descriptors[i];
    FormField& f = form[i];
    f = FormField{};
    f.label = d.label;
    f.type = d.type;
    f.maxLength = d.maxLength;
    f.upperCase = d.upperCase;
    f.minimum = d.minimum;
    f.maximum = d.maximum;
    f.choices = d.choices;
    f.subForm = d.subForm;
    const FormVariable& v = variables[i];
    if (IsTextType(f.type)) {
      if (auto p = std::get_if<std::string*>(&v); p && *p) f.text = (*p)->substr(0, kFieldTextMax);
    } else if (f.type == kDateField) {
      if (auto p = std::get_if<door::PackedDate*>(&v); p && *p) f.date = **p;
    } else if (IsNumberType(f.type)) {
      f.value = std::visit(Widen{}, v);
    } else if (f.type == kChoiceField) {
      f.choiceIndex = uint8_t(std::visit(Widen{}, v));
    }
  }
  form[count] = FormField{};
}

void StoreForm(const FormField* form, const FormVariable* variables, int count) {
  count = std::clamp(count, 0, kMaxFormFields);
  for (int i = 0; i < count && form[i].type != kEndOfForm; ++i) {
    const FormField& f = form[i];
    const FormVariable& v = variables[i];
    if (IsTextType(f.type)) {
      if (auto p = std::get_if<std::string*>(&v); p && *p) **p = f.text;
    } else if (f.type == kDateField) {
      if (auto p = std::get_if<door::PackedDate*>(&v); p && *p) **p = f.date;
    } else if (IsNumberType(f.type)) {
      std::visit(Cut{f.value}, v);
    } else if (f.type == kChoiceField) {
      std::visit(Cut{f.choiceIndex}, v);
    }
  }
}

void EditForm(FormField* form, int firstField) {
  ZoneScope scope;
  int n = 0;
  while (n < kMaxFormFields && form[n].type != kEndOfForm) ++n;
  const int top = CursorRow();
  if (n == 0) {
    SetLastFormAction(kActDone);
    return;
  }
  const std::vector<FormField> start(form, form + n);
  // The caller's zones, which each drawing of the form extends.
  const door::HotRegionList callerZones = scope.zones();
  DrawForm(form, n, top, scope.zones());
  int cur = std::clamp(firstField, 1, n);
  auto moveBy = [&](int d) { cur = ((cur - 1 + d) % n + n) % n + 1; };
  for (;;) {
    FormField& f = form[cur - 1];
    const int row = top + cur - 1;
    Action a;
    if (IsTextType(f.type))
      a = EditText(f, row);
    else if (IsNumberType(f.type))
      a = EditNumber(f, row, cur);
    else if (f.type == kChoiceField)
      a = EditChoice(f, row, cur);
    else if (f.type == kDateField)
      a = EditDate(f, row, cur);
    else
      a = EditSubFormRow(f, row);

    const bool wide = IsTextType(f.type) && kNumberColumn + int(std::min<size_t>(f.maxLength, kFieldTextMax)) >= 80;
    if (wide || IsSubFormType(f.type)) {
      GotoRowCol(row, 1);
      ClearToEol();
      door::HotRegionList scratch;
      DrawRow(f, cur, row, scratch);
    } else {
      WriteValue(f, row);
    }

    if (a.code == kActEnter && f.type == kSubFormField && f.subForm) {
      ClearRowRange(top, kLastEditRow);
      GotoRowCol(top, 1);
      EditForm(f.subForm);
      const uint8_t sub = LastFormAction();
      ClearRowRange(top, kLastEditRow);
      scope.zones() = callerZones;
      DrawForm(form, n, top, scope.zones());
      if (sub >= kActF1 && sub <= kActF6) {
        a.code = sub;
      } else {
        continue;
      }
    } else if (a.code == kActEnter && f.type == kSubFormEndField) {
      SetLastFormAction(kActDone);
      break;
    }

    bool done = false;
    switch (a.code) {
      case kActDone:
      case kActF1:
        SetLastFormAction(a.code);
        done = true;
        break;
      case kActEnter:
        if (cur == n) {
          SetLastFormAction(kActDone);
          done = true;
        } else {
          moveBy(1);
        }
        break;
      case kActUp:
        moveBy(-1);
        break;
      case kActDown:
        moveBy(1);
        break;
      case kActPgUp:
        cur = std::max(1, cur - 4);
        break;
      case kActPgDn:
        cur = std::min(n, cur + 4);
        break;
      case kActF2:
        RestoreValue(f, start[size_t(cur - 1)]);
        WriteValue(f, row);
        break;
      case kActClick:
        if (a.zone == kZoneDone) {
          SetLastFormAction(kActClick);
          done = true;
        } else if (a.zone == kZoneRestore) {
          RestoreValue(f, start[size_t(cur - 1)]);
          WriteValue(f, row);
        } else if (a.zone == kZoneCancel) {
          SetLastFormAction(kActF1);
          done = true;
        } else if (a.zone >= 1 && a.zone <= n) {
          cur = a.zone;
        } else {
          moveBy(1);
        }
        break;
      default:
        moveBy(1);
        break;
    }
    if (done) break;
  }
  if (Modes().fullScreen) {
    GotoRowCol(24, 1);
    ClearToEol();
    GotoRowCol(top + n, 1);
  } else {
    WriteLine();
  }
}

}  // namespace install
