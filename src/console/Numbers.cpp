#include "console/Numbers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/Error.h"

namespace kc {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  const char l = Lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

bool IsTypeMark(char c) {
  return c == '!' || c == '#' || c == '%' || c == '&';
}

// Values from here on round to infinity as a float: FLT_MAX plus half its last place.
const double kSingleLimit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);

bool FitsSingle(double value) {
  return std::fabs(value) < kSingleLimit;
}

// Reads a decimal number from text[pos]: sign, digits with one point, E or D exponent, blanks
// anywhere after the first character skipped, then an optional type mark. Fills value, end,
// found, mark and fitsDouble of `reading`.
void ReadDecimal(std::string_view text, size_t pos, NumberReading& reading) {
  // The number is rebuilt without blanks as "digits.digits" and "e-digits" for the conversion.
  std::string mantissa;
  bool negative = false;
  size_t end = pos;
  size_t i = pos;
  auto take = [&] {
    ++i;
    end = i;
    while (i < text.size() && IsBlank(text[i])) ++i;
  };

  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    take();
  }
  bool digits = false;
  bool point = false;
  while (i < text.size() && (IsDigit(text[i]) || (text[i] == '.' && !point))) {
    digits = digits || text[i] != '.';
    point = point || text[i] == '.';
    mantissa += text[i];
    take();
  }
  if (!digits) return;  // a sign or a point alone is no number

  std::string exponent;
  bool exponentNegative = false;
  if (i < text.size() && (Lower(text[i]) == 'e' || Lower(text[i]) == 'd')) {
    take();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      take();
    }
    while (i < text.size() && IsDigit(text[i])) {
      exponent += text[i];
      take();
    }
  }
  // A type mark may follow, after blanks too, since blanks inside the number are skipped.
  if (i < text.size() && IsTypeMark(text[i])) {
    reading.mark = text[i];
    end = i + 1;
  }
  reading.found = true;
  reading.end = end;

  // Leading zeros of the exponent only lengthen the text; a huge exponent saturates (the
  // mantissa has at most 255 digits, so 999999 is as good as any larger exponent).
  const size_t firstNonZero = exponent.find_first_not_of('0');
  exponent = firstNonZero == std::string::npos ? "" : exponent.substr(firstNonZero);
  if (exponent.size() > 6) exponent = "999999";

  std::string number = mantissa;
  if (number.front() == '.') number.insert(number.begin(), '0');
  if (number.back() == '.') number.pop_back();
  if (!exponent.empty()) number += (exponentNegative ? "e-" : "e") + exponent;
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range || !std::isfinite(value)) {
    // Out of range below is a value too tiny to show: 0. Above, it does not fit a double.
    if (exponentNegative) {
      value = 0;
    } else {
      value = HUGE_VAL;
      reading.fitsDouble = false;
    }
  }
  reading.value = negative ? -value : value;
}

// Reads "&H" hexadecimal or "&", "&O" octal digits from text[pos] (which is the "&").
void ReadRadix(std::string_view text, size_t pos, NumberReading& reading) {
  size_t i = pos + 1;
  int radix = 8;
  if (i < text.size() && Lower(text[i]) == 'h') {
    radix = 16;
    ++i;
  } else if (i < text.size() && Lower(text[i]) == 'o') {
    ++i;
  }
  double value = 0;
  bool digits = false;
  while (i < text.size()) {
    const int d = HexDigitValue(text[i]);
    if (d < 0 || d >= radix) break;
    value = value * radix + d;
    digits = true;
    ++i;
  }
  if (!digits) return;
  if (i < text.size() && IsTypeMark(text[i])) reading.mark = text[i++];
  reading.found = true;
  reading.end = i;
  reading.value = value;
  // More than 256 hexadecimal digits pass what a double holds, as a long decimal number does.
  if (std::isinf(value)) reading.fitsDouble = false;
}

}  // namespace

std::string FormatNumber(std::string_view picture, double number) {
  // The field starts at the first "#": "#" and "," are its integer positions (a "," asks for
  // thousands separators), then an optional "." with "#" decimal positions. The text before
  // and after the field is copied as it stands.
  const size_t start = picture.find('#');
  if (start == std::string_view::npos) throw Error{err::kIllegalFunctionCall, "FormatNumber"};
  size_t i = start;
  bool separators = false;
  while (i < picture.size() && (picture[i] == '#' || picture[i] == ',')) {
    separators = separators || picture[i] == ',';
    ++i;
  }
  int decimals = 0;
  if (i + 1 < picture.size() && picture[i] == '.' && picture[i + 1] == '#') {
    ++i;
    while (i < picture.size() && picture[i] == '#') {
      ++decimals;
      ++i;
    }
  }
  const size_t width = i - start;
  // Like the digit limit of a print picture: wider fields are refused.
  if (width > 24) throw Error{err::kIllegalFunctionCall, "FormatNumber"};

  // Round halves away from zero to the field's decimals.
  const long double scale = std::pow(10.0L, decimals);
  const long double scaled = std::round(static_cast<long double>(number) * scale);
  const bool negative = scaled < 0;
  char buffer[128];
  const long double magnitude = std::fabs(scaled);
  std::snprintf(buffer, sizeof buffer, "%.0Lf", magnitude);
  std::string digits = buffer;
  if (decimals > 0 && digits.size() <= static_cast<size_t>(decimals)) {
    digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  }
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
  if (separators) {
    for (size_t pos = whole.size(); pos > 3; pos -= 3) whole.insert(pos - 3, 1, ',');
  }
  std::string field = (negative ? "-" : "") + whole;
  if (decimals > 0) {
    field += '.';
    field += digits.substr(digits.size() - static_cast<size_t>(decimals));
  }

  if (field.size() < width) {
    field.insert(0, width - field.size(), ' ');
  } else if (field.size() > width) {
    field.insert(0, 1, '%');
  }
  return std::string(picture.substr(0, start)) + field + std::string(picture.substr(i));
}

std::string NumberText(float number) {
  const std::string sign = number < 0 ? "-" : " ";
  if (number == 0) return " 0";
  if (!std::isfinite(number)) return sign + (std::isnan(number) ? "nan" : "inf");

  // Seven significant digits: "d.dddddde+XX".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6e", std::fabs(static_cast<double>(number)));
  const std::string_view text = buffer;
  std::string digits;
  digits += text[0];
  digits += text.substr(2, 6);
  const int exponent = std::stoi(std::string(text.substr(9)));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  // Plain notation when it needs at most seven digits, leading zeros after the point included;
  // otherwise the scaled form "d.ddddddE+XX".
  std::string out;
  if (exponent >= 0 && exponent < 7) {
    if (count <= exponent + 1) {
      out = digits + std::string(static_cast<size_t>(exponent + 1 - count), '0');
    } else {
      out = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<size_t>(exponent) + 1);
    }
  } else if (exponent < 0 && count - exponent - 1 <= 7) {
    out.assign(1, '.');
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    out = digits.substr(0, 1);
    if (count > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char scaled[16];
    std::snprintf(scaled, sizeof scaled, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += scaled;
  }
  return sign + out;
}

NumberReading ReadNumberSyntax(std::string_view text, size_t lookLimit) {
  text = text.substr(0, std::min(text.size(), lookLimit));
  NumberReading reading;
  size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  reading.end = pos;
  if (pos < text.size() && text[pos] == '&') {
    ReadRadix(text, pos, reading);
  } else {
    ReadDecimal(text, pos, reading);
  }
  if (!reading.found) return reading;

  // The type mark must suit the value: "%" a 16-bit integer, "&" a 32-bit integer. A value
  // outside a mark's range is a type mismatch for "%" and an overflow for "&".
  const double value = reading.value;
  reading.single = FitsSingle(value);
  const bool fraction = std::isfinite(value) && value != std::trunc(value);
  using Status = NumberReading::Status;
  const bool outsideInteger = value < -32768 || value > 32767;
  const bool outsideLong = value < -2147483648.0 || value > 2147483647.0;
  if ((reading.mark == '%' && (fraction || outsideInteger)) || (reading.mark == '&' && fraction)) {
    reading.status = Status::TypeMismatch;
  } else if ((reading.mark == '&' && outsideLong) || !reading.single) {
    reading.status = Status::Overflow;
  }
  return reading;
}

double NumberValue(std::string_view text) {
  const NumberReading reading = ReadNumberSyntax(text);
  if (!reading.fitsDouble) throw Error{err::kOverflow, "NumberValue"};
  return reading.value;
}

}  // namespace kc
