#include "platform/frontend/TextKeys.h"

#include <optional>
#include <string>

#include "core/CodePage.h"
#include "platform/LatinLetters.h"

namespace kc {
namespace {

constexpr uint8_t kScanTab = 15;
constexpr uint8_t kScanEnter = 28;

CodePageText Converted(std::string_view utf8) {
  CodePageOptions options;
  options.latin = &ModuleLatin();
  return ToCodePage(utf8, options);
}

// The keys of the code page form of a text without control characters, and a refused key where
// a character has none (the line editor rings the bell for it).
void AppendTextKeys(std::string_view utf8, std::vector<KeyEvent>& out, uint8_t scanCode) {
  const CodePageText text = Converted(utf8);
  if (text.dropped.empty()) {
    for (const char b : text.bytes) out.push_back(CharKey(static_cast<uint8_t>(b), scanCode));
    return;
  }
  // The pieces between the characters left out, each converted on its own, so that the refused
  // keys come where those characters stood.
  size_t start = 0;
  for (const DroppedCharacter& dropped : text.dropped) {
    for (const char b : Converted(utf8.substr(start, dropped.offset - start)).bytes) {
      out.push_back(CharKey(static_cast<uint8_t>(b), scanCode));
    }
    out.push_back(RefusedKey());
    start = dropped.offset;
    NextUtf8(utf8, start);
  }
  for (const char b : Converted(utf8.substr(start)).bytes) {
    out.push_back(CharKey(static_cast<uint8_t>(b), scanCode));
  }
}

}  // namespace

void AppendTypedKeys(char32_t u, std::vector<KeyEvent>& out, uint8_t scanCode) {
  std::string utf8;
  AppendUtf8(utf8, u);
  AppendTextKeys(utf8, out, scanCode);
}

void AppendTypedText(std::string_view utf8, std::vector<KeyEvent>& out, uint8_t scanCode) {
  // Byte 0 ends no text here: it is left out, as are malformed bytes.
  std::string text;
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t start = pos;
    const std::optional<char32_t> u = NextUtf8(utf8, pos);
    if (u && *u != 0) text += utf8.substr(start, pos - start);
  }
  AppendTextKeys(text, out, scanCode);
}

void AppendPastedKeys(std::string_view utf8, std::vector<KeyEvent>& out) {
  const size_t from = out.size();
  std::string piece;  // the text since the last line end, tab or control character
  const auto endPiece = [&] {
    AppendTextKeys(piece, out, 0);
    piece.clear();
  };
  bool afterCr = false;
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t start = pos;
    const std::optional<char32_t> u = NextUtf8(utf8, pos);
    if (!u) continue;
    const bool lf = *u == U'\n';
    if (lf && afterCr) {
      afterCr = false;  // CR LF is one line end
      continue;
    }
    afterCr = *u == U'\r';
    if (afterCr || lf || *u == U'\x2028') {
      endPiece();
      out.push_back(CharKey(13, kScanEnter));
    } else if (*u == U'\t') {
      endPiece();
      out.push_back(CharKey(9, kScanTab));
    } else if (*u < 0x20 || (*u >= 0x7F && *u < 0xA0)) {
      // Control characters in a paste are dropped: pasted text is text, never a key.
    } else {
      piece += utf8.substr(start, pos - start);
    }
  }
  endPiece();
  for (size_t i = from; i < out.size(); ++i) out[i].pasted = true;
}

}  // namespace kc
