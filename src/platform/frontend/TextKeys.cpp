#include "platform/frontend/TextKeys.h"

#include <optional>
#include <string>

#include "core/CodePage.h"

namespace kc {
namespace {

constexpr uint8_t kScanTab = 15;
constexpr uint8_t kScanEnter = 28;

}  // namespace

void AppendTypedKeys(char32_t u, std::vector<KeyEvent>& out, uint8_t scanCode) {
  const std::string bytes = Cp437PlainForm(u);
  if (bytes.empty()) out.push_back(RefusedKey());
  for (const char b : bytes) out.push_back(CharKey(static_cast<uint8_t>(b), scanCode));
}

void AppendTypedText(std::string_view utf8, std::vector<KeyEvent>& out, uint8_t scanCode) {
  for (size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> u = NextUtf8(utf8, pos);
    if (u && *u != 0) AppendTypedKeys(*u, out, scanCode);
  }
}

void AppendPastedKeys(std::string_view utf8, std::vector<KeyEvent>& out) {
  bool afterCr = false;
  for (size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> u = NextUtf8(utf8, pos);
    if (!u) continue;
    const bool lf = *u == U'\n';
    if (lf && afterCr) {
      afterCr = false;  // CR LF is one line end
      continue;
    }
    afterCr = *u == U'\r';
    if (afterCr || lf || *u == U'\x2028') {
      out.push_back(Pasted(CharKey(13, kScanEnter)));
    } else if (*u == U'\t') {
      out.push_back(Pasted(CharKey(9, kScanTab)));
    } else if (*u < 0x20 || (*u >= 0x7F && *u < 0xA0)) {
      // Control characters in a paste are dropped: pasted text is text, never a key.
    } else {
      const size_t from = out.size();
      AppendTypedKeys(*u, out);
      for (size_t i = from; i < out.size(); ++i) out[i].pasted = true;
    }
  }
}

}  // namespace kc
