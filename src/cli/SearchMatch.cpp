#include "cli/SearchMatch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "cli/TextForms.h"

namespace kc::cli {

MenuMatcher::MenuMatcher(const std::vector<std::u32string>& words) {
  std::map<char32_t, uint8_t> codes;
  for (int byte = 0; byte < 256; ++byte) {
    const std::u32string form = SearchFormOfCp437(std::string(1, static_cast<char>(byte)));
    std::string& folded = folded_[static_cast<size_t>(byte)];
    for (const char32_t c : form) {
      auto [at, added] = codes.try_emplace(c, static_cast<uint8_t>(codes.size() + 1));
      // 256 bytes fold to fewer characters than there are codes: cases and accents merge them.
      if (added && codes.size() > 255) throw std::logic_error("search folding: too many codes");
      folded += static_cast<char>(at->second);
    }
    longestFold_ = std::max(longestFold_, folded.size());
    if (folded.size() == 1) single_[static_cast<size_t>(byte)] = static_cast<uint8_t>(folded[0]);
  }
  for (const std::u32string& word : words) {
    std::string& coded = words_.emplace_back();
    for (const char32_t c : word) {
      const auto at = codes.find(c);
      if (at == codes.end()) {
        impossible_ = true;
        break;
      }
      coded += static_cast<char>(at->second);
    }
  }
}

void MenuMatcher::AppendFolded(const std::string& bytes) {
  // text_ only grows, so that the room is made (and zeroed) once, not for every menu.
  const size_t room = used_ + bytes.size() * longestFold_ + 1;
  if (text_.size() < room) text_.resize(std::max(room, text_.size() * 2));
  char* out = text_.data() + used_;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    const uint8_t code = single_[byte];
    if (code != 0) {
      *out++ = static_cast<char>(code);
    } else {
      // A byte folding to none or several characters.
      const std::string& folded = folded_[byte];
      out = std::copy(folded.begin(), folded.end(), out);
    }
  }
  *out++ = '\0';
  used_ = static_cast<size_t>(out - text_.data());
}

bool MenuMatcher::HoldsEvery(const Menu& menu) {
  if (impossible_) return false;
  used_ = 0;
  AppendFolded(menu.title);
  for (const std::string& line : menu.lines) AppendFolded(line);
  for (const std::string& word : words_) {
    if (word.empty()) continue;
    if (::memmem(text_.data(), used_, word.data(), word.size()) == nullptr) return false;
  }
  return true;
}

}  // namespace kc::cli
