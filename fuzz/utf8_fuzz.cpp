// Any bytes as UTF-8 text: decoding them one byte at a time gives the same characters as decoding
// the whole text; every character decoded encodes back to the same character; the code page
// bytes of the text hold no byte 0 and read back unchanged through their own UTF-8 form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/CodePage.h"

using kc::fuzz::Check;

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
  return 0;
}
