// The numbers import and merge give the menus they append: those the title list will show them
// under, also when the file ends in spaces or zero bytes after its last menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

using namespace std::string_literals;

// Soup and Cake are numbers 1 and 2 in each case, and only the bytes behind them differ. Those
// bytes must not count as a menu, so the next number is 3, both in the messages and in what show
// finds afterwards.
TEST(AppendedNumbers, AreTheTitleListsOnEveryEndOfFile) {
  const std::string two = MenuBytes("Soup", {"boil"}) + MenuBytes("Cake", {});
  struct Case {
    const char* name;
    // The zero bytes below need the s literal: a plain literal would end at its first zero and add
    // nothing.
    std::string bytes;
  } cases[] = {
      {"whole", two},
      {"spaces after the last menu", two + "    "},
      {"zero bytes after the last menu", two + "\0\0\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    const std::string other = dir.File("other.txt");
    const std::string recipes = dir.File("tea.txt");
    WriteFileBytes(recipes, "Tea\nSteep\n");
    WriteFileBytes(other, MenuBytes("Pie", {"bake"}) + MenuBytes("Jam", {}));

    WriteFileBytes(path, c.bytes);
    CommandOutcome o = RunCommand({"import", "--dry-run", "--file", path, recipes});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("1 menu would be appended as number 3;"), std::string::npos) << o.err;
    // The dry run must have left the file alone, or this import would give number 4.
    o = RunCommand({"import", "--file", path, recipes});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "appended 1 menu as number 3\n");
    EXPECT_EQ(RunCommand({"show", "--file", path, "3"}).out, "Tea\nSteep\n");

    // The import added Tea as number 3, so the file goes back to two menus before the merge.
    WriteFileBytes(path, c.bytes);
    o = RunCommand({"merge", "--dry-run", "--file", path, other});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("would take 2 menus of " + other + " as numbers 3 to 4;"),
              std::string::npos)
        << o.err;
    o = RunCommand({"merge", "--file", path, other});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "took 2 menus of " + other + " as numbers 3 to 4; skipped 0 already here\n");
    // Pie took number 3, so Jam, the second menu of other, is number 4.
    EXPECT_EQ(RunCommand({"show", "--file", path, "4"}).out, "Jam\n");
  }
}

}  // namespace
}  // namespace kc::test
