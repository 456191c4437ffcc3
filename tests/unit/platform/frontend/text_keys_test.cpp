// Typed and pasted text as PC keys: code page bytes, refused characters, line ends in a paste.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend/TextKeys.h"

namespace kc {
namespace {

// One letter per key: the character, '~' for a refused one, '|' for Enter, '>' for Tab; pasted
// keys in brackets.
std::string Show(const std::vector<KeyEvent>& keys) {
  std::string out;
  for (const KeyEvent& key : keys) {
    char c = static_cast<char>(key.code);
    if (key.kind == KeyEvent::Kind::Refused) c = '~';
    if (key.kind == KeyEvent::Kind::Key && key.code == 13) c = '|';
    if (key.kind == KeyEvent::Kind::Key && key.code == 9) c = '>';
    out += key.pasted ? std::string("[") + c + "]" : std::string(1, c);
  }
  return out;
}

TEST(TextKeys, PastedLineEndsAreEnterAndControlsAreDropped) {
  const struct {
    const char* utf8;
    const char* keys;
  } cases[] = {
      {"ab", "[a][b]"},
      {"a\nb", "[a][|][b]"},
      {"a\r\nb", "[a][|][b]"},
      {"a\r\rb", "[a][|][|][b]"},
      {"a\n\r\nb\n", "[a][|][|][b][|]"},
      {"a\tb", "[a][>][b]"},
      {"a\x01\x1b[Ab\x7f", "[a][[][A][b]"},  // control characters are text no more
      {"\xf0\x9f\x98\x80", "[~]"},           // an emoji has no form in the code page
      {"\xe2\x82\xac", "[E][U][R]"},         // the euro sign spelled out
      {"x\xc3", "[x]"},                      // a character cut short
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> keys;
    AppendPastedKeys(c.utf8, keys);
    EXPECT_EQ(Show(keys), c.keys) << c.utf8;
  }
  std::vector<KeyEvent> keys;
  AppendPastedKeys("\r\n", keys);
  EXPECT_EQ(keys, std::vector<KeyEvent>{Pasted(CharKey(13, 28))});
}

TEST(TextKeys, CharactersTheCodePageLacksComeAsTheirPlainForm) {
  std::vector<KeyEvent> keys;
  AppendTypedText("Søren’s “pâté” – 2…3 € 😀", keys);
  EXPECT_EQ(Show(keys), "Soren's \"p\x83t\x82\" - 2...3 EUR ~");
  keys.clear();
  AppendPastedKeys("Søren’s\n…", keys);
  EXPECT_EQ(Show(keys), "[S][o][r][e][n]['][s][|][.][.][.]");
}

TEST(TextKeys, TypedTextKeepsItsScanCode) {
  std::vector<KeyEvent> keys;
  AppendTypedText("a\xc3\xa9\xf0\x9f\x98\x80", keys, 30);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{CharKey('a', 30), CharKey(130, 30), RefusedKey()}));
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

TEST(TextKeys, CharactersThatBecomeSeveralComeAsSeveralKeys) {
  const struct {
    char32_t typed;
    const char* keys;
  } cases[] = {
      {U'⅓', "1/3"},
      {U'¾', "3/4"},
      {U'™', "(TM)"},
      {U'œ', "oe"},
      {U'℃',
       "\xF8"
       "C"},
      {U'½', "\xAB"},
      {U'Б', "B"},
      {U'\U0001F600', "~"},
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> keys;
    AppendTypedKeys(c.typed, keys, 5);
    EXPECT_EQ(Show(keys), c.keys) << static_cast<uint32_t>(c.typed);
    for (const KeyEvent& key : keys) {
      if (key.kind == KeyEvent::Kind::Key) {
        EXPECT_EQ(key, CharKey(key.code, 5));
      }
    }
  }
}

TEST(TextKeys, PastedTextIsConvertedAsAWhole) {
  const struct {
    const char* utf8;
    const char* keys;
  } cases[] = {
      {"1⅓", "[1][ ][1][/][3]"},
      {"2™\n⅓", "[2][(][T][M][)][|][1][/][3]"},
      {"Щи\t日本", "[S][h][c][h][i][>][r][i][ ][b][e][n]"},
      {"a😀b⅓", "[a][~][b][1][/][3]"},  // the refused key stands where the emoji stood
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> keys;
    AppendPastedKeys(c.utf8, keys);
    EXPECT_EQ(Show(keys), c.keys) << c.utf8;
  }
  // Typed keys one by one know nothing of the digit before them.
  std::vector<KeyEvent> keys;
  AppendTypedKeys(U'1', keys);
  AppendTypedKeys(U'⅓', keys);
  EXPECT_EQ(Show(keys), "11/3");
}

}  // namespace
}  // namespace kc
