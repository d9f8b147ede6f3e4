// Filling the call record from the command line; speed codes; the usage
// text and the fatal-error exit.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// The speed code of a speed compared as a 16-bit number (38400 and 57600
// arrive as -27136 and -7936); 0 for any speed not in the table.
uint8_t SpeedCode(uint16_t speed);
// The same for a speed read as a number: above 57600 the code of 57600.
uint8_t SpeedCodeOf(int32_t speed);

// The speed code of a speed text; 0 for the number 0 (not given); any
// other text that gives code 0 is fatal ("Invalid baud rate " and the text). The standard form trims blanks first;
// the puzzle form only skips leading blanks.
uint8_t ParseSpeed(std::string_view text);

// A decimal integer as the run-time's conversion reads it: leading blanks
// skipped, an optional sign, digits up to the end of the text, within 32
// bits. Anything else is no number.
std::optional<int32_t> ParseInteger(std::string_view text);

// The text without leading and trailing blanks.
std::string_view TrimBlanks(std::string_view s);

// Resets the command-line fields of CallInfo and fills them from the
// program's arguments. Shows the usage (exit code 1) on a bad argument.
void ParseCommandLine();

// Writes the usage text on the local console and ends with exit code 1.
[[noreturn]] void ShowUsage();
// The usage text, one entry per line (the first is empty).
std::vector<std::string> UsageLines();

// Writes "ERROR: " and the message on the local console and ends with exit
// code 1.
[[noreturn]] void FatalError(std::string_view message);

}  // namespace door
