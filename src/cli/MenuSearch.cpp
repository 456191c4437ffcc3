/*
 * Brings the title and lines into search form once, then looks for each word as a substring;
 * different words may match in different lines, and an empty word list matches.
 */
#include "cli/MenuSearch.h"

#include "cli/TextForms.h"

namespace kc::cli {

bool HoldsEvery(const Menu& menu, const std::vector<std::u32string>& wanted) {
  std::vector<std::u32string> texts{SearchFormOfCp437(menu.title)};
  for (const std::string& line : menu.lines) texts.push_back(SearchFormOfCp437(line));
  bool all = true;
  for (const std::u32string& word : wanted) {
    bool seen = false;
    for (const std::u32string& text : texts) seen = seen || text.find(word) != text.npos;
    all = all && seen;
  }
  return all;
}

}  // namespace kc::cli
