// The form editor: loading and storing, drawing, moving between fields,
// and the text, number, choice, date and sub-form editors.
#include "install/forms.h"

#include <gtest/gtest.h>

#include "install/screen.h"
#include "ui_fixture.h"

namespace install::testing {
namespace {

// The tests script their input first and then run it. Load binds the form to variables, Keys,
// Press and Click queue the input, RowAt books looks at the screen, and Edit plays it all and
// writes the values back. The bound variables must outlive Edit, because the form's variable list
// holds their addresses.
class FormTest : public UiTest {
 public:
  // The directory screen's form, the port field and two choices, at row 4.
  std::string source = "C:\\KRBBS\\";
  std::string destination = "D:\\BBS\\";
  int port = 1;
  bool multitasker = false;
  // The index of the chosen item, counted from 0: 1 is "Fast".
  uint8_t speed = 1;
  Form form;

  // The two lists pair up by position, and the field count comes from the descriptors alone, so
  // both must have the same length and order.
  void Load(std::vector<FieldDescriptor> d, std::vector<FormVariable> v) {
    descriptors_ = std::move(d);
    variables_ = std::move(v);
    LoadForm(form, descriptors_.data(), variables_.data(), int(descriptors_.size()));
  }
  // Takes the variables' values as they are now, so a test that wants another start value must set
  // it before this call. The `true` on the two directories turns typed letters into capitals: "x"
  // is stored as "X".
  void LoadStandard() {
    Load({TextField("Source Directory:", 40, true), TextField("Destination Directory:", 40, true),
          NumberField("Communications Port:", kIntegerField, 0, 4), ChoiceField("Multitasker?", "No/Yes"),
          ChoiceField("Speed:", "Slow/Fast/Faster")},
         {&source, &destination, &port, &multitasker, &speed});
  }
  // Runs the form at row 4 and stores it back; the last form action.
  int Edit(int top = 4) {
    // Still -1 if the run ends before the form has returned.
    int action = -1;
    Run([&] {
      ClearRows(25);
      GotoRowCol(top, 1);
      EditForm(form);
      action = LastFormAction();
      // Stores whatever action ended the form, so edits reach the variables after F1 as well as
      // after Esc.
      StoreForm(form, variables_.data(), int(variables_.size()));
    });
    return action;
  }
  // The screen's row at the tick `tick` (before the key of that tick).
  std::string* RowAt(int tick, int row) {
    // Must be booked before Edit and read after it; until the tick comes the string is empty. The
    // first queued key falls on tick 2, and further keys and Wait(1) take one tick each. After two
    // Downs, tick 4 shows the third field being edited.
    snapshots_.emplace_back();
    std::string* s = &snapshots_.back();
    // One step before the tick, so the row is read before that tick's key can change it.
    vm_.At(pc::sim::Ticks(uint64_t(tick)) - 1, [this, s, row] { *s = Text(row); });
    return s;
  }

 protected:
  std::vector<FieldDescriptor> descriptors_;
  // Kept after loading so that Edit can store through the same pointers.
  std::vector<FormVariable> variables_;
  // A deque, because RowAt hands out pointers to its elements and adding at the end of a deque
  // leaves them valid; a growing vector would move the strings.
  std::deque<std::string> snapshots_;
};

// The ranges of "b" and "i" are wider than their variables on purpose, so that an in-range value
// can still be too big to store.
TEST_F(FormTest, LoadWritesTheEndMarkerAndStoreCutsNumbersToTheirVariables) {
  uint8_t b = 0;
  int16_t i16 = -5;
  uint16_t w = 0xBEEF;
  int32_t l = 100000;
  std::string longText(90, 'x');
  door::PackedDate date{94, 5, 17};
  bool yes = true;
  Load({NumberField("b", kByteField, 0, 100000), NumberField("i", kIntegerField, -100000, 100000),
        NumberField("w", kHexWordField, 0, 0xFFFF), NumberField("l", kLongintField, 0, 1000000), TextField("t", 80),
        DateField("d"), ChoiceField("c", "No/Yes")},
       {&b, &i16, &w, &l, &longText, &date, &yes});
  EXPECT_EQ(form[7].type, kEndOfForm);
  EXPECT_EQ(form[1].value, -5);
  EXPECT_EQ(form[2].value, 0xBEEF);
  // The 90 letters are cut to the field's maximum already on loading, so storing writes 80 back.
  EXPECT_EQ(form[4].text.size(), 80u);
  EXPECT_EQ(form[6].choiceIndex, 1);
  form[0].value = 300;    // 0x12C: a byte keeps 0x2C
  // 40000 - 65536 = -25536 in 16 bits.
  form[1].value = 40000;  // an integer wraps
  form[3].value = 77;
  form[6].choiceIndex = 0;
  StoreForm(form, variables_.data(), 7);
  EXPECT_EQ(b, 0x2C);
  EXPECT_EQ(i16, -25536);
  EXPECT_EQ(l, 77);
  EXPECT_EQ(longText.size(), 80u);
  EXPECT_FALSE(yes);
  EXPECT_EQ(date, (door::PackedDate{94, 5, 17}));
}

TEST_F(FormTest, DrawingShowsNumbersLabelsWithFillersAndValuesFromColumn37) {
  LoadStandard();
  // The screen is caught at tick 2, before the Esc, because leaving the form clears row 24 and
  // takes the highlight off the first field.
  std::string* row4 = RowAt(2, 4);
  std::string* row5 = RowAt(2, 5);
  std::string* row6 = RowAt(2, 6);
  std::string* row8 = RowAt(2, 8);
  std::string* row24 = RowAt(2, 24);
  uint8_t numberAttr = 0, labelAttr = 0, editAttr = 0, restAttr = 0, doneAttr = 0;
  vm_.At(pc::sim::Ticks(2) - 1, [&] {
    numberAttr = Attr(5, 2);
    labelAttr = Attr(5, 5);
    editAttr = Attr(4, 37);
    restAttr = Attr(5, 37);
    doneAttr = Attr(24, 2);
  });
  Keys("\x1b");
  EXPECT_EQ(Edit(), kActDone);
  // The number takes 4 columns, the label 17, a blank, 13 dots and a blank: 36 in all, so the
  // value starts at 37. Its 9 characters and 35 blanks fill the 80 columns.
  EXPECT_EQ(*row4, " 1. Source Directory: ............. C:\\KRBBS\\" + std::string(35, ' '));
  EXPECT_EQ(*row5, " 2. Destination Directory: ........ D:\\BBS\\" + std::string(37, ' '));
  // A number not being edited is right-aligned in columns 36 to 42, so the 1 stands in column 42.
  EXPECT_EQ(*row6, " 3. Communications Port: ..........      1" + std::string(38, ' '));
  EXPECT_EQ(row8->substr(0, 41), " 5. Speed: " + std::string(24, '.') + " Fast ");
  EXPECT_EQ(*row24, "  Press ESC or Right Button when Done    Press F2 or ^U to Restore Old Value    ");
  EXPECT_EQ(numberAttr, kColour10);
  EXPECT_EQ(labelAttr, kNormal);
  EXPECT_EQ(editAttr, kHighlight);
  EXPECT_EQ(restAttr, kNormal);
  EXPECT_EQ(doneAttr, kHighlight);
  // Done: row 24 cleared, the form's value redrawn in the normal colour.
  EXPECT_EQ(Text(24), std::string(80, ' '));
  EXPECT_EQ(Attr(4, 37), kNormal);
}

struct TextCase {
  const char* name;
  // Takes the fixture itself, so that a case can chain cursor keys, typed text and clicks.
  std::function<void(UiTest&)> keys;
  const char* expected;
};

class TextFieldTest : public FormTest, public ::testing::WithParamInterface<TextCase> {};

// The closing Esc leaves the form from inside the field and still keeps what was typed.
TEST_P(TextFieldTest, Edit) {
  LoadStandard();
  GetParam().keys(*this);
  Keys("\x1b");
  Edit();
  EXPECT_EQ(source, GetParam().expected);
}

// A character typed first replaces the old text, while a cursor or editing key first keeps it.
// InsertInside steps past "C:" and puts the Q third; Overwrite steps past "C" and types over ":"
// and "\". Of 45 k's, 40 stay. In WordMoves, Ctrl-Left goes from the end of "ab cd" to the "c".
// DeleteWord takes the blank after the word too.
INSTANTIATE_TEST_SUITE_P(
    Keys, TextFieldTest,
    ::testing::Values(
        TextCase{"FirstKeyErases", [](UiTest& t) { t.Keys("x"); }, "X"},
        TextCase{"EndThenAppend", [](UiTest& t) { t.Press(scan::kEnd).Keys("x"); }, "C:\\KRBBS\\X"},
        TextCase{"InsertInside", [](UiTest& t) { t.Press(scan::kRight).Press(scan::kRight).Keys("q"); },
                 "C:Q\\KRBBS\\"},
        TextCase{"Overwrite", [](UiTest& t) { t.Press(scan::kIns).Press(scan::kRight).Keys("yy"); }, "CYYKRBBS\\"},
        TextCase{"BackspaceAtEnd", [](UiTest& t) { t.Press(scan::kEnd).Keys("\b\b"); }, "C:\\KRBB"},
        TextCase{"DeleteUnder", [](UiTest& t) { t.Press(scan::kDel).Press(scan::kDel); }, "\\KRBBS\\"},
        TextCase{"DeleteToEnd", [](UiTest& t) { t.Press(scan::kRight).Keys("\x11y"); }, "C"},
        TextCase{"RestoreLine", [](UiTest& t) { t.Keys("abc\x11l"); }, "C:\\KRBBS\\"},
        TextCase{"LongerThanMaximumIgnored", [](UiTest& t) { t.Keys(std::string(45, 'k')); },
                 "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK"},
        TextCase{"TrailingBlanksRemoved", [](UiTest& t) { t.Keys("a   "); }, "A"},
        TextCase{"WordMoves", [](UiTest& t) { t.Keys("ab cd").Press(scan::kCtrlLeft).Keys("x"); }, "AB XCD"},
        TextCase{"DeleteWord", [](UiTest& t) { t.Keys("ab cd").Press(scan::kHome).Keys("\x14"); }, "CD"}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Enter on 7 is refused and puts the old 1 back. The waits leave a free tick for each snapshot:
// Down, Down, wait, 7, Enter, wait makes tick 7 the first look after the Enter.
TEST_F(FormTest, PortFieldShowsItsRangeAndRefusesAValueOutsideIt) {
  LoadStandard();
  std::string* editing = RowAt(4, 6);
  std::string* afterSeven = RowAt(7, 6);
  Press(scan::kDown).Press(scan::kDown).Wait(1).Keys("7\r").Wait(1).Keys("\x1b");
  Edit();
  // While edited, the number moves to the left edge at column 37, and its range appears from
  // column 48.
  EXPECT_EQ(editing->substr(35, 20), " 1" + std::string(10, ' ') + "(0-4)   ");
  EXPECT_EQ(afterSeven->substr(35, 8), " 1      ");
  EXPECT_EQ(port, 1);
}

struct PortCase {
  const char* name;
  const char* typed;
  int expected;
};

class PortFieldTest : public FormTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortFieldTest, Entry) {
  LoadStandard();
  // Two Downs lead from the first field to the port, the third.
  Press(scan::kDown).Press(scan::kDown).Keys(GetParam().typed).Keys("\x1b");
  Edit();
  EXPECT_EQ(port, GetParam().expected);
}

// The minus sign is dropped, so -2 gives 2. Reading stops at the first character after the digits
// that is not one, so 3x9 gives 3. With no digits the old 1 stays. A refused 7 keeps the form on
// this field, which is why the 3 typed next still lands in the port.
INSTANTIATE_TEST_SUITE_P(Entries, PortFieldTest,
                         ::testing::Values(PortCase{"Seven", "7\r", 1}, PortCase{"MinusTwo", "-2\r", 2},
                                           PortCase{"Empty", "\x7f\r", 1}, PortCase{"Four", "4\r", 4},
                                           PortCase{"FirstDigitsOnly", "3x9\r", 3}, PortCase{"NoDigits", "abc\r", 1},
                                           PortCase{"SevenThenThree", "7\r3\r", 3}),
                         [](const ::testing::TestParamInfo<PortCase>& i) { return std::string(i.param.name); });

TEST_F(FormTest, NumberMarksStepTheValueWithinItsRange) {
  vm_.mouse().SetPresent(true);
  LoadStandard();
  std::string* marks = RowAt(4, 6);
  // Up arrow at 44 three times (1 -> 4, stays 4), then the down arrow once.
  Press(scan::kDown).Press(scan::kDown).Click(6, 44).Click(6, 44).Click(6, 44).Click(6, 46).Keys("\r");
  Keys("\x1b");
  Edit();
  // In the PC's character set these bytes are an up arrow, a vertical bar and a down arrow, in
  // columns 44 to 46. Clicks on 44 and 46 therefore hit the arrows.
  EXPECT_EQ(marks->substr(43, 3), "\x18\xB3\x19");
  EXPECT_EQ(port, 3);
}

struct ChoiceCaseF {
  const char* name;
  bool start;
  const char* keys;
  bool expected;
};

class NoYesFieldTest : public FormTest, public ::testing::WithParamInterface<ChoiceCaseF> {};

TEST_P(NoYesFieldTest, Keys) {
  multitasker = GetParam().start;
  LoadStandard();
  // Up from the first field wraps to the fifth, and the second Up reaches the fourth, the No/Yes
  // choice.
  Press(scan::kUp).Press(scan::kUp).Keys(GetParam().keys).Keys("\x1b");
  Edit();
  EXPECT_EQ(multitasker, GetParam().expected);
}

// Q matches neither item and so moves on to the next. Backspace and minus leave Yes for No; with
// two items, a step either way ends there.
INSTANTIATE_TEST_SUITE_P(Choices, NoYesFieldTest,
                         ::testing::Values(ChoiceCaseF{"Y", false, "Y", true}, ChoiceCaseF{"N", false, "N", false},
                                           ChoiceCaseF{"Space", false, " ", true}, ChoiceCaseF{"Q", false, "Q", true},
                                           ChoiceCaseF{"SpaceSpace", false, "  ", false},
                                           ChoiceCaseF{"YesThenN", true, "n", false},
                                           ChoiceCaseF{"YesThenBackspace", true, "\b", false},
                                           ChoiceCaseF{"YesThenMinus", true, "-", false}),
                         [](const ::testing::TestParamInfo<ChoiceCaseF>& i) { return std::string(i.param.name); });

TEST_F(FormTest, ChoiceLetterFindsTheNextItemWithItAfterTheCurrentOne) {
  // Speed is "Fast": F goes on to "Faster", F again wraps round to "Fast";
  // S gives "Slow"; X matches nothing and gives the next item.
  for (auto [keys, expected] : {std::pair{"F", 2}, {"FF", 1}, {"S", 0}, {"X", 2}, {"FX", 0}}) {
    // Reset for each round, since Edit stores the last choice in it and LoadStandard would start
    // from that.
    speed = 1;
    LoadStandard();
    // The field reached by Up is the last one, so Enter ends the form and no Esc is needed. In
    // "FX", F gives 2 and X steps past the end to 0.
    Press(scan::kUp).Keys(keys).Keys("\r");
    Edit();
    EXPECT_EQ(speed, expected) << keys;
  }
}

TEST_F(FormTest, EnterOnTheLastFieldIsDoneAndUpOnTheFirstWraps) {
  LoadStandard();
  Press(scan::kUp).Keys("F\r");
  EXPECT_EQ(Edit(), kActDone);
  EXPECT_EQ(speed, 2);
}

TEST_F(FormTest, DownPastTheLastFieldWrapsToTheFirst) {
  LoadStandard();
  // Five fields, so five Downs come back to the first, where "z" replaces the directory.
  for (int i = 0; i < 5; ++i) Press(scan::kDown);
  Keys("z\x1b");
  Edit();
  EXPECT_EQ(source, "Z");
}

TEST_F(FormTest, PageKeysMoveFourFieldsAndStopAtTheEnds) {
  LoadStandard();
  // PgDn: 1 -> 5; PgDn at the last stays; PgUp: 5 -> 1; PgUp stays.
  Press(scan::kPgDn).Press(scan::kPgDn).Press(scan::kPgUp).Press(scan::kPgUp).Keys("q\x1b");
  Edit();
  EXPECT_EQ(source, "Q");
}

// Leaving field 1 with "A" in it does not change what F2 brings back: the value from the start of
// the form, not the one from the latest entry into the field.
TEST_F(FormTest, F2RestoresTheValueTheFormStartedWith) {
  LoadStandard();
  // Field 1 becomes "A", field 2 is entered, back on field 1 "B", then F2.
  Keys("a\r").Press(scan::kUp).Keys("b").Press(scan::kF1 + 1).Keys("\x1b");
  Edit();
  EXPECT_EQ(source, "C:\\KRBBS\\");
}

// Ctrl-U restores field 1 before Enter moves on. The click on column 50 of row 24 falls on the
// "Press F2 or ^U" text and restores field 2 in the same way.
TEST_F(FormTest, CtrlUAndTheRestoreZoneRestoreToo) {
  vm_.mouse().SetPresent(true);
  LoadStandard();
  Keys("a\x15\r").Keys("b").Click(24, 50).Keys("\x1b");
  Edit();
  EXPECT_EQ(source, "C:\\KRBBS\\");
  EXPECT_EQ(destination, "D:\\BBS\\");
}

struct EndCase {
  const char* name;
  std::function<void(UiTest&)> input;
  int action;
};

class FormEndTest : public FormTest, public ::testing::WithParamInterface<EndCase> {};

// Runs the form itself instead of through Edit, because the cancel line must be drawn on row 22
// beforehand and the cursor checked right after the form returns.
TEST_P(FormEndTest, LastFormAction) {
  vm_.mouse().SetPresent(true);
  LoadStandard();
  GetParam().input(*this);
  int action = -1;
  Run([&] {
    ClearRows(25);
    GotoRowCol(22, 1);
    CancelLine();
    GotoRowCol(4, 1);
    EditForm(form);
    action = LastFormAction();
    // The five fields fill rows 4 to 8; the cursor is left at the start of the row below.
    EXPECT_EQ(CursorRow(), 9);
    EXPECT_EQ(CursorColumn(), 1);
  });
  EXPECT_EQ(action, GetParam().action);
}

// A click on the done text reports kActClick from a text field but kActDone from a choice field.
// Ctrl-J and a click on the cancel line report the same as F1. The right button counts as done
// even at row 10, below the fields.
INSTANTIATE_TEST_SUITE_P(
    Ends, FormEndTest,
    ::testing::Values(EndCase{"Esc", [](UiTest& t) { t.Keys("\x1b"); }, kActDone},
                      EndCase{"CtrlZ", [](UiTest& t) { t.Keys("\x1a"); }, kActDone},
                      EndCase{"CtrlKD",
                              [](UiTest& t) {
                                // Split in two because "d" is a hexadecimal digit and would
                                // otherwise be read as part of the escape.
                                t.Keys(
                                    "\x0b"
                                    "d");
                              },
                              kActDone},
                      EndCase{"F1", [](UiTest& t) { t.Press(scan::kF1); }, kActF1},
                      EndCase{"CtrlJ", [](UiTest& t) { t.Keys("\n"); }, kActF1},
                      EndCase{"DoneZone", [](UiTest& t) { t.Click(24, 10); }, kActClick},
                      EndCase{"CancelZone", [](UiTest& t) { t.Click(22, 40); }, kActF1},
                      EndCase{"RightButton", [](UiTest& t) { t.Click(10, 10, pc::bios::kRightButton); }, kActDone},
                      EndCase{"F1InChoice", [](UiTest& t) { t.Press(scan::kUp).Press(scan::kUp).Press(scan::kF1); },
                              kActF1},
                      EndCase{"DoneZoneInChoice", [](UiTest& t) { t.Press(scan::kUp).Click(24, 10); }, kActDone}),
    [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST_F(FormTest, ClickOnARowMovesToThatField) {
  vm_.mouse().SetPresent(true);
  LoadStandard();
  // Row 5 holds the second field, and column 10 lies in its label. The text typed next replaces
  // the old directory, as it does after arriving by key.
  Click(5, 10).Keys("e:\\\x1b");
  Edit();
  EXPECT_EQ(destination, "E:\\");
  EXPECT_EQ(source, "C:\\KRBBS\\");
}

// The click counts as a cursor movement, so the "x" is inserted and does not replace the text.
TEST_F(FormTest, ClickInsideATextMovesTheCursorThere) {
  vm_.mouse().SetPresent(true);
  LoadStandard();
  // "C:\KRBBS\" from column 37: the click on column 40 is before the K.
  Click(4, 40).Keys("x\x1b");
  Edit();
  EXPECT_EQ(source, "C:\\XKRBBS\\");
}

// From column 37 only 44 columns are left, too few for 50 characters. The text is edited from
// column 29, over the label, and afterwards drawn at 37 again with the label back.
TEST_F(FormTest, WideTextFieldIsEditedFurtherLeft) {
  std::string wide = "abc";
  Load({TextField("Wide:", 50)}, {&wide});
  std::string* editing = RowAt(2, 4);
  Keys("\x1b");
  Edit();
  EXPECT_EQ(editing->substr(0, 32), std::string(27, ' ') + " abc ");
  EXPECT_EQ(Text(4).substr(0, 40), " 1. Wide: " + std::string(25, '.') + " abc ");
}

TEST_F(FormTest, DateFieldRefusesABadDateWithAMessageAndABeep) {
  door::PackedDate d{94, 5, 17};
  Load({DateField("Date:")}, {&d});
  std::string* drawn = RowAt(2, 4);
  std::string* bad = RowAt(11, 4);
  // Month 13 is refused and the form stays on the field, so the second date goes into the same
  // place. The nine keys up to Enter fill ticks 2 to 10, and the wait leaves tick 11 for the look
  // at the message.
  Keys("13-01-94\r").Wait(1).Keys("02-03\r");
  uint64_t bells = 0;
  Run([&] {
    ClearRows(25);
    GotoRowCol(4, 1);
    EditForm(form);
    bells = vm_.screen().bells();
    // The temporary vector lives until the end of this statement, long enough for the call.
    StoreForm(form, std::vector<FormVariable>{&d}.data(), 1);
  });
  EXPECT_EQ(drawn->substr(36, 8), "05-17-94");
  EXPECT_EQ(bad->substr(49, 15), "Bad Date Format");
  // One beep for the refused date, none for the good one.
  EXPECT_EQ(bells, 1u);
  EXPECT_EQ(d, (door::PackedDate{26, 2, 3}));  // the year left out: this year
}

TEST_F(FormTest, SubFormOpensWithEnterAndItsF1EndsTheForm) {
  std::string inner = "in";
  Form sub;
  std::vector<FieldDescriptor> subDesc = {TextField("Inner:", 10)};
  std::vector<FormVariable> subVars = {&inner};
  // Loaded directly, since Load fills the fixture's own form.
  LoadForm(sub, subDesc.data(), subVars.data(), 1);
  std::string outer = "out";
  // A sub-form has no variable of its own; the monostate keeps the two lists in step.
  Load({TextField("Outer:", 10), SubFormField("More", sub)}, {&outer, std::monostate{}});
  std::string* subRow = RowAt(5, 4);
  std::string* moreRow = RowAt(3, 5);
  // The first Enter goes on to "More", the second opens it. One F1 inside then ends both forms.
  Keys("\r").Keys("\r").Wait(1).Keys("x").Press(scan::kF1);
  EXPECT_EQ(Edit(), kActF1);
  EXPECT_EQ(moreRow->substr(0, 15), " 2. More [...] ");
  EXPECT_EQ(subRow->substr(0, 14), " 1. Inner: ...");
  // The edits are held in `sub` itself, so its own variables need a store of their own.
  StoreForm(sub, subVars.data(), 1);
  EXPECT_EQ(inner, "x");
  EXPECT_EQ(outer, "out");
}

TEST_F(FormTest, RowsOfASubFormOpenedManyTimesAreStillZones) {
  vm_.mouse().SetPresent(true);
  std::string a = "a", b = "b", c = "c";
  Form sub;
  std::vector<FieldDescriptor> subDesc = {TextField("A:", 10), TextField("B:", 10), TextField("C:", 10)};
  std::vector<FormVariable> subVars = {&a, &b, &c};
  LoadForm(sub, subDesc.data(), subVars.data(), 3);
  std::string outer = "out";
  Load({TextField("Outer:", 10), SubFormField("More", sub)}, {&outer, std::monostate{}});
  // Into the sub-form and out again thirty times; then in, and a click on
  // its third row.
  Keys("\r");
  // Enter opens the sub-form, and Esc only closes it, leaving the outer form on "More" for the
  // next round.
  for (int i = 0; i < 30; ++i) Keys("\r\x1b");
  // Opened at row 4, the sub-form has its third field on row 6. Were the click lost, the "z" would
  // go into the first field, which the check on `a` would show. The first Esc closes the sub-form,
  // the second ends the outer form.
  Keys("\r").Click(6, 10).Keys("z\x1b\x1b");
  Edit();
  StoreForm(sub, subVars.data(), 3);
  EXPECT_EQ(c, "z");
  EXPECT_EQ(a, "a");
}

// The leading "x" is no hexadecimal digit and is skipped. The value is shown without a prefix, at
// the left while edited and right-aligned up to column 42 afterwards.
TEST_F(FormTest, HexFieldShowsAndReadsHexadecimalDigits) {
  uint16_t base = 0x3F8;
  Load({NumberField("Base:", kHexWordField, 0, 0xFFFF)}, {&base});
  std::string* drawn = RowAt(2, 4);
  Keys("x2f8\r");
  Edit();
  EXPECT_EQ(drawn->substr(35, 8), " 3F8    ");
  EXPECT_EQ(base, 0x2F8);
  EXPECT_EQ(Text(4).substr(35, 7), "    2F8");
}

TEST_F(FormTest, CtrlCTypedBeforeTheFormStopsItsDrawingAndTheEditGoesOn) {
  LoadStandard();
  // Put straight into the keyboard buffer, not queued with the timed keys, so that the form finds
  // it at its first output.
  vm_.keyboard().PushText("\x03");  // waiting before the form is drawn
  Keys("q\x1b");
  EXPECT_EQ(Edit(), kActDone);
  // The break leaves its "^C" on the screen; the "q" typed later still reaches the first field.
  EXPECT_NE(vm_.screen().Dump().find("^C"), std::string::npos);
  EXPECT_EQ(source, "Q");
}

}  // namespace
}  // namespace install::testing
