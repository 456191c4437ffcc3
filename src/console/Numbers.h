// Numbers as the screens read and write them: the number picture of the title list, the text of
// a single-precision number, and the number syntax behind NumberValue and the number input.
// Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kc {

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

}  // namespace kc
