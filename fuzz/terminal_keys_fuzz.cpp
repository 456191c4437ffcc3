// Any terminal input fed one value at a time to the terminal key decoder, as wgetch hands it over:
// each byte is a byte, except that 0xFF takes the next byte as a key code (the paste markers, a
// bound keypad key, or an ncurses key with a terminfo name), so key codes also cut into UTF-8 and
// into pastes; a code of the built-in table may stand for no key at all (Ctrl+Alt+Home), which
// is taken and dropped. The decoder must not fail, must end a paste at its end marker, and must
// hand on no more pasted keys per paste than its limit.
#include <curses.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/terminal/TerminalKeys.h"

namespace {

constexpr int kPasteStart = KEY_MAX + 1;
constexpr int kPasteEnd = KEY_MAX + 2;
constexpr int kKeypadFive = KEY_MAX + 3;
constexpr int kNoPcKey = KEY_MAX + 4;
constexpr int kTableHome = KEY_MAX + 5;

// The codes and names a key code byte picks from.
struct NamedCode {
  int code;
  std::string_view name;
};
constexpr std::array<NamedCode, 14> kCodes = {{
    {kPasteStart, ""},
    {kPasteEnd, ""},
    {kKeypadFive, ""},
    {kNoPcKey, ""},
    {kTableHome, ""},
    {KEY_FIND, "KEY_FIND"},
    {KEY_EOL, "KEY_EOL"},
    {KEY_LEFT, "KEY_LEFT"},
    {KEY_F(1), "KEY_F(1)"},
    {KEY_F(11), "KEY_F(11)"},
    {KEY_RESIZE, "KEY_RESIZE"},
    {KEY_MAX + 10, "kLFT5"},
    {KEY_MAX + 11, "kRIT3"},
    {KEY_MAX + 12, "kxIN"},
}};

}  // namespace

using kc::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kc::TerminalKeyDecoder decoder;
  decoder.BindPaste(kPasteStart, kPasteEnd);
  decoder.Bind(kKeypadFive, kc::CharKey('5'));
  decoder.Bind(kNoPcKey, std::nullopt);
  decoder.Bind(kTableHome, kc::KnownKeySequences().front().key);
  std::vector<kc::KeyEvent> keys;
  size_t pastedInThisPaste = 0;
  for (size_t i = 0; i < size; ++i) {
    const size_t before = keys.size();
    if (data[i] == 0xFF && i + 1 < size) {
      const NamedCode& c = kCodes[data[++i] % kCodes.size()];
      decoder.Feed(c.code, c.name, keys);
      if (c.code == kPasteEnd) Check(!decoder.InPaste(), "a paste goes on past its end marker");
      if (c.code == kPasteStart) pastedInThisPaste = 0;
    } else {
      decoder.Feed(data[i], {}, keys);
    }
    for (size_t k = before; k < keys.size(); ++k) {
      if (keys[k].pasted) ++pastedInThisPaste;
    }
    Check(pastedInThisPaste <= kc::TerminalKeyDecoder::kMaxPasteBytes,
          "a paste hands on more keys than its limit");
  }
  return 0;
}
