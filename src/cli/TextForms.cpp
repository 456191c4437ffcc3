#include "cli/TextForms.h"

#include <unicase.h>
#include <unictype.h>

#include <cstdlib>
#include <memory>

#include "core/CodePage.h"

namespace kc::cli {

std::string StoredForm(char32_t c) {
  if (const std::optional<uint8_t> own = UnicodeToCp437(c))
    return std::string(1, static_cast<char>(*own));
  return Cp437PlainForm(c);
}

std::u32string SearchForm(std::u32string_view text) {
  // Case folding with the canonical decomposition splits é into e and its accent; the accents
  // (non-spacing marks) are then dropped.
  size_t length = 0;
  std::unique_ptr<uint32_t, decltype(&std::free)> folded(
      u32_casefold(reinterpret_cast<const uint32_t*>(text.data()), text.size(), nullptr,
                   UNINORM_NFD, nullptr, &length),
      &std::free);
  std::u32string out;
  if (!folded) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = folded.get()[i];
    if (!uc_is_general_category_withtable(c, UC_CATEGORY_MASK_Mn)) out += static_cast<char32_t>(c);
  }
  return out;
}

std::u32string SearchFormOfCp437(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  for (const char c : bytes) text += Cp437ToUnicode(static_cast<uint8_t>(c));
  return SearchForm(text);
}

std::optional<std::u32string> SearchFormOfUtf8(std::string_view text) {
  std::u32string wide;
  for (size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> c = NextUtf8(text, pos);
    if (!c) return std::nullopt;
    wide += *c;
  }
  return SearchForm(wide);
}

}  // namespace kc::cli
