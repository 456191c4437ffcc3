// libunistring is opened on first use: texts of the code page's own characters never open it,
// and once open its functions answer as the library does. One program, so the first half sees a
// process that has not opened it yet.
#include "core/Unistring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/CodePage.h"

namespace kc {
namespace {

TEST(Unistring, OpenedOnlyForACharacterOutsideTheCodePage) {
  ASSERT_FALSE(unistring::Opened());
  // What the screens and most commands meet: the code page's own characters both ways.
  std::string all;
  for (int b = 32; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(Utf8ToCp437(utf8), all);
  // Text in Latin letters, as menus mostly are: no character before the first mark is one.
  EXPECT_EQ(ToCodePage("Caf\u00E9 au lait: 1\u00BD cups, \u00FCber").bytes,
            std::string("Caf\x82 au lait: 1\xAB") + " cups, \x81" + "ber");
  EXPECT_EQ(Cp437PlainForm(U'\u2019'), "'");  // from the table of plain forms
  EXPECT_FALSE(unistring::Opened());

  // o with a double acute is not in the code page: its decomposition gives the o.
  EXPECT_EQ(Cp437PlainForm(U'\u0151'), "o");
  EXPECT_TRUE(unistring::Opened());
}

TEST(Unistring, TheFunctionsAnswerAsTheLibrary) {
  using unistring::Category;
  struct Case {
    char32_t c;
    Category category;
    bool is;
  };
  const std::vector<Case> cases = {
      {U'a', Category::L, true},       {U'A', Category::Lu, true},
      {U'a', Category::Lu, false},     {U'a', Category::Ll, true},
      {U'\u0301', Category::M, true},  {U'a', Category::M, false},
      {U'\x07', Category::C, true},    {U'\x07', Category::Cc, true},
      {U'\u200B', Category::Cf, true}, {U'\u2028', Category::Zl, true},
      {U'\u2029', Category::Zp, true}, {U'\u2028', Category::Zp, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unistring::IsCategory(c.c, c.category), c.is)
        << std::hex << static_cast<uint32_t>(c.c) << " " << static_cast<int>(c.category);
  EXPECT_TRUE(unistring::IsInCategories(0x0301, UC_CATEGORY_MASK_Mn));
  EXPECT_FALSE(unistring::IsInCategories('e', UC_CATEGORY_MASK_Mn));

  EXPECT_NE(unistring::Script(U'a'), nullptr);
  EXPECT_EQ(unistring::Script(U'a'), unistring::Script(U'z'));
  EXPECT_NE(unistring::Script(U'a'), unistring::Script(U'\u03B1'));

  // NFD splits e with an acute; NFC joins them again; NFKC gives 1/4 for the quarter.
  const uint32_t composed[] = {0xE9};
  size_t length = 0;
  uint32_t* nfd = unistring::Normalize(unistring::Form::Nfd, composed, 1, nullptr, &length);
  ASSERT_NE(nfd, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(nfd, nfd + length), (std::vector<uint32_t>{'e', 0x301}));
  uint32_t* nfc = unistring::Normalize(unistring::Form::Nfc, nfd, length, nullptr, &length);
  ASSERT_NE(nfc, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(nfc, nfc + length), (std::vector<uint32_t>{0xE9}));
  std::free(nfd);
  std::free(nfc);
  const uint32_t quarter[] = {0xBC};
  uint32_t* nfkc = unistring::Normalize(unistring::Form::Nfkc, quarter, 1, nullptr, &length);
  ASSERT_NE(nfkc, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(nfkc, nfkc + length), (std::vector<uint32_t>{'1', 0x2044, '4'}));
  std::free(nfkc);

  // Case folding with the canonical decomposition: É becomes e and the accent.
  const uint32_t upper[] = {0xC9, 'A'};
  uint32_t* folded = unistring::Casefold(upper, 2, unistring::Form::Nfd, nullptr, &length);
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(folded, folded + length),
            (std::vector<uint32_t>{'e', 0x301, 'a'}));
  std::free(folded);

  int type = -1;
  uint32_t parts[UC_DECOMPOSITION_MAX_LENGTH] = {};
  EXPECT_EQ(unistring::Decomposition(0xBD, &type, parts), 3);
  EXPECT_EQ(type, UC_DECOMP_FRACTION);
  EXPECT_EQ(parts[0], uint32_t{'1'});
  EXPECT_EQ(unistring::Decomposition('a', &type, parts), -1);
}

}  // namespace
}  // namespace kc
