// One very long line, as a pasted or fetched text without line ends gives: the layout's wrap
// into 76 columns is still right on megabytes (every line within its width, words cut only when
// longer than a line, JoinText giving the text back).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recipe/MenuLayout.h"

namespace kc::recipe {
namespace {

size_t Columns(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// About size bytes of words of 1 to 9 letters (an é among them) and one word of 1,000 letters in
// the middle.
std::string LongLine(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) {
    if (!text.empty()) text += ' ';
    if (i == 50000) text += std::string(1000, 'w') + ' ';
    text += std::string(1 + i % 9, static_cast<char>('a' + i % 26));
    if (i % 7 == 0) text += "\xC3\xA9";
  }
  return text;
}

TEST(LongLineTest, WrapsAMegabyteLineRightAndJoinsItBack) {
  const std::string text = LongLine(1000000);
  const size_t first = 60;
  const size_t width = kLayoutWidth - 2;
  const std::vector<std::string> lines = WrapText(text, first, width);
  ASSERT_GT(lines.size(), text.size() / 80);
  size_t cut = 0;  // lines filled to the last column, where the next goes on without a space
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t limit = i == 0 ? first : width;
    ASSERT_LE(Columns(lines[i]), limit) << "line " << i;
    if (i + 1 < lines.size() && Columns(lines[i]) < limit) {
      // A shorter line ends at a word's end: the next word did not fit behind it.
      const std::string& next = lines[i + 1];
      const size_t word = std::min(next.find(' ', next.front() == ' ' ? 1 : 0), next.size());
      EXPECT_GT(Columns(lines[i]) + 1 + Columns(next.substr(0, word)), limit) << "line " << i;
    }
    if (Columns(lines[i]) == limit) ++cut;
  }
  EXPECT_GE(cut, 1000U / width);  // the long word, cut across lines
  EXPECT_EQ(JoinText(lines, first, width), text);
}

}  // namespace
}  // namespace kc::recipe
