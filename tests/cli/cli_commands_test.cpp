// The commands run as the program's command line runs them, on menu files in a temporary
// directory: what they print, their exit statuses and their usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Check.h"
#include "cli/Commands.h"
#include "cli/MenuReading.h"
#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using test::FileExists;
using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using Outcome = test::CommandOutcome;

// Parses args (without the program name) as main does and runs the command.
Outcome RunArgs(std::vector<std::string> args) {
  return test::RunCommand(std::move(args));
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

TEST(CommandsReading, AMenuWithoutItsTerminatorIsShownWithAWarningButNotPrinted) {
  TempDir dir;
  const std::string path = dir.File("menus.txt");
  WriteFileBytes(path, MenuBytes("A", {"x"}) + "\"B\"\r\n\"y\"\r\n");
  Outcome o = RunArgs({"list", "--file", path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1  A\n2  B\n");
  EXPECT_NE(o.err.find("warning: the file reads only into menu 2 (Input past end of file)"),
            std::string::npos)
      << o.err;
  o = RunArgs({"show", "2", "--file", path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "B\ny\n");
  EXPECT_NE(o.err.find("warning"), std::string::npos);
  const std::string printer = dir.File("printer");
  WriteFileBytes(printer, "");
  o = RunArgs({"print", "2", "--printer", printer, "--file", path});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(
      o.err,
      "kelvcook: menu 2 does not read to its end (Input past end of file); nothing printed\n");
  EXPECT_EQ(test::ReadFileBytes(printer), "");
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

// The usage is made from what the commands declare: a line for every command of the command
// line, naming each option and operand the command has.
TEST(CommandsUsage, NamesEveryCommandAndAllItTakes) {
  CLI::App app("test", "kelvcook");
  std::string printer;
  const Commands commands(app, printer);
  std::map<std::string, std::set<std::string>> words;  // the words of each command's line
  std::istringstream usage(commands.Usage());
  for (std::string line; std::getline(usage, line);) {
    std::istringstream in(line);
    std::string program;
    std::string command;
    in >> program >> command;
    EXPECT_EQ(program, "kelvcook") << line;
    EXPECT_EQ(words.count(command), 0u) << "two lines for " << command;
    std::set<std::string>& named = words[command];
    for (std::string word; in >> word;) {
      word.erase(
          std::remove_if(word.begin(), word.end(), [](char c) { return c == '[' || c == ']'; }),
          word.end());
      if (word.size() > 3 && word.ends_with("...")) word.resize(word.size() - 3);
      named.insert(word);
    }
  }
  const std::vector<const CLI::App*> subcommands =
      std::as_const(app).get_subcommands([](const CLI::App*) { return true; });
  ASSERT_EQ(subcommands.size(), 14u);
  EXPECT_EQ(words.size(), subcommands.size());
  for (const CLI::App* command : subcommands) {
    const std::string& name = command->get_name();
    ASSERT_EQ(words.count(name), 1u) << "the usage leaves out " << name;
    for (const CLI::Option* option : command->get_options()) {
      if (option == command->get_help_ptr()) continue;
      EXPECT_EQ(words[name].count(option->get_name()), 1u)
          << "the usage of " << name << " leaves out " << option->get_name();
    }
  }
}

TEST(CommandsUsage, TheUsageAndTheManualsSynopsisSayTheSame) {
  CLI::App app("test", "kelvcook");
  std::string printer;
  const Commands commands(app, printer);
  EXPECT_EQ(commands.Usage(),
            "       kelvcook list [--file PATH] [--data-home]\n"
            "       kelvcook show N... [--scale F] [--servings N] [--file PATH] [--data-home]\n"
            "       kelvcook search WORD... [--file PATH] [--data-home]\n"
            "       kelvcook print N... [--printer DEST] [--scale F] [--servings N] [--file PATH] "
            "[--data-home]\n"
            "       kelvcook export [--format text|markdown|json|mealmaster|html] [-o PATH] [N...] "
            "[--scale F] [--servings N] [--file PATH] [--data-home]\n"
            "       kelvcook import [--format auto|mealmaster|json|text] [--dry-run] "
            "[--allow-duplicates] [--rejects PATH] FILE... [--file PATH] [--data-home]\n"
            "       kelvcook check [--repair] [--in-place] [--file PATH] [--data-home]\n"
            "       kelvcook merge [--dry-run] OTHER [--file PATH] [--data-home]\n"
            "       kelvcook where [--file PATH] [--data-home]\n"
            "       kelvcook serve [--listen ADDR:PORT] [--file PATH] [--data-home]\n"
            "       kelvcook edit N [--file PATH] [--data-home]\n"
            "       kelvcook delete N... [--dry-run] [--file PATH] [--data-home]\n"
            "       kelvcook dedupe [--dry-run] [--file PATH] [--data-home]\n"
            "       kelvcook shopping N... [--format text|markdown|json] [--printer DEST] "
            "[--scale F] [--servings N] [--file PATH] [--data-home]\n");
  EXPECT_EQ(
      commands.SynopsisLines(),
      (std::vector<std::string>{
          "*list* [*--file* _path_] [*--data-home*]",
          "*show* _N_... [*--scale* _F_] [*--servings* _N_] [*--file* _path_] [*--data-home*]",
          "*search* _word_... [*--file* _path_] [*--data-home*]",
          "*print* _N_... [*--printer* _dest_] [*--scale* _F_] [*--servings* _N_] "
          "[*--file* _path_] [*--data-home*]",
          "*export* [*--format* *text*|*markdown*|*json*|*mealmaster*|*html*] [*-o* _path_] "
          "[_N_...] [*--scale* _F_] [*--servings* _N_] [*--file* _path_] [*--data-home*]",
          "*import* [*--format* *auto*|*mealmaster*|*json*|*text*] [*--dry-run*] "
          "[*--allow-duplicates*] [*--rejects* _path_] _file_... [*--file* _path_] "
          "[*--data-home*]",
          "*check* [*--repair*] [*--in-place*] [*--file* _path_] [*--data-home*]",
          "*merge* [*--dry-run*] _other_ [*--file* _path_] [*--data-home*]",
          "*where* [*--file* _path_] [*--data-home*]",
          "*serve* [*--listen* _addr:port_] [*--file* _path_] [*--data-home*]",
          "*edit* _N_ [*--file* _path_] [*--data-home*]",
          "*delete* _N_... [*--dry-run*] [*--file* _path_] [*--data-home*]",
          "*dedupe* [*--dry-run*] [*--file* _path_] [*--data-home*]",
          "*shopping* _N_... [*--format* *text*|*markdown*|*json*] [*--printer* _dest_] "
          "[*--scale* _F_] [*--servings* _N_] [*--file* _path_] [*--data-home*]",
      }));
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
    TitleIndex titles;
    double count = 0;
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

class ImportTest : public CommandsTest {
 protected:
  // Runs with standard input reading bytes (a file of the test put on descriptor 0 for the run).
  Outcome RunWithInput(std::string_view bytes, std::vector<std::string> args) {
    const std::string input = dir_.File("stdin.bin");
    WriteFileBytes(input, bytes);
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open(input.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
    ::close(fd);
    Outcome o = Run(std::move(args));
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::unlink(input.c_str());
    return o;
  }
  std::string Fixture(std::string_view name, std::string_view bytes) {
    const std::string path = dir_.File(name);
    WriteFileBytes(path, bytes);
    return path;
  }
};

TEST_F(ImportTest, AppendsEveryRecipeOfEveryFileInOrder) {
  const std::string before = ReadFileBytes(path_);
  const std::string text = Fixture("a.txt", "Soup\r\nBoil \"well\"\r\n\r\nTea\r\nSteep\r\n");
  const std::string json = Fixture("b.json", R"({"@type":"Recipe","name":"Cr\u00e8me",
      "recipeInstructions":[{"@type":"HowToStep","text":"Whisk"}]})");
  const Outcome o = Run({"import", text, json});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "appended 3 menus as numbers 4 to 6\n");
  EXPECT_EQ(ReadFileBytes(path_), before + MenuBytes("Soup", {"Boil ''well''"}) +
                                      MenuBytes("Tea", {"Steep"}) +
                                      MenuBytes("Cr\x8Ame", {"Whisk"}));
  EXPECT_EQ(Run({"show", "6"}).out, "Crème\nWhisk\n");
}

TEST_F(ImportTest, DryRunPrintsTheMenusAndChangesNothing) {
  const std::string before = ReadFileBytes(path_);
  const std::string text = Fixture("a.txt", "Soup\nBoil\n");
  const Outcome o = Run({"import", "--dry-run", "--format", "text", text});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Soup\nBoil\n");
  EXPECT_NE(o.err.find("as number 4"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFileBytes(path_), before);
}

TEST_F(ImportTest, ARecipeWithoutTitleIsRejectedAndTheOthersGoIn) {
  const std::string json = Fixture("a.json", R"([{"@type":"Recipe","recipeIngredient":["salt"]},
      {"@type":"Recipe","name":"Salad","recipeIngredient":["leaves"]}])");
  const Outcome o = Run({"import", json});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "appended 1 menu as number 4\n");
  EXPECT_NE(o.err.find("recipe 1: no title; not imported"), std::string::npos) << o.err;
  EXPECT_EQ(Run({"list"}).out, "1  Crème Brûlée\n2  Rice\n3  Toast\n4  Salad\n");
}

// What cannot be read is said, one by one, and the rest goes in with one append; exit status 1.
// When nothing at all can be read, nothing is imported and the file is as it was.
TEST_F(ImportTest, WhatCannotBeReadIsReportedAndTheRestGoesIn) {
  const std::string good = Fixture("good.txt", "Soup\nBoil\n");
  const std::string bad = Fixture("bad.json", "{\"@type\": \"Recipe\", ");
  const std::string empty = Fixture("empty.txt", "\r\n\r\n");
  const std::string missing = dir_.File("missing.txt");
  const std::string before = ReadFileBytes(path_);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> said;  // each in the messages
    bool imported;                  // Soup appended
  };
  const std::vector<Case> cases = {
      {{"import", good, "--format", "json", bad},
       {"bad.json: ", "good.txt: ", "nothing imported"},
       false},
      {{"import", good, missing}, {"missing.txt: No such file", "1 input or recipe not"}, true},
      {{"import", empty, good}, {"empty.txt: no recipe found; not imported"}, true},
      {{"import", bad, missing, empty},
       {"bad.json: ", "missing.txt: ", "empty.txt: ", "no recipe to import; nothing imported"},
       false},
      {{"import", dir_.Path()}, {"not a plain file; not imported", "nothing imported"}, false},
      {{"import", Fixture("page.html", "\n<!DOCTYPE html><html><p>Soup</p></html>\n"), good},
       {"page.html: no recipe data in the page (no schema.org Recipe); not imported"},
       true},
      {{"import", "ftp://example.org/soup.txt", "file:///etc/hostname"},
       {"ftp://example.org/soup.txt: only http:// and https:// addresses can be fetched",
        "file:///etc/hostname: only http://"},
       false},
  };
  for (const Case& c : cases) {
    WriteFileBytes(path_, before);
    const std::string what = c.args[1] + " " + c.args.back();
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << what << ": " << o.err;
    for (const std::string& said : c.said) {
      EXPECT_NE(o.err.find(said), std::string::npos) << what << ": " << said << " in " << o.err;
    }
    if (c.imported) {
      EXPECT_EQ(o.out, "appended 1 menu as number 4\n") << what;
      EXPECT_EQ(ReadFileBytes(path_), before + MenuBytes("Soup", {"Boil"})) << what;
    } else {
      EXPECT_EQ(o.out, "") << what;
      EXPECT_EQ(ReadFileBytes(path_), before) << what;
    }
  }
}

// Standard input (-) is read as a file is, once; given twice it is a usage error.
TEST_F(ImportTest, StandardInputIsReadOnce) {
  const std::string before = ReadFileBytes(path_);
  const std::string good = Fixture("good.txt", "Soup\nBoil\n");
  Outcome o = RunWithInput("Tea\r\nSteep\r\n", {"import", good, "-"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "appended 2 menus as numbers 4 to 5\n");
  EXPECT_EQ(ReadFileBytes(path_),
            before + MenuBytes("Soup", {"Boil"}) + MenuBytes("Tea", {"Steep"}));

  // Not a recipe: named as standard input; with --dry-run nothing changes.
  WriteFileBytes(path_, before);
  o = RunWithInput("{\"@type\": ", {"import", "--format", "json", "-"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("standard input: "), std::string::npos) << o.err;
  o = RunWithInput("Tea\nSteep\n", {"import", "--dry-run", "-"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Tea\nSteep\n");
  EXPECT_EQ(ReadFileBytes(path_), before);

  o = RunWithInput("Tea\nSteep\n", {"import", "-", good, "-"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("standard input (-) can be read only once"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFileBytes(path_), before);
}

// A recipe whose menu is in the file already, or earlier in the same import, is skipped with a
// note, unless --allow-duplicates; a menu that differs in a line is no duplicate.
TEST_F(ImportTest, DuplicatesAreSkippedUnlessAllowed) {
  const std::string before = ReadFileBytes(path_);
  const std::string known = Fixture("known.txt", "Rice\nBoil in water\n\nToast\n");
  const std::string other = Fixture("other.txt", "Rice\nBoil in milk\n");
  const std::string twice = Fixture("twice.txt", "Tea\nSteep\n\nTea\nSteep\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> said;  // each in the messages
    std::string appended;           // the bytes appended
  };
  const std::vector<Case> cases = {
      {{"import", known},
       {"known.txt, recipe 1 (Rice): skipped: already in the file as number 2",
        "known.txt, recipe 2 (Toast): skipped: already in the file as number 3",
        "nothing new to import"},
       ""},
      {{"import", other}, {}, MenuBytes("Rice", {"Boil in milk"})},
      {{"import", twice, other, other},
       {"twice.txt, recipe 2 (Tea): skipped: twice in this import",
        "other.txt, recipe 1 (Rice): skipped: twice in this import"},
       MenuBytes("Tea", {"Steep"}) + MenuBytes("Rice", {"Boil in milk"})},
      {{"import", "--allow-duplicates", known, twice},
       {},
       MenuBytes("Rice", {"Boil in water"}) + MenuBytes("Toast", {}) + MenuBytes("Tea", {"Steep"}) +
           MenuBytes("Tea", {"Steep"})},
  };
  for (const Case& c : cases) {
    WriteFileBytes(path_, before);
    const std::string what = c.args[1];
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << what << ": " << o.err;
    for (const std::string& said : c.said) {
      EXPECT_NE(o.err.find(said), std::string::npos) << what << ": " << said << " in " << o.err;
    }
    if (c.said.empty()) {
      EXPECT_EQ(o.err.find("skipped"), std::string::npos) << what << o.err;
    }
    EXPECT_EQ(ReadFileBytes(path_), before + c.appended) << what;
  }
  // The notes come on a dry run too, and the numbers left out.
  WriteFileBytes(path_, before);
  const Outcome o = Run({"import", "--dry-run", twice});
  EXPECT_NE(o.err.find("twice in this import"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("1 menu would be appended as number 4"), std::string::npos) << o.err;
}

// --rejects keeps the bytes of what could not be read, as they came, in one file written whole
// (no temporary left beside it); never the menu file; not on a dry run.
TEST_F(ImportTest, RejectsAreKeptAsTheyCame) {
  const std::string before = ReadFileBytes(path_);
  const std::string good = Fixture("good.txt", "Soup\nBoil\n");
  const std::string badJson = "[{\"@type\": \"Recipe\", ";
  const std::string bad = Fixture("bad.json", badJson);
  const std::string untitled =
      R"([{"@type":"Recipe","recipeIngredient":["salt"]},{"@type":"Recipe","name":"Salad"}])"
      "\n";
  const std::string part = Fixture("part.json", untitled);
  const std::string rejects = dir_.File("rejects.txt");
  WriteFileBytes(rejects, "from before\n");

  Outcome o = Run({"import", bad, good, part, dir_.File("none"), "--rejects", rejects});
  EXPECT_EQ(o.status, 1);
  // Each as it came, in the order given: the whole input of a recipe within it (the readers
  // give no recipe's own text), a line end added where one was missing.
  EXPECT_EQ(ReadFileBytes(rejects), badJson + "\n" + untitled);
  EXPECT_NE(o.err.find("what could not be read is in " + rejects), std::string::npos) << o.err;
  EXPECT_EQ(ReadFileBytes(path_), before + MenuBytes("Soup", {"Boil"}) + MenuBytes("Salad", {}));

  // Standard input, as it came; nothing else rejected.
  WriteFileBytes(path_, before);
  o = RunWithInput("\r\n\x1A", {"import", "-", good, "--rejects", rejects});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(ReadFileBytes(rejects), "\r\n\x1A\n");

  // Nothing rejected: the file says so by being empty.
  WriteFileBytes(path_, before);
  o = Run({"import", good, "--rejects", rejects});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes(rejects), "");
  EXPECT_TRUE(FileExists(rejects));

  // A dry run writes nothing.
  WriteFileBytes(rejects, "kept\n");
  o = Run({"import", "--dry-run", bad, good, "--rejects", rejects});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(ReadFileBytes(rejects), "kept\n");

  // Never the menu file, by whatever name: refused before anything is read or appended.
  const std::string link = dir_.File("link.txt");
  ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
  for (const std::string& name : {path_, link}) {
    WriteFileBytes(path_, before);
    o = Run({"import", bad, good, "--rejects", name});
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_NE(o.err.find(name + ": that is the menu file"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFileBytes(path_), before) << name;
  }
  // Nor the one the import would create (found without regard to letter case).
  TempDir fresh;
  o = RunArgs({"import", bad, "--file", fresh.File("KelvCook.Txt"), "--rejects",
               fresh.File("KELVCOOK.TXT")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("that is the menu file"), std::string::npos) << o.err;
  EXPECT_FALSE(FileExists(fresh.File("KELVCOOK.TXT")));

  // Where it cannot be written, said; the menus are in the file all the same.
  WriteFileBytes(path_, before);
  o = Run({"import", bad, good, "--rejects", dir_.File("no/such/dir/rejects.txt")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("the rejects were not written"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFileBytes(path_), before + MenuBytes("Soup", {"Boil"}));

  // Only the files the test made are left in the directory: no temporary beside the rejects.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bad.json", "good.txt", "link.txt", "menus.txt",
                                            "part.json", "rejects.txt"}));
}

TEST_F(ImportTest, ADamagedEndIsCompletedOrTheImportRefused) {
  const std::string good = Fixture("good.txt", "Soup\nBoil\n");
  // A last menu without its terminator is completed by the same append: it reads as before and
  // the new menu follows it.
  const std::string before = ReadFileBytes(path_);
  WriteFileBytes(path_, before + "\"Half\"\r\n\"a line\"\r\n");
  Outcome o = Run({"import", good});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "appended 1 menu as number 5\n");
  EXPECT_EQ(Run({"show", "4", "5"}).out, "Half\na line\n\nSoup\nBoil\n");
  EXPECT_EQ(Run({"check"}).status, 0);

  // Behind an early Ctrl-Z nothing would ever be read: refused, the file as it was.
  const std::string hidden = before + "\x1A" + std::string(200, 'x');
  WriteFileBytes(path_, hidden);
  o = Run({"import", good});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("nothing imported, the file is as it was"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFileBytes(path_), hidden);
}

TEST(ImportCommand, CreatesAMissingMenuFile) {
  TempDir dir;
  WriteFileBytes(dir.File("a.txt"), "Soup\nBoil\n");
  const std::string menuPath = dir.File("new.txt");
  const Outcome o = RunArgs({"import", dir.File("a.txt"), "--file", menuPath});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes(menuPath), MenuBytes("Soup", {"Boil"}));
}

TEST_F(CommandsTest, ExportChosenMenusToAFileOrADirectory) {
  const std::string one = dir_.File("out.txt");
  Outcome o = Run({"export", "-o", one, "3", "2"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes(one), "Toast\n\nRice\nBoil in water\n");

  const std::string folder = dir_.File("md");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  o = Run({"export", "--format", "markdown", "-o", folder});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes(folder + "/001-creme-brulee.md"),
            "# Crème Brûlée\n\n## Directions\n\n1. Mix cream, sugar\n2. Bake slowly\n");
  EXPECT_EQ(ReadFileBytes(folder + "/002-rice.md"),
            "# Rice\n\n## Directions\n\n1. Boil in water\n");
  EXPECT_TRUE(FileExists(folder + "/003-toast.md"));

  EXPECT_EQ(Run({"export", "4"}).status, 1);
  EXPECT_EQ(Run({"export", "--format", "pdf"}).status, 2);
  // A web site is a directory: without -o DIR there is nowhere to write it.
  EXPECT_EQ(Run({"export", "--format", "html"}).status, 1);
}

TEST_F(CommandsTest, ExportNeverWritesOverTheMenuFile) {
  const std::string before = ReadFileBytes(path_);
  const Outcome o = Run({"export", "-o", path_});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("is the menu file"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(path_), before);
}

TEST(CheckCommand, ReportsEachFaultWithItsOffset) {
  const std::string good = MenuBytes("A", {"x"});  // 16 bytes
  struct Case {
    std::string bytes;
    std::string finding;  // what the report holds
  };
  const std::vector<Case> cases = {
      {"\"A\"\n\"x\"\r\n\"**\"\r\n", "byte 3: a line ends in LF without CR"},
      {good + "\"B\"\r\"**\"\r\n", "byte 19: a line ends in CR without LF"},
      {good + "\"Cr\xC3\xA8me\"\r\n\"**\"\r\n", "byte 19: UTF-8 text (\"è\")"},
      {good + "\x1A" + MenuBytes("B", {}), "byte 16: a Ctrl-Z ends the data here: the 11 bytes"},
      {good + "\"a \"b\" c\"\r\n\"**\"\r\n", "byte 16: a line with a stray double quote"},
      {good + "\"B\"\r\n\"y\"\r\n", "byte 26: the last menu, 2 (\"B\"), has no end line"},
      {"", "byte 0: the file holds no menu"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    WriteFileBytes(path, c.bytes);
    const Outcome o = RunArgs({"check", "--file", path});
    EXPECT_EQ(o.status, 1) << c.finding;
    EXPECT_NE(o.out.find(path + ": " + c.finding), std::string::npos) << o.out;
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
  }
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  WriteFileBytes(path, good + good + "\x1A\x1A");  // a Ctrl-Z at the very end hides nothing
  const Outcome o = RunArgs({"check", "--file", path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, path + ": 2 menus, nothing wrong\n");
}

TEST(CheckCommand, RepairWritesAMendedCopyBesideTheFile) {
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  // An editor's save: UTF-8, LF line ends, the last terminator lost, blank lines at the end.
  const std::string edited = "\"Cr\xC3\xA8me\"\n\"Mix\"\n\"**\"\n\"Rice\"\n\"Boil\"\n\n\n";
  WriteFileBytes(path, edited);
  Outcome o = RunArgs({"check", "--repair", "--file", path});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(ReadFileBytes(path), edited);
  EXPECT_EQ(ReadFileBytes(path + ".repaired"),
            MenuBytes("Cr\x8Ame", {"Mix"}) + MenuBytes("Rice", {"Boil"}));
  // A rename without the lock would lose the saves of running programs: the advice is --in-place.
  EXPECT_EQ(o.out.find("mv "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("kelvcook check --repair --in-place --file '" + path + "'"),
            std::string::npos)
      << o.out;
  // What each mend did, one line per kind.
  for (const std::string mend :
       {".repaired: line ends: 7 LF and 0 CR alone made CR LF (the first at byte 8)",
        ".repaired: UTF-8 text: 1 line turned into code page 437 (at byte 0)",
        ".repaired: end lines: \"**\" added to 1 menu: 2 (\"Rice\")",
        ".repaired: blank lines: 2 at the end of the data left off"}) {
    EXPECT_NE(o.out.find(path + mend), std::string::npos) << o.out;
  }
  // Written under a temporary name and renamed: nothing else is left in the directory.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 2U);

  o = RunArgs({"check", "--file", path + ".repaired"});
  EXPECT_EQ(o.status, 0) << o.out;
  // A second repair does not write over the first copy.
  o = RunArgs({"check", "--repair", "--file", path});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("no mended copy written"), std::string::npos);
}

// The mended copy is the repair of the file's bytes, whatever the damage and the size: also a
// file of many MB, whose bytes are looked at a stretch at a time and whose copy goes out in
// many pieces; the messages name each mend as for a small file.
TEST(CheckCommand, RepairsACopyOfAnySizeByteForByte) {
  std::string large;  // LF line ends, UTF-8, a stray quote now and then: over 12 MB of mending
  for (int i = 0; large.size() < (size_t{12} << 20); ++i) {
    large += "\"Cr\xC3\xA8me " + std::to_string(i) + "\"\n\"" + std::string(300, 'x') +
             (i % 1000 == 0 ? "\"a\"b" : "") + "\"\n\"**\"\n";
  }
  const std::string cases[] = {
      "\xEF\xBB\xBF\"Tea\"\r\n\"Brew\"\r\n\"**\"\r\n",
      "\"Tea\"\r\n\"Brew\"\r\n\"**\"\r\n\x1A\"Jam\"\r\n\"**\"\r\n",
      "\"Tea\"\r\n\"" + std::string(40000, 'y') + "\"\r\n\"**\"\r\n",
      "\"Tea\"\r\n\"Brew\"\r\n",
      large,
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    WriteFileBytes(path, bytes);
    const Outcome o = RunArgs({"check", "--repair", "--file", path});
    EXPECT_EQ(o.status, 1) << o.err;
    const Repair repair = RepairMenu(bytes);
    EXPECT_EQ(ReadFileBytes(path + ".repaired"), repair.bytes);
    for (const Finding& mend : repair.mends) {
      EXPECT_NE(o.out.find(path + ".repaired: " + mend.text + "\n"), std::string::npos) << o.out;
    }
    EXPECT_NE(o.out.find("wrote " + path + ".repaired (" + std::to_string(repair.menus)),
              std::string::npos)
        << o.out;
    EXPECT_EQ(ReadFileBytes(path), bytes);
  }
}

// The mended copy of a file of 40 MB is made holding little of it: with no more than 24 MB of
// data to spare (RLIMIT_DATA: the heap and anonymous maps, not the file mapped for reading),
// where the whole file and its whole copy in memory would need twice the file.
TEST(CheckCommand, RepairsALargeFileWithLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own maps count as data";
#else
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  std::string bytes;  // LF line ends: every line mended
  for (int i = 0; bytes.size() < (size_t{40} << 20); ++i) {
    bytes += "\"Menu " + std::to_string(i) + "\"\n\"" + std::string(200, 'x') + "\"\n\"**\"\n";
  }
  WriteFileBytes(path, bytes);
  const std::string expected = RepairMenuBytes(bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  const auto repairWithin = [&] {
    rlimit limit{};
    limit.rlim_cur = test::DataBytes() + (size_t{24} << 20);
    limit.rlim_max = RLIM_INFINITY;
    ::setrlimit(RLIMIT_DATA, &limit);
    const Outcome o = RunArgs({"check", "--repair", "--file", path});
    // Compared a block at a time: the copy whole would not fit either.
    std::ifstream copy(path + ".repaired", std::ios::binary);
    std::string block(size_t{1} << 16, '\0');
    size_t at = 0;
    bool same = true;
    while (same &&
           copy.read(block.data(), static_cast<std::streamsize>(block.size())).gcount() > 0) {
      const size_t got = static_cast<size_t>(copy.gcount());
      same = expected.compare(at, got, block, 0, got) == 0;
      at += got;
    }
    same = same && at == expected.size();
    std::_Exit(o.status == 1 && same ? 0 : 3);
  };
  EXPECT_EXIT(repairWithin(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace kc::cli
