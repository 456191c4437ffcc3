// The search form of texts: case, accents and fractions folded, so that a word typed one way
// finds a menu written the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/TextForms.h"

namespace kc::cli {
namespace {

std::u32string Utf8Form(const std::string& text) {
  const std::optional<std::u32string> form = SearchFormOfUtf8(text);
  EXPECT_TRUE(form.has_value()) << text;
  return form.value_or(U"");
}

TEST(SearchFormTest, CaseAccentsAndFractionsFold) {
  struct Case {
    std::string text;  // UTF-8
    std::u32string form;
  };
  const std::vector<Case> cases = {
      {"Crème", U"creme"},
      {"CREME", U"creme"},
      {"½ cup", U"1/2 cup"},
      {"¼ t", U"1/4 t"},
      {"¾", U"3/4"},
      {"⅓ cup", U"1/3 cup"},
      {"⅞", U"7/8"},
      {"1⁄2", U"1/2"},  // the fraction slash
      {"1½ cups", U"1 1/2 cups"},
      {"2 ½", U"2 1/2"},
      {"a½", U"a1/2"},
      {"1/2", U"1/2"},
      {"x²", U"x²"},  // a superscript is no fraction
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Form(c.text), c.form) << c.text;
}

// The code page's own fraction bytes, ½ (171) and ¼ (172), fold as their characters do, so the
// words find each other both ways.
TEST(SearchFormTest, TheCodePagesFractionsAndTheirAsciiFormsFindEachOther) {
  struct Case {
    std::string stored;  // code page 437 bytes in the menu file
    std::string word;    // UTF-8, as typed
  };
  const std::vector<Case> cases = {
      {"Add \xAB cup of milk", "1/2"},
      {"Add 1/2 cup of milk", "½"},
      {"\xAC t salt", "1/4"},
      {"1/4 t salt", "¼"},
      {"1\xAB cups flour", "1 1/2"},
      {"1 1/2 cups flour", "1½"},
      {"Cr\x8Ame br\x96l\x82"
       "e",
       "CREME BRULEE"},
  };
  for (const Case& c : cases) {
    const std::u32string text = SearchFormOfCp437(c.stored);
    EXPECT_NE(text.find(Utf8Form(c.word)), std::u32string::npos) << c.stored << " / " << c.word;
  }
}

}  // namespace
}  // namespace kc::cli
