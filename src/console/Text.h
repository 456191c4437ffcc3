// Text and number helpers, and the time and date texts. Pure functions: the time and date texts
// take one clock reading, made by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace kc {

// HH:MM:SS, 24-hour; hundredths of 50 or more round up, carrying into minutes and hours.
std::string TimeText(const LocalDateTime& now);
// MM-DD-YYYY.
std::string DateText(const LocalDateTime& now);
// The number laid out by the numeric field of the picture, then the picture's literal text.
// Built for "#,### > ".
std::string FormatNumber(std::string_view picture, double number);
// "-" or a space, then the number with up to 7 significant digits.
std::string NumberText(float number);

// The result of reading a number with the number syntax.
struct NumberReading {
  enum class Status : uint8_t { Ok, Overflow, TypeMismatch };
  Status status = Status::Ok;
  double value = 0;        // the value read (0 when there is no number)
  size_t end = 0;          // index just past the number and its type mark
  bool found = false;      // a number was there at all
  bool single = true;      // fits single precision (checked for ReadNumber)
  bool fitsDouble = true;  // false: too large for double precision; value is then +-infinity
  char mark = 0;           // the type mark behind the number ('!', '#', '%', '&'), 0 if none
};
// Reads the number at the start of text (after blanks) with the whole number syntax: sign,
// digits, one decimal point, E or D exponent, &H / &O / & forms, blanks inside decimals, one
// type mark. Looks at no more than the first lookLimit characters: NumberValue looks at 128,
// the number input at its whole line. `end` does not take in blanks behind the number. Never
// throws: a value too large for a double reports Overflow.
constexpr size_t kNumberValueLookLimit = 128;
NumberReading ReadNumberSyntax(std::string_view text, size_t lookLimit = kNumberValueLookLimit);
// The value of the number at the start of the text, 0 if none. Throws Error{6} when the number
// does not fit a double.
double NumberValue(std::string_view text);

std::string TrimLeadingSpaces(std::string_view text);
// At most length bytes from the 1-based start; throws Error{5} for a start below 1.
std::string Substring(std::string_view text, int start, int length);
std::string UpperCase(std::string_view text);
// Count copies of the character; throws Error{5} for a count outside 0..32767.
std::string RepeatChar(int count, uint8_t character);
// Count copies of the first character of the text; throws Error{5} for the empty text.
std::string RepeatChar(int count, std::string_view character);

}  // namespace kc
