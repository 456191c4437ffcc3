// Search's matching on the file's own bytes. Code page 437 has 256 characters, so a table of 256
// entries folds each byte as SearchFormOfCp437 folds it (case and accents; a character may fold
// to several); the words are folded the same way and looked for with memmem in the folded bytes
// of each menu, with no conversion to Unicode on the way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/MenuReading.h"

namespace kc::cli {

class MenuMatcher {
 public:
  // words: search forms (SearchFormOfUtf8).
  explicit MenuMatcher(const std::vector<std::u32string>& words);

  // Whether each word stands in the menu's title or in one of its lines.
  bool HoldsEvery(const Menu& menu);

 private:
  void AppendFolded(const std::string& bytes);

  // Each folded character stands as one code from 1 on; 0 separates the texts of a menu, so that
  // no word is found across two of them.
  std::array<uint8_t, 256> single_{};    // the one code of a byte, 0 when it folds otherwise
  std::array<std::string, 256> folded_;  // the codes of every byte
  std::vector<std::string> words_;       // the words in codes
  bool impossible_ = false;              // a word holds a character no byte folds to
  size_t longestFold_ = 1;               // the most codes a byte folds to
  std::string text_;                     // the folded texts of the menu at hand, and room for more
  size_t used_ = 0;                      // how much of text_ they fill
};

}  // namespace kc::cli
