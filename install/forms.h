// The full-screen form editor: a numbered list of labelled fields (texts,
// numbers, choices, dates, sub-forms), each edited in place, with the keys
// of the terminal layer and the local mouse through screen zones.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "doorkit/files/fields.h"

namespace install {

enum FieldType : uint8_t {
  kTextField = 0,
  kIntegerField = 1,
  kWordField = 2,
  kByteField = 3,
  kLongintField = 4,
  kHexWordField = 5,  // a word shown and typed in hexadecimal
  kChoiceField = 6,   // one of the "/"-separated items of its choice text
  kPromptTextField = 7,
  kDateField = 8,
  kSubFormField = 9,      // Enter opens the sub-form
  kSubFormEndField = 10,  // Enter ends the whole form
  kEndOfForm = 11,
};

inline constexpr int kMaxFormFields = 24;
inline constexpr size_t kFieldTextMax = 80;
inline constexpr int kMaxChoices = 16;
inline constexpr size_t kChoiceItemMax = 25;

struct FormField {
  const char* label = "";
  uint8_t type = kEndOfForm;
  // Texts (0, 7).
  uint16_t maxLength = 0;
  bool upperCase = false;
  std::string text;  // at most 80 characters
  // Numbers (1..5).
  int32_t minimum = 0, maximum = 0, value = 0;
  // Choice (6): 0-based index of the selected item.
  const char* choices = "";
  uint8_t choiceIndex = 0;
  // Date (8).
  door::PackedDate date{};
  // Sub-forms (9, 10).
  FormField* subForm = nullptr;
};

// A form: at most 24 fields and the end marker.
using Form = FormField[kMaxFormFields + 1];

// How a field is set up: the label, the type and its parameters.
struct FieldDescriptor {
  const char* label = "";
  uint8_t type = kEndOfForm;
  uint16_t maxLength = 0;            // texts
  bool upperCase = false;            // texts
  int32_t minimum = 0, maximum = 0;  // numbers
  const char* choices = "";          // choice
  FormField* subForm = nullptr;
};

// Shorthands for descriptors.
FieldDescriptor TextField(const char* label, uint16_t maxLength, bool upperCase = false);
FieldDescriptor NumberField(const char* label, uint8_t type, int32_t minimum, int32_t maximum);
FieldDescriptor ChoiceField(const char* label, const char* choices);
FieldDescriptor DateField(const char* label);
FieldDescriptor SubFormField(const char* label, FormField* subForm, bool endsForm = false);

// The program's variable behind a field; numbers are cut to its width when
// stored. A choice takes a byte, a Boolean (No/Yes) or an integer index
// (int is int32_t here).
using FormVariable = std::variant<std::monostate, std::string*, bool*, uint8_t*, int8_t*, uint16_t*, int16_t*,
                                  uint32_t*, int32_t*, door::PackedDate*>;

// Sets up `count` fields from the descriptors and the variables' values,
// and writes the end marker after them.
void LoadForm(FormField* form, const FieldDescriptor* descriptors, const FormVariable* variables, int count);
// Copies the fields' values back into the variables.
void StoreForm(const FormField* form, const FormVariable* variables, int count);

// Edits the form with its first row at the current cursor row, starting on
// field `firstField` (1 = the first); returns when it is done or cancelled,
// the way it ended in LastFormAction() (screen.h).
void EditForm(FormField* form, int firstField = 1);

}  // namespace install
