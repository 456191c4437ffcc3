#include "platform/latin/IcuLatin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kc {

std::u32string IcuToLatin(std::u32string_view text) {
  // A transliterator keeps state while it works: one call at a time.
  static std::mutex mutex;
  static std::unique_ptr<icu::Transliterator> transliterator;
  static bool tried = false;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!tried) {
    tried = true;
    // Russian in the BGN spelling that English cookbooks use (Borshch, Shchi), the rest in ICU's
    // general one; the general one alone should the first be missing.
    for (const char* id : {"Russian-Latin/BGN; Any-Latin", "Any-Latin"}) {
      UErrorCode status = U_ZERO_ERROR;
      transliterator.reset(icu::Transliterator::createInstance(icu::UnicodeString(id, -1, US_INV),
                                                               UTRANS_FORWARD, status));
      if (U_SUCCESS(status) && transliterator) break;
      transliterator.reset();
    }
  }
  if (!transliterator || text.empty()) return std::u32string(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  transliterator->transliterate(unicode);
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar32> out(static_cast<size_t>(unicode.countChar32()) + 1);
  const int32_t length = unicode.toUTF32(out.data(), static_cast<int32_t>(out.size()), status);
  if (U_FAILURE(status)) return std::u32string(text);
  std::u32string latin;
  latin.reserve(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) latin += static_cast<char32_t>(out[static_cast<size_t>(i)]);
  return latin;
}

}  // namespace kc
