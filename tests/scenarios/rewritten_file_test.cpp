// A running program whose menu file another program rewrites (kelvcook delete, edit, dedupe):
// the title list keeps the index read when the main screen was shown, the menu view reads the
// file afresh and shows the menu now at the number typed, and a save lands in the new file.
#include <gtest/gtest.h>

#include <string>

#include "menufile/MenuFile.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

constexpr int64_t kRewriteAt = 300;
constexpr int64_t kF1At = 500;

const std::string kOne = MenuBytes("Menu 1", {"Line of 1"});
const std::string kTwo = MenuBytes("Menu 2", {"Line of 2"});
const std::string kThree = MenuBytes("Menu 3", {"Line of 3"});

struct RewrittenFile : ::testing::Test {
  Harness h;
  // Menu 1 taken out by another program at kRewriteAt, after the start has read the index.
  void DeleteTheFirstMenuMeanwhile() {
    WriteFileBytes(h.MenuPath(), kOne + kTwo + kThree);
    h.platform.CallAt(kRewriteAt, [this] {
      MenuFile other(h.dir.Path());
      ASSERT_TRUE(other.Rewrite(kOne + kTwo + kThree, kTwo + kThree).IsOk());
    });
  }
};

TEST_F(RewrittenFile, TheTitleListKeepsItsNumbersAndTheViewShowsTheMenuNowThere) {
  DeleteTheFirstMenuMeanwhile();
  h.platform.KeyAt(kF1At, FunctionKey(1));
  auto list = CaptureAt(h.platform, kF1At + 2500);
  const int64_t t = h.platform.TypeAt(kF1At + 3600, "1\r");
  auto view = CaptureAt(h.platform, t + 1500);
  h.platform.SetSettleMs(2000);
  h.Run();

  EXPECT_EQ(RowTrimmed(*list, 5), "    1 > Menu 1");
  EXPECT_EQ(RowTrimmed(*list, 6), "    2 > Menu 2");
  EXPECT_EQ(RowTrimmed(*list, 7), "    3 > Menu 3");
  EXPECT_EQ(RowTrimmed(*view, 5), "  Menu Title: Menu 2");
  EXPECT_EQ(RowTrimmed(*view, 7), "Line of 2");
  EXPECT_EQ(ReadFileBytes(h.MenuPath() + "~"), kOne + kTwo + kThree);
}

TEST_F(RewrittenFile, ANumberPastTheNewEndGoesBackToTheMainScreen) {
  DeleteTheFirstMenuMeanwhile();
  h.platform.KeyAt(kF1At, FunctionKey(1));
  const int64_t t = h.platform.TypeAt(kF1At + 3600, "3\r");
  auto after = CaptureAt(h.platform, t + 1500);
  h.platform.SetSettleMs(2000);
  h.Run();
  EXPECT_EQ(after->mode, DisplayMode::Graphics);
  EXPECT_EQ(RowText(*after, 8).substr(54, 17), "F1 > Cooking Menu");
}

TEST_F(RewrittenFile, ASaveAfterTheRewriteLandsInTheNewFile) {
  DeleteTheFirstMenuMeanwhile();
  h.platform.KeyAt(kF1At, FunctionKey(3));
  int64_t t = h.platform.TypeAt(kF1At + 500, "Soup\r");
  t = h.platform.TypeAt(t + 300, "boil\r");
  t = h.platform.TypeAt(t + 300, "**\r");
  h.platform.TypeAt(t + 700, "1");  // after the pause the save prompt waits for
  h.platform.SetSettleMs(6000);
  h.Run();
  EXPECT_EQ(ReadFileBytes(h.MenuPath()), kTwo + kThree + MenuBytes("Soup", {"boil"}));
  EXPECT_EQ(ReadFileBytes(h.MenuPath() + "~"), kOne + kTwo + kThree);
}

}  // namespace
}  // namespace kc::test
