// The commands run as the program's command line runs them, on menu files in a temporary
// directory: what they print, their exit statuses and their usage errors.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/MenuReading.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using test::MenuBytes;
using test::TempDir;
using test::WriteFileBytes;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Parses args (without the program name) as main does and runs the command.
Outcome RunArgs(std::vector<std::string> args) {
  CLI::App app("test", "kelvcook");
  std::string printer;
  std::ostringstream out;
  std::ostringstream err;
  Commands commands(app, printer, out, err);
  std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
  Outcome outcome;
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    outcome.status = e.get_exit_code() == 0 ? 0 : 2;
    outcome.err = e.what();
    return outcome;
  }
  if (!commands.Chosen()) return outcome;
  outcome.status = commands.Run();
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(path_, MenuBytes("Cr\x8a"
                                    "me Br\x96l\x82"
                                    "e",
                                    {"Mix cream, sugar", "Bake slowly"}) +
                              MenuBytes("Rice", {"Boil in water"}) + MenuBytes("Toast", {}));
  }
  Outcome Run(std::vector<std::string> args) {
    args.push_back("--file");
    args.push_back(path_);
    return RunArgs(std::move(args));
  }
  TempDir dir_;
  std::string path_ = dir_.File("menus.txt");
};

TEST_F(CommandsTest, ListNumbersTitlesAsUtf8) {
  const Outcome o = Run({"list"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1  Crème Brûlée\n2  Rice\n3  Toast\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(CommandsTest, ShowPrintsTitleAndLinesOfEachMenuInTheOrderAsked) {
  const Outcome o = Run({"show", "3", "1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Toast\n\nCrème Brûlée\nMix cream, sugar\nBake slowly\n");
}

TEST_F(CommandsTest, ShowOutOfRangeFailsWithoutPrinting) {
  for (const char* number : {"0", "4"}) {
    const Outcome o = Run({"show", "1", number});
    EXPECT_EQ(o.status, 1) << number;
    EXPECT_EQ(o.out, "") << number;
    EXPECT_NE(o.err.find("there is no menu " + std::string(number)), std::string::npos);
  }
}

TEST_F(CommandsTest, SearchFoldsCaseAndAccentsAndWantsEveryWord) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"creme"}, "1  Crème Brûlée\n"},
      {{"BRÛLÉE"}, "1  Crème Brûlée\n"},
      {{"crème", "slowly"}, "1  Crème Brûlée\n"},  // one word in the title, one in a line
      {{"water"}, "2  Rice\n"},
      {{"rice", "sugar"}, ""},
      {{"o"}, "1  Crème Brûlée\n2  Rice\n3  Toast\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"search"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.out) << c.words[0];
  }
}

TEST(CommandsUsage, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"show"}, {"show", "x"}, {"show", "1.5"}, {"search"}, {"list", "extra"}, {"list", "--bogus"},
  };
  for (const auto& args : cases) EXPECT_EQ(RunArgs(args).status, 2) << args.back();
}

TEST(CommandsUsage, MissingFileFailsWithItsReason) {
  TempDir dir;
  const Outcome o = RunArgs({"list", "--file", dir.File("none.txt")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("File not found"), std::string::npos);
}

// Odd files read the way the screens read them: list counts what the title index counts, and
// the menus read in one pass are as many, with the same titles.
TEST(CommandsReading, NumbersAgreeWithTheTitleIndexOnOddFiles) {
  const std::vector<std::string> files = {
      "",
      MenuBytes("A", {"x"}) + "\r\n",                       // a blank line after the last menu
      MenuBytes("A", {"x"}) + "\"B\"\r\n\"y\"\r\n",         // no terminator at the end
      "\"A\"\n\"x\"\n\"**\"\n\"B\"\n\"**\"\n",              // LF line ends
      "\"A\"\r\"x\"\r\"**\"\r\"B\"\r\"**\"\r",              // CR line ends
      MenuBytes("A", {"x"}) + "\x1A" + MenuBytes("B", {}),  // Ctrl-Z hides B
      MenuBytes("A \"quoted\" title", {"x"}) + MenuBytes("B", {}),
  };
  for (size_t i = 0; i < files.size(); ++i) {
    TempDir dir;
    WriteFileBytes(dir.File("KelvCook.Txt"), files[i]);
    MenuFile file(dir.Path());
    TextArray titles;
    float count = 0;
    try {
      file.LoadTitleIndex(titles, count);
    } catch (const Error&) {
    }
    const TitleList listed = ReadTitles(file);
    const MenuList menus = ReadMenus(file);
    ASSERT_EQ(listed.count, static_cast<size_t>(count)) << i;
    ASSERT_EQ(menus.menus.size(), listed.count) << i;
    for (size_t m = 1; m <= listed.count; ++m) {
      EXPECT_EQ(menus.menus[m - 1].title, titles.Get(m)) << i << " menu " << m;
      const FoundMenu found = ReadMenu(file, m);
      EXPECT_TRUE(found.found) << i;
      EXPECT_EQ(found.menu, menus.menus[m - 1]) << i << " menu " << m;
    }
  }
}

}  // namespace
}  // namespace kc::cli
