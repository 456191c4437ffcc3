/*
 * Decodes UTF-8 and appends matching key events, one character at a time. Typed and pasted text
 * share the decoder and the code page 437 lookup, but pasting also folds line ends, drops control
 * characters and marks its events as pasted.
 */
#include "platform/TextKeys.h"

#include <optional>

#include "platform/Cp437.h"

namespace kc {
namespace {

constexpr uint8_t kScanTab = 15;
constexpr uint8_t kScanEnter = 28;

// The character that starts at text[pos]; moves pos past it (past one byte when malformed).
std::optional<char32_t> NextCharacter(std::string_view text, size_t& pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  // The lead byte gives the number of continuation bytes. Stray continuation bytes, C0, C1 and
  // anything above F4 cannot start a character.
  const int extra = b < 0x80                   ? 0
                    : (b >= 0xC2 && b <= 0xDF) ? 1
                    : (b >= 0xE0 && b <= 0xEF) ? 2
                    : (b >= 0xF0 && b <= 0xF4) ? 3
                                               : -1;
  if (extra < 0 || pos + 1 + static_cast<size_t>(extra) > text.size()) {
    ++pos;
    return std::nullopt;
  }
  char32_t u = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(text[pos + static_cast<size_t>(k)]);
    // Skips the lead byte alone, so the byte that broke the sequence is read afresh: C3 41 loses
    // C3 but still yields A.
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    u = (u << 6) | (c & 0x3Fu);
  }
  pos += 1 + static_cast<size_t>(extra);
  return u;
}

}  // namespace

void AppendTypedKeys(char32_t u, std::vector<KeyEvent>& out, uint8_t scanCode) {
  const int b = UnicodeToCp437(u);
  // A result of zero or below counts as no character, and a refused key is appended in its place.
  if (b > 0) {
    out.push_back(CharKey(static_cast<uint8_t>(b), scanCode));
  } else {
    out.push_back(RefusedKey());
  }
}

void AppendTypedText(std::string_view utf8, std::vector<KeyEvent>& out, uint8_t scanCode) {
  for (size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> u = NextCharacter(utf8, pos);
    // Malformed bytes and NUL append nothing, not even a refused key.
    if (u && *u != 0) AppendTypedKeys(*u, out, scanCode);
  }
}

void AppendPastedKeys(std::string_view utf8, std::vector<KeyEvent>& out) {
  bool afterCr = false;
  for (size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> u = NextCharacter(utf8, pos);
    if (!u) continue;
    const bool lf = *u == U'\n';
    if (lf && afterCr) {
      // Clearing the flag lets a further LF count by itself: CR LF LF gives two Enter keys.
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
      // out may already hold earlier events, so only those added from this index on are marked.
      const size_t from = out.size();
      AppendTypedKeys(*u, out);
      for (size_t i = from; i < out.size(); ++i) out[i].pasted = true;
    }
  }
}

}  // namespace kc
