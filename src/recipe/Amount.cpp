/*
 * Reads recipe amounts from text, does arithmetic on them and writes them back as decimals or
 * kitchen fractions. ReadQuantity is the way in: it builds on ReadMixedNumber, ReadNumber and
 * ReadFractionChar and refuses text it cannot read whole. ScaleAmount and AddAmounts work on both
 * ends of the Quantity and hand it to WriteQuantity, with the style that StyleForUnit picks.
 * YieldCount and ScaleYield first find the amount inside a longer phrase with FirstAmount. No
 * state is kept between calls; unreadable text gives nullopt, or comes back unchanged from
 * ScaleYield.
 */
#include "recipe/Amount.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "recipe/Ingredient.h"

namespace kc::recipe {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a vulgar fraction character (UTF-8) at the start of text, and its length; length
// 0 when there is none.
struct FractionChar {
  double value = 0;
  size_t length = 0;
};
// The bytes are compared as unsigned char: where plain char is signed, 0xC2 and 0xE2 would be
// negative and never match.
FractionChar ReadFractionChar(std::string_view text) {
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xC2) {
    switch (static_cast<unsigned char>(text[1])) {
      case 0xBC:
        return {0.25, 2};  // ¼
      case 0xBD:
        return {0.5, 2};  // ½
      case 0xBE:
        return {0.75, 2};  // ¾
      default:
        break;
    }
  }
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xE2 &&
      static_cast<unsigned char>(text[1]) == 0x85) {
    // U+2150 to U+215E: ⅐ ⅑ ⅒ ⅓ ⅔ ⅕ ⅖ ⅗ ⅘ ⅙ ⅚ ⅛ ⅜ ⅝ ⅞
    constexpr std::array<std::array<double, 2>, 15> kValues = {{{1, 7},
                                                                {1, 9},
                                                                {1, 10},
                                                                {1, 3},
                                                                {2, 3},
                                                                {1, 5},
                                                                {2, 5},
                                                                {3, 5},
                                                                {4, 5},
                                                                {1, 6},
                                                                {5, 6},
                                                                {1, 8},
                                                                {3, 8},
                                                                {5, 8},
                                                                {7, 8}}};
    const auto b = static_cast<unsigned char>(text[2]);
    if (b >= 0x90 && b <= 0x9E) {
      // The range check above keeps the index within the 15 entries; ⅔ ends in 0x94, so it takes
      // entry 4, which is 2 / 3.
      const std::array<double, 2>& f = kValues[b - 0x90];
      return {f[0] / f[1], 3};
    }
  }
  return {};
}

// One number at the start of text (1, 1.5, 1,5, 1/2, ½, 1½), as the ingredient reader reads
// one; length 0 when there is none.
struct Number {
  double value = 0;
  size_t length = 0;
  bool fraction = false;  // a/b or a fraction character: may follow a whole number
  bool decimalComma = false;
};
Number ReadNumber(std::string_view text) {
  Number out;
  size_t n = 0;
  double whole = 0;
  while (n < text.size() && IsDigit(text[n])) whole = whole * 10 + (text[n++] - '0');
  // A mark counts only with a digit right after it; otherwise the number ends before the mark, so
  // "2." has length 1.
  if (n > 0 && n + 1 < text.size() && (text[n] == '.' || text[n] == ',' || text[n] == '/') &&
      IsDigit(text[n + 1])) {
    const char mark = text[n++];
    const size_t start = n;
    double part = 0;
    while (n < text.size() && IsDigit(text[n])) part = part * 10 + (text[n++] - '0');
    if (mark == '/') {
      whole = whole / part;  // a zero denominator gives no finite value, refused below
      out.fraction = true;
    } else {
      // The digits after the mark are read as a whole number and moved down by their count: "1,25"
      // gives 1 + 25 / 100.
      whole += part / std::pow(10.0, static_cast<double>(n - start));
      out.decimalComma = mark == ',';
    }
  } else if (n == 0 && text.size() >= 2 && text[0] == '.' && IsDigit(text[1])) {
    n = 1;
    double scale = 0.1;
    while (n < text.size() && IsDigit(text[n])) {
      whole += (text[n++] - '0') * scale;
      scale /= 10;
    }
  }
  const FractionChar f = ReadFractionChar(text.substr(n));
  if (f.length > 0) {
    whole += f.value;
    n += f.length;
    // n equals f.length only when the character stood alone. So "½" may follow a whole number,
    // while "1½" is complete in itself and may not.
    out.fraction = out.fraction || n == f.length;
  }
  out.value = whole;
  out.length = n;
  return out;
}

size_t SkipSpaces(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

// One number with a fraction after it ("1 1/2", "1 ½") at pos; length 0 when there is none.
Number ReadMixedNumber(std::string_view text, size_t pos) {
  Number first = ReadNumber(text.substr(pos));
  if (first.length == 0) return first;
  size_t end = pos + first.length;
  const size_t next = SkipSpaces(text, end);
  // At least one space must part the two, and only a fraction may follow: "1 1/2" becomes 1.5 with
  // length 5, while "1 2" stays 1 with length 1, its space not counted.
  if (next > end && !first.fraction) {
    const Number second = ReadNumber(text.substr(next));
    if (second.length > 0 && second.fraction) {
      first.value += second.value;
      end = next + second.length;
    }
  }
  first.length = end - pos;
  return first;
}

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

// Where the first amount in text starts (a digit, ".5" or a fraction character at a word's
// start), or npos.
size_t FirstAmount(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(';
    // Without this test a digit inside a word, as in "A4", would be taken for an amount.
    if (!wordStart) continue;
    if (AmountLength(text.substr(i)) > 0) return i;
  }
  return std::string_view::npos;
}

std::string WriteDecimal(double value, int decimals, bool decimalComma) {
  // Halves round up, as people round, not to the even neighbour as printf does.
  const double places = std::pow(10.0, decimals);
  value = std::round(value * places) / places;
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  std::string out(buffer.data());
  // Zeros go only from behind a point, so "1.50" becomes "1.5" and "2.00" becomes "2", but "100"
  // keeps its zeros. The point itself stops the loop.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // The comma has to come last, since the stripping above looks for a point.
  if (decimalComma) {
    for (char& c : out) {
      if (c == '.') c = ',';
    }
  }
  return out;
}

// A positive number below what fractions or rounding can show, in two significant digits.
std::string WriteSmall(double value, bool decimalComma) {
  // Each further decimal is added while the value is below a tenth at two decimals, a hundredth at
  // three, and so on: 0.0123 stops at three and gives "0.012". The limit of 12 ends the search for
  // tiny values, which may then round to "0".
  int decimals = 2;
  while (decimals < 12 && value < std::pow(10.0, 1 - decimals)) ++decimals;
  return WriteDecimal(value, decimals, decimalComma);
}

}  // namespace

std::optional<Quantity> ReadQuantity(std::string_view amount) {
  const std::string text = Trimmed(amount);
  // The amount must fill the whole trimmed text; anything left over after it means refusal, not a
  // partial reading.
  if (text.empty() || AmountLength(text) != text.size()) return std::nullopt;
  const Number low = ReadMixedNumber(text, 0);
  if (low.length == 0) return std::nullopt;
  Quantity out;
  // A single number has two equal ends, so scaling and adding need no case of their own for it.
  out.low = out.high = low.value;
  out.decimalComma = low.decimalComma;
  size_t pos = low.length;
  if (pos < text.size()) {
    // The other end of a range: what AmountLength took as its joiner, then a number.
    size_t next = SkipSpaces(text, pos);
    if (next < text.size() && text[next] == '-') {
      ++next;
    } else if (text.compare(next, 3, "to ") == 0 || text.compare(next, 3, "or ") == 0) {
      // Only the word is stepped over; its space is left to SkipSpaces, and so ends up in the
      // joiner.
      next += 2;
    } else {
      return std::nullopt;
    }
    next = SkipSpaces(text, next);
    const Number high = ReadMixedNumber(text, next);
    if (high.length == 0 || next + high.length != text.size()) return std::nullopt;
    // The joiner keeps its spaces as typed, "-" from "1-2" and " to " from "1 to 2", so that
    // WriteQuantity can put it back unchanged.
    out.joiner = text.substr(pos, next - pos);
    out.high = high.value;
    out.decimalComma = out.decimalComma || high.decimalComma;
  }
  // Catches a zero denominator, infinite for "1/0" and not a number for "0/0", and digit strings
  // too long for a double.
  if (!std::isfinite(out.low) || !std::isfinite(out.high)) return std::nullopt;
  return out;
}

AmountStyle StyleForUnit(std::string_view unit) {
  return IsMetricUnit(unit) ? AmountStyle::Decimals : AmountStyle::Fractions;
}

std::string WriteNumber(double value, AmountStyle style, bool decimalComma) {
  // Written as a negation so that a value that is not a number also gives "0", along with zero and
  // negatives.
  if (!(value > 0)) return "0";
  if (style == AmountStyle::Decimals) {
    const int decimals = value >= 10 ? 0 : 2;
    std::string out = WriteDecimal(value, decimals, decimalComma);
    // Two decimals would turn 0.004 into "0"; WriteSmall keeps it as "0.004".
    return out == "0" ? WriteSmall(value, decimalComma) : out;
  }
  double whole = std::floor(value);
  const double part = value - whole;
  // The nearest of the eighths and the thirds.
  int numerator = 0;
  int denominator = 1;
  // Starts as the distance to zero, the plain whole number. Only a strictly smaller distance
  // replaces it, so a tie keeps the earlier candidate.
  double nearest = part;
  for (int eighth = 1; eighth <= 8; ++eighth) {
    const double distance = std::abs(part - eighth / 8.0);
    if (distance < nearest) {
      nearest = distance;
      numerator = eighth;
      denominator = 8;
    }
  }
  // For 0.7 the best eighth is 6/8, off by 0.05, but 2/3 is off by only 0.033 and wins.
  for (int third = 1; third <= 2; ++third) {
    const double distance = std::abs(part - third / 3.0);
    if (distance < nearest) {
      nearest = distance;
      numerator = third;
      denominator = 3;
    }
  }
  // Happens when 8/8 was nearest: 2.96 becomes 3 with no fraction.
  if (numerator == denominator) {
    whole += 1;
    numerator = 0;
  }
  // Reached up to a sixteenth, where zero is at least as near as 1/8; 0.05 is written as "0.05"
  // and not lost.
  if (whole == 0 && numerator == 0) return WriteSmall(value, decimalComma);
  // Only eighths can shrink: 6/8 becomes 3/4 and 4/8 becomes 1/2. Thirds have an odd denominator
  // and stay.
  while (denominator % 2 == 0 && numerator % 2 == 0 && numerator > 0) {
    numerator /= 2;
    denominator /= 2;
  }
  std::string out = whole > 0 ? WriteDecimal(whole, 0, false) : std::string();
  if (numerator > 0) {
    if (!out.empty()) out += ' ';
    out += std::to_string(numerator) + '/' + std::to_string(denominator);
  }
  return out;
}

std::string WriteQuantity(const Quantity& quantity, AmountStyle style) {
  const bool comma = quantity.decimalComma && style == AmountStyle::Decimals;
  std::string out = WriteNumber(quantity.low, style, comma);
  if (quantity.IsRange()) out += quantity.joiner + WriteNumber(quantity.high, style, comma);
  return out;
}

std::optional<std::string> ScaleAmount(std::string_view amount, std::string_view unit,
                                       double factor) {
  std::optional<Quantity> quantity = ReadQuantity(amount);
  if (!quantity) return std::nullopt;
  // A factor of one returns the text as typed, keeping a spelling such as "0.50" that writing it
  // anew would change. Unreadable text has already been refused.
  if (factor == 1) return std::string(amount);
  quantity->low *= factor;
  // Both ends are scaled: "1-2" times 1.5 is written "1 1/2-3" in fractions.
  quantity->high *= factor;
  return WriteQuantity(*quantity, StyleForUnit(unit));
}

std::optional<std::string> AddAmounts(std::string_view a, std::string_view b,
                                      std::string_view unit) {
  const std::optional<Quantity> first = ReadQuantity(a);
  const std::optional<Quantity> second = ReadQuantity(b);
  if (!first || !second) return std::nullopt;
  Quantity sum;
  sum.low = first->low + second->low;
  sum.high = first->high + second->high;
  // One range is enough to make the sum a range: "1-2" plus "3" gives "4-5", with the joiner of
  // whichever amount had one, the first before the second.
  sum.joiner = first->IsRange() ? first->joiner : second->joiner;
  if (sum.low == sum.high) sum.joiner.clear();
  sum.decimalComma = first->decimalComma;
  return WriteQuantity(sum, StyleForUnit(unit));
}

std::optional<double> ReadScaleFactor(std::string_view text) {
  const std::optional<Quantity> quantity = ReadQuantity(text);
  // A range names no single factor and is refused, as is zero; 1000 itself is still accepted.
  if (!quantity || quantity->IsRange() || !(quantity->low > 0) || quantity->low > 1000) {
    return std::nullopt;
  }
  return quantity->low;
}

std::optional<double> YieldCount(std::string_view yield) {
  const size_t at = FirstAmount(yield);
  if (at == std::string_view::npos) return std::nullopt;
  const std::optional<Quantity> quantity =
      ReadQuantity(yield.substr(at, AmountLength(yield.substr(at))));
  if (!quantity || !(quantity->low > 0)) return std::nullopt;
  // For a range the lower end counts, so "4-6" gives 4.
  return quantity->low;
}

std::string ScaleYield(std::string_view yield, double factor) {
  const size_t at = FirstAmount(yield);
  if (at == std::string_view::npos) return std::string(yield);
  const size_t length = AmountLength(yield.substr(at));
  const std::optional<std::string> scaled = ScaleAmount(yield.substr(at, length), "", factor);
  if (!scaled) return std::string(yield);
  // Only the first amount is replaced; the words around it, and later numbers, are copied as they
  // are.
  return std::string(yield.substr(0, at)) + *scaled + std::string(yield.substr(at + length));
}

}  // namespace kc::recipe
