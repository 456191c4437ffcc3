// Search's matching on the file's own bytes. Code page 437 has 256 characters, so a table of 256
// entries folds each byte as SearchFormOfCp437 folds it (case and accents; a character may fold
// to several); the words are folded the same way and looked for with memmem in the folded bytes
// of each menu, with no conversion to Unicode on the way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"

namespace kc::cli {

class MenuMatcher {
 public:
  // words: search forms (SearchFormOfUtf8).
  explicit MenuMatcher(const std::vector<std::u32string>& words);

  // Whether each word stands in the menu's title or in one of its lines.
  bool HoldsEvery(const Menu& menu);
  // False when some word stands neither in the title nor anywhere in bytes, the menu's lines as
  // the file holds them (quotes and line ends too): then HoldsEvery is false. True tells nothing.
  bool MayHoldEvery(std::string_view title, std::string_view bytes) const;

 private:
  // A word's first code, and the bytes whose folding holds it: where a match can begin.
  struct Start {
    std::array<bool, 256> bytes{};
    std::vector<uint8_t> plain;  // those below 0x80
    bool high = false;           // whether any from 0x80 on is one of them
  };
  void AppendFolded(const std::string& bytes);
  // Whether the folded bytes hold word `w` (also across the bytes that separate items).
  bool Holds(size_t w, std::string_view bytes) const;
  // Whether word w's codes follow from code `k` of the folding of *p on.
  bool MatchesAt(size_t w, const uint8_t* p, const uint8_t* end, size_t k) const;
  // Whether word w begins in the folding of *p.
  bool BeginsAt(size_t w, const uint8_t* p, const uint8_t* end) const;

  // Each folded character stands as one code from 1 on; 0 separates the texts of a menu, so that
  // no word is found across two of them.
  std::array<uint8_t, 256> single_{};    // the one code of a byte, 0 when it folds otherwise
  std::array<std::string, 256> folded_;  // the codes of every byte
  std::vector<std::string> words_;       // the words in codes
  std::vector<Start> starts_;            // for each word
  bool impossible_ = false;              // a word holds a character no byte folds to
  size_t longestFold_ = 1;               // the most codes a byte folds to
  std::string text_;                     // the folded texts of the menu at hand, and room for more
  size_t used_ = 0;                      // how much of text_ they fill
};

// The menus of the file one by one for search, counted, ended and matched exactly as MenuStream's
// menus would be with HoldsEvery, but quicker: a menu of common lines is looked at in the file's
// bytes, and only read line by line when every word may stand in it.
class SearchScan {
 public:
  // Opens the file; throws Error when it cannot be opened.
  SearchScan(MenuFile& file, MenuMatcher& matcher);
  ~SearchScan();
  SearchScan(const SearchScan&) = delete;
  SearchScan& operator=(const SearchScan&) = delete;

  // The next menu; false when there is none. Matches and Title tell about it.
  bool Next();
  bool Matches() const { return matches_; }
  const std::string& Title() const { return menu_.title; }
  size_t Count() const { return count_; }
  int ErrorNumber() const { return error_; }

 private:
  void Finish();
  void LinesOf(std::string_view bytes);  // the common lines' texts into menu_.lines

  MenuFile& file_;
  MenuMatcher& matcher_;
  Menu menu_;
  std::string item_;
  size_t count_ = 0;
  int error_ = 0;
  bool done_ = false;
  bool matches_ = false;
};

}  // namespace kc::cli
