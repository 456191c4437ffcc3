#include "cli/SearchMatch.h"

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
  // Room for the common case, where each byte folds to one code.
  const size_t start = text_.size();
  text_.resize(start + bytes.size());
  char* const out = text_.data() + start;
  size_t n = 0;
  for (; n < bytes.size(); ++n) {
    const uint8_t code = single_[static_cast<uint8_t>(bytes[n])];
    if (code == 0) break;
    out[n] = static_cast<char>(code);
  }
  text_.resize(start + n);
  // From a byte folding to none or several characters on, the general way.
  for (size_t i = n; i < bytes.size(); ++i) text_ += folded_[static_cast<uint8_t>(bytes[i])];
  text_ += '\0';
}

bool MenuMatcher::HoldsEvery(const Menu& menu) {
  if (impossible_) return false;
  text_.clear();
  AppendFolded(menu.title);
  for (const std::string& line : menu.lines) AppendFolded(line);
  for (const std::string& word : words_) {
    if (word.empty()) continue;
    if (::memmem(text_.data(), text_.size(), word.data(), word.size()) == nullptr) return false;
  }
  return true;
}

}  // namespace kc::cli
