// --scale F and --servings N: menus shown, printed, exported or shopped for as made for more or
// fewer. Amounts are scaled as recipe/Scaling.h scales them; the menu file is never changed.
#pragma once

#include <optional>
#include <string>

#include "cli/CommandSyntax.h"
#include "cli/MenuReading.h"

namespace kc::cli {

class ScaleOption {
 public:
  void Declare(CommandSyntax& syntax);

  // The factor for a menu: --scale's, or --servings over the number its yield says; 1 when
  // neither was given. Nothing, with problem said, when the value is no factor or the menu has
  // no yield with a number.
  std::optional<double> FactorFor(const Menu& menu, size_t number, std::string& problem) const;

  // Whether --scale or --servings was given (else every menu stays as it is).
  bool Given() const { return !scale_.empty() || !servings_.empty(); }

  // The menu scaled (its code page bytes), or nothing with problem said.
  std::optional<Menu> Scaled(const Menu& menu, size_t number, std::string& problem) const;

 private:
  std::string scale_;
  std::string servings_;
};

// What the menu says it yields: its recipe's yield, or, in a menu typed freehand, what a line
// "Yield: ..." says (UTF-8); empty when it says nothing.
std::string MenuYield(const Menu& menu);

// The menu with its amounts and yield times factor; every line without an amount stays as it
// was, byte for byte.
Menu ScaleMenu(const Menu& menu, double factor);

}  // namespace kc::cli
