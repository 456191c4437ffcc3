#include "cli/SearchMatch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/TextForms.h"
#include "core/Error.h"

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
  for (const std::string& word : words_) {
    Start& start = starts_.emplace_back();
    if (word.empty()) continue;
    for (int byte = 0; byte < 256; ++byte) {
      if (folded_[static_cast<size_t>(byte)].find(word[0]) == std::string::npos) continue;
      start.bytes[static_cast<size_t>(byte)] = true;
      if (byte < 0x80) {
        start.plain.push_back(static_cast<uint8_t>(byte));
      } else {
        start.high = true;
      }
    }
  }
}

bool MenuMatcher::MatchesAt(size_t w, const uint8_t* p, const uint8_t* end, size_t k) const {
  const std::string& word = words_[w];
  size_t j = 0;
  for (;;) {
    const std::string& folded = folded_[*p];
    for (; k < folded.size(); ++k, ++j) {
      if (j == word.size()) return true;
      if (folded[k] != word[j]) return false;
    }
    if (j == word.size()) return true;
    if (++p == end) return false;
    k = 0;
  }
}

bool MenuMatcher::BeginsAt(size_t w, const uint8_t* p, const uint8_t* end) const {
  const std::string& folded = folded_[*p];
  const char first = words_[w][0];
  for (size_t k = 0; k < folded.size(); ++k) {
    if (folded[k] == first && MatchesAt(w, p, end, k)) return true;
  }
  return false;
}

bool MenuMatcher::Holds(size_t w, std::string_view bytes) const {
  const Start& start = starts_[w];
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
#if defined(__SSE2__)
  // The bytes a match may begin at, 16 at a time: those below 0x80 compared one by one (a letter
  // and its capital, mostly), any from 0x80 on taken as candidates when some of them may begin
  // one, and each candidate then looked at through the table.
  if (start.plain.size() <= 4) {
    __m128i wanted[4];
    for (size_t i = 0; i < 4; ++i) {
      const uint8_t b =
          start.plain.empty() ? 0x80 : start.plain[std::min(i, start.plain.size() - 1)];
      wanted[i] = _mm_set1_epi8(static_cast<char>(b));
    }
    const int highMask = start.high ? 0xffff : 0;
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, wanted[0]), _mm_cmpeq_epi8(v, wanted[1])),
                       _mm_or_si128(_mm_cmpeq_epi8(v, wanted[2]), _mm_cmpeq_epi8(v, wanted[3])));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit) | (_mm_movemask_epi8(v) & highMask));
      while (mask != 0) {
        const uint8_t* at = p + __builtin_ctz(mask);
        if (start.bytes[*at] && BeginsAt(w, at, end)) return true;
        mask &= mask - 1;
      }
    }
  }
#endif
  for (; p < end; ++p) {
    if (start.bytes[*p] && BeginsAt(w, p, end)) return true;
  }
  return false;
}

bool MenuMatcher::MayHoldEvery(std::string_view title, std::string_view bytes) const {
  if (impossible_) return false;
  for (size_t w = 0; w < words_.size(); ++w) {
    if (words_[w].empty()) continue;
    if (!Holds(w, title) && !Holds(w, bytes)) return false;
  }
  return true;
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

// --- SearchScan ---------------------------------------------------------------------------------

SearchScan::SearchScan(MenuFile& file, MenuMatcher& matcher) : file_(file), matcher_(matcher) {
  file_.OpenForReading();  // a file that cannot be opened is the caller's error
}

SearchScan::~SearchScan() {
  if (!done_) file_.CloseAll();
}

void SearchScan::Finish() {
  done_ = true;
  file_.CloseAll();
}

void SearchScan::LinesOf(std::string_view bytes) {
  // `"TEXT"` CR LF after each other; the last is the terminator's.
  size_t lines = 0;
  for (size_t at = 0; at + 6 < bytes.size(); ++lines) {
    const size_t close = bytes.find('"', at + 1);
    if (lines == menu_.lines.size()) menu_.lines.emplace_back();
    menu_.lines[lines].assign(bytes.data() + at + 1, close - at - 1);
    at = close + 3;
  }
  menu_.lines.resize(lines);
}

// As MenuStream::Next: one more menu, its title, its lines up to the terminator; an error ends
// the file with the menu it stopped in counted and matched as read so far.
bool SearchScan::Next() {
  if (done_) return false;
  ++count_;
  bool titleRead = false;
  try {
    file_.ReadItemInto(menu_.title);
    titleRead = true;
    std::string_view bytes;
    if (file_.SkipCommonMenu(bytes)) {
      matches_ = matcher_.MayHoldEvery(menu_.title, bytes);
      if (matches_) {
        LinesOf(bytes);
        matches_ = matcher_.HoldsEvery(menu_);
      }
    } else {
      menu_.lines.clear();
      for (;;) {
        file_.ReadItemInto(item_);
        if (item_ == "**") break;
        menu_.lines.push_back(item_);
      }
      matches_ = matcher_.HoldsEvery(menu_);
    }
  } catch (const Error& e) {
    if (!titleRead) {
      menu_.title.clear();
      menu_.lines.clear();
    }
    error_ = e.number;
    Finish();
    matches_ = matcher_.HoldsEvery(menu_);
    return true;
  }
  if (file_.AtEndOfData()) Finish();
  return true;
}

}  // namespace kc::cli
