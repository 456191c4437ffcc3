#include "cli/TextForms.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/CodePage.h"
#include "core/Unistring.h"
#include "platform/LatinLetters.h"

namespace kc::cli {

CodePageText StoredText(std::string_view utf8) {
  CodePageOptions options;
  options.latin = &ModuleLatin();
  options.keepNoBreakSpace = true;
  options.controlGlyphs = false;
  return ToCodePage(utf8, options);
}

std::string StoredForm(char32_t c) {
  std::string utf8;
  AppendUtf8(utf8, c);
  return StoredText(utf8).bytes;
}

std::string DroppedName(char32_t c) {
  if (c == 0xFFFD) return "a malformed byte";
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(c));
  std::string name(code.data());
  // Control characters and marks are named by their number alone: shown, they would act or sit
  // on the character before.
  if (c >= 0xA0 && !unistring::IsCategory(c, unistring::Category::M) &&
      !unistring::IsCategory(c, unistring::Category::C)) {
    name += " (";
    AppendUtf8(name, c);
    name += ')';
  }
  return name;
}

namespace {

constexpr char32_t kFractionSlash = 0x2044;

// Fractions in their ASCII form: a vulgar fraction (½, ¼, ¾ of the code page, ⅓ and the other
// Unicode ones) as its digits around '/', and the fraction slash as '/'. A fraction right behind
// a digit gets a space before it, so 1½ reads as 1 1/2, as the import writes it.
std::u32string AsciiFractions(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    std::array<ucs4_t, UC_DECOMPOSITION_MAX_LENGTH> parts{};
    int type = 0;
    const int count = c < 0x80 ? -1 : unistring::Decomposition(c, &type, parts.data());
    if (count > 0 && type == UC_DECOMP_FRACTION) {
      if (!out.empty() && out.back() >= U'0' && out.back() <= U'9') out += U' ';
      for (int i = 0; i < count; ++i) {
        const auto part = static_cast<char32_t>(parts[static_cast<size_t>(i)]);
        out += part == kFractionSlash ? U'/' : part;
      }
    } else {
      out += c == kFractionSlash ? U'/' : c;
    }
  }
  return out;
}

}  // namespace

std::u32string SearchForm(std::u32string_view raw) {
  const std::u32string text = AsciiFractions(raw);
  // Case folding with the canonical decomposition splits é into e and its accent; the accents
  // (non-spacing marks) are then dropped.
  size_t length = 0;
  std::unique_ptr<uint32_t, decltype(&std::free)> folded(
      unistring::Casefold(reinterpret_cast<const uint32_t*>(text.data()), text.size(),
                          unistring::Form::Nfd, nullptr, &length),
      &std::free);
  std::u32string out;
  if (!folded) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = folded.get()[i];
    if (!unistring::IsInCategories(c, UC_CATEGORY_MASK_Mn)) out += static_cast<char32_t>(c);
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
