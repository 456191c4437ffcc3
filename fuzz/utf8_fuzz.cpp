// Any bytes as UTF-8 text: decoding them one byte at a time gives the same characters as decoding
// the whole text; every character decoded encodes back to the same character; the code page
// bytes of the text hold no byte 0 and read back unchanged through their own UTF-8 form. The one
// conversion for screens, paste and import (ToCodePage), with and without a Latin spelling: its
// bytes hold no byte 0 and no no-break space, read back through their UTF-8 form as themselves
// with nothing left out, hold no control byte when made for the menu file, and what it leaves
// out lies at the starts of characters of the text, in order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/CodePage.h"

using kc::fuzz::Check;

namespace {

// A stand-in for ICU that spells each character as a few others chosen from it (letters, marks,
// the character itself, nothing), so that every path of the run spelling is taken.
class ScrambledLatin final : public kc::LatinTransliterator {
 public:
  std::u32string ToLatin(std::u32string_view text) override {
    std::u32string out;
    for (const char32_t c : text) {
      switch (c % 5) {
        case 0:
          out += U'a' + static_cast<char32_t>(c % 26);
          break;
        case 1:
          out += c;
          break;
        case 2:
          out += U"\u0304o";
          break;
        case 3:
          break;
        default:
          out += U"ŝ ʹ";
          break;
      }
    }
    return out;
  }
};

void CheckConversion(std::string_view text, const kc::CodePageOptions& options) {
  const kc::CodePageText converted = kc::ToCodePage(text, options);
  Check(converted.bytes.find('\0') == std::string::npos, "a byte 0 from ToCodePage");
  if (!options.keepNoBreakSpace) {
    Check(converted.bytes.find('\xFF') == std::string::npos, "a no-break space from ToCodePage");
    const kc::CodePageText again = kc::ToCodePage(kc::Cp437ToUtf8(converted.bytes), options);
    Check(again.bytes == converted.bytes && again.dropped.empty(),
          "ToCodePage bytes do not read back as themselves");
  }
  if (!options.controlGlyphs) {
    for (const char b : converted.bytes) {
      Check(static_cast<uint8_t>(b) >= 0x20, "a control byte in a text for the menu file");
    }
  }
  size_t last = 0;
  for (size_t i = 0; i < converted.dropped.size(); ++i) {
    const size_t offset = converted.dropped[i].offset;
    Check(offset < text.size() && (i == 0 || offset > last), "a dropped character out of order");
    size_t pos = offset;
    const std::optional<char32_t> u = kc::NextUtf8(text, pos);
    Check(u ? *u == converted.dropped[i].character : converted.dropped[i].character == 0xFFFD,
          "a dropped character that is not the one at its place");
    last = offset;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<char32_t> whole;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const std::optional<char32_t> u = kc::NextUtf8(text, pos);
    Check(pos > start && pos <= text.size(), "NextUtf8 did not move on inside the text");
    if (!u) continue;
    whole.push_back(*u);
    Check(*u <= 0x10FFFF && (*u < 0xD800 || *u > 0xDFFF), "a character outside Unicode");
    std::string again;
    kc::AppendUtf8(again, *u);
    Check(again == text.substr(start, pos - start), "a character's UTF-8 form differs");
  }

  kc::Utf8Decoder decoder;
  std::vector<char32_t> byByte;
  for (size_t i = 0; i < size; ++i) {
    if (const std::optional<char32_t> u = decoder.Feed(data[i])) byByte.push_back(*u);
  }
  Check(byByte == whole, "byte by byte and whole text decode differently");

  const std::string cp437 = kc::Utf8ToCp437(text);
  Check(cp437.find('\0') == std::string::npos, "a byte 0 in the code page text");
  Check(kc::Utf8ToCp437(kc::Cp437ToUtf8(cp437)) == cp437, "code page bytes do not read back");

  ScrambledLatin latin;
  for (const bool spelled : {false, true}) {
    for (const bool menuFile : {false, true}) {
      kc::CodePageOptions options;
      options.latin = spelled ? &latin : nullptr;
      options.keepNoBreakSpace = menuFile;
      options.controlGlyphs = !menuFile;
      CheckConversion(text, options);
    }
  }
  return 0;
}
