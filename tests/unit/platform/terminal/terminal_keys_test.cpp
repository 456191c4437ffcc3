// Terminal input to PC keys: ncurses key codes and names, bytes and UTF-8 text.
#include <curses.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/TerminalKeys.h"

namespace kc {
namespace {

// Feeds one value and gives the key it completes; a value never gives more than one key here.
std::optional<KeyEvent> FeedOne(TerminalKeyDecoder& decoder, int code, std::string_view name = {}) {
  std::vector<KeyEvent> keys;
  decoder.Feed(code, name, keys);
  EXPECT_LE(keys.size(), 1u) << "code " << code;
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

struct CodeCase {
  int code;
  const char* name;
  std::optional<KeyEvent> expected;
};

TEST(TerminalKeys, KeyCodesGiveTheirPcKeys) {
  const CodeCase cases[] = {
      {KEY_F(1), "KEY_F(1)", ExtendedKey(59)},
      {KEY_F(10), "KEY_F(10)", ExtendedKey(68)},
      {KEY_F(11), "KEY_F(11)", ExtendedKey(133)},
      {KEY_F(12), "KEY_F(12)", ExtendedKey(134)},
      // Shift, Ctrl, Ctrl+Shift and Alt with F1, F10, F11 and F12
      {KEY_F(13), "KEY_F(13)", ExtendedKey(84)},
      {KEY_F(22), "KEY_F(22)", ExtendedKey(93)},
      {KEY_F(23), "KEY_F(23)", ExtendedKey(135)},
      {KEY_F(24), "KEY_F(24)", ExtendedKey(136)},
      {KEY_F(25), "KEY_F(25)", ExtendedKey(94)},
      {KEY_F(34), "KEY_F(34)", ExtendedKey(103)},
      {KEY_F(35), "KEY_F(35)", ExtendedKey(137)},
      {KEY_F(36), "KEY_F(36)", ExtendedKey(138)},
      {KEY_F(37), "KEY_F(37)", ExtendedKey(94)},
      {KEY_F(49), "KEY_F(49)", ExtendedKey(104)},
      {KEY_F(58), "KEY_F(58)", ExtendedKey(113)},
      {KEY_F(59), "KEY_F(59)", ExtendedKey(139)},
      {KEY_F(60), "KEY_F(60)", ExtendedKey(140)},
      {KEY_F(61), "KEY_F(61)", ExtendedKey(104)},
      // Cursor and editing keys, also from the keypad and with Shift
      {KEY_HOME, "KEY_HOME", ExtendedKey(71)},
      {KEY_UP, "KEY_UP", ExtendedKey(72)},
      {KEY_PPAGE, "KEY_PPAGE", ExtendedKey(73)},
      {KEY_LEFT, "KEY_LEFT", ExtendedKey(75)},
      {KEY_RIGHT, "KEY_RIGHT", ExtendedKey(77)},
      {KEY_END, "KEY_END", ExtendedKey(79)},
      {KEY_DOWN, "KEY_DOWN", ExtendedKey(80)},
      {KEY_NPAGE, "KEY_NPAGE", ExtendedKey(81)},
      {KEY_IC, "KEY_IC", ExtendedKey(82)},
      {KEY_DC, "KEY_DC", ExtendedKey(83)},
      {KEY_A1, "KEY_A1", ExtendedKey(71)},
      {KEY_C3, "KEY_C3", ExtendedKey(81)},
      {KEY_SLEFT, "KEY_SLEFT", ExtendedKey(75)},
      {KEY_SR, "KEY_SR", ExtendedKey(72)},
      {KEY_SDC, "KEY_SDC", ExtendedKey(83)},
      {KEY_BACKSPACE, "KEY_BACKSPACE", CharKey(8, 14)},
      {KEY_ENTER, "KEY_ENTER", CharKey(13, 28)},
      {KEY_BTAB, "KEY_BTAB", ExtendedKey(15)},
      // Codes assigned at run time: only the name tells what they are
      {600, "kLFT5", ExtendedKey(115)},
      {601, "kRIT5", ExtendedKey(116)},
      {602, "kEND5", ExtendedKey(117)},
      {603, "kHOM5", ExtendedKey(119)},
      {604, "kNXT5", ExtendedKey(118)},
      {605, "kPRV5", ExtendedKey(132)},
      {606, "kUP5", ExtendedKey(141)},
      {607, "kDN5", ExtendedKey(145)},
      {608, "kLFT6", ExtendedKey(115)},
      {609, "kLFT3", ExtendedKey(155)},
      {610, "kDC3", ExtendedKey(163)},
      {611, "kUP", ExtendedKey(72)},
      {612, "kDN", ExtendedKey(80)},
      {613, "kRIT2", ExtendedKey(77)},
      // Nothing of the PC keyboard
      {614, "kLFT7", std::nullopt},
      {615, "kxIN", std::nullopt},
      {616, "", std::nullopt},
      {KEY_RESIZE, "KEY_RESIZE", std::nullopt},
      {KEY_MOUSE, "KEY_MOUSE", std::nullopt},
      {KEY_B2, "KEY_B2", std::nullopt},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(DecodeKeyCode(c.code, c.name), c.expected) << c.name;
    TerminalKeyDecoder decoder;
    EXPECT_EQ(FeedOne(decoder, c.code, c.name), c.expected) << c.name << " through the decoder";
  }
}

TEST(TerminalKeys, KeyCodesAreMatchedByNumberBeforeName) {
  // A standard code with an odd name still is its key; a run-time code is matched by name.
  EXPECT_EQ(DecodeKeyCode(KEY_LEFT, ""), ExtendedKey(75));
  EXPECT_EQ(DecodeKeyCode(KEY_MAX + 40, "kEND5"), ExtendedKey(117));
}

struct ByteCase {
  int byte;
  std::optional<KeyEvent> expected;
};

TEST(TerminalKeys, BytesBelow128AreKeysOfTheirOwn) {
  const ByteCase cases[] = {
      {13, CharKey(13, 28)}, {27, CharKey(27, 1)}, {127, CharKey(8, 14)}, {8, CharKey(8, 14)},
      {9, CharKey(9, 15)},   {1, CharKey(1)},      {3, CharKey(3)},       {26, CharKey(26)},
      {10, CharKey(10)},     {0, ExtendedKey(3)},  {' ', CharKey(' ')},   {'q', CharKey('q')},
      {'Q', CharKey('Q')},   {'*', CharKey('*')},  {'~', CharKey('~')},   {28, CharKey(28)},
  };
  for (const ByteCase& c : cases) {
    TerminalKeyDecoder decoder;
    EXPECT_EQ(FeedOne(decoder, c.byte), c.expected) << "byte " << c.byte;
  }
}

// Feeds the bytes and collects the keys they give.
std::vector<KeyEvent> FeedBytes(TerminalKeyDecoder& decoder, const std::string& bytes) {
  std::vector<KeyEvent> keys;
  for (const char b : bytes) decoder.Feed(static_cast<unsigned char>(b), {}, keys);
  return keys;
}

TEST(TerminalKeys, Utf8TextIsMappedToTheCodePage) {
  struct TextCase {
    const char* utf8;
    std::vector<KeyEvent> expected;
  };
  const TextCase cases[] = {
      {"é", {CharKey(130)}},
      {"Ç", {CharKey(128)}},
      {"≡", {CharKey(240)}},
      {"½°", {CharKey(171), CharKey(248)}},
      {"☺←", {CharKey(1), CharKey(27)}},
      {"a😀b", {CharKey('a'), RefusedKey(), CharKey('b')}},  // no emoji in the code page
      {"1€", {CharKey('1'), CharKey('E'), CharKey('U'), CharKey('R')}},    // the euro spelled out
      {"x\xF0\x9F\x8D\xB0y", {CharKey('x'), RefusedKey(), CharKey('y')}},  // an emoji
      {"\xC3z", {CharKey('z')}},          // a lead byte cut short by a plain byte
      {"\xA9q", {CharKey('q')}},          // a stray continuation byte
      {"\xFF\xC0\xAF!", {CharKey('!')}},  // bytes that begin no character, an overlong '/'
  };
  for (const TextCase& c : cases) {
    TerminalKeyDecoder decoder;
    EXPECT_EQ(FeedBytes(decoder, c.utf8), c.expected) << c.utf8;
  }
}

TEST(TerminalKeys, KeyCodeCutsAPartialCharacterShort) {
  TerminalKeyDecoder decoder;
  EXPECT_EQ(FeedOne(decoder, 0xE2), std::nullopt);
  EXPECT_EQ(FeedOne(decoder, KEY_F(1), "KEY_F(1)"), ExtendedKey(59));
  EXPECT_EQ(FeedOne(decoder, 0x89), std::nullopt);  // the rest of the broken character
  EXPECT_EQ(FeedOne(decoder, 0xA1), std::nullopt);
  EXPECT_EQ(FeedBytes(decoder, "é"), std::vector<KeyEvent>{CharKey(130)});
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

TEST(TerminalKeys, KeypadSequencesGiveTheirCharacters) {
  // The VT100 application keypad, as xterm, tmux, screen and VTE send it with Num Lock on.
  const struct {
    const char* bytes;
    char character;
  } cases[] = {
      {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'},  {"\x1bOs", '3'}, {"\x1bOt", '4'},
      {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'},  {"\x1bOx", '8'}, {"\x1bOy", '9'},
      {"\x1bOn", '.'}, {"\x1bOl", ','}, {"\x1bOM", '\r'}, {"\x1bOk", '+'}, {"\x1bOm", '-'},
      {"\x1bOj", '*'}, {"\x1bOo", '/'}, {"\x1bOX", '='},
  };
  ASSERT_EQ(std::size(cases), kKeypadSequences.size());
  TerminalKeyDecoder decoder;
  int code = KEY_MAX + 100;
  for (const auto& c : cases) {
    const auto it = std::find_if(kKeypadSequences.begin(), kKeypadSequences.end(),
                                 [&](const KeySequence& s) { return s.bytes == c.bytes; });
    ASSERT_NE(it, kKeypadSequences.end()) << c.bytes + 1;
    EXPECT_EQ(it->key.kind, KeyEvent::Kind::Key);
    EXPECT_EQ(it->key.code, static_cast<uint8_t>(c.character)) << c.bytes + 1;
    decoder.Bind(code, it->key);
    EXPECT_EQ(FeedOne(decoder, code, "UNKNOWN KEY"), it->key) << "bound code for " << c.bytes + 1;
    ++code;
  }
  EXPECT_EQ(std::find_if(kKeypadSequences.begin(), kKeypadSequences.end(),
                         [](const KeySequence& s) { return s.bytes == "\x1bOM"; })
                ->key,
            CharKey(13, 28));  // keypad Enter is Enter
  // A bound code wins over the standard meaning of the code (xterm lists ESC O q as KEY_C1).
  decoder.Bind(KEY_C1, CharKey('1', 79));
  EXPECT_EQ(FeedOne(decoder, KEY_C1, "KEY_C1"), CharKey('1', 79));
  EXPECT_EQ(FeedOne(decoder, KEY_END, "KEY_END"), ExtendedKey(79));
}

TEST(TerminalKeys, BracketedPasteGivesPastedKeysWhenItEnds) {
  constexpr int kStart = KEY_MAX + 300;
  constexpr int kEnd = KEY_MAX + 301;
  TerminalKeyDecoder decoder;
  decoder.BindPaste(kStart, kEnd);
  std::vector<KeyEvent> keys;
  decoder.Feed('a', {}, keys);
  decoder.Feed(kStart, {}, keys);
  EXPECT_TRUE(decoder.InPaste());
  for (const char b : std::string("b\r\nc\td\x03\xc3\xa9\xf0\x9f\x98\x80"))
    decoder.Feed(static_cast<unsigned char>(b), {}, keys);
  decoder.Feed(KEY_UP, "KEY_UP", keys);  // a sequence inside the paste is no key
  EXPECT_EQ(keys, std::vector<KeyEvent>{CharKey('a')}) << "nothing before the paste ends";
  decoder.Feed(kEnd, {}, keys);
  EXPECT_FALSE(decoder.InPaste());
  const std::vector<KeyEvent> expected = {
      CharKey('a'),           Pasted(CharKey('b')), Pasted(CharKey(13, 28)), Pasted(CharKey('c')),
      Pasted(CharKey(9, 15)), Pasted(CharKey('d')), Pasted(CharKey(130)),    Pasted(RefusedKey()),
  };
  EXPECT_EQ(keys, expected);
  keys.clear();
  decoder.Feed('z', {}, keys);
  decoder.Feed(kEnd, {}, keys);  // an end without a start gives nothing
  EXPECT_EQ(keys, std::vector<KeyEvent>{CharKey('z')});

  // A paste beyond its limit keeps what fits.
  decoder.Feed(kStart, {}, keys);
  for (size_t i = 0; i < TerminalKeyDecoder::kMaxPasteBytes + 10; ++i) decoder.Feed('x', {}, keys);
  decoder.Feed(kEnd, {}, keys);
  EXPECT_EQ(keys.size(), 1 + TerminalKeyDecoder::kMaxPasteBytes);
}

}  // namespace
}  // namespace kc
