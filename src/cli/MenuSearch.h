// The search of kelvcook search and of the served title list: a menu is found when every word
// stands in its title or in one of its lines, in any case and with accents ignored.
#pragma once

#include <string>
#include <vector>

#include "cli/MenuReading.h"

namespace kc::cli {

// Whether each word (in the search form, TextForms.h) stands in the menu's title or in any of
// its lines.
bool HoldsEvery(const Menu& menu, const std::vector<std::u32string>& wanted);

}  // namespace kc::cli
