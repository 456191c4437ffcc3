// A recipe whose title is one line of a megabyte (a text without line ends): its menu holds it
// in lines of at most a menu line's bytes, cut at the last space that allows it, a word longer
// than a line cut within it, nothing lost or added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Import.h"
#include "core/Limits.h"

namespace kc::cli {
namespace {

constexpr size_t kMenuLine = kLineLimit;

TEST(ImportWrapTest, AMegabyteLineBecomesFullMenuLines) {
  std::string title;
  for (size_t i = 0; title.size() < 1000000; ++i) {
    if (!title.empty()) title += ' ';
    if (i == 30000) title += std::string(600, 'w') + ' ';
    title += std::string(1 + i % 11, static_cast<char>('a' + i % 26));
  }
  recipe::Recipe recipe;
  recipe.title = title;
  std::vector<std::string> notes;
  const std::optional<Menu> menu = MenuFromRecipe(recipe, notes);
  ASSERT_TRUE(menu.has_value());
  std::vector<std::string> pieces = {menu->title};
  // The title's lines come first; the layout adds none for a recipe of a title alone.
  pieces.insert(pieces.end(), menu->lines.begin(), menu->lines.end());
  ASSERT_GT(pieces.size(), title.size() / kMenuLine);
  std::string joined;
  size_t at = 0;  // where the piece stands in the title
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    ASSERT_LE(piece.size(), kMenuLine) << "piece " << i;
    ASSERT_EQ(title.compare(at, piece.size(), piece), 0) << "piece " << i;
    at += piece.size();
    if (at < title.size() && title[at] == ' ') {
      // Cut at a space: the next word would not have fitted.
      const size_t wordEnd = std::min(title.find(' ', at + 1), title.size());
      EXPECT_GT(piece.size() + (wordEnd - at), kMenuLine) << "piece " << i;
      ++at;
    } else if (at < title.size()) {
      EXPECT_EQ(piece.size(), kMenuLine) << "piece " << i << " is cut within a word";
    }
  }
  EXPECT_EQ(at, title.size());
}

}  // namespace
}  // namespace kc::cli
