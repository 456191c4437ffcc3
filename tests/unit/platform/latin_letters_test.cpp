// Other scripts spelled in Latin through the module kelvcook-latin.so (ICU), as the front ends and
// the commands convert text to the code page with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CodePage.h"
#include "platform/LatinLetters.h"

namespace kc {
namespace {

CodePageText Converted(const std::string& utf8) {
  CodePageOptions options;
  options.latin = &ModuleLatin();
  return ToCodePage(utf8, options);
}

TEST(LatinLetters, ScriptsComeThroughSpelledInLatin) {
  const struct {
    const char* utf8;
    const char* bytes;
  } cases[] = {
      {"Борщ", "Borshch"},  // Russian, as English cookbooks spell it
      {"Щи да каша", "Shchi da kasha"},
      {"Хлеб с маслом", "Khleb s maslom"},
      {"Съешь хлеб", "S'yesh' khleb"},  // the hard and soft signs as apostrophes
      {"Їжак", "Izhak"},                // Ukrainian: the marks of the spelling left off
      {"Ελληνικά", "Ellenika"},         // Greek
      {"Μουσακάς", "Mousakas"},         // spelled whole, the letters the code page has too
      {"α-Linolensäure π Ω", "\xE0-Linolens\x84ure \xE3 \xEA"},  // Greek letters it has, alone
      {"日本", "ri ben"},                 // Chinese readings of the Japanese word: rì běn
      {"饺子", "jiao zi"},                // Chinese
      {"ラーメン", "ramen"},              // Japanese katakana
      {"すし", "sushi"},                  // hiragana
      {"شاورما", "shawrma"},              // Arabic
      {"חומוס", "hwmws"},                 // Hebrew
      {"김치", "gimchi"},                 // Korean
      {"Борщ ¾ cup", "Borshch 3/4 cup"},  // a run of another script amid plain text
  };
  for (const auto& c : cases) {
    const CodePageText text = Converted(c.utf8);
    EXPECT_EQ(text.bytes, c.bytes) << c.utf8;
    EXPECT_TRUE(text.dropped.empty()) << c.utf8;
  }
  EXPECT_EQ(ModuleLatin().Why(), "");
}

TEST(LatinLetters, WhatNoScriptSpellsIsReported) {
  const CodePageText text = Converted("Суп 🍲 и 😀");
  EXPECT_EQ(text.bytes, "Sup  i ");
  EXPECT_EQ(text.dropped, (std::vector<DroppedCharacter>{{7, U'\U0001F372'}, {15, U'\U0001F600'}}));
}

}  // namespace
}  // namespace kc
