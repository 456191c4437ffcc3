// Amounts as numbers: reading what cooks write ("1 1/2", "1½", ".5", "1,5", "2-3", "1 to 2"),
// scaling it, adding two up, and writing the result the way cooks write it: fractions in halves,
// thirds, quarters and eighths ("1 1/2", not "1.5") except for metric units, which take decimals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kc::recipe {

// An amount: one number (low == high) or a range ("2-3": low 2, high 3). joiner is what stood
// between the two ends as written ("-", " - ", " to ", " or "), empty for one number.
struct Quantity {
  double low = 0;
  double high = 0;
  std::string joiner;
  bool decimalComma = false;  // written with a decimal comma ("1,5"), and so written back
  bool IsRange() const { return !joiner.empty(); }
};

// The amount text read as a quantity, or nothing when it is not all one amount (as AmountLength
// reads amounts) or a number in it is not finite.
std::optional<Quantity> ReadQuantity(std::string_view amount);

// How an amount is written: fractions (cups, spoons, pieces, ounces) or decimals (metric).
enum class AmountStyle : unsigned char { Fractions, Decimals };
// The style for amounts in unit.
AmountStyle StyleForUnit(std::string_view unit);

// One number as cooks write it: "1 1/2", "2/3", "12"; or in decimals "250" (whole from 10 on),
// "1.25", "0.5" (at most two places). A positive number too small for an eighth, or for two
// places, is written in decimals with two digits that count, never as 0.
std::string WriteNumber(double value, AmountStyle style, bool decimalComma = false);
// The quantity written: one number, or both ends with the joiner between them.
std::string WriteQuantity(const Quantity& quantity, AmountStyle style);

// The amount, as written in unit, times factor; nothing when the amount is not one ReadQuantity
// reads. A factor of 1 gives the amount as it was written.
std::optional<std::string> ScaleAmount(std::string_view amount, std::string_view unit,
                                       double factor);

// The two amounts added up (a number to a range adds to both ends), written in unit's style;
// nothing when either is not an amount.
std::optional<std::string> AddAmounts(std::string_view a, std::string_view b,
                                      std::string_view unit);

// A scale factor as given on a command line or in a web address: "1.5", "2", "1/2", "1 1/2";
// nothing unless it is a finite number above 0 (and at most 1000).
std::optional<double> ReadScaleFactor(std::string_view text);

// The number of servings (or loaves, pieces, ...) a yield says: its first number ("Serves 4-6"
// -> 4, "1 loaf" -> 1, "12"); nothing when it has none.
std::optional<double> YieldCount(std::string_view yield);

// The yield with its first number scaled ("4 servings" x 1.5 -> "6 servings"); as it was when it
// has no number.
std::string ScaleYield(std::string_view yield, double factor);

}  // namespace kc::recipe
