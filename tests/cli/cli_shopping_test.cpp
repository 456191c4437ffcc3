// The shopping list and the scaled menus, run as the program's command line runs them on a menu
// file in a temporary directory: what they write, and the menu file never changed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Each test gets a fresh directory and menu file, so the menu numbers 1 to 3 used in the tests
// hold in any order of running.
class ShoppingCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1: typed freehand; 2: in the menu layout, as import writes it; 3: no yield.
    bytes_ = MenuBytes("Pancakes", {"Yield: 4", "1/2 c sugar", "1 c milk", "salt", "Fry them."}) +
             MenuBytes("Shortbread", {"Yield: 24 pieces", "", "    3/4 c     sugar",
                                      "    250 g     butter", "", "Bake until pale."}) +
             MenuBytes("Tea", {"1 t tea leaves", "Pour on boiling water."});
    WriteFileBytes(Path(), bytes_);
  }
  std::string Path() const { return dir_.File("KelvCook.Txt"); }
  // Adds the file option to the arguments, so tests give only the command and its own options. The
  // file is compared after each run, refused ones included. It is an EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  test::CommandOutcome Run(std::vector<std::string> args) {
    args.push_back("--file");
    args.push_back(Path());
    test::CommandOutcome outcome = test::RunCommand(std::move(args));
    EXPECT_EQ(ReadFileBytes(Path()), bytes_) << "the menu file changed";
    return outcome;
  }

  TempDir dir_;
  // What SetUp wrote, kept as the expected content for the comparison in Run.
  std::string bytes_;
};

TEST_F(ShoppingCommandTest, AddsUpAcrossMenusAndListsTheRestPerMenu) {
  const test::CommandOutcome text = Run({"shopping", "1", "2"});
  ASSERT_EQ(text.status, 0) << text.err;
  // Sugar is in both menus with the same unit, so 1/2 + 3/4 gives 1 1/4 and the menu numbers
  // follow in brackets; it is then missing from the lists per menu. Milk and butter occur once and
  // stay under their menus. Salt, which has no amount, and the directions are not listed.
  EXPECT_EQ(text.out,
            "Shopping list\n"
            "  1  Pancakes\n"
            "  2  Shortbread\n"
            "\n"
            "Together\n"
            "  1 1/4 c     sugar  (1, 2)\n"
            "\n"
            "1  Pancakes\n"
            "      1 c     milk\n"
            "\n"
            "2  Shortbread\n"
            "    250 g     butter\n");

  const test::CommandOutcome json = Run({"shopping", "1", "2", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out);
  // Amount and text are separate fields here, and the amount is the same mixed fraction as in the
  // text form, as a string.
  EXPECT_EQ(list["together"][0]["amount"], "1 1/4");
  EXPECT_EQ(list["recipes"][1]["items"][0]["text"], "butter");

  // With a single menu there is nothing to add up, so butter is looked for as a checklist line
  // without the column padding.
  const test::CommandOutcome markdown = Run({"shopping", "2", "--format", "markdown"});
  ASSERT_EQ(markdown.status, 0) << markdown.err;
  EXPECT_NE(markdown.out.find("- [ ] 250 g butter\n"), std::string::npos) << markdown.out;
}

TEST_F(ShoppingCommandTest, ScalesByFactorOrServings) {
  // Pancakes for 6 from a recipe for 4; shortbread for 48 pieces from 24.
  const test::CommandOutcome list = Run({"shopping", "1", "--servings", "6"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("    3/4 c     sugar\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  1 1/2 c     milk\n"), std::string::npos) << list.out;

  // The factor applies to the yield line too: 24 becomes 48, 3/4 becomes 1 1/2 and 250 becomes
  // 500, while the direction stays as it was.
  const test::CommandOutcome shown = Run({"show", "2", "--scale", "2"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "Shortbread\n"
            "Yield: 48 pieces\n"
            "\n"
            "  1 1/2 c     sugar\n"
            "    500 g     butter\n"
            "\n"
            "Bake until pale.\n");

  // The factor itself may be a fraction: half of 1/2 c is 1/4 c.
  const test::CommandOutcome exported = Run({"export", "1", "--format", "json", "--scale", "1/2"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("1/4 c sugar"), std::string::npos) << exported.out;
}

TEST_F(ShoppingCommandTest, RefusesWhatCannotBeScaled) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // The texts are searched for within the error output, so an entry that ends in a colon fixes
  // only the option and value named, not the reason after it.
  const Case cases[] = {
      {{"show", "3", "--servings", "2"}, "menu 3 has no yield to scale from; use --scale"},
      {{"shopping", "1", "--scale", "0"}, "--scale 0: not a number above 0"},
      {{"print", "1", "--scale", "x", "--printer", dir_.File("out.prn")}, "--scale x:"},
      {{"export", "--servings", "many"}, "--servings many:"},
  };
  for (const Case& c : cases) {
    const test::CommandOutcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, 1) << c.args[0];
    EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
    // A refusal leaves standard output empty, so no partial menu or list comes before the error.
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
  }
  // The two options exclude each other. Only a failing status is asked for, not the 1 of the cases
  // above.
  EXPECT_NE(Run({"show", "1", "--scale", "2", "--servings", "3"}).status, 0);
}

TEST_F(ShoppingCommandTest, PrintsTheListToAFile) {
  const std::string printed = dir_.File("list.prn");
  // The printer option takes a file path, and the list goes there instead of to standard output.
  const test::CommandOutcome outcome = Run({"shopping", "1", "2", "--printer", printed});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(outcome.out.empty());
  const std::string page = ReadFileBytes(printed);
  EXPECT_NE(page.find("Shopping list"), std::string::npos);
  // The sum and its menu numbers read as in the text form; the page is searched, not compared
  // whole, so other printer output around them does not matter.
  EXPECT_NE(page.find("1 1/4 c     sugar  (1, 2)"), std::string::npos) << page;
}

}  // namespace
}  // namespace kc::cli
